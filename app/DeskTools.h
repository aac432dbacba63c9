// The desktop behind one small interface: files by base folder, boxes, help, web pages.
#pragma once
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"

enum TBaseDir { BD_AS_GIVEN = 0, BD_APP_DIR = 1, BD_USER_SETTINGS = 2 };

#include <string>

bool get_entry(const char* name, BEntry* entry, TBaseDir base);
// Where get_entry puts a file of the user's settings, also when its folder cannot be made
// (for messages); empty when there is no settings folder at all.
std::string user_settings_path(const char* name);
// The folder of the application, where get_entry looks up names without a folder; empty
// when it cannot be found.
std::string app_folder();
// Whether the folder of the user's settings is there or can be made, and if not, why.
status_t user_settings_status();
BRect move_window_into_screen(BWindow* window);
// True when some screen shows enough of the title bar above the frame's content to take
// hold of it.
bool title_bar_on_screen(BRect frame);
bool show_help(const char* name, const char* caption, const char* failText);
bool show_url(const char* url, const char* caption, const char* failText);
int32 show_msg(const char* caption, const char* text, const char* button, alert_type type);
char* reext(const char* name, const char* ext, char* out);
