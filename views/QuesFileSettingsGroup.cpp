/*
 * Lets the player choose a question file without touching the running game until Apply. Revert
 * loads a working copy: the name, its question count and the recent files. Typing alters only the
 * name field, while the panel and the recent list go through ChooseFile, which tests a file and
 * then updates the name, the information and the listener together. Check brings a typed name
 * through the same path, and has to succeed before Apply writes the recent list and hands the new
 * file to the game.
 */
#include "views/QuesFileSettingsGroup.h"

#include <cstring>

#include "app/DeskTools.h"
#include "game/KWIZORAView.h"
#include "game/Records.h"
#include "questions/QAndAs.h"
#include "views/SettingsWin.h"

namespace {
const uint32 kFollow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
const char* const kMissing = "［見つかりません］ ";
} // namespace

TQuesFileSettingsGroup::TQuesFileSettingsGroup(BRect frame, TKWIZORAView* game)
    : TSettingsGroup(frame, "QuesFileGroup"), game(game) {
    SetViewColor(make_color(216, 216, 216));
    float w = kSettingsGroupWidth;
    auto* box = new BBox(BRect(0, 0, w - 1, PreferredHeight() - 1), "QuesFileBox");
    box->SetLabel("問題ファイル");
    name = new BTextControl(BRect(10, 22, w - 100, 41), "QuesFileName", "ファイル：", "", nullptr,
                            kFollow);
    name->SetDivider(64);
    box->AddChild(name);
    browse = new BButton(BRect(w - 90, 19, w - 11, 44), "QuesFileBrowse", "参照",
                         new BMessage(kMsgQFileBrowse));
    box->AddChild(browse);
    const char* labels[] = {"タイトル：", "作者名：", "問題数："};
    // Addresses of the members, so that the loop below both creates the three value views and
    // stores them.
    BStringView** values[] = {&title, &author, &count};
    for (int i = 0; i < 3; ++i) {
        float top = 50 + 18 * i;
        box->AddChild(new BStringView(BRect(10, top, 74, top + 15), "", labels[i]));
        *values[i] = new BStringView(BRect(78, top, w - 11, top + 15), "", "");
        box->AddChild(*values[i]);
    }
    box->AddChild(new BStringView(BRect(10, 106, 300, 121), "", "最近使った問題ファイル："));
    recentList = new BListView(BRect(10, 124, w - 100, 234), "QuesFileRecent");
    recentList->SetSelectionMessage(new BMessage(kMsgQFileRecent));
    box->AddChild(recentList);
    removeButton = new BButton(BRect(w - 90, 124, w - 11, 149), "QuesFileRemove", "一覧から削除",
                               new BMessage(kMsgQFileRemove));
    box->AddChild(removeButton);
    AddChild(box);

    // As the converter's panel: the question files first, starting in the application's
    // folder (or where the name entered lies).
    panel = new BFilePanel(B_OPEN_PANEL, nullptr, nullptr, 0, false, nullptr, nullptr, false, true);
    std::string folder = app_folder();
    if (!folder.empty())
        panel->SetPanelDirectory(folder.c_str());
    panel->SetButtonLabel(B_DEFAULT_BUTTON, "決定");
    panel->SetButtonLabel(B_CANCEL_BUTTON, "中止");
    panel->SetTitle("問題ファイルの選択");
    panel->SetNameFilters({"問題ファイル (*.kqb *.kqt)", "すべてのファイル (*)"});
}

TQuesFileSettingsGroup::~TQuesFileSettingsGroup() {
    // The panel is not a child of this view, so it is not freed along with the controls.
    delete panel;
}

void TQuesFileSettingsGroup::AttachedToWindow() {
    browse->SetTarget(this);
    recentList->SetTarget(this);
    removeButton->SetTarget(this);
    // A messenger finds the group through its window, which it has only now.
    panel->SetTarget(BMessenger(this));
}

void TQuesFileSettingsGroup::Revert() {
    // Drops whatever was chosen or removed since the last time and starts again from the settings
    // in force.
    chosen = gxCustomSet.qAndAFile;
    name->SetText(chosen.c_str());
    TQAndAs& set = game->QAndAs();
    chosenCount = set.CountItems();
    ShowInfo(set.Title(), set.Author(), chosenCount);
    recent.clear();
    for (int32 i = 0; i < gxRecentQAndAFiles.CountMRUFs(); ++i)
        recent.push_back(*gxRecentQAndAFiles.MRUFAt(i));
    FillRecent();
    // The listener is told here too, so that it gives up the count of a choice since abandoned.
    if (countChanged)
        countChanged(chosenCount);
}

void TQuesFileSettingsGroup::ShowInfo(const char* t, const char* a, int32 n) {
    title->SetText(t);
    author->SetText(a);
    BString c;
    c << n;
    count->SetText(c.String());
}

const char* TQuesFileSettingsGroup::ShownTitle() const {
    return title->Text();
}

const char* TQuesFileSettingsGroup::ShownAuthor() const {
    return author->Text();
}

const char* TQuesFileSettingsGroup::ShownCount() const {
    return count->Text();
}

// Rows are added in the order of recent, one for each entry, so a row's index is also its index in
// recent. The mark for a missing file goes into the row's text only, and the path in recent stays
// usable.
void TQuesFileSettingsGroup::FillRecent() {
    recentList->MakeEmpty();
    for (const entry_ref& ref : recent) {
        std::string row = ref.Path();
        if (!BEntry(row.c_str()).Exists())
            row = kMissing + row;
        recentList->AddItem(row.c_str());
    }
    // Emptying the list leaves no row selected, so there is nothing to remove yet.
    removeButton->SetEnabled(false);
}

bool TQuesFileSettingsGroup::Unchanged() const {
    // Compares the text, not the file: the full path of the current file, typed by hand, counts as
    // a change until ChooseFile shortens it.
    return strcmp(name->Text(), gxCustomSet.qAndAFile) == 0;
}

int32 TQuesFileSettingsGroup::ChosenCount() const {
    // For a changed name this is the count of the last file accepted, which a name still being
    // typed does not alter.
    return Unchanged() ? game->QAndAs().CountItems() : chosenCount;
}

bool TQuesFileSettingsGroup::ChooseFile(const char* path) {
    int32 n = 0;
    if (!check_ques_file(path, &n)) {
        // What is shown stays the previous choice's.
        name->SetText(chosen.c_str());
        return false;
    }
    TQAndAs set;
    // The check used a set of its own and returned only the count, so the file is loaded again for
    // its title and author. This set is local too, and the game's questions stay as they are.
    set.Load(path);
    chosen = ques_file_setting(path);
    chosenCount = n;
    // path may be the name field's own text, as when RemoveRecent calls, so the field is
    // overwritten only after the last use of path.
    name->SetText(chosen.c_str());
    ShowInfo(set.Title(), set.Author(), n);
    if (countChanged)
        countChanged(n);
    return true;
}

void TQuesFileSettingsGroup::RecentChosen(int32 index) {
    // Clearing the selection arrives here as an index out of range and disables the button.
    removeButton->SetEnabled(index >= 0 && index < static_cast<int32>(recent.size()));
    if (index < 0 || index >= static_cast<int32>(recent.size()))
        return;
    std::string path = recent[static_cast<size_t>(index)].Path();
    if (!BEntry(path.c_str()).Exists()) {
        // Nothing to load: say so where the file's information goes.
        title->SetText("このファイルは見つかりません（「一覧から削除」で消せます）");
        author->SetText("");
        count->SetText("");
        return;
    }
    // A file that fails the check leaves the previous choice in place, although its row stays
    // selected.
    ChooseFile(path.c_str());
}

void TQuesFileSettingsGroup::RemoveRecent() {
    int32 index = recentList->CurrentSelection();
    if (index < 0 || index >= static_cast<int32>(recent.size()))
        return;
    recent.erase(recent.begin() + index);
    FillRecent();
    // The information shown goes back to the choice's.
    if (Unchanged()) {
        TQAndAs& set = game->QAndAs();
        ShowInfo(set.Title(), set.Author(), set.CountItems());
    } else {
        // The name differs from the game's, so its information has to be read from the file again.
        ChooseFile(name->Text());
    }
}

void TQuesFileSettingsGroup::Browse() {
    // The panel opens where the name entered lies, when that folder exists.
    std::string typed(name->Text());
    BEntry entry;
    if (!typed.empty() && get_entry(typed.c_str(), &entry, BD_APP_DIR)) {
        BEntry dir;
        BPath path;
        // When any of these steps fails, the panel keeps the folder it had.
        if (entry.GetParent(&dir) == B_OK && dir.IsDirectory() && dir.GetPath(&path) == B_OK)
            panel->SetPanelDirectory(path.Path());
    }
    panel->Show();
}

// An unchanged name passes without a look at the disk. A name typed since the last choice goes
// through ChooseFile, so that the information shown follows it. A name already chosen is checked
// once more, because the file may have been moved or emptied in the meantime.
bool TQuesFileSettingsGroup::Check() {
    if (Unchanged())
        return true;
    std::string typed(name->Text());
    if (typed != chosen)
        return ChooseFile(typed.c_str());
    int32 n = 0;
    return check_ques_file(typed.c_str(), &n);
}

void TQuesFileSettingsGroup::Apply() {
    // The list as edited, then the new choice in front of it.
    while (gxRecentQAndAFiles.CountMRUFs() > 0)
        delete gxRecentQAndAFiles.RemoveMRUF(0);
    // Added from the back because each addition goes to the front: for A, B, C the calls are C, B,
    // A, and A ends up first again.
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        gxRecentQAndAFiles.AddMRUF(*it);
    // Has to follow the rebuilding above, since use_ques_file adds to the same list and its
    // entries would otherwise be cleared.
    if (!Unchanged())
        use_ques_file(game, name->Text());
}

void TQuesFileSettingsGroup::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgQFileBrowse:
        Browse();
        break;
    case kMsgQFileRecent: {
        // Stays -1 when the message carries no index, which RecentChosen treats as no selection.
        int32 index = -1;
        message->FindInt32("index", &index);
        RecentChosen(index);
        break;
    }
    case kMsgQFileRemove:
        RemoveRecent();
        break;
    case B_REFS_RECEIVED: {
        entry_ref ref;
        if (message->FindRef("refs", &ref) == B_OK)
            ChooseFile(ref.Path().c_str());
        // Back from the panel at the name, where Return is ＯＫ.
        name->MakeFocus(true);
        break;
    }
    default:
        TSettingsGroup::MessageReceived(message);
        break;
    }
}
