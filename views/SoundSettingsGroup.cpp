#include "views/SoundSettingsGroup.h"

#include "game/SoundCues.h"
#include "game/SoundSet.h"
#include "platform/MediaKit.h"

namespace {
constexpr float kHeight = 112;
constexpr float kRow = 26;
// A sample of the volume as the knob is let go.
constexpr uint32 kMsgVolumeMoved = 'svol';
} // namespace

TSoundSettingsGroup::TSoundSettingsGroup(BRect frame) : TSettingsGroup(frame, "SoundSettings") {
    float w = frame.Width();
    box = new BBox(BRect(0, 0, w, kHeight - 1), "SoundBox");
    box->SetLabel("音");
    AddChild(box);
    volume = new BSlider(BRect(12, 24, w - 12, 24 + kRow - 1), "Volume", "音量",
                         new BMessage(kMsgVolumeMoved), 0, 100);
    volume->SetDivider(90);
    AddChild(volume);
    mute =
        new BCheckBox(BRect(12, 24 + kRow, w - 12, 24 + 2 * kRow - 1), "Mute", "音を消す", nullptr);
    AddChild(mute);
    revealTick = new BCheckBox(BRect(12, 24 + 2 * kRow, w - 12, 24 + 3 * kRow - 1), "RevealTick",
                               "問題文を書く音（小さな音）", nullptr);
    AddChild(revealTick);
}

void TSoundSettingsGroup::AttachedToWindow() {
    volume->SetTarget(this);
    Revert();
}

void TSoundSettingsGroup::MessageReceived(BMessage* message) {
    if (message->what != kMsgVolumeMoved) {
        BView::MessageReceived(message);
        return;
    }
    // The player hears the level chosen before pressing OK (unless the box mutes it); the
    // game's own stays as it was until then.
    if (mute->Value() == B_CONTROL_OFF)
        play_sound_sample(cue_name(sndDecide, 0), volume->Value());
}

void TSoundSettingsGroup::Revert() {
    volume->SetValue(gxSoundSet.volume);
    mute->SetValue(gxSoundSet.muted ? B_CONTROL_ON : B_CONTROL_OFF);
    revealTick->SetValue(gxSoundSet.revealTick ? B_CONTROL_ON : B_CONTROL_OFF);
}

bool TSoundSettingsGroup::Check() {
    // The slider holds only 0-100 and the boxes only on or off: every choice can be applied.
    return true;
}

void TSoundSettingsGroup::Apply() {
    gxSoundSet.volume = volume->Value();
    gxSoundSet.muted = mute->Value() == B_CONTROL_ON;
    gxSoundSet.revealTick = revealTick->Value() == B_CONTROL_ON;
    apply_sound_set();
}

float TSoundSettingsGroup::PreferredHeight() const {
    return kHeight;
}
