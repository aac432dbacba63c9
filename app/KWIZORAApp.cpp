#include "app/KWIZORAApp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "app/JoinWin.h"
#include "app/PhoneSeats.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "game/SoundSet.h"
#include "platform/MediaKit.h"
#include "questions/CvtWin.h"
#include "settings/IniFile.h"
#include "views/KWIZORAWin.h"
#include "views/KeySetWin.h"
#include "views/SettingsWin.h"

#ifndef KW_HOME_PAGE
#define KW_HOME_PAGE "https://www.tobaru.example/"
#endif

const char* const gcDesktopId = "jp.tobaru.Kwizora";
const char* const gcProgramName = "kwizora";

namespace {
constexpr int32 kMaxLine = 2048;
const char* const kSettingsName = "KWIZORA.ini";
const char* const kPrefs = "Preferences";
const char* const kExit = "ExitStates";
// The big screen's section, written only when it holds something else than the default.
const char* const kScreen = "Screen";
// The recently used question files, most recent first; written only when there is one.
const char* const kRecent = "RecentFiles";
constexpr int32 kMaxRecent = 20;
// The controllers' seats, written only when a controller has one.
const char* const kControllers = "Controllers";
// Sound's section, likewise: volume, mute and the reveal's tick.
const char* const kSound = "Sound";
// Phones as buzzers, likewise.
const char* const kPhones = "Phones";

BString indexed(const char* prefix, int i) {
    BString key(prefix);
    key << static_cast<int32>(i);
    return key;
}

// A stored corner as a window position: one that is not a number is the default's, and none
// lies so far out that the window would not fit in X's 16-bit coordinates, where every screen
// lies.
float position(float stored, float fallback) {
    if (std::isnan(stored))
        return fallback;
    return std::clamp(stored, -30000.0f, 30000.0f);
}

// The main window's frame for a stored corner: the default frame moved there, so the size
// stays the default's (the window sizes itself anyway).
BRect window_frame(float left, float top) {
    BRect frame = TExitState().winFrame;
    return frame.OffsetTo(position(left, frame.left), position(top, frame.top));
}

// Why a file could not be written, for the player and for the log.
struct Reason {
    const char* box;
    const char* log;
};

Reason reason_of(status_t status) {
    switch (status) {
    case B_PERMISSION_DENIED:
        return {"書き込みが許可されていません。", "permission denied"};
    case B_DEVICE_FULL:
        return {"ディスクに空きがありません。", "no space left on the disk"};
    case B_NOT_A_DIRECTORY:
        return {"フォルダーのある場所にファイルがあります。", "a file is where a folder should be"};
    case B_IS_A_DIRECTORY:
        return {"ファイルのある場所にフォルダーがあります。",
                "a folder is where the file should be"};
    case B_ENTRY_NOT_FOUND:
        return {"フォルダーが見つかりません。", "no such folder"};
    default:
        return {"書き込みに失敗しました。", "write error"};
    }
}
} // namespace

TKWIZORAApp::TKWIZORAApp()
    : BApplication(gcFileType, B_EXCLUSIVE_LAUNCH), cvtWin(nullptr), mainWin(nullptr) {
    LoadRecInfo();
    mainWin = new TKWIZORAWin(window_frame(gxExitState.winFrame.left, gxExitState.winFrame.top));
    // A corner kept from a screen that is gone, or edited by hand, would leave no title bar to
    // take hold of: such a window is placed as the converter window is. One on a screen stays.
    if (!title_bar_on_screen(mainWin->Frame()))
        move_window_into_screen(mainWin);
    mainMsgr = BMessenger(mainWin);
    mainWin->SetScale(gxExitState.scale);
    mainWin->Show();
    if (gxExitState.fullScreen)
        mainWin->SetFullScreen(true);
    cvtWin = nullptr;
    // Controllers play the seats through the window's key path; without any, nothing changes.
    BControllers& pads = BControllers::Default();
    pads.SetBindings(padBindings);
    apply_controller_keys();
    pads.Start(mainWin);
    // The effects beside the executable, opened once the window has been drawn.
    apply_sound_set();
    BEntry sounds;
    BPath soundsPath;
    if (get_entry("sounds", &sounds, BD_APP_DIR) && sounds.GetPath(&soundsPath) == B_OK)
        start_sound_effects(soundsPath.Path(), mainWin);
    phones = std::make_unique<TPhoneSeats>(mainWin);
    if (gxPhoneSet.accept)
        phoneStart = phones->Start(gxPhoneSet.port);
}

TKWIZORAApp::~TKWIZORAApp() {
    padBindings = BControllers::Default().Bindings();
    BControllers::Default().Stop();
    stop_sound_effects();
    if (!SaveRecInfo())
        TellSaveFailed(quitByPlayer);
}

void TKWIZORAApp::TellSaveFailed(bool box) const {
    std::string path = user_settings_path(kSettingsName);
    if (path.empty())
        path = kSettingsName;
    Reason why = reason_of(saveStatus);
    // Always in the log; a box only for a player who closed the window, not after a logout.
    fprintf(stderr, "%s: cannot save the settings to %s: %s\n", gcProgramName, path.c_str(),
            why.log);
    if (box) {
        std::string text = "情報記録ファイルを保存できません：\n" + path + "\n" + why.box;
        show_msg(alert_caption(), text.c_str(), nullptr, B_WARNING_ALERT);
    }
}

bool TKWIZORAApp::LoadRecInfo() {
    TIniFile ini(kMaxLine);
    BEntry entry;
    get_entry(kSettingsName, &entry, BD_USER_SETTINGS);
    if (ini.SetTo(&entry, B_READ_ONLY, kMaxLine) != B_OK)
        return false;

    // Strings longer than their fields are cut at a character boundary; a number is read
    // from the value's start, and a value without one leaves its field as it was.
    ini.ChangeSection(kPrefs);
    ini.ReadValue("QAndAFile", gxCustomSet.qAndAFile, sizeof gxCustomSet.qAndAFile);
    ini.ReadValue("BattleQueses", &gxCustomSet.battleQueses);
    ini.ReadValue("DecideKey", gxCustomSet.decideKey, sizeof gxCustomSet.decideKey);
    ini.ReadValue("UpKey", gxCustomSet.upKey, sizeof gxCustomSet.upKey);
    ini.ReadValue("DownKey", gxCustomSet.downKey, sizeof gxCustomSet.downKey);

    ini.ChangeSection(kExit);
    // Only the corner is stored.
    float left = gxExitState.winFrame.left, top = gxExitState.winFrame.top;
    ini.ReadValue("Left", &left);
    ini.ReadValue("Top", &top);
    gxExitState.winFrame = window_frame(left, top);
    for (int i = 0; i < kPlayers; ++i) {
        ini.ReadValue(indexed("ManualPlayer", i).String(), &gxExitState.manualPlayer[i]);
        ini.ReadValue(indexed("ComLevel", i).String(), &gxExitState.comLevel[i]);
        // Only a computer's level matters; a person keeps whatever cycling left there.
        if (!gxExitState.manualPlayer[i])
            gxExitState.comLevel[i] = std::clamp<int32>(gxExitState.comLevel[i], 1, 5);
    }

    ini.ChangeSection(kScreen);
    float scale = 1;
    ini.ReadValue("Scale", &scale);
    // Only the sizes the menu offers.
    gxExitState.scale = 1;
    for (float s : kWindowScales)
        if (scale == s)
            gxExitState.scale = s;
    ini.ReadValue("FullScreen", &gxExitState.fullScreen);

    ini.ChangeSection(kRecent);
    std::vector<std::string> recent;
    for (int32 i = 0; i < kMaxRecent; ++i) {
        char path[B_PATH_NAME_LENGTH + 1] = "";
        if (!ini.ReadValue(indexed("File", i).String(), path, sizeof path))
            break;
        recent.push_back(path);
    }
    // Least recent first, each to the front: the list comes back in its order. Only full
    // paths name a file wherever the game is started from.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        entry_ref ref;
        if (!it->empty() && (*it)[0] == '/' && BEntry(it->c_str()).GetRef(&ref) == B_OK)
            gxRecentQAndAFiles.AddMRUF(ref);
    }
    ini.ChangeSection(kControllers);
    padBindings.clear();
    for (int i = 0; i < kPlayers; ++i) {
        char id[256] = "";
        if (!ini.ReadValue(indexed("Controller", i).String(), id, sizeof id) || !*id)
            continue;
        controller_binding b;
        b.id = id;
        b.seat = i;
        char buttons[64] = "";
        if (ini.ReadValue(indexed("Buttons", i).String(), buttons, sizeof buttons))
            sscanf(buttons, "%d %d %d", &b.buttons[0], &b.buttons[1], &b.buttons[2]);
        padBindings.push_back(b);
    }
    ini.ChangeSection(kSound);
    ini.ReadValue("Volume", &gxSoundSet.volume);
    gxSoundSet.volume = std::clamp<int32>(gxSoundSet.volume, 0, 100);
    ini.ReadValue("Muted", &gxSoundSet.muted);
    ini.ReadValue("RevealTick", &gxSoundSet.revealTick);
    ini.ChangeSection(kPhones);
    ini.ReadValue("Accept", &gxPhoneSet.accept);
    ini.ReadValue("Port", &gxPhoneSet.port);
    if (gxPhoneSet.port < 1 || gxPhoneSet.port > 65535)
        gxPhoneSet.port = kPhonePortDefault;
    return true;
}

bool TKWIZORAApp::SaveRecInfo() {
    TIniFile ini(kMaxLine);
    BEntry entry;
    if (!get_entry(kSettingsName, &entry, BD_USER_SETTINGS) || entry.InitCheck() != B_OK) {
        // No folder to write into: why not.
        saveStatus = user_settings_status();
        if (saveStatus == B_OK)
            saveStatus = B_ERROR;
        return false;
    }
    // Written beside the old file and renamed over it, so a crash keeps the old one whole.
    saveStatus = ini.SetTo(
        &entry, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY, kMaxLine);
    if (saveStatus != B_OK)
        return false;
    BString comment(gcAppName);
    comment << " 情報記録ファイル";
    ini.WriteComment(comment.String());

    ini.ChangeSection(kPrefs);
    ini.WriteValue("QAndAFile", gxCustomSet.qAndAFile);
    ini.WriteValue("BattleQueses", gxCustomSet.battleQueses);
    ini.WriteValue("DecideKey", gxCustomSet.decideKey);
    ini.WriteValue("UpKey", gxCustomSet.upKey);
    ini.WriteValue("DownKey", gxCustomSet.downKey);

    ini.ChangeSection(kExit);
    ini.WriteValue("Left", gxExitState.winFrame.left);
    ini.WriteValue("Top", gxExitState.winFrame.top);
    for (int i = 0; i < kPlayers; ++i) {
        ini.WriteValue(indexed("ManualPlayer", i).String(), gxExitState.manualPlayer[i]);
        ini.WriteValue(indexed("ComLevel", i).String(), gxExitState.comLevel[i]);
    }
    if (gxExitState.scale != 1 || gxExitState.fullScreen) {
        ini.ChangeSection(kScreen);
        ini.WriteValue("Scale", gxExitState.scale);
        ini.WriteValue("FullScreen", gxExitState.fullScreen);
    }
    if (gxRecentQAndAFiles.CountMRUFs() > 0) {
        ini.ChangeSection(kRecent);
        for (int32 i = 0; i < gxRecentQAndAFiles.CountMRUFs(); ++i)
            ini.WriteValue(indexed("File", i).String(),
                           gxRecentQAndAFiles.MRUFAt(i)->Path().c_str());
    }
    if (!padBindings.empty()) {
        ini.ChangeSection(kControllers);
        for (int i = 0; i < kPlayers; ++i)
            for (const controller_binding& b : padBindings)
                if (b.seat == i) {
                    ini.WriteValue(indexed("Controller", i).String(), b.id.String());
                    BString buttons;
                    buttons << b.buttons[0] << " " << b.buttons[1] << " " << b.buttons[2];
                    ini.WriteValue(indexed("Buttons", i).String(), buttons.String());
                }
    }
    if (!gxSoundSet.IsDefault()) {
        ini.ChangeSection(kSound);
        ini.WriteValue("Volume", gxSoundSet.volume);
        ini.WriteValue("Muted", gxSoundSet.muted);
        ini.WriteValue("RevealTick", gxSoundSet.revealTick);
    }
    if (gxPhoneSet.accept || gxPhoneSet.port != kPhonePortDefault) {
        ini.ChangeSection(kPhones);
        ini.WriteValue("Accept", gxPhoneSet.accept);
        ini.WriteValue("Port", gxPhoneSet.port);
    }
    saveStatus = ini.Close();
    return saveStatus == B_OK;
}

void TKWIZORAApp::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgMenuConv:
        MenuConvClicked();
        break;
    case kMsgMenuHelp:
        MenuHelpClicked();
        break;
    case kMsgMenuAuthorWeb:
        MenuAuthorWebClicked();
        break;
    case kMsgMenuSettings:
        MenuSettingsClicked();
        break;
    case kMsgCvtUseFile: {
        const char* path = nullptr;
        bool converted = false;
        message->FindBool("converted", &converted);
        if (message->FindString("path", &path) == B_OK && path)
            UseConvertedFile(path, converted);
        break;
    }
    case kMsgMenuPhones:
        MenuPhonesClicked();
        break;
    default:
        BApplication::MessageReceived(message);
        break;
    }
}

void TKWIZORAApp::MenuConvClicked() {
    if (cvtWin && !cvtMsgr.IsValid())
        cvtWin = nullptr;
    if (!cvtWin) {
        BRect frame = mainMsgr.IsValid() ? mainWin->Frame() : gxExitState.winFrame;
        cvtWin = new TCvtWin(frame);
        cvtMsgr = BMessenger(cvtWin);
        if (mainMsgr.IsValid() && mainWin->Scale() != 1)
            PlaceOverMain(cvtWin);
    }
    if (cvtWin->IsHidden())
        cvtWin->Show();
    else
        cvtWin->Activate();
}

void TKWIZORAApp::MenuSettingsClicked() {
    if (!mainMsgr.IsValid() || mainWin->GameView()->Scene() != scEntry)
        return;
    if (settingsWin && !settingsMsgr.IsValid())
        settingsWin = nullptr;
    if (!settingsWin) {
        settingsWin = new TSettingsWin(mainWin, [this] { SaveNow(); });
        settingsMsgr = BMessenger(settingsWin);
    }
    settingsWin->Open();
}

bool TKWIZORAApp::SaveNow() {
    // What quitting would store: the window's corner and the seats as they stand.
    if (mainMsgr.IsValid()) {
        gxExitState.winFrame = mainWin->Frame();
        gxExitState.fullScreen = mainWin->IsFullScreen();
        mainWin->GameView()->StoreVar();
    }
    if (SaveRecInfo())
        return true;
    TellSaveFailed(true);
    return false;
}

void TKWIZORAApp::UseConvertedFile(const char* path, bool converted) {
    std::string done = converted ? "変換が完了しました。\n" : "";
    if (settingsWin && settingsMsgr.IsValid() && !settingsWin->IsHidden()) {
        // The window that is open takes it, as if chosen there; its ＯＫ applies it.
        settingsWin->ChooseQuesFile(path);
        settingsWin->Activate();
        return;
    }
    if (!mainMsgr.IsValid())
        return;
    TKWIZORAView* game = mainWin->GameView();
    if (game->Scene() != scEntry) {
        std::string text = done +
                           "対戦中は問題ファイルを変えられません。対戦のあとで"
                           "「T・ツール」の「P・設定」から選んで下さい：\n" +
                           path;
        show_msg(alert_caption(), text.c_str(), nullptr, B_INFO_ALERT);
        return;
    }
    int32 n = 0;
    if (!check_ques_file(path, &n))
        return;
    use_ques_file(game, path);
    std::string text = done + "次の対戦から、この問題ファイルを使います：\n" + path;
    int32 m = max_battle_queses(n);
    if (gxCustomSet.battleQueses > m)
        text += "\n\n出題数（" + std::to_string(gxCustomSet.battleQueses) +
                "）がこのファイルには多すぎます。「P・設定」で1から" + std::to_string(m) +
                "の間にして下さい。";
    show_msg(alert_caption(), text.c_str(), nullptr, B_INFO_ALERT);
    SaveNow();
}

void TKWIZORAApp::PlaceOverMain(BWindow* window) const {
    if (!mainMsgr.IsValid())
        return;
    // On a big screen: as large as the game, centred over it.
    window->SetScale(mainWin->Scale());
    BRect over = mainWin->IsFullScreen() ? BScreen(mainWin).Frame() : mainWin->Frame();
    BRect own = window->Frame();
    window->MoveTo(std::round((over.left + over.right - own.Width()) / 2),
                   std::round((over.top + over.bottom - own.Height()) / 2));
}

void TKWIZORAApp::MenuPhonesClicked() {
    if (!phones)
        return;
    if (!phones->IsRunning())
        phoneStart = phones->Start(gxPhoneSet.port);
    if (!joinMsgr.IsValid()) {
        joinWin = new TJoinWin(phones.get(), phoneStart);
        joinMsgr = BMessenger(joinWin);
        PlaceOverMain(joinWin);
        joinWin->Show();
    } else {
        joinWin->Activate();
    }
}

void TKWIZORAApp::MenuHelpClicked() {
    show_help("KWIZORA.htm", alert_caption(), "ヘルプを表示できません：\n");
}

void TKWIZORAApp::MenuAuthorWebClicked() {
    show_url(KW_HOME_PAGE, alert_caption(), "ページを表示できません：\n");
}

void TKWIZORAApp::AboutRequested() {
    BString text(gcAppName);
    text << "    " << gcVer << "\n" << gcCright;
    show_msg(alert_caption(), text.String(), nullptr, B_INFO_ALERT);
}

bool TKWIZORAApp::QuitRequested() {
    // The first request decides; the main window asks again as it goes.
    if (!quitAsked) {
        quitAsked = true;
        quitByPlayer = !mainMsgr.IsValid();
    }
    if (mainMsgr.IsValid())
        mainMsgr.SendMessage(B_QUIT_REQUESTED);
    if (cvtMsgr.IsValid())
        cvtMsgr.SendMessage(B_QUIT_REQUESTED);
    if (settingsMsgr.IsValid())
        settingsMsgr.SendMessage(B_QUIT_REQUESTED);
    if (joinMsgr.IsValid())
        joinMsgr.SendMessage(B_QUIT_REQUESTED);
    // Looked at every millisecond: the windows go within the first turns of the loop, and
    // the game should not linger after them.
    while (mainMsgr.IsValid() || cvtMsgr.IsValid() || settingsMsgr.IsValid() || joinMsgr.IsValid())
        snooze(1000);
    // Accepting when the game ends: accepting at the next start.
    if (phones) {
        gxPhoneSet.accept = phones->IsRunning();
        phones.reset();
    }
    mainWin = nullptr;
    cvtWin = nullptr;
    settingsWin = nullptr;
    joinWin = nullptr;
    return true;
}
