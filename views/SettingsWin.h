// The settings window: the game's options in groups stacked top to bottom (the question
// file, the battle's length, the big screen, and what extensions add), with ＯＫ, which
// checks and applies every group and saves the settings file, and キャンセル.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "views/SettingsGroup.h"

class TKWIZORAView;
class TKWIZORAWin;
class TQuesFileSettingsGroup;

enum : uint32 {
    kMsgSettingsOK = 'stok',
    kMsgSettingsCancel = 'stcn',
    // The "キーとコントローラーの設定…" button: the settings window asks the game window to
    // open its key and controller setup window, as its menu item does (the settings window
    // does not repeat it).
    kMsgOpenKeySetup = 'keys',
};

// The width of every group, in the window's coordinates at scale 1.
constexpr float kSettingsGroupWidth = 500;

class TSettingsWin : public BWindow {
public:
    // save writes the settings file (and tells the player when it cannot); it is called
    // after every group has applied its choices.
    TSettingsWin(TKWIZORAWin* game, std::function<void()> save);
    ~TSettingsWin() override;

    // Shows the current settings, centred over the game window at its scale (as large as
    // fits the screen), and holds the battle start until the window closes.
    void Open();
    void MessageReceived(BMessage* message) override;
    // Escape acts as キャンセル, a Return that no control takes as ＯＫ.
    void DispatchMessage(BMessage* message, BHandler* target) override;

    // Check every group, then apply every group, then save and close; false (the window
    // stays open) when a group refused.
    bool OK();
    void Cancel();
    // Puts a question file into the file group as the file panel would.
    void ChooseQuesFile(const char* path);

    TKWIZORAWin* GameWindow() const { return game; }
    const std::vector<TSettingsGroup*>& Groups() const { return groups; }
    TQuesFileSettingsGroup* QuesFileGroup() const { return quesFile; }
    BButton* OKButton() const { return okButton; }
    BButton* CancelButton() const { return cancelButton; }
    BButton* KeysButton() const { return keysButton; }

private:
    // Adds a group below the others (the window's height follows its groups).
    void AddGroup(TSettingsGroup* group);
    // Stacks the groups and puts the buttons below them.
    void Layout();
    void Close();

    TKWIZORAWin* game;
    // The game window goes first when the program quits: nothing here touches it then.
    BMessenger gameAlive;
    std::function<void()> save;
    BView* back;
    std::vector<TSettingsGroup*> groups;
    TQuesFileSettingsGroup* quesFile;
    BButton* keysButton;
    BButton* cancelButton;
    BButton* okButton;
};

// The longest question file name the settings hold, in bytes.
constexpr size_t kMaxQuesFileName = 255;

// The name to keep in the settings for a chosen file: a file in the application's folder
// by its leaf (as the default is named), any other by its full path.
std::string ques_file_setting(const char* path);
// Whether a file can become the game's question file: a name of at most 255 bytes that
// loads with more than one question; otherwise its box is shown (the loader's, or the
// start check's) and false is returned. count receives its number of questions.
bool check_ques_file(const char* path, int32* count);
// Makes the file the game's question file: the settings, the controller's set and the
// recent files (the file before it too, so the player can go back). Call after
// check_ques_file.
void use_ques_file(TKWIZORAView* game, const char* path);
// The highest number of questions a battle may ask from a set of n (the start check's).
inline int32 max_battle_queses(int32 n) {
    return n <= 1 ? 0 : n * 9 / 10;
}
