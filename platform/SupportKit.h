#pragma once
#include "platform/support/List.h"
#include "platform/support/String.h"
#include "platform/support/SupportDefs.h"
