#pragma once
#include "platform/media/Sound.h"
