// Files that are not what they seem and saves that do not end well: FIFOs and devices where a
// file was asked for, symbolic links to the file being replaced, temporary files left by a
// killed save, a disk that refuses to grow a file, and many small writes to one replacement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"

namespace {

constexpr uint32 kReplace = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY;
constexpr uid_t kNobody = 65534;

bool is_link(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Writes text through a replacement of path and commits it: the status of the open, else of
// the commit.
status_t replace(const std::string& path, const std::string& text) {
    BFile f(path.c_str(), kReplace);
    if (f.InitCheck() != B_OK)
        return f.InitCheck();
    f.Write(text.data(), text.size());
    return f.Commit();
}

// Runs body in a child process as an unprivileged user (nobody, when the test runs as root)
// so that permission bits bite; the result is the body's, or -1 when the child died.
int as_unprivileged(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
             setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The write syscalls this process has made so far.
long write_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}

// Only a regular file opens when one is asked for; a FIFO is refused at once instead of
// waiting for a writer, a device instead of being read for ever.
TEST(Replacement, OnlyRegularFilesWhenAskedAndAsTargets) {
    tu::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", (dir / "to-fifo").c_str()), 0);
    tu::write_file(dir / "file", "bytes");
    ASSERT_EQ(symlink("file", (dir / "to-file").c_str()), 0);
    struct Row {
        const char* what;
        std::string path;
        uint32 mode;
        status_t expect;
    } rows[] = {
        {"a FIFO, to read", dir / "fifo", B_READ_ONLY | B_REGULAR_FILE_ONLY, B_NOT_A_REGULAR_FILE},
        {"a FIFO, to write", dir / "fifo", B_WRITE_ONLY | B_REGULAR_FILE_ONLY,
         B_NOT_A_REGULAR_FILE},
        {"a link to a FIFO", dir / "to-fifo", B_READ_ONLY | B_REGULAR_FILE_ONLY,
         B_NOT_A_REGULAR_FILE},
        {"a device", "/dev/zero", B_READ_ONLY | B_REGULAR_FILE_ONLY, B_NOT_A_REGULAR_FILE},
        {"a FIFO as a replacement's target", dir / "fifo", kReplace, B_NOT_A_REGULAR_FILE},
        {"a link to a FIFO as a replacement's target", dir / "to-fifo", kReplace,
         B_NOT_A_REGULAR_FILE},
        {"a file", dir / "file", B_READ_ONLY | B_REGULAR_FILE_ONLY, B_OK},
        {"a link to a file", dir / "to-file", B_READ_ONLY | B_REGULAR_FILE_ONLY, B_OK},
        {"a device, not asked", "/dev/zero", B_READ_ONLY, B_OK},
    };
    alarm(30); // a FIFO that blocks fails the test rather than hanging it
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BFile f(r.path.c_str(), r.mode);
        EXPECT_EQ(f.InitCheck(), r.expect);
    }
    alarm(0);
    struct stat st;
    ASSERT_EQ(lstat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is not replaced";
    EXPECT_EQ(tu::entries_in(dir.path()),
              (std::vector<std::string>{"fifo", "file", "to-fifo", "to-file"}));
}

// A replacement named through symbolic links replaces the file they lead to, beside it, with
// its mode; every link stays a link.
TEST(Replacement, WritesThroughLinks) {
    struct Row {
        const char* what;
        std::map<std::string, std::string> links; // name -> where it points
        std::map<std::string, std::string> files; // before: name -> bytes (mode 0640)
        status_t expect;
        std::map<std::string, std::string> after; // every file of both folders afterwards
        const char* written;                      // the file that holds the new bytes
        mode_t mode;
    } rows[] = {
        {"a chain of links, relative and absolute",
         {{"cfg/KWIZORA.ini", "@/cfg/mid"}, {"cfg/mid", "../dots/real.ini"}},
         {{"dots/real.ini", "old"}},
         B_OK,
         {{"dots/real.ini", "new"}},
         "dots/real.ini",
         0640},
        {"a link to a file not yet there: made, as a write through the link would",
         {{"cfg/KWIZORA.ini", "../dots/real.ini"}},
         {},
         B_OK,
         {{"dots/real.ini", "new"}},
         "dots/real.ini",
         0644},
        {"a link into a folder that is missing",
         {{"cfg/KWIZORA.ini", "../nowhere/real.ini"}},
         {},
         B_ENTRY_NOT_FOUND,
         {},
         nullptr,
         0},
        {"a loop of links",
         {{"cfg/KWIZORA.ini", "loop"}, {"cfg/loop", "KWIZORA.ini"}},
         {},
         B_IO_ERROR,
         {},
         nullptr,
         0},
        {"a link to a folder",
         {{"cfg/KWIZORA.ini", "../dots"}},
         {{"dots/real.ini", "old"}},
         B_IS_A_DIRECTORY,
         {{"dots/real.ini", "old"}},
         nullptr,
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        tu::TempDir dir;
        mode_t um = umask(022);
        mkdir((dir / "cfg").c_str(), 0755);
        mkdir((dir / "dots").c_str(), 0755);
        for (const auto& [name, bytes] : r.files) {
            tu::write_file(dir / name, bytes);
            chmod((dir / name).c_str(), 0640);
        }
        for (const auto& [name, to] : r.links)
            ASSERT_EQ(symlink(to[0] == '@' ? (dir.path() + to.substr(1)).c_str() : to.c_str(),
                              (dir / name).c_str()),
                      0);

        EXPECT_EQ(replace(dir / "cfg/KWIZORA.ini", "new"), r.expect);
        umask(um);

        for (const auto& link : r.links)
            EXPECT_TRUE(is_link(dir / link.first)) << link.first << " is still a link";
        std::map<std::string, std::string> after;
        for (const char* folder : {"cfg", "dots"})
            for (const std::string& name : tu::entries_in(dir / folder))
                if (!is_link(dir / (std::string(folder) + "/" + name)))
                    after[std::string(folder) + "/" + name] =
                        tu::read_file(dir / (std::string(folder) + "/" + name));
        EXPECT_EQ(after, r.after) << "no temporary file is left, nothing else is made";
        if (r.written) {
            EXPECT_EQ(mode_of(dir / r.written), r.mode);
        }
    }
}

// Where the target's folder cannot be written, the save fails and the old file stays: it
// is never written in place, not even through a link from a folder that can be written.
TEST(Replacement, FailsWhereTheTargetsFolderIsNotWritable) {
    tu::TempDir dir;
    // Made by the user who runs the save: nobody, when the test runs as root.
    chmod(dir.path().c_str(), 0755);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    }
    int made = as_unprivileged([&] {
        bool ok = mkdir((dir / "cfg").c_str(), 0755) == 0 && mkdir((dir / "ro").c_str(), 0755) == 0;
        tu::write_file(dir / "ro/real.ini", "old");
        ok = ok && symlink("../ro/real.ini", (dir / "cfg/KWIZORA.ini").c_str()) == 0;
        ok = ok && chmod((dir / "ro").c_str(), 0555) == 0;
        if (!ok)
            return 1;
        if (replace(dir / "cfg/KWIZORA.ini", "new") != B_PERMISSION_DENIED)
            return 2;
        if (replace(dir / "ro/real.ini", "new") != B_PERMISSION_DENIED)
            return 3;
        return 0;
    });
    EXPECT_EQ(made, 0) << "1: setup, 2, 3: the save through the link, of the file itself";
    EXPECT_EQ(tu::read_file(dir / "ro/real.ini"), "old");
    EXPECT_TRUE(is_link(dir / "cfg/KWIZORA.ini"));
    EXPECT_EQ(tu::entries_in(dir / "cfg"), std::vector<std::string>{"KWIZORA.ini"});
    EXPECT_EQ(tu::entries_in(dir / "ro"), std::vector<std::string>{"real.ini"});
}

// A save removes what killed saves of its own target left, and nothing else: not another
// target's, not a name of another pattern, not a link or a folder, not another user's, and not
// the temporary file of a save still under way.
TEST(Replacement, RemovesOnlyItsTargetsLeftovers) {
    tu::TempDir dir;
    const std::string target = dir / "t.ini";
    tu::write_file(target, "old");
    // Killed between writing and renaming: the kind of file a save must clear away.
    pid_t child = fork();
    if (child == 0) {
        testing_seams::SetBeforeReplaceHook([] { raise(SIGKILL); });
        replace(target, "doomed");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(tu::entries_in(dir.path()).size(), 2u) << "the killed save left its file";

    tu::write_file(dir / ".t.ini.Ab3dE9", "left by an older kill");
    std::vector<std::string> kept = {".t.ini.Ab3dE",  ".t.ini.Ab3dE9x", ".t.ini.Ab-dE9",
                                     ".u.ini.Ab3dE9", "t.ini.Ab3dE9",   ".t.ini.Ab3dE9.bak"};
    for (const std::string& name : kept)
        tu::write_file(dir / name, "someone's");
    mkdir((dir / ".t.ini.Dir123").c_str(), 0755);
    symlink("t.ini", (dir / ".t.ini.Lnk123").c_str());
    kept.insert(kept.end(), {".t.ini.Dir123", ".t.ini.Lnk123"});
    if (geteuid() == 0) {
        tu::write_file(dir / ".t.ini.Nob123", "nobody's");
        ASSERT_EQ(chown((dir / ".t.ini.Nob123").c_str(), kNobody, kNobody), 0);
        kept.push_back(".t.ini.Nob123");
    }

    {
        // A save under way, then a second one of the same target: the first keeps its file.
        BFile first(target.c_str(), kReplace);
        ASSERT_EQ(first.InitCheck(), B_OK);
        first.Write("first", 5);
        EXPECT_EQ(replace(target, "second"), B_OK);
        EXPECT_EQ(first.Commit(), B_OK);
    }
    EXPECT_EQ(tu::read_file(target), "first");
    kept.push_back("t.ini");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(tu::entries_in(dir.path()), kept);
    EXPECT_EQ(tu::read_file(dir / "t.ini.Ab3dE9"), "someone's");
}

// What a handler of a quit signal calls: the temporary files of the saves under way go, the
// targets stay as they were, and those saves then fail.
TEST(Replacement, PendingReplacementsAreDiscarded) {
    tu::TempDir dir;
    tu::write_file(dir / "a", "old a");
    BFile a((dir / "a").c_str(), kReplace);
    BFile b((dir / "b").c_str(), kReplace);
    ASSERT_EQ(a.InitCheck(), B_OK);
    ASSERT_EQ(b.InitCheck(), B_OK);
    a.Write("new a", 5);
    EXPECT_EQ(tu::entries_in(dir.path()).size(), 3u);
    BFile::DiscardPendingReplacements();
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"a"});
    EXPECT_NE(a.Commit(), B_OK);
    EXPECT_NE(b.Commit(), B_OK);
    EXPECT_EQ(tu::read_file(dir / "a"), "old a");
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"a"});
    // Committed saves are no longer pending.
    EXPECT_EQ(replace(dir / "a", "newer"), B_OK);
    BFile::DiscardPendingReplacements();
    EXPECT_EQ(tu::read_file(dir / "a"), "newer");
}

// A replacement's many small writes are gathered into few system calls, and the file reads,
// measures and ends exactly as if each had been written at once.
TEST(Replacement, SmallWritesAreGatheredAndExact) {
    tu::TempDir dir;
    const std::string path = dir / "set.kqb";
    std::string expect;
    {
        BFile f(path.c_str(), B_READ_WRITE | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY);
        ASSERT_EQ(f.InitCheck(), B_OK);
        long before = write_calls();
        for (int i = 0; i < 100000; ++i) {
            std::string line = "line " + std::to_string(i) + "\n";
            ASSERT_EQ(f.Write(line.data(), line.size()), static_cast<ssize_t>(line.size()));
            expect += line;
        }
        long calls = write_calls() - before;
        EXPECT_LT(calls, 100) << "100,000 lines, " << expect.size() << " bytes";
        EXPECT_EQ(f.Position(), static_cast<off_t>(expect.size()));
        off_t size = 0;
        EXPECT_EQ(f.GetSize(&size), B_OK);
        EXPECT_EQ(size, static_cast<off_t>(expect.size()));

        // Back into what is gathered, a write larger than the gathering, a read of it all.
        ASSERT_EQ(f.Seek(5, SEEK_FROM_START), 5);
        f.Write("XY", 2);
        expect.replace(5, 2, "XY");
        EXPECT_EQ(f.Position(), 7);
        std::string big(300000, 'b');
        ASSERT_EQ(f.Seek(0, SEEK_FROM_END), static_cast<off_t>(expect.size()));
        EXPECT_EQ(f.Write(big.data(), big.size()), static_cast<ssize_t>(big.size()));
        f.Write("end\n", 4);
        expect += big + "end\n";
        ASSERT_EQ(f.Seek(0, SEEK_FROM_START), 0);
        std::string back(expect.size() + 10, '\0');
        EXPECT_EQ(f.Read(back.data(), back.size()), static_cast<ssize_t>(expect.size()));
        back.resize(expect.size());
        EXPECT_TRUE(back == expect) << "read back differs";
        EXPECT_TRUE(f.IsAtEnd());
        EXPECT_EQ(f.Commit(), B_OK);
    }
    EXPECT_TRUE(tu::read_file(path) == expect) << "the file differs";
}

// A file size limit, with SIGXFSZ at its default, does not kill the process that writes: the
// save fails and says so, at the latest when committed, and the old file stays whole.
TEST(Replacement, FileSizeLimitFailsTheSaveAndKillsNothing) {
    tu::TempDir dir;
    const std::string path = dir / "t.kqb";
    tu::write_file(path, "old");
    pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        BFile f(path.c_str(), kReplace);
        if (f.InitCheck() != B_OK)
            _exit(1);
        for (int i = 0; i < 1000; ++i)
            f.Write("a line of a question file\n", 26);
        _exit(f.Commit() == B_DEVICE_FULL ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: the commit did not fail as it should";
    EXPECT_EQ(tu::read_file(path), "old");
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"t.kqb"});
}

} // namespace

// A small file saved with the bytes it holds stays the same file; other bytes, or a file
// past the limit, replace it.
TEST(Replacement, TheSameSmallBytesLeaveTheFileAsItIs) {
    tu::TempDir dir;
    std::string path = dir.path() + "/settings.ini";
    auto inode = [&path] {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    ASSERT_EQ(replace(path, "Left = 40\n"), B_OK);
    ino_t first = inode();
    ASSERT_EQ(replace(path, "Left = 40\n"), B_OK);
    EXPECT_EQ(inode(), first);
    EXPECT_EQ(tu::read_file(path), "Left = 40\n");
    ASSERT_EQ(replace(path, "Left = 41\n"), B_OK);
    EXPECT_NE(inode(), first);
    EXPECT_EQ(tu::read_file(path), "Left = 41\n");

    std::string large(64 * 1024 + 1, 'x');
    ASSERT_EQ(replace(path, large), B_OK);
    ino_t big = inode();
    ASSERT_EQ(replace(path, large), B_OK);
    EXPECT_NE(inode(), big);
    EXPECT_EQ(tu::read_file(path), large);
    // Nothing left beside it.
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"settings.ini"});
}
