#pragma once
#include "platform/support/SupportDefs.h"
#include "platform/support/String.h"
#include "platform/support/List.h"
