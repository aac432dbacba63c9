// Well-known folders.
#pragma once
#include "platform/storage/StorageDefs.h"

class BPath;
class BVolume;

enum directory_which { B_USER_SETTINGS_DIRECTORY = 1 };

// B_USER_SETTINGS_DIRECTORY is $XDG_CONFIG_HOME when absolute, else ~/.config.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
                        BVolume* volume = nullptr);
