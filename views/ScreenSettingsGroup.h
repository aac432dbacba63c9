// The settings window's big-screen options: the window's size and full screen, as the
// tool menu offers them.
#pragma once
#include "views/SettingsGroup.h"

class TKWIZORAWin;

class TScreenSettingsGroup : public TSettingsGroup {
public:
    TScreenSettingsGroup(BRect frame, TKWIZORAWin* win);

    // The size in use is on; sizes that do not fit the screen are disabled.
    void Revert() override;
    bool Check() override { return true; }
    // Changes only what was changed in the group.
    void Apply() override;
    float PreferredHeight() const override { return 78; }

    BRadioButton* SizeButton(int i) const { return sizes[i]; }
    BCheckBox* FullScreenBox() const { return fullScreen; }

private:
    TKWIZORAWin* win;
    BRadioButton* sizes[4];
    BCheckBox* fullScreen;
    int shownSize = 0;
    bool shownFull = false;
};
