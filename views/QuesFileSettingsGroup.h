// The settings window's question file: its name (typed, or chosen with "参照" or from the
// recently used files), its title, author and number of questions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/StorageKit.h"
#include "views/SettingsGroup.h"

class TKWIZORAView;

enum : uint32 {
    kMsgQFileBrowse = 'qfbr',
    kMsgQFileRecent = 'qfrc',
    kMsgQFileRemove = 'qfrm',
};

class TQuesFileSettingsGroup : public TSettingsGroup {
public:
    TQuesFileSettingsGroup(BRect frame, TKWIZORAView* game);
    ~TQuesFileSettingsGroup() override;

    void Revert() override;
    bool Check() override;
    void Apply() override;
    float PreferredHeight() const override { return 246; }
    void MessageReceived(BMessage* message) override;
    // The controls send their messages to the group.
    void AttachedToWindow() override;

    // Takes the file as the choice when it can be played, showing its information; when it
    // cannot, its box was shown and the previous choice stays.
    bool ChooseFile(const char* path);
    // The number of questions of the file chosen (the game's set while it is unchanged).
    int32 ChosenCount() const;
    // Called with the new number of questions whenever the choice changes.
    void SetCountChanged(std::function<void(int32)> fn) { countChanged = std::move(fn); }

    // The recent files as the group shows them (its working copy, applied on ＯＫ).
    const std::vector<entry_ref>& Recent() const { return recent; }
    BTextControl* NameField() const { return name; }
    BFilePanel* Panel() const { return panel; }
    BListView* RecentList() const { return recentList; }
    BButton* RemoveButton() const { return removeButton; }
    const char* ShownTitle() const;
    const char* ShownAuthor() const;
    const char* ShownCount() const;

private:
    void ShowInfo(const char* title, const char* author, int32 count);
    void FillRecent();
    void RecentChosen(int32 index);
    void RemoveRecent();
    void Browse();
    // Whether the name entered is the one the game plays now.
    bool Unchanged() const;

    TKWIZORAView* game;
    BTextControl* name;
    BButton* browse;
    BStringView* title;
    BStringView* author;
    BStringView* count;
    BListView* recentList;
    BButton* removeButton;
    BFilePanel* panel;
    std::vector<entry_ref> recent;
    // The name last taken as the choice and its number of questions.
    std::string chosen;
    int32 chosenCount = 0;
    std::function<void(int32)> countChanged;
};
