#pragma once
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FilePanel.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/StorageDefs.h"
