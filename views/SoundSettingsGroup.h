// The settings window's sound group: the volume, the mute and the reveal's quiet tick.
#pragma once
#include "views/SettingsGroup.h"

class TSoundSettingsGroup : public TSettingsGroup {
public:
    // frame: the group's place in the window; its width lays out the controls.
    explicit TSoundSettingsGroup(BRect frame);
    void AttachedToWindow() override;
    void MessageReceived(BMessage* message) override;
    void Revert() override;
    bool Check() override;
    void Apply() override;
    float PreferredHeight() const override;

    BSlider* VolumeSlider() const { return volume; }
    BCheckBox* MuteBox() const { return mute; }
    BCheckBox* RevealTickBox() const { return revealTick; }

private:
    BBox* box;
    BSlider* volume;
    BCheckBox* mute;
    BCheckBox* revealTick;
};
