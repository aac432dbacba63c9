// Files as the game uses them: open modes, the buffered position, safe replacement,
// the settings folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/StorageKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"

namespace {

TEST(File, OpenModes) {
    tu::TempDir dir;
    std::string p = dir / "f";
    struct Row {
        const char* what;
        bool exists;
        uint32 mode;
        status_t expect;
        // An empty string means the file must exist with nothing in it, which is different from
        // null.
        const char* contentAfter; // null: file absent
    } rows[] = {
        {"read missing", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
        {"create missing", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, ""},
        {"fail if exists, missing", false, B_READ_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK,
         ""},
        {"fail if exists, present", true, B_READ_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
         B_FILE_EXISTS, "old"},
        {"erase present", true, B_WRITE_ONLY | B_ERASE_FILE, B_OK, ""},
        {"read present keeps it", true, B_READ_ONLY, B_OK, "old"},
    };
    // Each row starts from a known state, either no file or one holding "old", whatever the row
    // before left behind.
    for (const auto& r : rows) {
        unlink(p.c_str());
        if (r.exists)
            tu::write_file(p, "old");
        {
            // The inner block closes the file before its contents are checked. Nothing is written
            // through it, so an empty file after "erase present" comes from the opening alone.
            BFile f(p.c_str(), r.mode);
            EXPECT_EQ(f.InitCheck(), r.expect) << r.what;
        }
        if (r.contentAfter)
            EXPECT_EQ(tu::read_file(p), r.contentAfter) << r.what;
        else
            EXPECT_FALSE(tu::exists(p)) << r.what;
    }
    BFile folder(dir.path().c_str(), B_READ_ONLY);
    EXPECT_EQ(folder.InitCheck(), B_IS_A_DIRECTORY);
}

// Position() must count the bytes handed to the caller, not those fetched ahead from the file.
TEST(File, PositionStaysBehindWhatWasConsumed) {
    tu::TempDir dir;
    std::string p = dir / "f";
    std::string data(200000, 'x');
    data[0] = 'a';
    data[1] = '\n';
    data[150000] = 'Z';
    tu::write_file(p, data);
    BFile f(p.c_str(), B_READ_ONLY);
    char c;
    ASSERT_EQ(f.Read(&c, 1), 1);
    ASSERT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, '\n');
    EXPECT_EQ(f.Position(), 2);
    // A second reader of the same descriptor continues exactly there.
    BFile copy(f);
    EXPECT_EQ(copy.Position(), 2);
    std::vector<char> big(150000);
    // The read starts at 2, behind the two single bytes, and so ends at 2 + 150000 = 150002. The
    // seek that follows goes back two bytes to the 'Z'.
    ASSERT_EQ(f.Read(big.data(), big.size()), 150000);
    EXPECT_EQ(f.Position(), 150002);
    ASSERT_EQ(f.Seek(150000, SEEK_FROM_START), 150000);
    ASSERT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, 'Z');
    EXPECT_FALSE(f.IsAtEnd());
    f.Seek(0, SEEK_FROM_END);
    EXPECT_TRUE(f.IsAtEnd());
    // Reading at the end gives 0 bytes and is not an error.
    EXPECT_EQ(f.Read(&c, 1), 0);
    off_t size = 0;
    EXPECT_EQ(f.GetSize(&size), B_OK);
    EXPECT_EQ(size, 200000);
}

TEST(File, WriteDropsTheReadAhead) {
    tu::TempDir dir;
    std::string p = dir / "f";
    tu::write_file(p, "abcdef");
    BFile f(p.c_str(), B_READ_WRITE);
    char c;
    f.Read(&c, 1);
    // One byte was consumed, so the write lands at offset 1 and makes the file "aXYdef". The
    // position is then 3 and the next read gives 'd'. Writing where the read-ahead had stopped
    // would put the bytes in the wrong place.
    EXPECT_EQ(f.Write("XY", 2), 2);
    EXPECT_EQ(f.Position(), 3);
    f.Read(&c, 1);
    EXPECT_EQ(c, 'd');
    // Going back to the start first makes "z" land at offset 0 of the emptied file. Unset comes
    // before the check so that the file is finished with when it is read back.
    f.Seek(0, SEEK_FROM_START);
    f.SetSize(0);
    f.Write("z", 1);
    f.Unset();
    EXPECT_EQ(tu::read_file(p), "z");
}

TEST(File, PeekShowsTheReadAheadAndConsumeMovesExactly) {
    tu::TempDir dir;
    std::string p = dir / "f";
    std::string data(200000, '\0');
    // The letters repeat every 23 bytes and shift by one step every 7919, so that a view from a
    // wrong offset is likely to differ. Offset 0 gives 'a'; offset 7919 gives 'a' + 7 + 1 = 'i'.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>('a' + i % 23 + i / 7919 % 3);
    tu::write_file(p, data);
    BFile f(p.c_str(), B_READ_ONLY);
    // Accepts a view of any length, as long as it is not empty, ends within the file and matches
    // the bytes from that offset on.
    auto shows = [&](std::string_view ahead, off_t at) {
        return !ahead.empty() && static_cast<size_t>(at) + ahead.size() <= data.size() &&
               ahead == std::string_view(data).substr(static_cast<size_t>(at), ahead.size());
    };
    ASSERT_TRUE(shows(f.Peek(), 0));
    f.Consume(10);
    EXPECT_EQ(f.Position(), 10);
    char c;
    ASSERT_EQ(f.Read(&c, 1), 1);
    EXPECT_EQ(c, data[10]) << "a plain read goes on behind the consumed bytes";
    // Using up what is shown makes the next look read further.
    size_t shown = f.Peek().size();
    // The position was 11 after the ten consumed bytes and the one read, so asking for 1000 too
    // many stops at 11 + shown.
    f.Consume(shown + 1000);
    EXPECT_EQ(f.Position(), static_cast<off_t>(11 + shown)) << "never past what was shown";
    EXPECT_TRUE(shows(f.Peek(), f.Position()));
    f.Seek(199990, SEEK_FROM_START);
    EXPECT_TRUE(shows(f.Peek(), 199990));
    // 200000 - 199990 leaves ten bytes to show.
    EXPECT_EQ(f.Peek().size(), 10u);
    f.Consume(10);
    EXPECT_TRUE(f.Peek().empty());
    EXPECT_TRUE(f.IsAtEnd());
    f.Consume(1);
    EXPECT_EQ(f.Position(), 200000);

    // A write drops what was shown: the next look sees the new bytes.
    BFile rw(p.c_str(), B_READ_WRITE);
    // This look fills the read-ahead with the old bytes, without which the write would have
    // nothing to drop. It does not move the position, so "XY" goes to offset 0.
    ASSERT_TRUE(shows(rw.Peek(), 0));
    rw.Write("XY", 2);
    rw.Seek(0, SEEK_FROM_START);
    EXPECT_EQ(rw.Peek().substr(0, 3), "XY" + data.substr(2, 1));

    // A file opened only for writing has nothing to show, so Consume has nothing to pass over and
    // the position stays 0. A file that was never opened shows nothing either.
    BFile wo(p.c_str(), B_WRITE_ONLY), none;
    EXPECT_TRUE(wo.Peek().empty());
    wo.Consume(3);
    EXPECT_EQ(wo.Position(), 0);
    EXPECT_TRUE(none.Peek().empty());
}

TEST(File, ReplacementDroppedUnfinishedLeavesNoTrace) {
    // Assigning over a file being replaced discards the replacement, as a failed commit does.
    tu::TempDir dir;
    std::string p = dir / "settings.ini";
    tu::write_file(p, "old");
    BFile f(p.c_str(), B_WRITE_ONLY | B_ERASE_FILE | B_REPLACE_ATOMICALLY);
    ASSERT_EQ(f.InitCheck(), B_OK);
    f.Write("new", 3);
    f = BFile();
    EXPECT_EQ(f.InitCheck(), B_NO_INIT);
    EXPECT_EQ(tu::read_file(p), "old");
    // The folder listing would reveal a temporary file left beside the target, which reading the
    // target alone would not.
    EXPECT_EQ(tu::entries_in(dir.path()), std::vector<std::string>{"settings.ini"});
}

TEST(File, AtomicReplacementKeepsTheOldFileUntilCommitted) {
    tu::TempDir dir;
    std::string p = dir / "settings.ini";
    tu::write_file(p, "old contents");
    {
        // There is no Commit call here: leaving the block puts the new contents in place.
        BFile f(p.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY);
        ASSERT_EQ(f.InitCheck(), B_OK);
        f.Write("new", 3);
        EXPECT_EQ(tu::read_file(p), "old contents") << "not replaced before it is whole";
    }
    EXPECT_EQ(tu::read_file(p), "new");

    // Killed between writing and renaming: the old file is whole.
    pid_t child = fork();
    if (child == 0) {
        // The hook is set after the fork, so it exists only in the child. SIGKILL cannot be
        // caught, so no destructor gets to tidy up or finish the replacement.
        testing_seams::SetBeforeReplaceHook([] { raise(SIGKILL); });
        BFile f(p.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY);
        f.Write("doomed", 6);
        f.Commit();
        // Reached only if the hook did not fire; the child then ends normally and the WIFSIGNALED
        // check fails.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(tu::read_file(p), "new");

    // A folder that does not exist: fails, nothing is made.
    BFile none((dir / "no/such.ini").c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_REPLACE_ATOMICALLY);
    EXPECT_NE(none.InitCheck(), B_OK);
}

TEST(Storage, SettingsFolderFollowsXdgConfigHome) {
    tu::TempDir dir;
    BPath path;
    {
        tu::EnvGuard xdg("XDG_CONFIG_HOME", (dir / "cfg").c_str());
        // The last argument asks for the folder to be made: "cfg" does not exist in the new
        // temporary folder, yet stat finds it afterwards.
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
        EXPECT_EQ(std::string(path.Path()), dir / "cfg");
        struct stat st;
        EXPECT_EQ(stat(path.Path(), &st), 0);
    }
    {
        // A relative value is passed over and the answer falls back to .config under HOME.
        // Creation is not asked for here, and the call still succeeds.
        tu::EnvGuard xdg("XDG_CONFIG_HOME", "relative/ignored");
        tu::EnvGuard home("HOME", dir.path().c_str());
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(std::string(path.Path()), dir / ".config");
    }
}

TEST(Storage, EntriesPathsAndFolders) {
    tu::TempDir dir;
    BEntry e((dir / "missing.txt").c_str());
    EXPECT_EQ(e.InitCheck(), B_OK) << "a file that does not exist yet";
    EXPECT_FALSE(e.Exists());
    // Only the last part of a path may be missing; here the folder that should hold it is missing
    // too.
    BEntry bad((dir / "no/such/file").c_str());
    EXPECT_EQ(bad.InitCheck(), B_ENTRY_NOT_FOUND);
    entry_ref ref;
    ASSERT_EQ(e.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.directory, dir.path());
    EXPECT_EQ(ref.name, "missing.txt");
    // The ".." takes "b" away, while the doubled slash and the final "." disappear.
    BPath p("/a/b/../c//d/.");
    EXPECT_STREQ(p.Path(), "/a/c/d");
    EXPECT_STREQ(p.Leaf(), "d");
    p.Append("e.kqb");
    EXPECT_STREQ(p.Path(), "/a/c/d/e.kqb");
    // None of the three folders exists yet, so the missing parents must be made as well.
    EXPECT_EQ(create_directory((dir / "x/y/z").c_str(), 0755), B_OK);
    BDirectory d((dir / "x/y").c_str());
    EXPECT_EQ(d.InitCheck(), B_OK);
    BEntry rel(&d, "z");
    EXPECT_TRUE(rel.IsDirectory());
    tu::write_file(dir / "file", "");
    // A parent that is an ordinary file gets its own error, distinct from a missing one.
    EXPECT_EQ(create_directory((dir / "file/sub").c_str(), 0755), B_NOT_A_DIRECTORY);
}

} // namespace
