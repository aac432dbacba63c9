/*
 * Runs a small window that turns a question file, or a CSV or TSV sheet, into the binary question
 * format. The name field is the state the steps share: the file panel or the user fills it, and
 * each action reads it afresh. Loading goes through LoadSource, which picks the reader;
 * ExpQAndAsInfo shows the title, author and count, and Convert builds on both to write the .kqb
 * file. The run button stops there, while the use button also posts the resulting path to the
 * application. Closing, cancelling and finishing merely hide the window.
 */
#include "questions/CvtWin.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "questions/CsvFile.h"
#include "questions/QAndAs.h"

namespace {

// Longest target name the converter accepts, in bytes.
const size_t kMaxTargetName = 255;

const rgb_color kCvtViewCol = {208, 208, 208, 255};

// A box lists at most this many of a sheet's problems.
const size_t kShownProblems = 10;

} // namespace

// Builds the controls at fixed positions, then the file panel. Positions inside the box are
// relative to the box, so a label at (10, 20) there lies at (20, 60) in the window.
TCvtWin::TCvtWin(BRect frame)
    : BWindow(frame, "問題ファイル変換", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE, B_CURRENT_WORKSPACE) {
    const uint32 follow = B_FOLLOW_LEFT | B_FOLLOW_TOP;
    const uint32 ctlFlags = B_WILL_DRAW | B_NAVIGABLE;

    BView* back = new BView(BRect(0, 0, 400, 180), "CvtView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    back->SetViewColor(kCvtViewCol);

    TxtCtrlOrgFName = new BTextControl(BRect(10, 10, 310, 29), "TxtCtrlOrgFName",
                                       "変換元ファイル名：", "", nullptr, follow, ctlFlags);
    TxtCtrlOrgFName->SetDivider(95);
    back->AddChild(TxtCtrlOrgFName);

    ButtonBrowse = new BButton(BRect(320, 10, 390, 35), "ButtonBrowse", "参照",
                               new BMessage(kMsgCvtBrowse), follow, ctlFlags);
    back->AddChild(ButtonBrowse);

    BBox* box = new BBox(BRect(10, 40, 390, 130), "BoxInfo", follow,
                         B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
    box->SetLabel("情報");
    box->AddChild(new BStringView(BRect(10, 20, 60, 32), "", "タイトル：", follow, B_WILL_DRAW));
    SViewTitle = new BStringView(BRect(65, 20, 370, 32), "SViewTitle", "", follow, B_WILL_DRAW);
    box->AddChild(SViewTitle);
    box->AddChild(new BStringView(BRect(10, 40, 60, 52), "", "作者名：", follow, B_WILL_DRAW));
    SViewAuthorName =
        new BStringView(BRect(65, 40, 370, 52), "SViewAuthorName", "", follow, B_WILL_DRAW);
    box->AddChild(SViewAuthorName);
    box->AddChild(new BStringView(BRect(10, 60, 60, 72), "", "問題数：", follow, B_WILL_DRAW));
    SViewQueses = new BStringView(BRect(65, 60, 370, 72), "SViewQueses", "", follow, B_WILL_DRAW);
    box->AddChild(SViewQueses);
    back->AddChild(box);

    ButtonCancel = new BButton(BRect(150, 145, 220, 170), "ButtonCancel", "中止",
                               new BMessage(kMsgCvtCancel), follow, ctlFlags);
    back->AddChild(ButtonCancel);
    ButtonExpInfo = new BButton(BRect(240, 145, 310, 170), "ButtonExpInfo", "情報表示",
                                new BMessage(kMsgCvtExpInfo), follow, ctlFlags);
    back->AddChild(ButtonExpInfo);
    ButtonGo = new BButton(BRect(320, 145, 390, 170), "ButtonGo", "実行", new BMessage(kMsgCvtGo),
                           follow, ctlFlags);
    back->AddChild(ButtonGo);
    ButtonUse = new BButton(BRect(10, 145, 130, 170), "ButtonUse", "変換して使う",
                            new BMessage(kMsgCvtUse), follow, ctlFlags);
    back->AddChild(ButtonUse);

    // The window takes the size of the background view, 400 by 180, before the view is attached.
    // The view follows all sides, so resizing after AddChild would stretch it too. The move onto
    // the screen needs the final size.
    ResizeTo(back->Bounds().Width(), back->Bounds().Height());
    move_window_into_screen(this);
    AddChild(back);

    // Focus can be given only once the view belongs to a window, so this has to follow AddChild.
    // The default button makes Enter act as the run button.
    TxtCtrlOrgFName->MakeFocus(true);
    SetDefaultButton(ButtonGo);

    // The panel sends its choice to this window; with no message of its own given, it arrives as
    // B_REFS_RECEIVED. It allows one file at a time and hides when done, so the same panel is
    // shown again for each browse.
    BMessenger self(this);
    FilePanel =
        new BFilePanel(B_OPEN_PANEL, &self, nullptr, 0, false, nullptr, nullptr, false, true);
    // The panel starts in the application's folder: the parent of any name inside it.
    BEntry inApp;
    BEntry appDir;
    BPath appPath;
    if (get_entry("_tmp_", &inApp, BD_APP_DIR) && inApp.GetParent(&appDir) == B_OK &&
        appDir.GetPath(&appPath) == B_OK)
        FilePanel->SetPanelDirectory(appPath.Path());
    FilePanel->SetButtonLabel(B_DEFAULT_BUTTON, "決定");
    FilePanel->SetButtonLabel(B_CANCEL_BUTTON, "中止");
    FilePanel->SetTitle("変換元ファイルの選択");
    FilePanel->SetNameFilters({"問題ファイル・表計算ファイル (*.kqt *.kqb *.csv *.tsv)",
                               "表計算ファイル (*.csv *.tsv)", "すべてのファイル (*)"});
}

TCvtWin::~TCvtWin() {
    // The panel is not a child view, so the window does not delete it along with its controls.
    delete FilePanel;
}

void TCvtWin::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgCvtBrowse:
        ButtonBrowseClicked();
        break;
    case kMsgCvtCancel:
        ButtonCancelClicked();
        break;
    case kMsgCvtExpInfo:
        ButtonExpInfoClicked();
        break;
    case kMsgCvtGo:
        ButtonGoClicked();
        break;
    case kMsgCvtUse:
        ButtonUseClicked();
        break;
    case B_REFS_RECEIVED:
        RefsReceived(message);
        break;
    case B_CLOSE_ATTEMPTED:
        // The window manager's close does what the cancel button does.
        ButtonCancelClicked();
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

// Catches Escape before the focused control sees it, so it cancels even while the name is being
// edited. Only a key whose bytes are exactly the one escape byte counts; everything else goes on
// as usual.
void TCvtWin::DispatchMessage(BMessage* message, BHandler* target) {
    const char* bytes = nullptr;
    if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK && bytes &&
        strcmp(bytes, "\x1b") == 0) {
        ButtonCancelClicked();
        return;
    }
    BWindow::DispatchMessage(message, target);
}

// Puts the chosen file's full path in the name field and shows its details at once. If the
// reference cannot be turned into a path, the window stays as it was.
void TCvtWin::RefsReceived(BMessage* message) {
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    BEntry entry(&ref);
    BPath path;
    if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK)
        return;
    TxtCtrlOrgFName->SetText(path.Path());
    ExpQAndAsInfo();
}

// Loads the named file into a temporary set just to show its details; true means the file could be
// loaded. The set is dropped on return, so callers that need the questions load them themselves.
bool TCvtWin::ExpQAndAsInfo() {
    BString name(TxtCtrlOrgFName->Text());
    TQAndAs qas;
    if (name.Length() == 0) {
        show_msg(alert_caption(), "変換元ファイル名を入力するか、「参照」で選んで下さい。", nullptr,
                 B_INFO_ALERT);
    }
    // An empty name is never passed to LoadSource, as the box above has already told the user;
    // both cases then blank the details.
    if (name.Length() == 0 || !LoadSource(name.String(), &qas)) {
        // What is shown always belongs to the name beside it.
        SViewTitle->SetText("");
        SViewAuthorName->SetText("");
        SViewQueses->SetText("");
        UpdateIfNeeded();
        return false;
    }
    SViewTitle->SetText(qas.Title());
    SViewAuthorName->SetText(qas.Author());
    BString count;
    count << qas.CountItems();
    SViewQueses->SetText(count.String());
    UpdateIfNeeded();
    return true;
}

// Returns the name of the file written, or an empty string when nothing was written. An empty
// result has two meanings, told apart by alreadyBin: true says the source is in the binary form
// already, false that the conversion stopped.
std::string TCvtWin::Convert(bool* alreadyBin) {
    *alreadyBin = false;
    if (!ExpQAndAsInfo())
        return "";
    BString source(TxtCtrlOrgFName->Text());
    TQAndAs qas;
    if (!LoadSource(source.String(), &qas))
        return "";
    if (qas.Format() == fmtBin1) {
        *alreadyBin = true;
        return "";
    }

    // Room for the whole source name plus a dot, the extension and the terminator, so an
    // over-long name can be measured and refused rather than cut.
    std::vector<char> target(static_cast<size_t>(source.Length()) + 8);
    reext(source.String(), "kqb", target.data());
    if (strlen(target.data()) > kMaxTargetName) {
        show_msg(alert_caption(),
                 "変換後のファイル名が長すぎます。\n255 バイト以内の名前にして下さい。", nullptr,
                 B_WARNING_ALERT);
        return "";
    }
    // Happens when a source not in the binary form is itself named .kqb: "quiz.kqb" would become
    // "quiz.kqb", and saving would write over the source.
    if (strcmp(target.data(), source.String()) == 0) {
        show_msg(alert_caption(),
                 "変換元と変換後のファイル名が同じになってしまいます。\n"
                 "変換元のファイル名の拡張子を kqt にして下さい。",
                 nullptr, B_WARNING_ALERT);
        return "";
    }

    // A failed save also ends as an empty name, so neither button carries on with a file that was
    // not written.
    if (!qas.Save(target.data(), fmtBin1))
        return "";
    return target.data();
}

void TCvtWin::ButtonGoClicked() {
    bool alreadyBin = false;
    if (Convert(&alreadyBin).empty()) {
        if (alreadyBin)
            show_msg(alert_caption(), "既に専用形式に変換されています。", nullptr, B_INFO_ALERT);
        return;
    }
    show_msg(alert_caption(), "変換が完了しました。", nullptr, B_INFO_ALERT);
    Hide();
}

// Fills the set from either kind of file. On false the set may still hold the sheet's good rows,
// so callers must not use it.
bool TCvtWin::LoadSource(const char* name, TQAndAs* set) {
    BEntry entry;
    get_entry(name, &entry, BD_APP_DIR);
    // A question file is one by its header, whatever its name.
    if (!TCsvFile::IsSheetName(name) || TCsvFile::StartsAsQuestionFile(entry.FullPath().c_str()))
        return set->Load(name);
    TCsvFile sheet;
    if (sheet.Load(name, set))
        return true;
    const std::vector<TSheetProblem>& problems = sheet.Problems();
    if (problems.empty())
        return false; // could not be read: its box was shown
    std::string text = "問題として読めない行があります：\n" + entry.FullPath() + "\n";
    // With 13 problems the box shows the first 10 and then a line counting the other 3; with
    // exactly 10 that line is left out.
    for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i)
        text += "\n" + TCsvFile::Describe(problems[i], true);
    if (problems.size() > kShownProblems)
        text += "\nほか " + std::to_string(problems.size() - kShownProblems) + " 件";
    show_msg(alert_caption(), text.c_str(), nullptr, B_WARNING_ALERT);
    return false;
}

void TCvtWin::ButtonUseClicked() {
    bool alreadyBin = false;
    std::string target = Convert(&alreadyBin);
    // Stops only when there is no file to use. Past this point target is empty only if alreadyBin
    // is set, which is why the branch below may look at target[0].
    if (target.empty() && !alreadyBin)
        return;
    BMessage use(kMsgCvtUseFile);
    if (alreadyBin) {
        // Already playable: the file itself, by its full path.
        BEntry entry;
        get_entry(TxtCtrlOrgFName->Text(), &entry, BD_APP_DIR);
        target = entry.FullPath();
    } else if (target[0] != '/') {
        // A relative target is resolved against the application's folder, the same base LoadSource
        // uses, so the message carries a full path.
        BEntry entry;
        get_entry(target.c_str(), &entry, BD_APP_DIR);
        target = entry.FullPath();
    }
    use.AddString("path", target.c_str());
    // Tells the receiver whether the path is a newly written file or the user's own source.
    use.AddBool("converted", !alreadyBin);
    Hide();
    if (be_app)
        be_app->PostMessage(&use);
}

void TCvtWin::ButtonExpInfoClicked() {
    ExpQAndAsInfo();
}

void TCvtWin::ButtonBrowseClicked() {
    // The panel opens where the name already entered lies, when that folder exists.
    std::string typed(TxtCtrlOrgFName->Text());
    size_t slash = typed.rfind('/');
    if (slash != std::string::npos) {
        // Keeps the slash when it is the first character: "/quiz.csv" gives "/" rather than an
        // empty name, while "/home/q/a.csv" gives "/home/q". A name with no slash leaves the
        // panel's folder alone.
        std::string folder = typed.substr(0, slash > 0 ? slash : 1);
        if (BEntry(folder.c_str(), true).IsDirectory())
            FilePanel->SetPanelDirectory(folder.c_str());
    }
    FilePanel->Show();
}

void TCvtWin::ButtonCancelClicked() {
    Hide();
}
