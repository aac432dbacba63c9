#include "app/Identity.h"

#include <cstdio>

const char* const gcAppName = "ＫＷＩＺＯＲＡ";
const char* const gcVer = "Ver 2.52";
const char* const gcCright = "Copyright © TOBARU. All rights reserved.";
const char* const gcFileType = "application/x-vnd.TOBARU-KWIZORA";

const char* alert_caption() {
    static char cCaption[256];
    // A function-local static is initialised exactly once, even when the application's
    // thread and a window's thread make the first call together.
    static const bool bMade = [] {
        snprintf(cCaption, sizeof cCaption, "★ %s ★", gcAppName);
        return true;
    }();
    (void)bMade;
    return cCaption;
}
