// Line reading and writing over the layer's file, as the question files and the settings
// file use it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/StorageKit.h"
#include "questions/TOBFile.h"
#include "tests/support/TestUtil.h"

namespace {

// The carriage return stays in the line and counts in its length, so "ab\r" gives 3. A last line
// without a line feed is still returned. At the end the result is 0 with an empty buffer, which is
// also what an empty line gives, so callers need Eof to tell the two apart.
TEST(TOBFile, LineFeedIsTheOnlyTerminator) {
    tu::TempDir dir;
    std::string p = dir / "crlf";
    tu::write_file(p, std::string("ab\r\ncd"));
    TTOBFile f(p.c_str(), B_READ_ONLY);
    ASSERT_EQ(f.InitCheck(), B_OK);
    char buf[1025];
    EXPECT_FALSE(f.Eof());
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "ab\r");
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "cd");
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

// A buffer of 1025 bytes holds 1024 of text and the terminator, so the 1500 bytes come back as
// 1024 and 476. Nothing in the return value marks the first part as unfinished.
TEST(TOBFile, LongLineIsSplitAtTheBufferSize) {
    tu::TempDir dir;
    std::string p = dir / "long";
    std::string line(1500, 'x');
    line[1023] = 'A'; // last byte of the first part
    line[1024] = 'B'; // first byte of the second
    tu::write_file(p, line + "\nnext");
    TTOBFile f(p.c_str(), B_READ_ONLY);
    char buf[1025];
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 1024);
    EXPECT_EQ(std::string(buf), line.substr(0, 1024));
    EXPECT_EQ(f.Position(), 1024) << "stops without consuming more";
    // This read also takes the line feed; otherwise the next one would return an empty line in
    // place of "next".
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 476);
    EXPECT_EQ(std::string(buf), line.substr(1024));
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "next");
    EXPECT_TRUE(f.Eof());
}

TEST(TOBFile, EmptyFileIsAtItsEndAtOnce) {
    tu::TempDir dir;
    std::string p = dir / "empty";
    tu::write_file(p, "");
    TTOBFile f(p.c_str(), B_READ_ONLY);
    ASSERT_EQ(f.InitCheck(), B_OK);
    EXPECT_TRUE(f.Eof());
    char buf[16] = "junk";
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    strcpy(buf, "kept");
    // Unlike ReadLine, which empties the buffer at the end of the file, this call leaves it alone
    // when there is no line to read.
    EXPECT_EQ(f.ReadValidLine(buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "kept") << "nothing was left to read";
}

// A slash need not come first for a line to be skipped: "a/b" goes the same way as "// note". A
// line of one blank is not empty and is returned. Callers must go by the return value, since after
// a 0 the buffer may hold a skipped line.
TEST(TOBFile, ReadValidLineSkipsEmptyAndSlashLines) {
    tu::TempDir dir;
    std::string p = dir / "valid";
    tu::write_file(p, "\n// note\n/x\na/b\n \nab\n1/2\n");
    TTOBFile f(p.c_str(), B_READ_ONLY);
    char buf[1025];
    EXPECT_EQ(f.ReadValidLine(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, " ");
    EXPECT_EQ(f.ReadValidLine(buf, sizeof buf), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(f.ReadValidLine(buf, sizeof buf), 0) << "'1/2' is skipped too";
    EXPECT_STREQ(buf, "1/2") << "the buffer holds the last line read";
    EXPECT_TRUE(f.Eof());
}

// A failed read does not move the position, so Eof stays false here. A loop that waited for Eof
// alone would never finish; the failed read itself has to end it.
TEST(TOBFile, ReadValidLineEndsOnAFileItCannotRead) {
    tu::TempDir dir;
    std::string p = dir / "wo";
    tu::write_file(p, "abc\n");
    TTOBFile f(p.c_str(), B_WRITE_ONLY);
    ASSERT_EQ(f.InitCheck(), B_OK);
    EXPECT_FALSE(f.Eof()) << "position 0 of a 4-byte file";
    char buf[16];
    EXPECT_EQ(f.ReadValidLine(buf, sizeof buf), 0);
}

// The result counts the bytes of the text plus one for the line feed: two kana of three bytes each
// give 7. B_OPEN_AT_END keeps the existing "x" line in front.
TEST(TOBFile, WriteLineAppendsTextAndLineFeed) {
    tu::TempDir dir;
    std::string p = dir / "out";
    tu::write_file(p, "x\n");
    {
        TTOBFile f(p.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        ASSERT_EQ(f.InitCheck(), B_OK);
        EXPECT_EQ(f.WriteLine("abc"), 4);
        EXPECT_EQ(f.WriteLine(""), 1);
        EXPECT_EQ(f.WriteLine("かな"), 7);
    }
    EXPECT_EQ(tu::read_file(p), "x\nabc\n\nかな\n");

    // Over an unopened file both writes fail, and the sum says so.
    TTOBFile none;
    // A complete write of "abc" would give 4, so a caller detects failure by comparing with the
    // text length plus one.
    EXPECT_LT(none.WriteLine("abc"), 4);
}

TEST(TOBFile, WrittenLinesReadBackOnTheSameObject) {
    tu::TempDir dir;
    std::string p = dir / "rw";
    TTOBFile f(p.c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(f.InitCheck(), B_OK);
    EXPECT_TRUE(f.Eof());
    f.WriteLine("one");
    f.WriteLine("two");
    EXPECT_TRUE(f.Eof());
    // Reading and writing share one position, which the two writes left at the end, so it has to
    // go back before anything can be read.
    f.Seek(0, SEEK_FROM_START);
    char buf[16];
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "one");
    // Reading "one" left the position at 4, so these four bytes replace "two" and its line feed
    // exactly and the size stays 8. If ReadLine left the position further on, they would land in
    // the wrong place.
    f.WriteLine("TWO"); // overwrites in place, behind the first line
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(tu::read_file(p), "one\nTWO\n");
}

// ReadLine may not leave the position beyond the line feed it stopped at, or the raw bytes after
// the header would be lost to Read. The header has 7 bytes, so the data starts at 8.
TEST(TOBFile, PositionIsBehindTheLineFeedForRawReads) {
    // The dedicated question form: a header line, then raw bytes from the same object.
    tu::TempDir dir;
    std::string p = dir / "mixed";
    // The line feed among these bytes shows that Read, unlike ReadLine, does not stop at one.
    std::string raw = std::string("\x01\x02\n\xff", 4);
    tu::write_file(p, "KWQA$B1\n" + raw);
    TTOBFile f(p.c_str(), B_READ_ONLY);
    char buf[1025];
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 7);
    EXPECT_EQ(f.Position(), 8);
    char bytes[8];
    // Eight bytes are asked for and four are left, so the short count is the normal result at the
    // end.
    EXPECT_EQ(f.Read(bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, 4), raw);
    EXPECT_TRUE(f.Eof());
}

// After the first line the position is 2 in both halves. That is the end of the two-byte file, but
// not of the four-byte one that the second object opens.
TEST(TOBFile, EofSeesTheFileAsItIsWhenOpened) {
    tu::TempDir dir;
    std::string p = dir / "grown";
    tu::write_file(p, "a\n");
    {
        TTOBFile f(p.c_str(), B_READ_ONLY);
        char buf[8];
        f.ReadLine(buf, sizeof buf);
        EXPECT_TRUE(f.Eof());
    }
    tu::write_file(p, "a\nb\n");
    TTOBFile f(p.c_str(), B_READ_ONLY);
    char buf[8];
    f.ReadLine(buf, sizeof buf);
    EXPECT_FALSE(f.Eof());
    EXPECT_EQ(f.ReadLine(buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "b");
}

TEST(TOBFile, EveryConstructorOpensWithTheGivenMode) {
    tu::TempDir dir;
    std::string p = dir / "f";
    tu::write_file(p, "line\n");
    BDirectory folder(dir.path().c_str());
    BEntry entry(p.c_str());
    entry_ref ref(dir.path().c_str(), "f");
    BFile plain(p.c_str(), B_READ_ONLY);

    TTOBFile byPath(p.c_str(), B_READ_ONLY);
    TTOBFile byDir(&folder, "f", B_READ_ONLY);
    TTOBFile byEntry(&entry, B_READ_ONLY);
    TTOBFile byRef(&ref, B_READ_ONLY);
    TTOBFile byCopy(plain);
    TTOBFile later;
    EXPECT_EQ(later.InitCheck(), B_NO_INIT);
    // An object without a file reports its end at once, so a loop that reads until Eof does not
    // start on it. SetTo then makes the same object usable.
    EXPECT_TRUE(later.Eof());
    EXPECT_EQ(later.SetTo(p.c_str(), B_READ_ONLY), B_OK);
    // Each object must deliver the line from the start of the file, so none may be moved on by the
    // reads of those before it.
    for (TTOBFile* f : {&byPath, &byDir, &byEntry, &byRef, &byCopy, &later}) {
        ASSERT_EQ(f->InitCheck(), B_OK);
        char buf[16];
        EXPECT_EQ(f->ReadLine(buf, sizeof buf), 4);
        EXPECT_STREQ(buf, "line");
        EXPECT_TRUE(f->Eof());
    }
    // No open mode of its own: a missing file is not created for reading.
    TTOBFile missing((dir / "none").c_str(), B_READ_ONLY);
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_FALSE(tu::exists(dir / "none"));
}

} // namespace
