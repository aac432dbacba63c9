// Who the program is.
#pragma once

extern const char* const gcAppName;
extern const char* const gcVer;
extern const char* const gcCright;
extern const char* const gcFileType;

// "★ ＫＷＩＺＯＲＡ ★", the first line of every message box; filled once.
const char* alert_caption();
