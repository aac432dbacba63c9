// Question files as they come from outside: cut short, garbage, NUL bytes, huge lines,
// invalid UTF-8, a folder or an unreadable file in their place. Each gives the box the
// program shows for it, or keeps what could be read, and the file itself is left as it was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/Identity.h"
#include "platform/testing/Testing.h"
#include "questions/QAndAs.h"
#include "tests/support/TestUtil.h"

namespace {

using testing_seams::RecordedAlerts;

enum class Box { None, Form, Open, Big };

const TQAndA* at(const TQAndAs& set, int32 i) {
    return static_cast<const TQAndA*>(set.ItemAt(i));
}

std::string box_text(Box box, const std::string& path) {
    const char* text = box == Box::Form ? "問題ファイルの形式が違います：\n"
                       : box == Box::Big ? "問題ファイルが大きすぎます（1 GiB まで）：\n"
                                         : "問題ファイルを開けません：\n";
    return std::string(alert_caption()) + "\n\n" + text + path;
}

// A small regular file's bytes; of anything else (a FIFO, a device, a huge file) what stat
// says, since reading it would wait, never end or take long.
std::string snapshot(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return "";
    if (S_ISREG(st.st_mode) && st.st_size < (1 << 20))
        return tu::read_file(path);
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Loads the file into a fresh set: the box it must show, and the file left as it was.
void load_expecting(TQAndAs& set, const std::string& path, Box box, bool loads) {
    std::string before = snapshot(path);
    RecordedAlerts().clear();
    EXPECT_EQ(set.Load(path.c_str()), loads);
    if (box == Box::None) {
        EXPECT_TRUE(RecordedAlerts().empty());
    } else {
        ASSERT_EQ(RecordedAlerts().size(), 1u);
        EXPECT_EQ(RecordedAlerts()[0].text, box_text(box, path));
        EXPECT_EQ(RecordedAlerts()[0].type, B_WARNING_ALERT);
    }
    EXPECT_EQ(snapshot(path), before) << "reading changed the file";
}

// A sparse file of the given size: no disk used, and only NUL bytes to read.
std::string sparse(const std::string& path, off_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, size), 0);
    close(fd);
    return path;
}

// Every text the reader stored fits its line buffer and is one line.
void expect_all_fit(const TQAndAs& set) {
    auto fits = [](std::string_view s) {
        return s.size() <= 1023 && s.find('\n') == std::string::npos;
    };
    EXPECT_TRUE(fits(set.Title()) && fits(set.Author()));
    for (int32 i = 0; i < set.CountItems(); ++i) {
        EXPECT_TRUE(fits(at(set, i)->ques.Std())) << i;
        for (const BString& o : at(set, i)->options)
            EXPECT_TRUE(fits(o.Std())) << i;
    }
}

class BadInputTest : public ::testing::Test {
protected:
    void SetUp() override { testing_seams::AnswerAlerts({}); }

    // A small valid set: Japanese texts, so a cut can fall inside a character.
    std::string TextForm() {
        return "KWQA$T1\n題名\n作者\n"
               "日本の首都は？\n大阪\n東京\n京都\n札幌\n2\n"
               "一番高い山は？\n富士山\n北岳\n奥穂高岳\n間ノ岳\n1\n"
               "// comment\n三角形の角の和は？\n90度\n180度\n270度\n360度\n2\n";
    }
    std::string DedicatedForm() {
        tu::write_file(dir / "src.kqt", TextForm());
        TQAndAs set;
        EXPECT_TRUE(set.Load((dir / "src.kqt").c_str()));
        EXPECT_TRUE(set.Save((dir / "src.kqb").c_str(), fmtBin1));
        return tu::read_file(dir / "src.kqb");
    }
    // A dedicated-form line with any text, the mask learnt from a saved file.
    std::string Scrambled(const std::string& text) {
        if (!fMaskKnown) {
            TQAndAs probe;
            snprintf(probe.title, sizeof probe.title, "T");
            EXPECT_TRUE(probe.Save((dir / "probe.kqb").c_str(), fmtBin1));
            fMask = static_cast<char>(tu::read_file(dir / "probe.kqb")[8] ^ 'T');
            fMaskKnown = true;
        }
        std::string s;
        for (char c : text)
            s += static_cast<char>(c ^ fMask);
        return s + static_cast<char>('\n' ^ fMask);
    }

    tu::TempDir dir;

private:
    bool fMaskKnown = false;
    char fMask = 0;
};

// A file cut at any byte keeps its complete questions and the start of the one it ends in;
// a cut inside the header is a file of unknown form.
TEST_F(BadInputTest, TruncatedAtEveryByte) {
    struct Row {
        const char* what;
        std::string bytes;
    } rows[] = {{"text form", TextForm()}, {"dedicated form", DedicatedForm()}};
    for (const Row& r : rows) {
        TQAndAs whole;
        tu::write_file(dir / "whole", r.bytes);
        ASSERT_TRUE(whole.Load((dir / "whole").c_str()));
        ASSERT_EQ(whole.CountItems(), 3);
        for (size_t cut = 0; cut <= r.bytes.size(); ++cut) {
            SCOPED_TRACE(std::string(r.what) + " cut at " + std::to_string(cut));
            std::string path = dir / "cut";
            tu::write_file(path, r.bytes.substr(0, cut));
            TQAndAs set;
            // Seven bytes are the header without its line feed, which still names the form.
            if (cut < 7) {
                load_expecting(set, path, Box::Form, false);
                continue;
            }
            std::string before = r.bytes.substr(0, cut);
            RecordedAlerts().clear();
            bool loaded = set.Load(path.c_str());
            EXPECT_TRUE(RecordedAlerts().empty());
            EXPECT_EQ(loaded, set.CountItems() > 0);
            EXPECT_EQ(tu::read_file(path), before);
            expect_all_fit(set);
            auto prefix = [](std::string_view part, std::string_view of) {
                return of.compare(0, part.size(), part) == 0;
            };
            EXPECT_TRUE(prefix(set.Title(), whole.Title()));
            EXPECT_TRUE(prefix(set.Author(), whole.Author()));
            ASSERT_LE(set.CountItems(), 3);
            for (int32 i = 0; i < set.CountItems(); ++i) {
                const TQAndA* q = at(set, i);
                const TQAndA* w = at(whole, i);
                bool last = i == set.CountItems() - 1;
                if (!last) {
                    EXPECT_EQ(q->ques, w->ques);
                    EXPECT_EQ(q->answer, w->answer);
                }
                // Each text is whole, or where the file ended, or not reached and empty.
                std::vector<std::pair<std::string_view, std::string_view>> fields = {
                    {q->ques.Std(), w->ques.Std()}};
                for (int k = 0; k < 4; ++k)
                    fields.emplace_back(q->options[k].Std(), w->options[k].Std());
                bool cutBefore = false;
                for (const auto& [got, want] : fields) {
                    EXPECT_TRUE(cutBefore ? got.empty() : prefix(got, want)) << got;
                    cutBefore = cutBefore || got != want;
                }
                EXPECT_TRUE(q->answer == w->answer || (last && q->answer == 0));
            }
        }
    }
}

TEST_F(BadInputTest, BadBytes) {
    std::mt19937 rng(42);
    std::string garbage(4096, '\0');
    for (char& c : garbage)
        c = static_cast<char>(rng());
    garbage[0] = 'x'; // not a header by chance
    std::string mib(1 << 20, 'm');
    std::string bad8 =
        "\xE3\x81\xFF\x80\xC0\xAF\xED\xA0\x80\xF4\x90\x80"; // cut, stray, overlong, surrogate

    struct Row {
        const char* what;
        std::function<std::string()> bytes;
        Box box;
        bool loads;
        std::function<void(const TQAndAs&)> check;
    } rows[] = {
        {"binary garbage", [&] { return garbage; }, Box::Form, false, nullptr},
        {"garbage after the text header", [&] { return "KWQA$T1\n" + garbage; }, Box::None, true,
         nullptr},
        {"garbage after the dedicated header", [&] { return "KWQA$B1\n" + garbage; }, Box::None,
         true, nullptr},
        {"NUL bytes only", [] { return std::string(64, '\0'); }, Box::Form, false, nullptr},
        {"NUL bytes inside lines",
         [] { return std::string("KWQA$T1\nti\0tle\n作者\nq\0uestion\n1\n2\n3\n4\n2\n", 42); },
         Box::None, true,
         [](const TQAndAs& s) {
             EXPECT_STREQ(s.Title(), "ti") << "a text ends at its NUL";
             ASSERT_EQ(s.CountItems(), 1);
             EXPECT_EQ(at(s, 0)->ques, "q");
             EXPECT_EQ(at(s, 0)->options[3], "4") << "the lines stay in step";
             EXPECT_EQ(at(s, 0)->answer, 2);
         }},
        {"a 1 MiB line in the text form",
         [&] { return "KWQA$T1\nt\na\n" + mib + "\n1\n2\n3\n4\n2\n"; }, Box::None, true,
         [](const TQAndAs& s) {
             // Cut into lines of 1023 bytes, which shifts what follows: read, not rejected.
             EXPECT_EQ(s.CountItems(), ((1 << 20) / 1023 + 1 + 5 + 5) / 6);
             EXPECT_EQ(at(s, 0)->ques.Length(), 1023);
         }},
        {"a 1 MiB line in the dedicated form",
         [&] {
             return "KWQA$B1\n" + Scrambled("t") + Scrambled("a") + Scrambled(mib) +
                    Scrambled("1") + Scrambled("2") + Scrambled("3") + Scrambled("4") +
                    Scrambled("2") + Scrambled("次") + Scrambled("a") + Scrambled("b") +
                    Scrambled("c") + Scrambled("d") + Scrambled("4");
         },
         Box::None, true,
         [](const TQAndAs& s) {
             ASSERT_EQ(s.CountItems(), 2) << "the rest of the long line is passed over";
             EXPECT_EQ(at(s, 0)->ques.Length(), 1023);
             EXPECT_EQ(at(s, 0)->options[0], "1");
             EXPECT_EQ(at(s, 0)->answer, 2);
             EXPECT_EQ(at(s, 1)->ques, "次");
             EXPECT_EQ(at(s, 1)->answer, 4);
         }},
        {"invalid UTF-8 in a question and a choice (text form)",
         [&] { return "KWQA$T1\nt\na\n" + bad8 + "\n" + bad8 + "\nB\nC\n\xE3\n1\n"; }, Box::None,
         true,
         [&](const TQAndAs& s) {
             ASSERT_EQ(s.CountItems(), 1);
             EXPECT_EQ(at(s, 0)->ques.Std(), bad8) << "kept byte for byte";
             EXPECT_EQ(at(s, 0)->options[0].Std(), bad8);
             EXPECT_EQ(at(s, 0)->options[3], "\xE3");
         }},
        {"invalid UTF-8 in a question and a choice (dedicated form)",
         [&] {
             return "KWQA$B1\n" + Scrambled("t") + Scrambled("a") + Scrambled(bad8) +
                    Scrambled(bad8) + Scrambled("") + Scrambled("C") + Scrambled("\x80") +
                    Scrambled("1");
         },
         Box::None, true,
         [&](const TQAndAs& s) {
             ASSERT_EQ(s.CountItems(), 1);
             EXPECT_EQ(at(s, 0)->ques.Std(), bad8);
             EXPECT_EQ(at(s, 0)->options[0].Std(), bad8);
             EXPECT_EQ(at(s, 0)->options[1], "");
             EXPECT_EQ(at(s, 0)->options[3], "\x80");
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string path = dir / "q";
        tu::write_file(path, r.bytes());
        TQAndAs set;
        load_expecting(set, path, r.box, r.loads);
        expect_all_fit(set);
        if (r.check)
            r.check(set);
    }
}

// What is not a question file one can read: a folder, an unreadable file, a FIFO (which would
// hold the program before any window appears), a device (read without end), a file larger
// than any question set. Each gives its box at once; links to a question file still load.
TEST_F(BadInputTest, NotAReadableFile) {
    const std::string valid = "KWQA$T1\nt\na\nq\n1\n2\n3\n4\n1\n";
    struct Row {
        const char* what;
        std::function<std::string()> make;
        Box box;
        bool needsNonRoot; // root reads a file whatever its permission bits say
    } rows[] = {
        {"a folder",
         [&] {
             std::string p = dir / "folder.kqb";
             mkdir(p.c_str(), 0755);
             tu::write_file(p + "/inside", "kept");
             return p;
         },
         Box::Open, false},
        {"an unreadable file",
         [&] {
             std::string p = dir / "locked.kqt";
             tu::write_file(p, valid);
             chmod(p.c_str(), 0);
             return p;
         },
         Box::Open, true},
        {"a FIFO",
         [&] {
             std::string p = dir / "fifo.kqt";
             mkfifo(p.c_str(), 0600);
             return p;
         },
         Box::Open, false},
        {"a link to a FIFO",
         [&] {
             std::string p = dir / "to-fifo.kqt";
             mkfifo((dir / "fifo2.kqt").c_str(), 0600);
             symlink("fifo2.kqt", p.c_str());
             return p;
         },
         Box::Open, false},
        {"a device", [] { return std::string("/dev/zero"); }, Box::Open, false},
        {"1 GiB and one byte", [&] { return sparse(dir / "huge.kqb", TQAndAs::kMaxFileSize + 1); },
         Box::Big, false},
        {"exactly 1 GiB: read, and not a question file",
         [&] { return sparse(dir / "limit.kqb", TQAndAs::kMaxFileSize); }, Box::Form, false},
        {"a link to a question file",
         [&] {
             std::string p = dir / "link.kqt";
             tu::write_file(dir / "real.kqt", valid);
             symlink("real.kqt", p.c_str());
             return p;
         },
         Box::None, false},
    };
    alarm(60); // a file that blocks fails the test rather than hanging it
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needsNonRoot && tu::skipped_as_root(r.what))
            continue;
        std::string path = r.make();
        TQAndAs set;
        load_expecting(set, path, r.box, r.box == Box::None);
        EXPECT_EQ(set.CountItems(), r.box == Box::None ? 1 : 0);
        if (r.box == Box::Open || r.box == Box::Big) {
            EXPECT_EQ(set.Format(), fmtUnknown) << "a file not opened names no form";
        }
    }
    alarm(0);
    struct stat st;
    EXPECT_EQ(stat((dir / "folder.kqb/inside").c_str(), &st), 0) << "the folder is left as it was";
}

} // namespace
