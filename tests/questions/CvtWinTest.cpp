// The converter window: its layout, the conversion with its boxes in order, the panel's
// refs, what is kept while hidden, and that its boxes leave the game window running.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DeskTools.h"
#include "app/Identity.h"
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "questions/CvtWin.h"
#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"

using namespace testing_seams;

namespace {

const char* const kDoneText = "変換が完了しました。";
const char* const kAlreadyText = "既に専用形式に変換されています。";
const char* const kSameNameText = "変換元と変換後のファイル名が同じになってしまいます。\n"
                                  "変換元のファイル名の拡張子を kqt にして下さい。";
const char* const kTooLongText =
    "変換後のファイル名が長すぎます。\n255 バイト以内の名前にして下さい。";

// A text-form question file: header, title, author, six lines per question.
std::string text_form(const std::string& title, const std::string& author, int questions) {
    std::string s = "KWQA$T1\n" + title + "\n" + author + "\n";
    for (int i = 1; i <= questions; ++i) {
        s += "問題 " + std::to_string(i) + "\n";
        s += "選択肢A\n選択肢B\n選択肢C\n選択肢D\n";
        s += std::to_string(1 + i % 4) + "\n";
    }
    return s;
}

std::string box_text(const char* message) {
    return std::string(alert_caption()) + "\n\n" + message;
}

// Gives the test the file panel, which has no view name to find it by.
struct CvtWinProbe : TCvtWin {
    using TCvtWin::TCvtWin;
    BFilePanel* Panel() const { return FilePanel; }
};

class CvtWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDirectory(dir.path().c_str());
        SetScreenFrame(BRect(0, 0, 1023, 767));
        RecordedAlerts().clear();
        AnswerAlerts({});
        win = new CvtWinProbe(BRect(100, 100, 739, 579));
    }
    void TearDown() override {
        if (win)
            win->Quit();
        SetAlertResponder([](const AlertRecord&) { return 0; });
        SetAppDirectory(nullptr);
        SetScreenFrame(BRect());
        RecordedAlerts().clear();
    }

    std::string Text(const char* view) const {
        if (auto* sv = dynamic_cast<BStringView*>(win->FindView(view)))
            return sv->Text();
        if (auto* tc = dynamic_cast<BTextControl*>(win->FindView(view)))
            return tc->Text();
        ADD_FAILURE() << "no text view " << view;
        return "";
    }
    void SetSource(const std::string& name) {
        dynamic_cast<BTextControl*>(win->FindView("TxtCtrlOrgFName"))->SetText(name.c_str());
    }
    void Post(uint32 what) {
        win->PostMessage(what);
        DrainMessages(win);
    }
    // Title, author and number of questions as the box shows them.
    std::vector<std::string> Info() const {
        return {Text("SViewTitle"), Text("SViewAuthorName"), Text("SViewQueses")};
    }

    tu::TempDir dir;
    CvtWinProbe* win = nullptr;
};

// Writes a dedicated-form copy of a text-form file through the question set itself.
void write_dedicated(const std::string& from, const std::string& to) {
    TQAndAs qas;
    ASSERT_TRUE(qas.Load(from.c_str()));
    ASSERT_TRUE(qas.Save(to.c_str(), fmtBin1));
}

} // namespace

TEST_F(CvtWinTest, BuildsItsViewsAtTheirFramesInNavigationOrder) {
    EXPECT_TRUE(win->IsHidden());
    EXPECT_STREQ(win->Title(), "問題ファイル変換");
    EXPECT_EQ(win->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE));
    EXPECT_EQ(win->Bounds(), BRect(0, 0, 400, 180));
    EXPECT_EQ(win->Frame().LeftTop(), BPoint(100, 100));

    ASSERT_EQ(win->CountChildren(), 1);
    BView* back = win->ChildAt(0);
    EXPECT_STREQ(back->Name(), "CvtView");
    EXPECT_EQ(back->Frame(), BRect(0, 0, 400, 180));
    EXPECT_EQ(back->ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));
    EXPECT_EQ(back->ViewColor(), make_color(208, 208, 208));

    struct Expected {
        const char* name;
        BRect frame;
        const char* label;
        uint32 what; // 0: no message
    };
    const std::vector<Expected> top = {
        {"TxtCtrlOrgFName", BRect(10, 10, 310, 29), "変換元ファイル名：", 0},
        {"ButtonBrowse", BRect(320, 10, 390, 35), "参照", 'brws'},
        {"BoxInfo", BRect(10, 40, 390, 130), "情報", 0},
        {"ButtonCancel", BRect(150, 145, 220, 170), "中止", 'cncl'},
        {"ButtonExpInfo", BRect(240, 145, 310, 170), "情報表示", 'epqi'},
        {"ButtonGo", BRect(320, 145, 390, 170), "実行", 0x676F},
        // Added after the window's first views, which keep their order.
        {"ButtonUse", BRect(10, 145, 130, 170), "変換して使う", 'cvus'},
    };
    ASSERT_EQ(back->CountChildren(), static_cast<int32>(top.size()));
    for (size_t i = 0; i < top.size(); ++i) {
        SCOPED_TRACE(top[i].name);
        BView* v = back->ChildAt(static_cast<int32>(i));
        EXPECT_STREQ(v->Name(), top[i].name);
        EXPECT_EQ(v->Frame(), top[i].frame);
        EXPECT_EQ(v->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
        if (auto* box = dynamic_cast<BBox*>(v)) {
            EXPECT_STREQ(box->Label(), top[i].label);
            EXPECT_EQ(box->Flags(), uint32(B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP));
            continue;
        }
        auto* c = dynamic_cast<BControl*>(v);
        ASSERT_NE(c, nullptr);
        EXPECT_STREQ(c->Label(), top[i].label);
        EXPECT_EQ(c->Flags(), uint32(B_WILL_DRAW | B_NAVIGABLE));
        if (top[i].what) {
            ASSERT_NE(c->Message(), nullptr);
            EXPECT_EQ(c->Message()->what, top[i].what);
        } else {
            EXPECT_EQ(c->Message(), nullptr);
        }
    }
    auto* text = dynamic_cast<BTextControl*>(back->ChildAt(0));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->Text(), "");
    EXPECT_EQ(text->Divider(), 95);

    const std::vector<Expected> inBox = {
        {"", BRect(10, 20, 60, 32), "タイトル：", 0},
        {"SViewTitle", BRect(65, 20, 370, 32), "", 0},
        {"", BRect(10, 40, 60, 52), "作者名：", 0},
        {"SViewAuthorName", BRect(65, 40, 370, 52), "", 0},
        {"", BRect(10, 60, 60, 72), "問題数：", 0},
        {"SViewQueses", BRect(65, 60, 370, 72), "", 0},
    };
    BView* box = back->ChildAt(2);
    ASSERT_EQ(box->CountChildren(), static_cast<int32>(inBox.size()));
    for (size_t i = 0; i < inBox.size(); ++i) {
        SCOPED_TRACE(inBox[i].label);
        auto* sv = dynamic_cast<BStringView*>(box->ChildAt(static_cast<int32>(i)));
        ASSERT_NE(sv, nullptr);
        EXPECT_STREQ(sv->Name(), inBox[i].name);
        EXPECT_EQ(sv->Frame(), inBox[i].frame);
        EXPECT_STREQ(sv->Text(), inBox[i].label);
        EXPECT_EQ(sv->Flags(), uint32(B_WILL_DRAW));
    }

    EXPECT_EQ(win->CurrentFocus(), text);
    EXPECT_EQ(win->DefaultButton(), win->FindView("ButtonGo"));

    BFilePanel* panel = win->Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->PanelDirectory(), dir.path());
    EXPECT_EQ(panel->ButtonLabel(B_DEFAULT_BUTTON), "決定");
    EXPECT_EQ(panel->ButtonLabel(B_CANCEL_BUTTON), "中止");
    EXPECT_EQ(panel->Title(), "変換元ファイルの選択");
    EXPECT_FALSE(panel->IsShowing());
    EXPECT_TRUE(RecordedAlerts().empty());
}

// The window starts at the main window's corner and is only pulled back onto the screen.
TEST_F(CvtWinTest, IsPlacedInsideTheScreen) {
    auto* nearEdge = new TCvtWin(BRect(900, 10, 1500, 600));
    EXPECT_EQ(nearEdge->Frame(), BRect(1023 - 400 - 5, 24, 1023 - 5, 24 + 180));
    nearEdge->Quit();
}

TEST_F(CvtWinTest, ButtonsBrowseAndCancel) {
    win->Show();
    Post(kMsgCvtBrowse);
    EXPECT_TRUE(win->Panel()->IsShowing());
    EXPECT_FALSE(win->IsHidden());
    Post(kMsgCvtCancel);
    EXPECT_TRUE(win->IsHidden());
    EXPECT_TRUE(RecordedAlerts().empty());
}

// The target lies beside the source with the extension kqb; a name without a dot is taken
// from the application's folder and gets ".kqb".
TEST_F(CvtWinTest, ConvertsToTheDedicatedFormBesideTheSource) {
    const std::string text = text_form("世界の首都", "山田", 3);
    struct Case {
        std::string source, written, target;
    } cases[] = {
        {dir / "q.kqt", dir / "q.kqt", dir / "q.kqb"},
        {"quiz", dir / "quiz", dir / "quiz.kqb"},
        {dir / "a.b.kqt", dir / "a.b.kqt", dir / "a.b.kqb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RecordedAlerts().clear();
        tu::write_file(c.written, text);
        win->Show();
        SetSource(c.source);
        Post(kMsgCvtGo);

        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text, box_text(kDoneText));
        EXPECT_EQ(RecordedAlerts()[0].type, B_INFO_ALERT);
        EXPECT_EQ(RecordedAlerts()[0].buttons, std::vector<std::string>{"ＯＫ"});
        EXPECT_TRUE(win->IsHidden());
        EXPECT_EQ(Info(), (std::vector<std::string>{"世界の首都", "山田", "3"}));

        EXPECT_EQ(tu::read_file(c.written), text);
        TQAndAs out;
        ASSERT_TRUE(out.Load(c.target.c_str()));
        EXPECT_EQ(out.Format(), fmtBin1);
        EXPECT_STREQ(out.Title(), "世界の首都");
        EXPECT_STREQ(out.Author(), "山田");
        EXPECT_EQ(out.CountItems(), 3);
        EXPECT_EQ(tu::read_file(c.target).substr(0, 8), "KWQA$B1\n");
    }
}

// A CSV or TSV sheet converts as a text-form file does, to the dedicated form beside it; a
// sheet with rows that are no questions names them in one box and nothing is written.
TEST_F(CvtWinTest, ConvertsASheetAndNamesTheRowsThatAreNoQuestions) {
    const std::string sheet = tu::read_file(KW_SOURCE_DIR "/data/Template.csv");
    tu::write_file(dir / "mine.csv", sheet);
    tu::write_file(dir / "tabs.TSV", "#作者\t山田\nq\ta,b\tc\td\te\t2\n");
    tu::write_file(dir / "header.csv", text_form("ヘッダーで読む", "作者", 2));
    struct Case {
        std::string source, target;
        std::vector<std::string> info;
    } cases[] = {
        {dir / "mine.csv", dir / "mine.kqb", {"わたしの問題集", "あなたの名前", "5"}},
        {"tabs.TSV", dir / "tabs.kqb", {"tabs", "山田", "1"}},
        {dir / "header.csv", dir / "header.kqb", {"ヘッダーで読む", "作者", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        RecordedAlerts().clear();
        win->Show();
        SetSource(c.source);
        Post(kMsgCvtGo);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text, box_text(kDoneText));
        EXPECT_EQ(Info(), c.info);
        TQAndAs out;
        ASSERT_TRUE(out.Load(c.target.c_str()));
        EXPECT_EQ(out.Format(), fmtBin1);
        EXPECT_EQ(std::to_string(out.CountItems()), c.info[2]);
    }

    std::string rows = "q,a,b,c,d,1\n";
    for (int i = 2; i <= 13; ++i)
        rows += "q,a,b,c,d," + std::to_string(i + 3) + "\n";
    rows += "q,\"a\nb\",c,d,e,1\n";
    tu::write_file(dir / "bad.csv", rows);
    RecordedAlerts().clear();
    win->Show();
    SetSource(dir / "bad.csv");
    Post(kMsgCvtGo);
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
    std::string expected = "問題として読めない行があります：\n" + dir / "bad.csv" + "\n";
    for (int i = 2; i <= 11; ++i)
        expected += "\n" + std::to_string(i) + " 行目 6 列目（正解）：" + std::to_string(i + 3) +
                    " は 1～4 の範囲外です";
    expected += "\nほか 3 件";
    EXPECT_EQ(RecordedAlerts()[0].text, box_text(expected.c_str()));
    EXPECT_FALSE(win->IsHidden());
    EXPECT_EQ(Info(), (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(tu::exists(dir / "bad.kqb"));
}

// A source named like its own target: a text-form one is refused with the same-name warning,
// a dedicated-form one is recognised as converted. Either way nothing is written.
TEST_F(CvtWinTest, RefusesAKqbSource) {
    tu::write_file(dir / "t.kqt", text_form("T", "A", 2));
    write_dedicated(dir / "t.kqt", dir / "bin.kqb");
    struct Case {
        std::string bytes;
        const char* message;
        alert_type type;
    } cases[] = {
        {text_form("T", "A", 2), kSameNameText, B_WARNING_ALERT},
        {tu::read_file(dir / "bin.kqb"), kAlreadyText, B_INFO_ALERT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RecordedAlerts().clear();
        tu::write_file(dir / "q.kqb", c.bytes);
        win->Show();
        SetSource(dir / "q.kqb");
        Post(kMsgCvtGo);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text, box_text(c.message));
        EXPECT_EQ(RecordedAlerts()[0].type, c.type);
        EXPECT_EQ(tu::read_file(dir / "q.kqb"), c.bytes);
        EXPECT_FALSE(win->IsHidden());
        EXPECT_EQ(Info(), (std::vector<std::string>{"T", "A", "2"}));
    }
}

// Over an existing target: the information is on screen before the overwrite question, the
// completion box comes before the window hides; declining writes nothing and keeps it open.
TEST_F(CvtWinTest, OverwriteQuestionComesBetweenInformationAndCompletion) {
    const std::string oldBytes = "old contents\n";
    for (int32 answer : {1, 0}) {
        SCOPED_TRACE(answer);
        RecordedAlerts().clear();
        tu::write_file(dir / "q.kqt", text_form("題名", "作者", 4));
        tu::write_file(dir / "q.kqb", oldBytes);
        win->Show();
        SetSource(dir / "q.kqt");

        std::vector<std::string> events;
        SetAlertResponder([&](const AlertRecord& r) {
            bool question = r.text.rfind("出力ファイル\n", 0) == 0;
            std::string kind = question                        ? "question"
                               : r.text == box_text(kDoneText) ? "done"
                                                               : "other";
            events.push_back(kind + (win->IsHidden() ? " hidden" : " shown") +
                             " info=" + Text("SViewTitle"));
            return question ? answer : 0;
        });
        Post(kMsgCvtGo);

        if (answer == 1) {
            EXPECT_EQ(events, (std::vector<std::string>{"question shown info=題名",
                                                        "done shown info=題名"}));
            EXPECT_TRUE(win->IsHidden());
            TQAndAs out;
            ASSERT_TRUE(out.Load((dir / "q.kqb").c_str()));
            EXPECT_EQ(out.Format(), fmtBin1);
            EXPECT_EQ(out.CountItems(), 4);
        } else {
            EXPECT_EQ(events, (std::vector<std::string>{"question shown info=題名"}));
            EXPECT_FALSE(win->IsHidden());
            EXPECT_EQ(tu::read_file(dir / "q.kqb"), oldBytes);
        }
        ASSERT_FALSE(RecordedAlerts().empty());
        EXPECT_EQ(RecordedAlerts()[0].buttons, (std::vector<std::string>{"いいえ", "はい"}));
        // Show it again as the menu does: the name and the information are still there.
        win->Hide();
        win->Show();
        EXPECT_EQ(Text("TxtCtrlOrgFName"), dir / "q.kqt");
        EXPECT_EQ(Info(), (std::vector<std::string>{"題名", "作者", "4"}));
        // So that the next round shows its information afresh.
        for (const char* v : {"SViewTitle", "SViewAuthorName", "SViewQueses"})
            dynamic_cast<BStringView*>(win->FindView(v))->SetText("");
    }
}

// A chosen file fills the name with its full path and shows its information at once; a file
// that cannot be loaded leaves the previous information; a message without refs is ignored.
TEST_F(CvtWinTest, RefsFromThePanel) {
    tu::write_file(dir / "a.kqt", text_form("Aの題", "A氏", 5));
    tu::write_file(dir / "b.kqt", text_form("Bの題", "B氏", 2));
    tu::write_file(dir / "empty.kqt", text_form("空", "誰か", 0));
    tu::write_file(dir / "bad.kqt", "KWQA$T1\r\nT\r\nA\r\n");
    win->Show();

    BMessage refs(B_REFS_RECEIVED);
    entry_ref a(dir.path().c_str(), "a.kqt");
    refs.AddRef("refs", &a);
    win->PostMessage(&refs);
    DrainMessages(win);
    EXPECT_EQ(Text("TxtCtrlOrgFName"), dir / "a.kqt");
    EXPECT_EQ(Info(), (std::vector<std::string>{"Aの題", "A氏", "5"}));
    EXPECT_TRUE(RecordedAlerts().empty());

    struct Case {
        const char* leaf;
        size_t boxes; // the question set's own warning, when it gives one
    } cases[] = {{"missing.kqt", 1}, {"bad.kqt", 1}, {"empty.kqt", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.leaf);
        RecordedAlerts().clear();
        BMessage m(B_REFS_RECEIVED);
        entry_ref ref(dir.path().c_str(), c.leaf);
        m.AddRef("refs", &ref);
        win->PostMessage(&m);
        DrainMessages(win);
        EXPECT_EQ(Text("TxtCtrlOrgFName"), dir / c.leaf);
        // Nothing of the last file stays beside a name that does not load.
        EXPECT_EQ(Info(), (std::vector<std::string>{"", "", ""}));
        ASSERT_EQ(RecordedAlerts().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
        }
    }

    // The panel itself sends its choice here and goes away.
    RecordedAlerts().clear();
    win->Panel()->Show();
    win->Panel()->Choose({dir / "b.kqt"});
    DrainMessages(win);
    EXPECT_FALSE(win->Panel()->IsShowing());
    EXPECT_EQ(Text("TxtCtrlOrgFName"), dir / "b.kqt");
    EXPECT_EQ(Info(), (std::vector<std::string>{"Bの題", "B氏", "2"}));

    Post(B_REFS_RECEIVED);
    EXPECT_EQ(Text("TxtCtrlOrgFName"), dir / "b.kqt");
    EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(CvtWinTest, EmptyNameSaysWhatToEnter) {
    tu::write_file(dir / "q.kqt", text_form("T", "A", 1));
    win->Show();
    SetSource(dir / "q.kqt");
    Post(kMsgCvtExpInfo);
    ASSERT_EQ(Info(), (std::vector<std::string>{"T", "A", "1"}));
    SetSource("");
    for (uint32 what : {kMsgCvtExpInfo, kMsgCvtGo}) {
        RecordedAlerts().clear();
        Post(what);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text,
                  box_text("変換元ファイル名を入力するか、「参照」で選んで下さい。"));
        EXPECT_EQ(RecordedAlerts()[0].type, B_INFO_ALERT);
        EXPECT_FALSE(win->IsHidden());
        EXPECT_EQ(Info(), (std::vector<std::string>{"", "", ""}));
    }
    EXPECT_FALSE(tu::exists(dir / "q.kqb"));
}

// A source that is not a regular file, or is larger than any question set, is refused with
// its box at once, for the information and the conversion alike: a FIFO does not hold every
// window waiting for a writer.
TEST_F(CvtWinTest, SourceThatIsNoFileOrTooLargeIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((dir / "fifo.kqt").c_str(), 0600), 0);
    int fd = open((dir / "huge.kqt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, TQAndAs::kMaxFileSize + 1), 0);
    close(fd);
    struct Row {
        std::string name;
        std::string box;
    } rows[] = {
        {dir / "fifo.kqt", "問題ファイルを開けません：\n" + dir / "fifo.kqt"},
        {"/dev/zero", "問題ファイルを開けません：\n/dev/zero"},
        {dir / "huge.kqt", "問題ファイルが大きすぎます（1 GiB まで）：\n" + dir / "huge.kqt"},
    };
    win->Show();
    alarm(60); // a source that blocks fails the test rather than hanging it
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        SetSource(r.name);
        for (uint32 what : {kMsgCvtExpInfo, kMsgCvtGo}) {
            RecordedAlerts().clear();
            Post(what);
            ASSERT_EQ(RecordedAlerts().size(), 1u);
            EXPECT_EQ(RecordedAlerts()[0].text, box_text(r.box.c_str()));
            EXPECT_EQ(Info(), (std::vector<std::string>{"", "", ""}));
            EXPECT_FALSE(win->IsHidden());
        }
    }
    alarm(0);
    EXPECT_EQ(tu::entries_in(dir.path()), (std::vector<std::string>{"fifo.kqt", "huge.kqt"}));
}
// The panel opens in the folder of the name already entered, when that folder exists.
TEST_F(CvtWinTest, PanelStartsInTheFolderOfTheNameEntered) {
    const std::string appDir = win->Panel()->PanelDirectory();
    ASSERT_EQ(mkdir((dir / "sets").c_str(), 0755), 0);
    struct Case {
        std::string typed, folder;
    } cases[] = {
        {dir / "sets/new.kqt", dir / "sets"},    // the file need not exist yet
        {dir / "missing/new.kqt", dir / "sets"}, // a folder that is not there changes nothing
        {"/", "/"},
        {"plain.kqt", "/"}, // no folder given: the last one stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetSource(c.typed);
        Post(kMsgCvtBrowse);
        EXPECT_EQ(win->Panel()->PanelDirectory(), c.folder);
        EXPECT_TRUE(win->Panel()->IsShowing());
        win->Panel()->Hide();
    }
    EXPECT_NE(appDir, "/");
}

// Escape, the close button and the window manager's close all act as the cancel button:
// the window hides and keeps what was entered.
TEST_F(CvtWinTest, EscapeAndCloseActAsCancel) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        win->Show();
        SetSource("kept.kqt");
        if (way == 0)
            SendKey(win, Key::Escape);
        else if (way == 1)
            RequestClose(win);
        else
            win->PostMessage(B_CLOSE_ATTEMPTED);
        DrainMessages(win);
        EXPECT_TRUE(win->IsHidden());
        EXPECT_EQ(Text("TxtCtrlOrgFName"), "kept.kqt");
        EXPECT_TRUE(RecordedAlerts().empty());
    }
}

// The target name is at most 255 bytes: one byte more is refused with a warning and nothing
// is written, however long the source is.
TEST_F(CvtWinTest, TargetNameOver255BytesIsRefused) {
    const std::string folder = dir / std::string(150, 'd');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (size_t length : {size_t(255), size_t(256)}) {
        SCOPED_TRACE(length);
        RecordedAlerts().clear();
        const size_t stem = length - folder.size() - 1 - 4;
        const std::string source = folder + "/" + std::string(stem, 'q') + ".kqt";
        const std::string target = source.substr(0, source.size() - 3) + "kqb";
        ASSERT_EQ(target.size(), length);
        tu::write_file(source, text_form("長い", "名前", 1));
        win->Show();
        SetSource(source);
        Post(kMsgCvtGo);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        if (length == 255) {
            EXPECT_EQ(RecordedAlerts()[0].text, box_text(kDoneText));
            EXPECT_TRUE(tu::exists(target));
        } else {
            EXPECT_EQ(RecordedAlerts()[0].text, box_text(kTooLongText));
            EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
            EXPECT_FALSE(tu::exists(target));
            EXPECT_FALSE(win->IsHidden());
        }
    }
}

namespace {
struct PulseCounter : BView {
    int pulses = 0;
    PulseCounter()
        : BView(BRect(0, 0, 9, 9), "counter", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED) {}
    void Pulse() override { ++pulses; }
};
} // namespace

// While the converter waits in its box the game window's pulses still run.
TEST_F(CvtWinTest, GameWindowKeepsPulsingWhileTheConvertersBoxIsOpen) {
    auto* game = new BWindow(BRect(0, 0, 99, 99), "game", B_TITLED_WINDOW, 0);
    auto* counter = new PulseCounter;
    game->AddChild(counter);
    tu::write_file(dir / "q.kqt", text_form("T", "A", 1));
    win->Show();
    SetSource(dir / "q.kqt");

    std::vector<int> pulsesInBox;
    SetAlertResponder([&](const AlertRecord&) {
        EXPECT_TRUE(win->IsDispatching());
        int before = counter->pulses;
        DeliverPulse(game);
        DeliverPulse(game);
        pulsesInBox.push_back(counter->pulses - before);
        return 0;
    });
    Post(kMsgCvtGo);
    EXPECT_EQ(pulsesInBox, std::vector<int>{2});
    EXPECT_TRUE(win->IsHidden());
    game->Quit();
}

// A picture of the window with some information, for a person to look at.
TEST_F(CvtWinTest, SavesAPictureOfTheWindow) {
    tu::write_file(dir / "sample.kqt", text_form("日本の歴史クイズ", "鳥羽 太郎", 30));
    win->Show();
    SetSource(dir / "sample.kqt");
    Post(kMsgCvtExpInfo);
    EXPECT_EQ(Info(), (std::vector<std::string>{"日本の歴史クイズ", "鳥羽 太郎", "30"}));
    mkdir(KW_BINARY_DIR "/screens", 0755);
    EXPECT_TRUE(SaveWindowImage(win, KW_BINARY_DIR "/screens/converter.png"));

    // With a sheet as its source.
    tu::write_file(dir / "地理クイズ.csv", tu::read_file(KW_SOURCE_DIR "/data/Template.csv"));
    SetSource(dir / "地理クイズ.csv");
    Post(kMsgCvtExpInfo);
    EXPECT_EQ(Info(), (std::vector<std::string>{"わたしの問題集", "あなたの名前", "5"}));
    EXPECT_TRUE(SaveWindowImage(win, KW_BINARY_DIR "/screens/converter_csv.png"));
}
