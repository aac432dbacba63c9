// kwizora-convert as authors and the build run it: without a display, answering on the
// terminal, with exit statuses that scripts can rely on.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "questions/CsvFile.h"
#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"

namespace {

// Both ways of starting the tool use this path: the shell command in Tool(), and the direct
// execl() that the interruption test needs to have the tool's own process id. The build supplies
// the folder as a string literal, which the compiler joins to the rest.
const char kTool[] = KW_BINARY_DIR "/tools/kwizora-convert";

// What one run left behind. The status stays -1 unless the command ended by itself, so it can
// never be mistaken for an exit status, which lies in 0-255.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Makes one shell word of any text, so that spaces, '$' or Japanese names reach the tool
// unchanged. Inside single quotes the shell treats only the quote itself as special, so each one
// closes the word, adds an escaped quote and opens the word again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test gets a fixture, and so a folder, of its own. Several tests compare the whole content
// of that folder at the end, so a helper that leaves a file in it breaks them.
class ConvertToolTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a tool that was not built gives
    // one clear message instead of a row of wrong statuses.
    void SetUp() override { ASSERT_TRUE(tu::exists(kTool)) << "build kwizora-convert first"; }

    // Runs the tool in the given folder with no display at all.
    ToolRun Tool(const std::vector<std::string>& args, const std::string& cwd = "") {
        // A run that hangs fails the test instead of holding it.
        std::string cmd = "cd " + quote(cwd.empty() ? dir.path() : cwd) +
                          " && timeout 120 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                          quote(kTool);
        for (const auto& a : args)
            cmd += " " + quote(a);
        // The two streams go to files in the test's folder even when the run has another current
        // folder, so a run inside the source tree's test data writes nothing there.
        cmd += " >" + quote(dir / ".out") + " 2>" + quote(dir / ".err");
        ToolRun r;
        int raw = system(cmd.c_str());
        // system() returns a wait status, not an exit status. The shell passes on what timeout
        // returns: the tool's own status, or 124 when the 120 seconds ran out, which matches none
        // of the statuses expected here.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = tu::read_file(dir / ".out");
        r.err = tu::read_file(dir / ".err");
        // The captured output must be gone before the test lists the folder, since those listings
        // are compared with exact sets of names and count names that begin with a dot.
        unlink((dir / ".out").c_str());
        unlink((dir / ".err").c_str());
        return r;
    }

    // A valid text-form file of two questions: three lines for header, title and author, then six
    // for each question, the last being the number of the right choice (1 and 4). The tests rely
    // on the count of two.
    void WriteText(const std::string& name, const std::string& title = "題名") {
        tu::write_file(dir / name, "KWQA$T1\n" + title +
                                       "\n作者\n"
                                       "問一\na\nb\nc\nd\n1\n"
                                       "問二\ne\nf\ng\nh\n4\n");
    }

    tu::TempDir dir;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The check's output with the measures that depend on the installed font written as N.
std::string font_neutral(std::string out) {
    // Only the number before each of these two phrases is replaced. Limits such as "shows 4" or
    // "its row has 180" stay as they are and are still compared exactly.
    for (const char* unit : {" lines with its heading", " pixels wide"}) {
        for (size_t at = out.find(unit); at != std::string::npos;
             at = out.find(unit, at + strlen(unit))) {
            size_t b = at;
            // Walks back from the phrase over its digits: in "takes 12 lines with its heading" it
            // ends on the '1', and "12" becomes "N". The cast matters because isdigit() takes no
            // negative values, which bytes of Japanese text can be as plain char.
            while (b > 0 && isdigit(static_cast<unsigned char>(out[b - 1])))
                --b;
            out.replace(b, at - b, "N");
            // The number may have shrunk to one letter, so the phrase now starts right after the
            // N. The search goes on from there past the phrase; keeping the old position could
            // skip a later match.
            at = b + 1;
        }
    }
    return out;
}

TEST_F(ConvertToolTest, ConvertsBesideTheSourceAndTellsWhatAFileHolds) {
    WriteText("quiz.kqt");
    ToolRun r = Tool({"quiz.kqt"}); // relative to the current folder, not the program's
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(contains(r.out, "2 questions")) << r.out;

    // The result is read back with the game's own loader, so the test covers the file and not only
    // what the tool said about it.
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "quiz.kqb").c_str()));
    EXPECT_EQ(set.Format(), fmtBin1);
    EXPECT_STREQ(set.Title(), "題名");
    EXPECT_EQ(set.CountItems(), 2);

    r = Tool({"--info", "quiz.kqb"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "form: dedicated (KWQA$B1)\ntitle: 題名\nauthor: 作者\nquestions: 2\n");
    r = Tool({"--info", dir / "quiz.kqt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "form: text (KWQA$T1)\n")) << r.out;

    // A named target, and a source without an extension.
    WriteText("plain");
    // With a second argument the target is that name. With one argument it is the source's name
    // with .kqb in place of its extension, or added when there is none, as the next run shows.
    EXPECT_EQ(Tool({"plain", "sub.kqb"}).status, 0);
    EXPECT_TRUE(tu::exists(dir / "sub.kqb"));
    EXPECT_EQ(Tool({"plain"}).status, 0);
    EXPECT_TRUE(tu::exists(dir / "plain.kqb"));
}

// Status 1 means that the command was understood but its files could not be used; status 2 means
// that the command line itself was wrong. Scripts can tell the two apart without reading the text.
TEST_F(ConvertToolTest, RefusalsAndFailures) {
    WriteText("quiz.kqt");
    // Given alone, this name leads to itself as the target, because swapping its extension for
    // .kqb changes nothing. The "same name" row needs that.
    WriteText("text.kqb"); // text form under the dedicated extension
    ASSERT_EQ(Tool({"quiz.kqt", "done.kqb"}).status, 0);
    tu::write_file(dir / "empty.kqt", "KWQA$T1\n題名\n作者\n");
    tu::write_file(dir / "exists.kqb", "keep me");
    tu::write_file(dir / "bad.kqt", "KWQA$T1\r\n題名\r\n");

    // No folder named sub exists here, so "./sub/../quiz.kqt" cannot be opened as spelled. The row
    // passes only if the tool works out the path from its text before it compares source and
    // target.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> err; // parts the error output holds
    } rows[] = {
        {"already dedicated", {"done.kqb"}, 1, {"already in the dedicated form"}},
        {"same name", {"text.kqb"}, 1, {"the target is the source itself"}},
        {"same file, other spelling",
         {"quiz.kqt", "./sub/../quiz.kqt"},
         1,
         {"the target is the source itself"}},
        {"target exists", {"quiz.kqt", "exists.kqb"}, 1, {"exists.kqb exists; give --force"}},
        {"missing source",
         {"missing.kqt"},
         1,
         {"問題ファイルを開けません：\n" + dir / "missing.kqt", "cannot read"}},
        {"not a question file",
         {"bad.kqt"},
         1,
         {"問題ファイルの形式が違います：\n" + dir / "bad.kqt", "cannot read"}},
        {"no questions", {"empty.kqt"}, 1, {"holds no questions"}},
        {"target folder missing",
         {"quiz.kqt", "no/such/out.kqb"},
         1,
         {"問題ファイルを作成できません：\n" + dir / "no/such/out.kqb", "could not write"}},
        {"no arguments", {}, 2, {"usage:"}},
        {"unknown option", {"--frobnicate", "quiz.kqt"}, 2, {"unknown option --frobnicate"}},
        {"too many files", {"a", "b", "c"}, 2, {"usage:"}},
        {"info takes one file", {"--info"}, 2, {"--info takes one file"}},
    };
    // The rows share one folder and run in order, so a file written by one could change what a
    // later one meets. The listing after the loop would show it.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ToolRun run = Tool(r.args);
        EXPECT_EQ(run.status, r.status);
        for (const auto& part : r.err)
            EXPECT_TRUE(contains(run.err, part)) << run.err;
    }
    EXPECT_EQ(tu::read_file(dir / "exists.kqb"), "keep me");
    // The source still starts with the text header, so it was not converted onto itself.
    EXPECT_EQ(tu::read_file(dir / "text.kqb").substr(0, 8), "KWQA$T1\n");
    // Nothing was written by any refusal, not even a temporary file.
    std::vector<std::string> left;
    if (DIR* d = opendir(dir.path().c_str())) {
        // Leaves out "." and ".." but keeps longer names that begin with a dot, which is the form
        // the tool's temporary files have.
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || strlen(e->d_name) > 2)
                left.push_back(e->d_name);
        closedir(d);
    }
    // readdir() gives names in no fixed order, so they are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.kqt", "done.kqb", "empty.kqt", "exists.kqb",
                                              "quiz.kqt", "text.kqb"}));
}

TEST_F(ConvertToolTest, ForceReplacesAnExistingTarget) {
    WriteText("quiz.kqt", "新しい題名");
    // The old content is no question file, so the load below can succeed only if the target was
    // really replaced.
    tu::write_file(dir / "quiz.kqb", "old");
    ToolRun r = Tool({"--force", "quiz.kqt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the overwrite question is answered, not printed";
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "quiz.kqb").c_str()));
    EXPECT_STREQ(set.Title(), "新しい題名");
}

// Help that was asked for goes to standard output with status 0, while the usage text after a
// wrong command line goes to the error output with status 2.
TEST_F(ConvertToolTest, HelpExplainsTheTextFormAndSheets) {
    ToolRun r = Tool({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"KWQA$T1", "--check", "--encoding=ENC", "--title=TEXT",
                             "--author=TEXT", "#タイトル", "問題,選択肢1", "Template.csv"})
        EXPECT_TRUE(contains(r.out, part)) << part << " in\n" << r.out;
}

// A sheet goes to either form and back; the set the game's loader reads from the dedicated
// form is the sheet's.
TEST_F(ConvertToolTest, SheetsToEitherFormAndBack) {
    // The way back must give the same bytes, so the template has to be written just as the tool
    // writes a sheet. An edit with other quoting or line ends fails here even if the fields are
    // the same, and a change in the number of questions breaks the message expected below.
    const std::string tmpl = tu::read_file(KW_SOURCE_DIR "/data/Template.csv");
    tu::write_file(dir / "mine.csv", tmpl);
    ToolRun r = Tool({"mine.csv", "mine.kqt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "mine.csv: 5 questions written to " + dir / "mine.kqt" + "\n");
    r = Tool({"mine.kqt", "back.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tu::read_file(dir / "back.csv"), tmpl) << "the same fields, written the same way";

    // Shift_JIS as Windows writes it, to the dedicated form beside it.
    tu::write_file(dir / "sjis.csv", "\x96\xE2\x91\xE8,\x91\x49\x91\xF0\x8E\x88\x31,b,c,d,"
                                     "\x90\xB3\x89\xF0\r\n"
                                     "\x95\x5C\x82\xCD\x81\x48,\x83\x5C,\x94\x5C,\x87\x40\x81\x60,"
                                     "C:\x5Cq,2\r\n");
    // The option's value may be a separate argument, as here, or follow '=', as in later runs. No
    // title is given, so the file's name without its extension becomes the title.
    r = Tool({"--author", "作者", "sjis.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "sjis.kqb").c_str()));
    EXPECT_EQ(set.Format(), fmtBin1);
    EXPECT_STREQ(set.Title(), "sjis");
    EXPECT_STREQ(set.Author(), "作者");
    // The sheet has two rows but one question: the first is taken as a heading. In the second,
    // several characters have 5C as their last byte, which alone is a backslash. They must arrive
    // as single characters, while the lone 5C in the last choice stays a backslash.
    ASSERT_EQ(set.CountItems(), 1);
    const auto* qa = static_cast<const TQAndA*>(set.ItemAt(0));
    EXPECT_STREQ(qa->ques.String(), "表は？");
    EXPECT_STREQ(qa->options[0].String(), "ソ");
    EXPECT_STREQ(qa->options[1].String(), "能");
    EXPECT_STREQ(qa->options[2].String(), "①～");
    EXPECT_STREQ(qa->options[3].String(), "C:\\q");
    EXPECT_EQ(qa->answer, 2);
    r = Tool({"--info", "sjis.csv"});
    EXPECT_EQ(r.status, 0);
    // The author is empty because --author went into the converted file only; the sheet itself was
    // not changed.
    EXPECT_EQ(r.out, "form: CSV sheet (Shift_JIS (CP932))\ntitle: sjis\nauthor: \nquestions: 1\n");

    // A dedicated-form set out as a sheet, and a TSV read under another name.
    r = Tool({"sjis.kqb", "out.tsv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tu::read_file(dir / "out.tsv").substr(0, 3), "\xEF\xBB\xBF");
    // The new extension no longer tells that this is a sheet, so the next run has to say so with
    // --tsv. That run names a title but no author: the title given replaces the sheet's, and the
    // author must come from the sheet.
    ASSERT_EQ(rename((dir / "out.tsv").c_str(), (dir / "sheet.txt").c_str()), 0);
    r = Tool({"--tsv", "--title=新しい題", "sheet.txt", "again.kqb"});
    ASSERT_EQ(r.status, 0) << r.err;
    TQAndAs again;
    ASSERT_TRUE(again.Load((dir / "again.kqb").c_str()));
    EXPECT_STREQ(again.Title(), "新しい題");
    EXPECT_STREQ(again.Author(), "作者");
    EXPECT_STREQ(static_cast<const TQAndA*>(again.ItemAt(0))->options[3].String(), "C:\\q");
}

TEST_F(ConvertToolTest, SheetRefusalsNameRowAndColumnAndWriteNothing) {
    // The third line breaks the text form's rules in three fields at once. The question "1/2 は？"
    // and choice 3, "1/2", have '/' as their second byte, and choice 2 is empty. Choice 1, "0.5",
    // is fine, so columns 1, 3 and 4 are reported.
    tu::write_file(dir / "skip.csv", "#作者,私\n問題,選択肢1,選択肢2,選択肢3,選択肢4,正解\n"
                                     "1/2 は？,0.5,,1/2,2,1\n");
    tu::write_file(dir / "bad.csv", "q,a,b,c,d,1\nq,a,b,c,5\nq,\"a\nb\",c,d,e,9\n");
    tu::write_file(dir / "anon.csv", "q,a,b,c,d,1\n");
    tu::write_file(dir / "sjis.csv", "\x95\x5C,a,b,c,d,1\n");
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::string err;
    } rows[] = {
        {"fields the text form skips",
         {"skip.csv", "skip.kqt"},
         "skip.csv:3: column 1 (question): the field has '/' as its first or second byte: the "
         "text form skips such a line (the dedicated form keeps it)\n"
         "skip.csv:3: column 3 (choice 2): the field is empty: the text form skips such a line "
         "(the dedicated form keeps it)\n"
         "skip.csv:3: column 4 (choice 3): the field has '/' as its first or second byte: the "
         "text form skips such a line (the dedicated form keeps it)\n"
         "kwizora-convert: nothing written: the text form cannot hold these fields; write the "
         "dedicated form (.kqb) or mend them\n"},
        {"no author for the text form",
         {"anon.csv", "anon.kqt"},
         "anon.csv: the author is empty: the text form skips such a line (the dedicated form "
         "keeps it); name it with --author or a row #作者,AUTHOR\n"
         "kwizora-convert: nothing written: the text form cannot hold these fields; write the "
         "dedicated form (.kqb) or mend them\n"},
        {"rows that are no questions",
         {"bad.csv"},
         "bad.csv:2: 5 fields; a question has 6: the question, choices 1-4 and the number of the "
         "right choice\n"
         "bad.csv:3: column 2 (choice 1): a line break inside the field: a line of a question "
         "file cannot hold one\n"
         "bad.csv:3: column 6 (answer): 9 is outside 1-4\n"
         "kwizora-convert: nothing written: " +
             dir / "bad.csv" + " has rows that are no questions\n"},
        {"Shift_JIS named UTF-8",
         {"--encoding=utf-8", "sjis.csv"},
         "sjis.csv:1: not UTF-8 (give --encoding=cp932 for a Shift_JIS file)\n"
         "kwizora-convert: nothing written: " +
             dir / "sjis.csv" + " has rows that are no questions\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ToolRun run = Tool(r.args);
        EXPECT_EQ(run.status, 1);
        // The whole error output is compared, so every fault must be reported in order and nothing
        // more. One bad row is enough to stop the conversion, though bad.csv also holds a good
        // one.
        EXPECT_EQ(run.err, r.err);
    }
    // This listing has to come before the runs below, which do write files.
    EXPECT_EQ(tu::entries_in(dir.path()),
              (std::vector<std::string>{"anon.csv", "bad.csv", "sjis.csv", "skip.csv"}));

    // The dedicated form keeps what the text form would skip; the bytes named CP932 read.
    EXPECT_EQ(Tool({"skip.csv"}).status, 0);
    EXPECT_EQ(Tool({"--encoding", "cp932", "sjis.csv"}).status, 0);
    EXPECT_EQ(Tool({"--author=私", "anon.csv", "anon.kqt"}).status, 0);
    // An encoding the tool does not know is a mistake in the command line. The status is 2
    // although sjis.kqb exists by now from the run above, so the option is refused before the
    // target is looked at.
    EXPECT_EQ(Tool({"--encoding=latin1", "sjis.csv"}).status, 2);
}

TEST_F(ConvertToolTest, CheckReportsEachFaultWithItsLine) {
    std::string lines[] = {
        "KWQA$T1",      // 1
        "題名",         // 2
        "作者",         // 3
        "答えが範囲外", // 4
        "a",
        "b",
        "c",
        "d",              // 5-8
        "7",              // 9: outside 1-4
        "答えが数でない", // 10
        "a",
        "b",
        "c",
        "d",          // 11-14
        "two",        // 15: not a number
        "選択肢が空", // 16
        "a",
        "  ",
        "c",
        "d",            // 17-20: 18 blank
        "2",            // 21
        "選択肢が重複", // 22
        "同じ",
        "b",
        "同じ",
        "d",                    // 23-26: 25 repeats 23
        "3",                    // 27
        std::string(1100, 'x'), // 28: the question, split in two: the rest is option 1
        "b",
        "c",
        "d",            // 29-31
        "1",            // 32
        "行末",         // 33
        "3/4",          // 34: skipped
        "a",            // 35
        "b\r",          // 36: CR
        "c\xff",        // 37: invalid UTF-8
        "d",            // 38
        "4",            // 39
        "途中で終わる", // 40
        "a",            // 41
    };
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    tu::write_file(dir / "faults.kqt", text);

    ToolRun r = Tool({"--check", "faults.kqt"});
    EXPECT_EQ(r.status, 1);
    // Faults are the result that --check was asked for, so they come on standard output, in file
    // order. Skipped lines still count in the numbering, and bytes within a line are counted from
    // 1.
    EXPECT_EQ(font_neutral(r.out),
              "faults.kqt:9: the answer 7 is outside 1-4\n"
              "faults.kqt:15: the answer 'two' is not a number\n"
              "faults.kqt:18: option 2 is empty\n"
              "faults.kqt:25: option 3 is the same as option 1 (line 23)\n"
              "faults.kqt:28: 1100 bytes long: the reader splits it after every 1023 bytes\n"
              "faults.kqt:28: the question takes N lines with its heading; the question "
              "view shows 4\n"
              "faults.kqt:28: option 1 is N pixels wide, its row has 180: it would run "
              "over the rows below it on the battle screen\n"
              "faults.kqt:34: '/' as the second byte: the reader skips this line\n"
              "faults.kqt:36: carriage return before the line feed\n"
              "faults.kqt:37: invalid UTF-8 at byte 2\n"
              "faults.kqt:40: the file ends inside this question (2 of its 6 lines)\n");
}

TEST_F(ConvertToolTest, CheckHeadersAndCleanFiles) {
    // The header must match exactly, with nothing before or after it on its line. Comment and
    // blank lines are passed over only further down, as the last row shows, where the answer "2
    // (Tokyo)" also counts as 2.
    struct Row {
        const char* what;
        std::string bytes;
        int status;
        std::string out;
    } rows[] = {
        {"byte-order mark", "\xEF\xBB\xBFKWQA$T1\nt\na\nq\n1\n2\n3\n4\n1\n", 1,
         "f.kqt:1: byte-order mark before the header: the file is not recognised\n"},
        {"CR LF", "KWQA$T1\r\nt\na\nq\n1\n2\n3\n4\n1\n", 1,
         "f.kqt:1: carriage return before the line feed: the header is not recognised\n"},
        {"other header", "// KWQA$T1\nt\na\nq\n1\n2\n3\n4\n1\n", 1,
         "f.kqt:1: the first line is not the header KWQA$T1: the file is not recognised\n"},
        {"dedicated form", "KWQA$B1\n\xf1\xf2", 1,
         "f.kqt:1: the file is in the dedicated form; only the text form can be checked\n"},
        {"no questions", "KWQA$T1\nt\na\n", 1, "f.kqt: the file holds no questions\n"},
        {"clean, '2 (Tokyo)' accepted", "KWQA$T1\nt\na\n// c\n\nq\n1\n2\n3\n4\n2 (Tokyo)\n", 0,
         "f.kqt: no problems found\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        tu::write_file(dir / "f.kqt", r.bytes);
        ToolRun run = Tool({"--check", "f.kqt"});
        EXPECT_EQ(run.status, r.status);
        EXPECT_EQ(run.out, r.out);
    }

    // The files that ship with the program must pass their own check, so an edit that makes a
    // choice too wide or repeats one fails here.
    for (const char* shipped :
         {KW_SOURCE_DIR "/data/Default.kqt", KW_SOURCE_DIR "/data/Template.csv"}) {
        ToolRun r = Tool({"--check", shipped});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, std::string(shipped) + ": no problems found\n");
        EXPECT_EQ(r.err, "");
    }
    ToolRun missing = Tool({"--check", "missing.kqt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.err, "cannot open")) << missing.err;
}

// What would not fit the battle screen, measured in the game's font without a display: the
// question at its first line, the choice at its own, or a sheet's row.
TEST_F(ConvertToolTest, CheckKnowsTheScreen) {
    for (const char* name : {"long_choices.kqt", "long_choices.csv"}) {
        SCOPED_TRACE(name);
        // The places differ because a text file has one line for each field and a sheet has one
        // row for each question.
        bool sheet = TCsvFile::IsSheetName(name);
        ToolRun r = Tool({"--check", KW_TEST_DATA "/" + std::string(name)}, KW_TEST_DATA);
        EXPECT_EQ(r.status, 1);
        std::string at = std::string(KW_TEST_DATA "/") + name + ":";
        EXPECT_EQ(font_neutral(r.out),
                  at + (sheet ? "5" : "10") +
                      ": the question takes N lines with its heading; the question view shows 4\n" +
                      at + (sheet ? "6" : "18") +
                      ": option 2 is N pixels wide, its row has 180: it would run over the rows "
                      "below it on the battle screen\n");
        EXPECT_EQ(r.err, "");
    }
    // The sheet's faults come in row order with those of the screen.
    tu::write_file(dir / "mixed.csv",
                   "q,a,b,c,d,7\nq,a,a,c,d,1\n" + std::string(300, 'w') + ",a,b,c,d,1\n");
    ToolRun r = Tool({"--check", "mixed.csv"});
    EXPECT_EQ(r.status, 1);
    // The repeated choice is reported without the line of the first one, unlike in the text form,
    // since both stand in the same row.
    EXPECT_EQ(font_neutral(r.out),
              "mixed.csv:1: column 6 (answer): 7 is outside 1-4\n"
              "mixed.csv:2: option 2 is the same as option 1\n"
              "mixed.csv:3: the question takes N lines with its heading; the question view "
              "shows 4\n");
}

// What is not a regular file, or is larger than any question file, is refused at once by
// every mode: nothing waits for a FIFO's writer, nothing reads a device or 1 GiB.
TEST_F(ConvertToolTest, NotARegularFileOrTooLargeIsRefusedAtOnce) {
    ASSERT_EQ(mkfifo((dir / "fifo.kqt").c_str(), 0600), 0);
    // A relative link target is resolved from the link's own folder, so the bare name is enough.
    // The check must look at what the link leads to.
    ASSERT_EQ(symlink("fifo.kqt", (dir / "link.kqt").c_str()), 0);
    // Sparse: no disk is used, and a reader that ignored the size would read 1 GiB of NULs.
    int fd = open((dir / "huge.kqt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_EQ(ftruncate(fd, TQAndAs::kMaxFileSize + 1), 0);
    close(fd);
    const std::string notOpened = "問題ファイルを開けません：\n";
    const std::string tooLarge = "問題ファイルが大きすぎます（1 GiB まで）：\n";
    // Converting and --info show the loader's own text, then the tool's line when converting;
    // --check words its refusal itself.
    struct Row {
        std::vector<std::string> args;
        std::vector<std::string> err; // parts the error output holds
    } rows[] = {
        {{"fifo.kqt"}, {notOpened + dir / "fifo.kqt", "cannot read the question file"}},
        {{"--info", "fifo.kqt"}, {notOpened + dir / "fifo.kqt", "cannot read the question file"}},
        {{"--check", "fifo.kqt"}, {"cannot open " + dir / "fifo.kqt" + ": not a regular file"}},
        {{"--check", "link.kqt"}, {"cannot open " + dir / "link.kqt" + ": not a regular file"}},
        {{"--check", "/dev/zero"}, {"cannot open /dev/zero: not a regular file"}},
        {{"--info", "/dev/zero"}, {notOpened + "/dev/zero"}},
        {{"huge.kqt"}, {tooLarge + dir / "huge.kqt", "cannot read the question file"}},
        {{"--info", "huge.kqt"}, {tooLarge + dir / "huge.kqt"}},
        {{"--check", "huge.kqt"}, {dir / "huge.kqt" + " is larger than 1 GiB"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args[0] + " " + r.args.back());
        // A run that waited for a writer or kept on reading would be ended by the time limit in
        // Tool() and return 124 instead of 1.
        ToolRun run = Tool(r.args);
        EXPECT_EQ(run.status, 1);
        for (const auto& part : r.err)
            EXPECT_TRUE(contains(run.err, part)) << run.err;
    }
    EXPECT_EQ(tu::entries_in(dir.path()),
              (std::vector<std::string>{"fifo.kqt", "huge.kqt", "link.kqt"}));
}

// Interrupted while it writes, the tool removes its temporary file and ends with 128 + the
// signal; the target never appears. A kill that cannot be caught leaves the temporary file,
// and the next conversion to that target clears it away.
TEST_F(ConvertToolTest, InterruptedConversionLeavesNoTemporaryFile) {
    // Large enough that writing and syncing take a while after the temporary file appears.
    std::string text = "KWQA$T1\n大きな問題集\n作者\n";
    for (int i = 0; i < 100000; ++i)
        text += "第" + std::to_string(i) +
                "問　長めの問題文がここに入ります。どれでしょう？\n"
                "選択肢A\n選択肢B\n選択肢C\n選択肢D\n" +
                std::to_string(i % 4 + 1) + "\n";
    tu::write_file(dir / "big.kqt", text);

    // Starts a conversion and sends sig as soon as its temporary file is made: its wait
    // status. A very busy machine may let the tool finish first: then it is tried again.
    auto interrupted = [&](int sig) {
        int status = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            // An earlier attempt may have finished and left its target. It has to go, or the
            // listing after a later, interrupted attempt would show it.
            unlink((dir / "big.kqb").c_str());
            // The watch is set before the child starts, so the creation of the temporary file
            // cannot be missed. IN_CLOEXEC keeps the descriptor out of the tool.
            int watch = inotify_init1(IN_CLOEXEC);
            inotify_add_watch(watch, dir.path().c_str(), IN_CREATE);
            pid_t child = fork();
            if (child == 0) {
                execl(kTool, kTool, "--force", (dir / "big.kqt").c_str(),
                      static_cast<char*>(nullptr));
                // Reached only if execl() failed. _exit() ends the child without running the test
                // program's exit handlers or flushing its copied output buffers a second time.
                _exit(127);
            }
            // The buffer is read as inotify_event structures, so it needs their alignment.
            alignas(inotify_event) char events[4096];
            pollfd p{watch, POLLIN, 0};
            // If nothing appears for 60 seconds the loop ends and the signal is sent all the same,
            // so the wait below does not depend on the file being seen.
            for (bool seen = false; !seen && poll(&p, 1, 60000) == 1;) {
                ssize_t n = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < n;) {
                    // One read can return several events of different lengths: a fixed header,
                    // then len bytes for the name. Stepping by both finds the next one. The 9
                    // bytes compared are the whole of ".big.kqb.", and whatever follows them in
                    // the name is ignored.
                    auto* e = reinterpret_cast<inotify_event*>(events + at);
                    seen = seen || (e->len > 0 && strncmp(e->name, ".big.kqb.", 9) == 0);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                }
            }
            // The child has not been waited for yet, so its process id cannot have been reused
            // even if it has already ended.
            kill(child, sig);
            close(watch);
            waitpid(child, &status, 0);
            // A normal end with status 0 means that the tool finished before the signal reached
            // it. After three such attempts the 0 is returned and the checks of the caller fail.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                break;
        }
        return status;
    };

    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        int status = interrupted(sig);
        // The tool must catch the signal, clean up and exit by itself. Dying from the signal would
        // give a different wait status. The expected values are 130 for SIGINT (128 + 2) and 143
        // for SIGTERM (128 + 15).
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"big.kqt"});
    }

    int status = interrupted(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The two entries are the source and the temporary file. This also shows that the listing
    // includes names that begin with a dot, so the lists expected above and below would reveal a
    // leftover.
    ASSERT_EQ(tu::entries_in(dir.path()).size(), 2u) << "the kill left the temporary file";
    ToolRun again = Tool({"--force", "big.kqt"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(tu::entries_in(dir.path()), (std::vector<std::string>{"big.kqb", "big.kqt"}));
}

} // namespace
