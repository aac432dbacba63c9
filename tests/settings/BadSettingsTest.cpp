// Settings files that are not what the program wrote, read and written the way the program
// does it (read-only to read; created, emptied and replaced atomically to write): a folder in
// the file's place, a file that cannot be read, a file of 100,000 lines. Reading gives the
// empty global section (the program keeps its defaults) or the values the file holds, and a
// write that cannot be made leaves whatever is there as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/StorageKit.h"
#include "settings/IniFile.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr int32 kMaxLine = 2048;
constexpr uint32 kReadMode = B_READ_ONLY;
constexpr uint32 kWriteMode = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY;

int32 count_sections(TIniFile& ini) {
    BList names;
    ini.EnumSections(&names);
    return names.CountItems();
}

TEST(BadSettings, ReadAndWrittenAsTheProgramDoes) {
    std::string many = "; kept by nobody\n[Junk]\n";
    for (int i = 0; i < 100000 - 4; ++i)
        many += "key" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    many += "[Preferences]\nBattleQueses = 7\n";

    struct Row {
        const char* what;
        std::function<void(const std::string& path)> make;
        bool readable;     // the read finds the file's values
        bool writable;     // the write replaces the file
        bool needsNonRoot; // root reads and writes whatever the permission bits say
    } rows[] = {
        {"a folder in the file's place",
         [](const std::string& p) {
             mkdir(p.c_str(), 0755);
             tu::write_file(p + "/inside", "kept");
         },
         false, false, false},
        {"a file that cannot be read",
         [](const std::string& p) {
             tu::write_file(p, "[Preferences]\nBattleQueses = 7\n");
             chmod(p.c_str(), 0);
         },
         false, false, true},
        {"a file of 100,000 lines", [&](const std::string& p) { tu::write_file(p, many); }, true,
         true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needsNonRoot && tu::skipped_as_root(r.what))
            continue;
        tu::TempDir dir;
        std::string path = dir / "KWIZORA.ini";
        r.make(path);
        struct stat before;
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        std::string bytes = S_ISREG(before.st_mode) && r.readable ? tu::read_file(path) : "";

        {
            TIniFile ini(kMaxLine);
            status_t status = ini.SetTo(path.c_str(), kReadMode, kMaxLine);
            EXPECT_EQ(status == B_OK, r.readable);
            ini.ChangeSection("Preferences");
            int32 queses = 30;
            EXPECT_EQ(ini.ReadValue("BattleQueses", &queses), r.readable);
            EXPECT_EQ(queses, r.readable ? 7 : 30)
                << "a file that cannot be read leaves the default";
            if (!r.readable) {
                EXPECT_EQ(count_sections(ini), 2)
                    << "the global section and the one just made current";
            }
        }
        if (r.readable) {
            EXPECT_EQ(tu::read_file(path), bytes) << "reading changed nothing";
        }

        {
            TIniFile ini(kMaxLine);
            status_t status = ini.SetTo(path.c_str(), kWriteMode, kMaxLine);
            EXPECT_EQ(status == B_OK, r.writable);
            ini.ChangeSection("Preferences");
            ini.WriteValue("BattleQueses", int32(12));
        }
        struct stat after;
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(S_ISDIR(after.st_mode), S_ISDIR(before.st_mode));
        if (r.writable) {
            EXPECT_EQ(tu::read_file(path), "\n[ Preferences ]\nBattleQueses = 12\n\n");
        } else if (S_ISDIR(before.st_mode)) {
            EXPECT_EQ(tu::read_file(path + "/inside"), "kept");
        } else {
            chmod(path.c_str(), 0600);
            EXPECT_EQ(tu::read_file(path), "[Preferences]\nBattleQueses = 7\n")
                << "the file is left whole";
        }
        EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"KWIZORA.ini"})
            << "no temporary file is left";
    }
}

// Read in place and rewritten, a long file keeps every line it can.
TEST(BadSettings, HundredThousandLinesRewrittenWhole) {
    tu::TempDir dir;
    std::string path = dir / "KWIZORA.ini";
    std::string text = "[S]\n";
    for (int i = 0; i < 100000 - 1; ++i)
        text += "k" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    tu::write_file(path, text);
    {
        TIniFile ini(path.c_str(), B_READ_WRITE, kMaxLine);
        ini.ChangeSection("S");
        int32 last = 0;
        EXPECT_TRUE(ini.ReadValue("k99998", &last));
        EXPECT_EQ(last, 99998);
        EXPECT_TRUE(ini.Flush(true));
    }
    std::vector<std::string> lines = tu::lines_of(tu::read_file(path));
    ASSERT_EQ(lines.size(), 1u + 1u + 99999u + 1u)
        << "global part, header, pairs, closing empty line";
    EXPECT_EQ(lines[1], "[ S ]");
    EXPECT_EQ(lines[2], "k0 = 0");
    EXPECT_EQ(lines[100000], "k99998 = 99998");
}

// Settings files of 10 MB of short lines are read whole, in memory in proportion to what they
// hold: each pair and each section name used to take buffers of the longest line (4 KB a
// pair), so that such a file needed 10 GB and the program aborted at start. Measured in a
// child as the growth of its peak resident size while the file is read.
TEST(BadSettings, TenMegabytesOfShortLinesReadInProportion) {
    constexpr size_t kSize = 10u << 20;
    struct Row {
        const char* what;
        std::string line;
    } rows[] = {
        {"pairs", "k=v\n"},
        {"sections", "[s]\n"},
    };
    // Short lines cost their pair or section record and its list entry (about 55 and 130
    // bytes); 4 KB a line would be 10 GB. AddressSanitizer doubles the cost of every block.
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kLimitMB = 1024;
#else
    constexpr long kLimitMB = 512;
#endif
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tu::TempDir dir;
        std::string path = dir / "KWIZORA.ini";
        std::string text;
        text.reserve(kSize + 64);
        while (text.size() < kSize)
            text += r.line;
        text += "[Preferences]\nBattleQueses = 7\n";
        tu::write_file(path, text);
        text = std::string();

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        if (child == 0) {
            rusage before{}, after{};
            getrusage(RUSAGE_SELF, &before);
            int32 queses = 0;
            {
                TIniFile ini(path.c_str(), kReadMode, kMaxLine);
                ini.ChangeSection("Preferences");
                ini.ReadValue("BattleQueses", &queses);
                getrusage(RUSAGE_SELF, &after);
            }
            long grown[2] = {after.ru_maxrss - before.ru_maxrss, queses};
            (void)!write(fds[1], grown, sizeof grown);
            _exit(0);
        }
        close(fds[1]);
        long grown[2] = {-1, 0};
        ssize_t n = read(fds[0], grown, sizeof grown);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && n == sizeof grown) << "the child died reading the file";
        EXPECT_EQ(grown[1], 7) << "the value after the 10 MB was found";
        printf("[   NOTE   ] %s: peak grew by %ld MB while 10 MB were read\n", r.what,
               grown[0] >> 10);
        EXPECT_LT(grown[0] >> 10, kLimitMB);
    }
}

} // namespace
