// The settings window's sound group against the game's state: Revert shows it, Apply puts
// the choices into it and into the sound output, and a moved slider is heard at its level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/SoundSet.h"
#include "platform/InterfaceKit.h"
#include "platform/MediaKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"
#include "views/SoundSettingsGroup.h"

namespace {

class SoundGroupTest : public ::testing::Test {
protected:
    BWindow* win = nullptr;
    TSoundSettingsGroup* group = nullptr;

    void SetUp() override {
        gxSoundSet = TSoundSet();
        apply_sound_set();
        testing_seams::RecordedSounds().clear();
        win = new BWindow(BRect(0, 0, 399, 199), "settings", B_TITLED_WINDOW, B_NOT_RESIZABLE);
        group = new TSoundSettingsGroup(BRect(10, 10, 389, 10 + 111));
        win->AddChild(group);
        testing_seams::DrainMessages(win);
    }
    void TearDown() override {
        win->Quit();
        gxSoundSet = TSoundSet();
        apply_sound_set();
    }
};

TEST_F(SoundGroupTest, RevertCheckApplyThroughTheGameState) {
    // Opened on the defaults.
    EXPECT_EQ(group->VolumeSlider()->Value(), 70);
    EXPECT_EQ(group->MuteBox()->Value(), B_CONTROL_OFF);
    EXPECT_EQ(group->RevealTickBox()->Value(), B_CONTROL_OFF) << "the reveal's tick starts off";
    EXPECT_GE(group->PreferredHeight(), group->RevealTickBox()->Frame().bottom + 1);

    struct Row {
        int32 volume;
        bool muted, revealTick;
    } rows[] = {{35, false, true}, {0, true, false}, {100, true, true}, {70, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.volume);
        group->VolumeSlider()->SetValue(r.volume);
        group->MuteBox()->SetValue(r.muted ? B_CONTROL_ON : B_CONTROL_OFF);
        group->RevealTickBox()->SetValue(r.revealTick ? B_CONTROL_ON : B_CONTROL_OFF);
        EXPECT_TRUE(group->Check());
        group->Apply();
        EXPECT_EQ(gxSoundSet.volume, r.volume);
        EXPECT_EQ(gxSoundSet.muted, r.muted);
        EXPECT_EQ(gxSoundSet.revealTick, r.revealTick);
        EXPECT_EQ(sound_volume(), r.volume) << "the output follows at once";
        EXPECT_EQ(sound_muted(), r.muted);
    }
    EXPECT_TRUE(gxSoundSet.IsDefault()) << "back to the defaults, nothing to write";

    // Revert drops what was not applied and shows the game's state, set elsewhere too (the
    // tool menu's mute).
    gxSoundSet.muted = true;
    gxSoundSet.volume = 20;
    group->VolumeSlider()->SetValue(90);
    group->RevealTickBox()->SetValue(B_CONTROL_ON);
    group->Revert();
    EXPECT_EQ(group->VolumeSlider()->Value(), 20);
    EXPECT_EQ(group->MuteBox()->Value(), B_CONTROL_ON);
    EXPECT_EQ(group->RevealTickBox()->Value(), B_CONTROL_OFF);
}

// The slider's value is clamped to 0-100; a moved slider plays a sample at its level unless
// the mute box is ticked, and leaves the game's volume alone until Apply.
TEST_F(SoundGroupTest, SliderRangeAndSample) {
    group->VolumeSlider()->SetValue(140);
    EXPECT_EQ(group->VolumeSlider()->Value(), 100);
    group->VolumeSlider()->SetValue(-3);
    EXPECT_EQ(group->VolumeSlider()->Value(), 0);

    group->VolumeSlider()->SetValue(40);
    group->VolumeSlider()->Invoke();
    testing_seams::DrainMessages(win);
    EXPECT_EQ(testing_seams::RecordedSounds(), std::vector<std::string>{"decide1"});
    EXPECT_EQ(sound_volume(), 70);
    group->MuteBox()->SetValue(B_CONTROL_ON);
    group->VolumeSlider()->Invoke();
    group->VolumeSlider()->SetValue(0);
    group->MuteBox()->SetValue(B_CONTROL_OFF);
    group->VolumeSlider()->Invoke();
    testing_seams::DrainMessages(win);
    EXPECT_EQ(testing_seams::RecordedSounds().size(), 1u) << "muted, or at 0: no sample";

    tu::TempDir dir;
    win->Show();
    testing_seams::DrainMessages(win);
    EXPECT_TRUE(testing_seams::SaveWindowImage(win, (dir / "group.png").c_str()));
    if (const char* keep = getenv("KW_KEEP_SHOTS"))
        testing_seams::SaveWindowImage(win, (std::string(keep) + "/sound_group.png").c_str());
}

} // namespace
