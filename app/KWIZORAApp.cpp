#include "app/KWIZORAApp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "app/JoinWin.h"
#include "app/PhoneSeats.h"
#include "game/Records.h"
#include "questions/CvtWin.h"
#include "settings/IniFile.h"
#include "views/KWIZORAWin.h"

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
    phones = std::make_unique<TPhoneSeats>(mainWin);
    if (gxPhoneSet.accept)
        phoneStart = phones->Start(gxPhoneSet.port);
}

TKWIZORAApp::~TKWIZORAApp() {
    if (!SaveRecInfo())
        TellSaveFailed();
}

void TKWIZORAApp::TellSaveFailed() const {
    std::string path = user_settings_path(kSettingsName);
    if (path.empty())
        path = kSettingsName;
    Reason why = reason_of(saveStatus);
    // Always in the log; a box only for a player who closed the window, not after a logout.
    fprintf(stderr, "%s: cannot save the settings to %s: %s\n", gcProgramName, path.c_str(),
            why.log);
    if (quitByPlayer) {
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
    if (joinMsgr.IsValid())
        joinMsgr.SendMessage(B_QUIT_REQUESTED);
    while (mainMsgr.IsValid() || cvtMsgr.IsValid() || joinMsgr.IsValid())
        snooze(10000);
    // Accepting when the game ends: accepting at the next start.
    if (phones) {
        gxPhoneSet.accept = phones->IsRunning();
        phones.reset();
    }
    mainWin = nullptr;
    cvtWin = nullptr;
    joinWin = nullptr;
    return true;
}
