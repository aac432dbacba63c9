/*
 * Offers four window sizes and full screen, and changes the window only in Apply. Revert records
 * the state it showed in shownSize and shownFull, and Apply compares the controls with these, so
 * Revert must have run first.
 */
#include "views/ScreenSettingsGroup.h"

#include "game/Records.h"
#include "views/KWIZORAWin.h"
#include "views/SettingsWin.h"

TScreenSettingsGroup::TScreenSettingsGroup(BRect frame, TKWIZORAWin* win)
    : TSettingsGroup(frame, "ScreenGroup"), win(win) {
    SetViewColor(make_color(216, 216, 216));
    auto* box = new BBox(BRect(0, 0, kSettingsGroupWidth - 1, PreferredHeight() - 1), "ScreenBox");
    box->SetLabel("画面");
    box->AddChild(new BStringView(BRect(10, 24, 130, 39), "", "ウィンドウの大きさ："));
    static const char* const kLabels[] = {"標準", "1.5倍", "2倍", "3倍"};
    for (int i = 0; i < 4; ++i) {
        float left = 134 + 66 * i;
        sizes[i] =
            new BRadioButton(BRect(left, 22, left + 62, 41), "ScreenSize", kLabels[i], nullptr);
        box->AddChild(sizes[i]);
    }
    fullScreen = new BCheckBox(BRect(10, 48, 330, 67), "ScreenFull",
                               "全画面表示（ゲームの画面で F11、Escで戻る）", nullptr);
    box->AddChild(fullScreen);
    AddChild(box);
}

void TScreenSettingsGroup::Revert() {
    BRect screen = BScreen(win).Frame();
    // Stays 0, the first size, when the scale in use matches none of the four.
    shownSize = 0;
    for (int i = 0; i < 4; ++i) {
        BRect size = win->SizeAt(kWindowScales[i]);
        sizes[i]->SetEnabled(size.Width() <= screen.Width() && size.Height() <= screen.Height());
        if (gxExitState.scale == kWindowScales[i])
            shownSize = i;
    }
    // Turning one radio button on turns off its siblings in the box.
    sizes[shownSize]->SetValue(B_CONTROL_ON);
    shownFull = win->IsFullScreen();
    fullScreen->SetValue(shownFull ? B_CONTROL_ON : B_CONTROL_OFF);
}

void TScreenSettingsGroup::Apply() {
    // With no button on, the size counts as unchanged.
    int size = shownSize;
    for (int i = 0; i < 4; ++i)
        if (sizes[i]->Value() == B_CONTROL_ON)
            size = i;
    bool full = fullScreen->Value() == B_CONTROL_ON;
    if (size != shownSize) {
        // As the menu's sizes: the window comes out of full screen at the new size.
        bool wasFull = win->IsFullScreen();
        win->SetFullScreen(false);
        win->SetScale(kWindowScales[size]);
        gxExitState.scale = kWindowScales[size];
        // Returns to full screen only if the box was left alone. If it was changed, the test below
        // has the last word: a full window with the box cleared stays a window at the new size.
        if (wasFull && full == shownFull)
            win->SetFullScreen(true);
    }
    if (full != shownFull)
        win->SetFullScreen(full);
}
