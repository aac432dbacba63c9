#pragma once
#include "platform/input/Controllers.h"
#include "platform/input/Keyboard.h"
