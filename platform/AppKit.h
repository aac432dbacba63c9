#pragma once
#include "platform/app/Application.h"
#include "platform/app/Handler.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/app/Messenger.h"
#include "platform/app/Roster.h"
