/*
 * Runs the settings dialog and holds the functions that name, check and switch question files. The
 * window stacks its groups and drives them in step: Open reverts them all, OK checks them all,
 * then applies them all, closes and saves. It is hidden rather than destroyed, so the same groups
 * serve each opening. Open holds the game's start and Close releases it. The game window may go
 * away first, so gameAlive is tested before game is used.
 */
#include "views/SettingsWin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "questions/QAndAs.h"
#include "views/BattleSettingsGroup.h"
#include "views/KWIZORAWin.h"
#include "views/QuesFileSettingsGroup.h"
#include "views/ScreenSettingsGroup.h"
#include "views/SoundSettingsGroup.h"

namespace {
constexpr float kMargin = 10;
constexpr float kGap = 8;
constexpr float kButtonsHeight = 25;
const rgb_color kBackCol = {216, 216, 216, 255};

// The full path a setting names (a name without a folder lies in the application's).
std::string resolved(const char* name) {
    BEntry entry;
    if (!name || !*name || !get_entry(name, &entry, BD_APP_DIR))
        return "";
    return entry.FullPath();
}

// Also false for the empty path that resolved() returns when it cannot find a name.
bool ref_of(const std::string& path, entry_ref* ref) {
    BEntry entry(path.c_str());
    return !path.empty() && entry.InitCheck() == B_OK && entry.GetRef(ref) == B_OK;
}
} // namespace

// Shortens the path of a file directly in the application's folder to its bare name and returns
// other paths as they are. With the folder "/app", "/app/a.kqb" becomes "a.kqb". "/app/sub/a.kqb"
// stays whole because of the second slash, and "/apple/a.kqb" because no slash follows the
// folder's name.
std::string ques_file_setting(const char* path) {
    std::string p(path ? path : "");
    std::string folder = app_folder();
    if (!folder.empty() && p.size() > folder.size() + 1 &&
        p.compare(0, folder.size(), folder) == 0 && p[folder.size()] == '/' &&
        p.find('/', folder.size() + 1) == std::string::npos)
        return p.substr(folder.size() + 1);
    return p;
}

// Reports a refusal to the player before returning false, so callers need no message of their own.
// count is written in every case, and is 0 when the file was not loaded.
bool check_ques_file(const char* path, int32* count) {
    *count = 0;
    std::string name = ques_file_setting(path);
    if (name.empty()) {
        show_msg(alert_caption(), "問題ファイルの名前を入力するか、「参照」で選んで下さい。",
                 nullptr, B_INFO_ALERT);
        return false;
    }
    // Measured in bytes after shortening; a kana or kanji takes three in UTF-8, so far fewer than
    // 255 Japanese characters fit.
    if (name.size() > kMaxQuesFileName) {
        BString text("問題ファイルの名前が長すぎます（");
        text << static_cast<int32>(name.size())
             << " バイト）。\n255 バイト以内の場所と名前にして下さい：\n"
             << path;
        show_msg(alert_caption(), text.String(), nullptr, B_WARNING_ALERT);
        return false;
    }
    TQAndAs set;
    // A failed load alone does not reject the file: if its format was recognised, the number of
    // questions obtained decides.
    bool loaded = set.Load(name.c_str());
    *count = set.CountItems();
    if (!loaded && set.Format() == fmtUnknown)
        return false; // the loader has shown why
    // At least two questions are required.
    if (*count <= 1) {
        show_msg(alert_caption(), "問題ファイルの問題数が少すぎます。", nullptr, B_WARNING_ALERT);
        return false;
    }
    return true;
}

void use_ques_file(TKWIZORAView* game, const char* path) {
    std::string name = ques_file_setting(path);
    entry_ref before, now;
    // Taken before the setting is overwritten below. The old file goes into the recent list first
    // and the new one after it, so the new one ends up in front. An old file that no longer exists
    // is not added.
    if (ref_of(resolved(gxCustomSet.qAndAFile), &before) && BEntry(before.Path().c_str()).Exists())
        gxRecentQAndAFiles.AddMRUF(before);
    strncpy(gxCustomSet.qAndAFile, name.c_str(), sizeof gxCustomSet.qAndAFile - 1);
    // strncpy writes no terminator when the name fills the buffer.
    gxCustomSet.qAndAFile[sizeof gxCustomSet.qAndAFile - 1] = 0;
    if (ref_of(resolved(gxCustomSet.qAndAFile), &now))
        gxRecentQAndAFiles.AddMRUF(now);
    // Without a game, only the setting and the recent list change.
    if (game)
        game->LoadQAndAs(gxCustomSet.qAndAFile);
}

TSettingsWin::TSettingsWin(TKWIZORAWin* game, std::function<void()> save)
    : BWindow(BRect(0, 0, 100, 100), "設定", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      game(game), gameAlive(game), save(std::move(save)) {
    back = new BView(BRect(0, 0, kSettingsGroupWidth + 2 * kMargin - 1, 100), "SettingsView",
                     B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    back->SetViewColor(kBackCol);
    // Only a provisional height; Layout gives each group its preferred one.
    BRect group(0, 0, kSettingsGroupWidth - 1, 10);
    // Created first because the battle group below is given a pointer to it.
    quesFile = new TQuesFileSettingsGroup(group, game->GameView());
    AddGroup(quesFile);
    AddGroup(new TBattleSettingsGroup(group, quesFile));
    AddGroup(new TScreenSettingsGroup(group, game));
    AddGroup(new TSoundSettingsGroup(group));

    keysButton = new BButton(BRect(0, 0, 219, kButtonsHeight), "SettingsKeys",
                             "キーとコントローラーの設定…", new BMessage(kMsgOpenKeySetup));
    cancelButton = new BButton(BRect(0, 0, 89, kButtonsHeight), "SettingsCancel", "キャンセル",
                               new BMessage(kMsgSettingsCancel));
    okButton = new BButton(BRect(0, 0, 89, kButtonsHeight), "SettingsOK", "ＯＫ",
                           new BMessage(kMsgSettingsOK));
    back->AddChild(keysButton);
    back->AddChild(cancelButton);
    back->AddChild(okButton);
    Layout();
    AddChild(back);
    SetDefaultButton(okButton);
}

TSettingsWin::~TSettingsWin() = default;

// The order of the calls fixes the order on screen and also that of Revert, Check and Apply. The
// view tree owns the group, and the list only refers to it.
void TSettingsWin::AddGroup(TSettingsGroup* g) {
    groups.push_back(g);
    back->AddChild(g);
}

void TSettingsWin::Layout() {
    float y = kMargin;
    for (TSettingsGroup* g : groups) {
        g->MoveTo(kMargin, y);
        g->ResizeTo(kSettingsGroupWidth - 1, g->PreferredHeight() - 1);
        y += g->PreferredHeight() + kGap;
    }
    // Together with the gap after the last group this sets the buttons 16 pixels below it.
    y += kGap;
    float right = kMargin + kSettingsGroupWidth;
    keysButton->MoveTo(kMargin, y);
    okButton->MoveTo(right - 90, y);
    // Both buttons are 90 wide, so ＯＫ ends flush with the groups and 10 pixels separate the two.
    cancelButton->MoveTo(right - 190, y);
    float height = y + kButtonsHeight + kMargin;
    back->ResizeTo(kSettingsGroupWidth + 2 * kMargin - 1, height);
    ResizeTo(kSettingsGroupWidth + 2 * kMargin - 1, height);
}

void TSettingsWin::Open() {
    if (!gameAlive.IsValid())
        return;
    for (TSettingsGroup* g : groups)
        g->Revert();
    // At the game's scale, as large as the screen it is on takes, centred over it.
    BRect screen = BScreen(game).Frame();
    BRect own = Bounds();
    float fit =
        std::min((screen.Width() - 20) / own.Width(), (screen.Height() - 60) / own.Height());
    // Never below 1, even where the window then exceeds the screen: a game at scale 3 with a fit
    // of 1.8 opens this at 1.8, with a fit of 0.9 at 1.
    float scale = std::max(1.0f, std::min(game->Scale(), fit));
    SetScale(scale);
    BRect over = game->IsFullScreen() ? screen : game->Frame();
    // Read after SetScale, so that the centring uses the size the window has now.
    BRect now = Frame();
    MoveTo(std::round((over.left + over.right - now.Width()) / 2),
           std::round((over.top + over.bottom - now.Height()) / 2));
    if (!game->IsFullScreen())
        move_window_into_screen(this);
    // Released in Close, which OK and Cancel both go through while the game lives.
    game->GameView()->HoldStart(this, true);
    if (IsHidden())
        Show();
    else
        Activate();
    quesFile->NameField()->MakeFocus(true);
}

void TSettingsWin::Close() {
    if (gameAlive.IsValid())
        game->GameView()->HoldStart(this, false);
    Hide();
}

bool TSettingsWin::OK() {
    if (!gameAlive.IsValid()) {
        Hide();
        return false;
    }
    // All groups are checked before the first is applied, so a refusal leaves every setting as it
    // was and the window open.
    for (TSettingsGroup* g : groups)
        if (!g->Check())
            return false;
    for (TSettingsGroup* g : groups)
        g->Apply();
    // The save comes last, once every group has put its choices into the shared state it writes.
    Close();
    if (save)
        save();
    return true;
}

void TSettingsWin::Cancel() {
    Close();
}

void TSettingsWin::ChooseQuesFile(const char* path) {
    quesFile->ChooseFile(path);
}

void TSettingsWin::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgSettingsOK:
        OK();
        break;
    case kMsgSettingsCancel:
    case B_CLOSE_ATTEMPTED:
        Cancel();
        break;
    case kMsgOpenKeySetup:
        if (gameAlive.IsValid())
            game->PostMessage(kMsgMenuKeySet);
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

// Looks at keys before the focused control gets them, so Escape cancels wherever the focus is.
void TSettingsWin::DispatchMessage(BMessage* message, BHandler* target) {
    const char* bytes = nullptr;
    if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK && bytes) {
        // Return that no control took presses ＯＫ, as in any dialog.
        if (strcmp(bytes, "\x1b") == 0) {
            Cancel();
            return;
        }
        if (strcmp(bytes, "\n") == 0) {
            OK();
            // Returning here keeps the base class from handling the same key a second time.
            return;
        }
    }
    BWindow::DispatchMessage(message, target);
}
