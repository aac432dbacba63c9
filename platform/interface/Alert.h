// A modal message box. Go() shows it, holds the calling looper until a button is
// pressed, returns that button's index (buttons left to right, the last one the default)
// and deletes the box.
#pragma once
#include "platform/interface/GraphicsDefs.h"
#include <string>
#include <vector>

// What a box says, for whoever answers it in place of a person (a tool, a test).
struct alert_info {
    std::string title, text;
    std::vector<std::string> buttons;
    alert_type type;
};

class BAlert {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    BAlert(const char* title, const char* text, const char* button0, const char* button1,
           const char* button2, button_width width, button_spacing spacing,
           alert_type type = B_INFO_ALERT);
    ~BAlert();
    int32 Go();

private:
    std::string fTitle, fText;
    std::vector<std::string> fButtons;
    alert_type fType;
};
