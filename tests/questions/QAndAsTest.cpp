// Question sets: recognising and reading both forms, saving the dedicated form safely.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "platform/InterfaceKit.h"
#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"
#include "questions/TOBFile.h"
#include "tests/support/TestUtil.h"

namespace {

using testing_seams::AlertRecord;
using testing_seams::RecordedAlerts;

// Each prefix ends in a line feed because the tests expect the file's path directly after it, on a
// line of its own.
const std::string kOpenFail = "問題ファイルを開けません：\n";
const std::string kBadForm = "問題ファイルの形式が違います：\n";
const std::string kCreateFail = "問題ファイルを作成できません：\n";

// Every line gets a line feed, the last one too, so a test that needs an unterminated last line
// has to build its bytes by hand.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// Rebuilds the whole text a warning must show: the caption, an empty line, one of the prefixes
// above and the path exactly as it was passed to Load or Save.
std::string warning_text(const std::string& text, const std::string& path) {
    return std::string(alert_caption()) + "\n\n" + text + path;
}

// The cast is unchecked, so tests compare CountItems with the expected number before they follow
// the returned pointer.
const TQAndA* at(const TQAndAs& set, int32 i) {
    return static_cast<const TQAndA*>(set.ItemAt(i));
}

class QAndAsTest : public ::testing::Test {
protected:
    // The recorded alerts and the prepared answers live outside the fixture. Both are emptied here
    // so that nothing from an earlier test is counted or used as an answer.
    void SetUp() override {
        RecordedAlerts().clear();
        testing_seams::AnswerAlerts({});
    }
    void TearDown() override { testing_seams::AnswerAlerts({}); }

    // A set of the given questions, as if loaded from a text-form file.
    static void Fill(TQAndAs& set, const char* title, const char* author, int count) {
        // snprintf limits the copy to the array and always ends it with a NUL; a text that is too
        // long would be cut at a byte, perhaps inside a character.
        snprintf(set.title, sizeof set.title, "%s", title);
        snprintf(set.author, sizeof set.author, "%s", author);
        for (int i = 0; i < count; ++i) {
            auto* qa = new TQAndA;
            // The joined string is a temporary that dies at the end of the statement, so its
            // c_str() pointer must not be kept beyond the assignment.
            qa->ques = ("問題" + std::to_string(i) + "は？").c_str();
            for (int k = 0; k < 4; ++k)
                qa->options[k] = ("答" + std::to_string(i) + "-" + std::to_string(k + 1)).c_str();
            // Answers stay at one digit because the dedicated form stores only the first: question
            // 9 gets 9, question 10 gets 0 again and question 11 gets 1.
            qa->answer = i % 10;
            // The set takes over the heap object here, which is why no test deletes a question it
            // has added.
            set.AddItem(qa);
        }
    }

    tu::TempDir dir;
};

// The first line must match byte for byte, or the form is unknown and one warning appears. A
// recognised form without any question also makes Load return false, but silently, so the return
// value alone does not tell the two cases apart.
TEST_F(QAndAsTest, FirstLineNamesTheForm) {
    // The smallest loadable content after the header: title, author, and one question of six
    // lines, namely its text, four options and the answer.
    const std::string body = "題\n作者\n問\n1\n2\n3\n4\n1\n";
    struct Row {
        const char* what;
        std::string bytes;
        bool loads;
        TQAndAFmt format;
        bool warned;
    } rows[] = {
        {"text form", "KWQA$T1\n" + body, true, fmtTxt1, false},
        {"CR LF header", "KWQA$T1\r\n" + body, false, fmtUnknown, true},
        {"byte-order mark", "\xEF\xBB\xBFKWQA$T1\n" + body, false, fmtUnknown, true},
        {"blank line first", "\nKWQA$T1\n" + body, false, fmtUnknown, true},
        {"comment first", "// q\nKWQA$T1\n" + body, false, fmtUnknown, true},
        {"trailing blank", "KWQA$T1 \n" + body, false, fmtUnknown, true},
        {"other version", "KWQA$T2\n" + body, false, fmtUnknown, true},
        {"empty file", "", false, fmtUnknown, true},
        {"title and author only", "KWQA$T1\nタイトル\n作者名\n", false, fmtTxt1, false},
        {"dedicated form, empty", "KWQA$B1\n", false, fmtBin1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = dir / "q.kqt";
        tu::write_file(path, r.bytes);
        // Records pile up from one load to the next, so they are emptied for each row; otherwise
        // the size check would count the warnings of earlier rows.
        RecordedAlerts().clear();
        // A fresh set for each row, since a load that cannot open its file leaves the previous
        // form in place and a reused set could hide such a case.
        TQAndAs set;
        EXPECT_EQ(set.Load(path.c_str()), r.loads);
        EXPECT_EQ(set.Format(), r.format);
        if (r.warned) {
            ASSERT_EQ(RecordedAlerts().size(), 1u);
            const AlertRecord& a = RecordedAlerts()[0];
            EXPECT_EQ(a.title, alert_caption());
            EXPECT_EQ(a.text, warning_text(kBadForm, path));
            EXPECT_EQ(a.buttons, std::vector<std::string>{"ＯＫ"});
            EXPECT_EQ(a.type, B_WARNING_ALERT);
        } else {
            EXPECT_TRUE(RecordedAlerts().empty());
        }
    }

    // Title and author are taken over even though Load returns false for lack of questions. The
    // comment line at the end does not count as a question.
    TQAndAs empty;
    tu::write_file(dir / "t.kqt", "KWQA$T1\nタイトル\n作者名\n// 問題はまだ\n");
    EXPECT_FALSE(empty.Load((dir / "t.kqt").c_str()));
    EXPECT_STREQ(empty.Title(), "タイトル");
    EXPECT_STREQ(empty.Author(), "作者名");
}

// All failing loads go to the same set, which already holds one question, so the test shows what
// survives a failure as well as what is reported.
TEST_F(QAndAsTest, UnreadableFileIsReportedAndKeepsTheForm) {
    tu::write_file(dir / "ok.kqt", "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n2\n");
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "ok.kqt").c_str()));
    // Three ways to fail: a name that does not exist, a folder in place of a file, and a file
    // within a folder that does not exist. All must give the same open warning.
    for (const std::string& path : {dir / "missing.kqt", dir.path(), dir / "no/such/q.kqt"}) {
        SCOPED_TRACE(path);
        RecordedAlerts().clear();
        EXPECT_FALSE(set.Load(path.c_str()));
        EXPECT_EQ(set.Format(), fmtTxt1);
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text, warning_text(kOpenFail, path));
        EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
    }
    EXPECT_EQ(set.CountItems(), 1) << "a failed load leaves the questions read before";
}

// A line is skipped when it is empty or when its first or second byte is '/'. That is wider than
// "//" comments: "/x" and "3/4" vanish too, and the lines after them move into the freed places.
TEST_F(QAndAsTest, TextFormSkipsBlankAndCommentLinesAnywhere) {
    std::string path = dir / "q.kqt";
    tu::write_file(path,
                   join_lines({
                       "KWQA$T1",
                       "",
                       "// the title follows",
                       "題名\r", // a CR before the line feed stays in the text
                       "作者",
                       "日本の首都は？",
                       "",
                       "// between the lines of one question",
                       "大阪",
                       "東京",
                       "/x",
                       "京都",
                       "札幌",
                       "2 (Tokyo)",
                       " 　全角空白で始まる問題 ",
                       "1",
                       "2",
                       "3/4", // second byte '/': skipped, so everything below moves up one line
                       "3",
                       "4",
                       "0",
                       "次",
                       "a",
                       "b",
                       "c",
                       "d",
                       "5",
                   }));
    TQAndAs set;
    ASSERT_TRUE(set.Load(path.c_str()));
    EXPECT_TRUE(RecordedAlerts().empty());
    EXPECT_STREQ(set.Title(), "題名\r");
    EXPECT_STREQ(set.Author(), "作者");
    ASSERT_EQ(set.CountItems(), 3);

    // The raw lines after the question are 大阪, 東京, "/x", 京都 and 札幌. With "/x" dropped, 京都 becomes
    // the third option and "2 (Tokyo)" lands in the answer's place.
    const TQAndA* q = at(set, 0);
    EXPECT_EQ(q->ques, "日本の首都は？");
    EXPECT_EQ(q->options[0], "大阪");
    EXPECT_EQ(q->options[1], "東京");
    EXPECT_EQ(q->options[2], "京都");
    EXPECT_EQ(q->options[3], "札幌");
    EXPECT_EQ(q->answer, 2);
    EXPECT_FALSE(q->used);

    q = at(set, 1);
    // Spaces at both ends, ASCII and full-width, belong to the text; the reader does not trim.
    EXPECT_EQ(q->ques, " 　全角空白で始まる問題 ");
    // If "3/4" were kept it would be the third option, "3" the fourth, and "4" would be read as
    // the answer. The "0" would then start the next question.
    EXPECT_EQ(q->options[2], "3");
    EXPECT_EQ(q->options[3], "4");
    EXPECT_EQ(q->answer, 0) << "the line '0'";

    q = at(set, 2);
    EXPECT_EQ(q->ques, "次");
    EXPECT_EQ(q->answer, 5) << "accepted, matches no option";
}

// The answer is the number at the start of the line: leading white space and one sign are allowed,
// and reading stops at the first other character. Without a digit the result is 0, and numbers
// beyond 32 bits stop at the nearest limit. No check against the four options takes place.
TEST_F(QAndAsTest, AnswerLines) {
    struct Row {
        const char* line;
        int32 answer;
    } rows[] = {
        {"2 (Tokyo)", 2},
        {"0", 0},
        {"5", 5},
        {"12", 12},
        {"  3", 3},
        {"\t4x", 4},
        {"+1", 1},
        {"-2", -2},
        {"007", 7},
        {"x", 0},
        {"二", 0},
        {"+", 0},
        {"- 1", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    // One file carries all rows, each as a full question of six lines, so a row that was skipped
    // or split would shift the answers of all rows behind it.
    std::vector<std::string> lines = {"KWQA$T1", "t", "a"};
    for (const auto& r : rows)
        for (const char* l : {"q", "1", "2", "3", "4", r.line})
            lines.push_back(l);
    tu::write_file(dir / "q.kqt", join_lines(lines));
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
    ASSERT_EQ(set.CountItems(), static_cast<int32>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(at(set, static_cast<int32>(i))->answer, rows[i].answer) << rows[i].line;
}

// A question exists as soon as its text has been read. Options that never came stay empty and a
// missing answer stays 0, so callers can meet questions that no option answers.
TEST_F(QAndAsTest, FileEndingInsideAQuestionKeepsIt) {
    struct Row {
        const char* what;
        std::vector<std::string> tail;
        int options;
    } rows[] = {
        {"after the question", {"最後の問題"}, 0},
        {"after two options", {"最後の問題", "a", "b"}, 2},
        {"before the answer", {"最後の問題", "a", "b", "c", "d", "// no answer"}, 4},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A complete question comes first, with answer 3, so that values carried over from it into
        // the unfinished one would show up.
        std::vector<std::string> lines = {"KWQA$T1", "t", "a", "q", "1", "2", "3", "4", "3"};
        lines.insert(lines.end(), r.tail.begin(), r.tail.end());
        tu::write_file(dir / "q.kqt", join_lines(lines));
        TQAndAs set;
        ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
        ASSERT_EQ(set.CountItems(), 2);
        const TQAndA* q = at(set, 1);
        EXPECT_EQ(q->ques, "最後の問題");
        const char* expect[] = {"a", "b", "c", "d"};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(q->options[k], k < r.options ? expect[k] : "") << k;
        EXPECT_EQ(q->answer, 0);
    }
}

TEST_F(QAndAsTest, LongTextLinesAreSplit) {
    // 1023 bytes fit; 1500 bytes become two lines and shift the rest by one.
    std::string fits(1023, 'f');
    // 1500 bytes are read as 1023 and then 477, and both pieces count as lines of their own.
    std::string longer(1500, 'L');
    // Only five lines follow the author, yet they fill all six places: the long one supplies the
    // first two options, "2" and "3" the other two, and "4" the answer.
    tu::write_file(dir / "q.kqt", join_lines({"KWQA$T1", "t", "a", fits, longer, "2", "3", "4"}));
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
    ASSERT_EQ(set.CountItems(), 1);
    const TQAndA* q = at(set, 0);
    EXPECT_EQ(q->ques.Std(), fits);
    EXPECT_EQ(q->options[0].Std(), longer.substr(0, 1023));
    EXPECT_EQ(q->options[1].Std(), longer.substr(1023));
    EXPECT_EQ(q->options[2], "2");
    EXPECT_EQ(q->options[3], "3");
    EXPECT_EQ(q->answer, 4);
}

TEST_F(QAndAsTest, DedicatedFormRoundTripAndLayout) {
    TQAndAs out;
    Fill(out, "Title of the set", "作者", 12);
    // A two-digit answer shows the loss in the dedicated form: 12 is written as "1" and comes back
    // as 1.
    static_cast<TQAndA*>(out.ItemAt(11))->answer = 12;
    // An empty option must come back as empty. The dedicated form counts every line, while in the
    // text form an empty line would be skipped and the rest would move up.
    static_cast<TQAndA*>(out.ItemAt(10))->options[2] = "";
    std::string path = dir / "set.kqb";
    ASSERT_TRUE(out.Save(path.c_str(), fmtBin1));
    EXPECT_TRUE(RecordedAlerts().empty()) << "no question for a new file";

    TQAndAs in;
    ASSERT_TRUE(in.Load(path.c_str()));
    EXPECT_EQ(in.Format(), fmtBin1);
    EXPECT_STREQ(in.Title(), out.Title());
    EXPECT_STREQ(in.Author(), out.Author());
    ASSERT_EQ(in.CountItems(), 12);
    for (int32 i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(at(in, i)->ques, at(out, i)->ques);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at(in, i)->options[k], at(out, i)->options[k]);
        EXPECT_EQ(at(in, i)->answer, i < 11 ? i % 10 : 1) << "12 is stored as its first digit";
    }

    // 8 header bytes, then every line's text and one terminator.
    std::string bytes = tu::read_file(path);
    std::vector<std::string> texts = {out.Title(), out.Author()};
    for (int32 i = 0; i < out.CountItems(); ++i) {
        texts.emplace_back(at(out, i)->ques.Std());
        for (const BString& o : at(out, i)->options)
            texts.emplace_back(o.Std());
        // The expected answer text is cut to one character just as the writer does it, so the byte
        // count below holds for the 12 as well.
        texts.push_back(std::to_string(at(out, i)->answer).substr(0, 1));
    }
    size_t size = 8;
    for (const auto& t : texts)
        size += t.size() + 1;
    ASSERT_EQ(bytes.size(), size);
    ASSERT_EQ(bytes.substr(0, 8), "KWQA$B1\n");
    // Every byte is XORed with one mask, the terminator is a masked line feed.
    unsigned char mask = static_cast<unsigned char>(bytes[8] ^ 'T');
    // With a mask of 0 the file would hold plain text, and the comparison below would pass without
    // showing that anything is masked.
    EXPECT_NE(mask, 0);
    std::string expect = "KWQA$B1\n";
    for (const auto& t : texts) {
        for (char c : t)
            expect += static_cast<char>(c ^ mask);
        expect += static_cast<char>('\n' ^ mask);
    }
    EXPECT_EQ(bytes, expect);
}

TEST_F(QAndAsTest, DedicatedFormLongAndUnfinishedLines) {
    // Learn the mask from a saved file, then write lines the writer never makes.
    TQAndAs probe;
    // A set without questions can still be saved. Its one-letter title is all that is needed to
    // work out the mask from the byte behind the header.
    Fill(probe, "T", "", 0);
    ASSERT_TRUE(probe.Save((dir / "probe.kqb").c_str(), fmtBin1));
    const char mask = static_cast<char>(tu::read_file(dir / "probe.kqb")[8] ^ 'T');
    auto line = [mask](const std::string& text) {
        std::string s;
        for (char c : text)
            s += static_cast<char>(c ^ mask);
        return s + static_cast<char>('\n' ^ mask);
    };
    std::string huge(3000, 'h');
    // Index 1022 is the last byte that fits in 1023, and index 1023 the first that does not.
    // Different letters there reveal a limit that is off by one in either direction.
    huge[1022] = 'E';
    huge[1023] = 'X';
    std::string bytes = "KWQA$B1\n" + line("t") + line("a") + line(huge) + line("1") + line("2") +
                        line("3") + line("4") + line("3") + line("最後") + line("x");
    // The file ends in five bytes with no terminator after them. They must not become the second
    // option of the last question.
    bytes += std::string("no terminator").substr(0, 5);
    tu::write_file(dir / "q.kqb", bytes);

    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "q.kqb").c_str()));
    // The second question has only its text and one option, and is kept just as an unfinished one
    // is in the text form.
    ASSERT_EQ(set.CountItems(), 2);
    const TQAndA* q = at(set, 0);
    EXPECT_EQ(q->ques.Length(), 1023);
    EXPECT_EQ(q->ques[1022], 'E');
    EXPECT_EQ(q->options[0], "1") << "the rest of the long line is passed over";
    EXPECT_EQ(q->options[3], "4");
    EXPECT_EQ(q->answer, 3);
    q = at(set, 1);
    EXPECT_EQ(q->ques, "最後");
    EXPECT_EQ(q->options[0], "x");
    EXPECT_EQ(q->options[1], "") << "a line without its terminator is not taken";
    EXPECT_EQ(q->answer, 0);
}

// Both forms over several read-ahead blocks: lines of every length fall on the block edges,
// some hold a NUL (the text ends there; a line starting with one is skipped in the text
// form) and some are longer than 1023 bytes. The expected set comes from the plain rules.
TEST_F(QAndAsTest, LinesAcrossBlocksAndWithNuls) {
    TQAndAs probe;
    Fill(probe, "T", "", 0);
    ASSERT_TRUE(probe.Save((dir / "probe.kqb").c_str(), fmtBin1));
    const char mask = static_cast<char>(tu::read_file(dir / "probe.kqb")[8] ^ 'T');

    std::vector<std::string> lines;
    // A fixed seed gives the same lines on each run, so a failing question number can be
    // reproduced.
    uint32 seed = 7;
    // The comma operator first stores the next seed, with 32-bit wrap-around, and then yields 16
    // of its bits. The lowest eight are left out because they are the least random in this kind of
    // generator.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    while (lines.size() < 40000) {
        // One value decides both length and content. For example, 194 is a multiple of 97 and
        // gives 1023 + 194 = 1217 bytes, 89 gives 1024 + 5 = 1029, and 100 gives an ordinary line
        // of 39.
        uint32 r = next();
        // Now and then a line just past the limit, where a scan must not look too far.
        size_t len = r % 97 == 0 ? 1023 + r % 1500 : r % 89 == 0 ? 1024 + r % 14 : r % 61;
        std::string l;
        // The alphabet starts at a letter that depends on r, so a line that is shifted or swapped
        // seldom looks like the expected one.
        for (size_t i = 0; i < len; ++i)
            l += static_cast<char>('a' + (i + r) % 26);
        // The NUL may fall on any byte, the first included, which makes the line count as empty.
        // The check for an empty line also keeps the remainder from dividing by zero.
        if (r % 23 == 0 && !l.empty())
            l[r % l.size()] = '\0';
        lines.push_back(l);
    }

    // Text form: a line past 1023 bytes goes on as the next line; empty lines, lines whose
    // first byte is NUL and "//" comments are skipped.
    std::vector<std::string> pieces;
    for (const std::string& l : lines) {
        size_t at = 0;
        // The loop body runs once even for an empty line, giving one empty piece. A line of
        // exactly 1023 bytes stays one piece, and one of 2100 becomes 1023, 1023 and 54.
        do {
            pieces.push_back(l.substr(at, 1023));
            at += 1023;
        } while (at < l.size());
    }
    std::vector<std::string> valid;
    // The NUL is looked for in each piece after splitting, so one in the first piece does not
    // remove the pieces that follow it.
    for (const std::string& p : pieces) {
        std::string t = p.substr(0, p.find('\0'));
        if (!t.empty() && t[0] != '/' && !(t.size() > 1 && t[1] == '/'))
            valid.push_back(t);
    }
    // Dedicated form: only the first 1023 bytes of a line count, and every line counts.
    std::vector<std::string> kept;
    // Nothing is left out here: a line that is empty or starts with NUL still takes its place as
    // an empty text, so the two expected lists differ in length.
    for (const std::string& l : lines) {
        std::string t = l.substr(0, 1023);
        kept.push_back(t.substr(0, t.find('\0')));
    }

    std::string txt = "KWQA$T1\n", bin = "KWQA$B1\n";
    for (const std::string& l : lines) {
        txt += l + "\n";
        for (char c : l)
            bin += static_cast<char>(c ^ mask);
        bin += static_cast<char>('\n' ^ mask);
    }
    // Guards the test itself: with less than 786432 bytes there would be too few block edges for
    // the lines to fall on.
    ASSERT_GT(bin.size(), 3u * 256 * 1024);
    tu::write_file(dir / "q.kqt", txt);
    tu::write_file(dir / "q.kqb", bin);

    // Read from a mapping of the file (its pieces made on a second thread, and on one core
    // by the reader alone), and with read() where a file cannot be mapped.
    cpu_set_t cores, one;
    // The original set of cores is kept so that it can be put back after each load; without it the
    // process would stay on one core.
    ASSERT_EQ(sched_getaffinity(0, sizeof cores, &cores), 0);
    CPU_ZERO(&one);
    // The core in use right now is certainly one this process may run on, which a fixed number
    // would not be.
    CPU_SET(sched_getcpu(), &one);
    enum Way { kMapped, kMappedOneCore, kRead };
    for (Way way : {kMapped, kMappedOneCore, kRead})
        for (const auto& [name, expect] : {std::pair{"q.kqt", &valid}, std::pair{"q.kqb", &kept}}) {
            SCOPED_TRACE(std::string(name) + (way == kMapped          ? " mapped"
                                              : way == kMappedOneCore ? " mapped on one core"
                                                                      : " read"));
            testing_seams::AllowFileMapping(way != kRead);
            if (way == kMappedOneCore) {
                ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
            }
            TQAndAs set;
            // The result is only stored at first. A failing ASSERT leaves the test at once, and
            // the core set and the mapping switch must be restored before that can happen.
            bool loaded = set.Load((dir / name).c_str());
            sched_setaffinity(0, sizeof cores, &cores);
            testing_seams::AllowFileMapping(true);
            ASSERT_TRUE(loaded);
            EXPECT_EQ(set.Title(), (*expect)[0]);
            EXPECT_EQ(set.Author(), (*expect)[1]);
            // Title and author take the first two entries and each question six. The division
            // drops a remainder, which Load may still turn into an unfinished question, hence "at
            // least" in the count check.
            size_t questions = (expect->size() - 2) / 6;
            ASSERT_GE(set.CountItems(), static_cast<int32>(questions));
            for (size_t i = 0; i < questions; ++i) {
                const TQAndA* q = at(set, static_cast<int32>(i));
                // Points at the six expected lines of question i: e[0] is its text and e[1] to
                // e[4] are the options. The answer in e[5] is not compared.
                const std::string* e = &(*expect)[2 + i * 6];
                ASSERT_EQ(q->ques.Std(), e[0]) << "question " << i;
                for (int k = 0; k < 4; ++k)
                    ASSERT_EQ(q->options[k].Std(), e[1 + k]) << "question " << i << " option " << k;
            }
        }
}

// Another program cuts the file short while it is mapped: the questions before the cut are
// there, the process lives on, and the mapping's reads are guarded only while they last.
TEST_F(QAndAsTest, FileCutShortWhileReadEndsThere) {
    std::string txt = "KWQA$T1\n題\n作者\n";
    std::vector<std::string> questions;
    std::vector<size_t> ends; // where each question's last line ends
    // The dashes vary the length of the questions, so their ends fall at irregular distances from
    // blocks and pages.
    for (int i = 0; txt.size() < 600 * 1024; ++i) {
        questions.push_back("問題" + std::to_string(i) +
                            std::string(static_cast<size_t>(i % 50), '-'));
        txt += questions.back() + "\n選1\n選2\n選3\n選4\n" + std::to_string(i % 4 + 1) + "\n";
        ends.push_back(txt.size());
    }
    const std::string path = dir / "cut.kqt";
    tu::write_file(path, txt);
    const size_t cut = 300 * 1024 + 123;
    bool mapped = false;
    // The hook cuts the file after it has been mapped but before it is read, so the reader meets
    // pages that no longer have a file behind them. An ASSERT in here leaves only the hook, not
    // the test.
    testing_seams::SetAfterMappingHook([&] {
        mapped = true;
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    });
    TQAndAs set;
    bool loaded = set.Load(path.c_str());
    // The hook refers to local variables of this test, so it has to be removed before any check
    // can leave the function.
    testing_seams::SetAfterMappingHook(nullptr);
    // If the hook never ran, the file was not cut and the remaining checks would prove nothing
    // about a mapping.
    ASSERT_TRUE(mapped);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(RecordedAlerts().empty());
    // The reading stops at most a piece of 64 KiB and a page before the cut, never past it.
    auto wholeBefore = [&](size_t at) {
        // Counts the questions that end before the given offset. With ends at 100, 200 and 300 and
        // an offset of 250, the first end not below it is the third, so the result is 2.
        return static_cast<int32>(std::lower_bound(ends.begin(), ends.end(), at) - ends.begin());
    };
    EXPECT_GE(set.CountItems(), wholeBefore(cut - 68 * 1024));
    // One more than the whole questions is allowed, for the one the cut goes through. It may be
    // incomplete, so the loop below leaves out the last question.
    EXPECT_LE(set.CountItems(), wholeBefore(cut) + 1);
    for (int32 i = 0; i < set.CountItems() - 1; ++i)
        ASSERT_EQ(at(set, i)->ques.Std(), questions[static_cast<size_t>(i)]) << i;

    // A bus error elsewhere still ends the process as it would have (under a sanitizer,
    // whose handler was there first, by its report and its exit or abort).
    auto ended = [](int status) {
        return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS || WTERMSIG(status) == SIGABRT
                                   : WEXITSTATUS(status) != 0;
    };
    // The signal is raised in a child process, after the load above, so it shows that the guard no
    // longer catches bus errors once the reading is over.
    EXPECT_EXIT(raise(SIGBUS), ended, "");
}

// The set's line reading and the line file's own take turns on one object: each goes on
// exactly behind the other, across the read-ahead's edges, until the end.
TEST_F(QAndAsTest, SetAndLineFileReadOneObjectInTurn) {
    std::vector<std::string> lines = {"KWQA$T1"};
    for (int i = 0; lines.size() < 30000; ++i) {
        if (i % 7 == 0)
            lines.push_back("// note " + std::to_string(i));
        if (i % 11 == 0)
            lines.push_back("");
        std::string l = "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), '-');
        if (i % 13 == 0)
            l += std::string("\0after", 6);
        // The length is given explicitly because a string made from the bare literal would end at
        // its leading NUL and add nothing.
        if (i % 17 == 0)
            l += "\r";
        lines.push_back(l);
    }
    tu::write_file(dir / "q.kqt", join_lines(lines));

    TTOBFile file((dir / "q.kqt").c_str(), B_READ_ONLY);
    TQAndAs set;
    ASSERT_EQ(set.DistinguishFmt(file), fmtTxt1);
    size_t next = 1;
    off_t at = 8;
    char buf[1025];
    for (int turn = 0; next < lines.size(); ++turn) {
        SCOPED_TRACE(turn);
        ASSERT_FALSE(file.Eof()) << "lines remain";
        // Every third turn uses the file's own reader, which returns each raw line with its full
        // length, including notes, empty lines, NULs and a CR. The other turns use the set's
        // reader, which skips lines and ends a text at its NUL.
        if (turn % 3 == 2) {
            ASSERT_EQ(file.ReadLine(buf, sizeof buf), static_cast<long>(lines[next].size()));
            ASSERT_EQ(std::string(buf, lines[next].size()), lines[next]);
        } else {
            std::string text;
            // The comma expression cuts the text first and then tests it. The loop cannot run past
            // the end, because the list always closes with a "line" entry, which is never skipped.
            while (text = lines[next].substr(0, lines[next].find('\0')),
                   text.empty() || text.starts_with("//"))
                at += static_cast<off_t>(lines[next++].size() + 1);
            ASSERT_TRUE(set.ReadTxt1Line(file, buf));
            ASSERT_EQ(std::string(buf), text);
        }
        at += static_cast<off_t>(lines[next++].size() + 1);
        ASSERT_EQ(file.Position(), at);
    }
    EXPECT_TRUE(file.Eof());
    EXPECT_FALSE(set.ReadTxt1Line(file, buf));
}

TEST_F(QAndAsTest, TextFormSaveReadsBack) {
    TQAndAs out;
    Fill(out, "T", "A", 1);
    // Unlike the dedicated form, the text form writes the whole number, so 12 survives the round
    // trip.
    static_cast<TQAndA*>(out.ItemAt(0))->answer = 12;
    std::string path = dir / "set.kqt";
    ASSERT_TRUE(out.Save(path.c_str(), fmtTxt1));
    EXPECT_EQ(tu::read_file(path), "KWQA$T1\nT\nA\n問題0は？\n答0-1\n答0-2\n答0-3\n答0-4\n12\n");
    TQAndAs in;
    ASSERT_TRUE(in.Load(path.c_str()));
    EXPECT_EQ(in.Format(), fmtTxt1);
    EXPECT_EQ(at(in, 0)->answer, 12);
}

TEST_F(QAndAsTest, OverwriteIsAskedAndAnswered) {
    std::string path = dir / "set.kqb";
    TQAndAs set;
    Fill(set, "新しい", "作者", 3);

    tu::write_file(path, "old bytes");
    // An answer is the index of the button pressed: 0 is いいえ, which refuses, and 1 is はい. Swapping
    // the buttons would therefore reverse what the prepared answers mean.
    testing_seams::AnswerAlerts({0});
    EXPECT_FALSE(set.Save(path.c_str(), fmtBin1));
    EXPECT_EQ(tu::read_file(path), "old bytes");
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    const AlertRecord& a = RecordedAlerts()[0];
    EXPECT_EQ(a.title, alert_caption());
    EXPECT_EQ(a.text, "出力ファイル\n" + path + "は既に存在します。上書きしてよろしいですか？");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"いいえ", "はい"}));
    EXPECT_EQ(a.type, B_WARNING_ALERT);

    RecordedAlerts().clear();
    testing_seams::AnswerAlerts({1});
    EXPECT_TRUE(set.Save(path.c_str(), fmtBin1));
    EXPECT_EQ(RecordedAlerts().size(), 1u);
    TQAndAs back;
    ASSERT_TRUE(back.Load(path.c_str()));
    EXPECT_STREQ(back.Title(), "新しい");
    EXPECT_EQ(back.CountItems(), 3);
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"set.kqb"})
        << "no temporary left";
}

// A target that does not exist needs no permission, so the failure shows up only when the file is
// to be created, and the missing folders are not made.
TEST_F(QAndAsTest, SaveIntoMissingFolderWarnsAndMakesNothing) {
    TQAndAs set;
    Fill(set, "t", "a", 1);
    std::string path = dir / "no/such/set.kqb";
    EXPECT_FALSE(set.Save(path.c_str(), fmtBin1));
    ASSERT_EQ(RecordedAlerts().size(), 1u) << "no overwrite question, only the warning";
    EXPECT_EQ(RecordedAlerts()[0].text, warning_text(kCreateFail, path));
    EXPECT_EQ(RecordedAlerts()[0].buttons, std::vector<std::string>{"ＯＫ"});
    EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
    EXPECT_TRUE(tu::entries_in(dir.path()).empty());
}

TEST_F(QAndAsTest, SaveKilledBeforeTheRenameLeavesTheOldFile) {
    std::string path = dir / "set.kqb";
    tu::write_file(path, "the old set");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        testing_seams::AnswerAlerts({1});
        // SIGKILL cannot be caught, so the child gets no chance to clean up. It stops when the new
        // content has not yet replaced the old file, which is the moment a sudden end must not
        // harm.
        testing_seams::SetBeforeReplaceHook([] { raise(SIGKILL); });
        TQAndAs set;
        Fill(set, "doomed", "a", 50);
        set.Save(path.c_str(), fmtBin1);
        // Reached only if the hook did not run, which the parent then sees as a normal exit. _exit
        // also skips the exit handlers and destructors the child inherited from the test process.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(tu::read_file(path), "the old set");
}

TEST_F(QAndAsTest, FailedWriteLeavesTheOldFileAndWarns) {
    // In a child whose files may not grow past 64 bytes: the write fails part way.
    std::string old = dir / "old.kqb";
    std::string fresh = dir / "fresh.kqb";
    tu::write_file(old, "the old set");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The limit applies to the whole process, so it is set only in the child; in the parent it
        // would also hit later tests.
        tu::limit_file_size(64);
        testing_seams::AnswerAlerts({1});
        RecordedAlerts().clear();
        TQAndAs set;
        Fill(set, "too big", "a", 20);
        // A failed check inside the child would not reach the parent's test result, so each
        // problem sets a bit of its own in the exit code: 5, for example, means the first save
        // succeeded and the alerts were wrong.
        int code = 0;
        if (set.Save(old.c_str(), fmtBin1))
            code |= 1;
        if (set.Save(fresh.c_str(), fmtBin1))
            code |= 2;
        const auto& alerts = RecordedAlerts();
        // The overwrite question, then one warning for each save.
        if (alerts.size() != 3 || alerts[1].text != warning_text(kCreateFail, old) ||
            alerts[2].text != warning_text(kCreateFail, fresh))
            code |= 4;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "save over the old file reported success";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "save of a new file reported success";
    EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the create warnings were not shown as expected";
    EXPECT_EQ(tu::read_file(old), "the old set");
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"old.kqb"})
        << "no empty file and no temporary left";
}

TEST_F(QAndAsTest, RelativeNamesAreInTheApplicationFolder) {
    tu::write_file(dir / "q.kqt", "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n2\n");
    testing_seams::SetAppDirectory(dir.path().c_str());
    TQAndAs set;
    bool loaded = set.Load("q.kqt");
    bool saved = set.Save("q.kqb", fmtBin1);
    // The folder is reset before the checks, so that later tests do not resolve relative names
    // against this test's temporary folder.
    testing_seams::SetAppDirectory(nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(tu::exists(dir / "q.kqb"));
}

TEST_F(QAndAsTest, ClearEmptiesAllButTheForm) {
    tu::write_file(dir / "q.kqt", "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n2\nq2\n1\n2\n3\n4\n1\n");
    TQAndAs set;
    ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
    ASSERT_EQ(set.CountItems(), 2);
    set.Clear();
    EXPECT_EQ(set.CountItems(), 0);
    EXPECT_STREQ(set.Title(), "");
    EXPECT_STREQ(set.Author(), "");
    EXPECT_EQ(set.Format(), fmtTxt1);
}

// Questions read from files lie in the set's own storage, beside ones a caller put in from
// the heap; a second load appends; texts copied out survive the set. (The sanitizer build
// sees that each question and block is freed exactly once.)
TEST_F(QAndAsTest, LoadedAndAddedQuestionsShareOneSet) {
    tu::write_file(dir / "q.kqt", "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n2\n");
    {
        TQAndAs out;
        Fill(out, "T", "A", 2);
        ASSERT_TRUE(out.Save((dir / "q.kqb").c_str(), fmtBin1));
    }
    // Declared outside the block so that they outlive the set and the storage its loaded questions
    // lie in.
    BString question, option;
    {
        TQAndAs set;
        ASSERT_TRUE(set.Load((dir / "q.kqt").c_str()));
        auto* added = new TQAndA;
        added->ques = "added";
        set.AddItem(added);
        ASSERT_TRUE(set.Load((dir / "q.kqb").c_str()));
        // One question from the first load, the added one, and two from the second load. Order is
        // kept, so index 3 is the second question of the dedicated file.
        ASSERT_EQ(set.CountItems(), 4);
        EXPECT_EQ(at(set, 1)->ques, "added");
        EXPECT_EQ(at(set, 3)->ques, "問題1は？");
        question = at(set, 0)->ques;
        option = at(set, 3)->options[3];
        // Clears a mixture of loaded and heap questions, the case where each kind has to be
        // released in its own way.
        set.Clear();
        EXPECT_EQ(set.CountItems(), 0);
        ASSERT_TRUE(set.Load((dir / "q.kqt").c_str())) << "a cleared set is used again";
        EXPECT_EQ(at(set, 0)->options[1], "2");
    }
    EXPECT_EQ(question, "q");
    EXPECT_EQ(option, "答1-4");
}

TEST_F(QAndAsTest, ShippedSetConvertsWhole) {
    TQAndAs txt;
    ASSERT_TRUE(txt.Load(KW_SOURCE_DIR "/data/Default.kqt"));
    TQAndAs bin;
    // This file is produced by the build, so the test depends on that step having run before it.
    ASSERT_TRUE(bin.Load(KW_BINARY_DIR "/app/Default.kqb")) << "built by kw_data";
    EXPECT_EQ(bin.Format(), fmtBin1);
    EXPECT_STREQ(bin.Title(), txt.Title());
    EXPECT_STREQ(bin.Author(), txt.Author());
    ASSERT_EQ(bin.CountItems(), txt.CountItems());
    EXPECT_EQ(txt.CountItems(), 264);
    for (int32 i = 0; i < txt.CountItems(); ++i) {
        EXPECT_EQ(at(bin, i)->ques, at(txt, i)->ques) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(at(bin, i)->options[k], at(txt, i)->options[k]) << i;
        EXPECT_EQ(at(bin, i)->answer, at(txt, i)->answer) << i;
        // Answers from 1 to 4 always point at an existing option. Being single digits, they also
        // pass through the dedicated form without loss.
        EXPECT_GE(at(txt, i)->answer, 1) << i;
        EXPECT_LE(at(txt, i)->answer, 4) << i;
    }
}

} // namespace
