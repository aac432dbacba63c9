// The byte-string helpers the settings reader, the key handlers and the reveal views use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "questions/StrFuncs.h"

namespace {

// Each row runs a helper twice, into a separate buffer and onto its own source. The rows with
// \xE3\x80\x80 and \xA0 pin that bytes above 127 are not blanks: a blank test that took them in
// could cut a multi-byte character in half. Blanks inside the text stay.
TEST(StrFuncs, TrimOnlyTheSixAsciiBlanks) {
    struct Row {
        int (*fn)(char*, const char*);
        const char* name;
        const char* src;
        const char* want;
    } rows[] = {
        {trim, "trim", "  a b \t", "a b"},
        {trim, "trim", " \t\n\v\f\rx\r\f\v\n\t ", "x"},
        {trim, "trim",
         "\xE3\x80\x80"
         "a\xE3\x80\x80",
         "\xE3\x80\x80"
         "a\xE3\x80\x80"},
        {trim, "trim", " \xE3\x80\x80 ", "\xE3\x80\x80"},
        {trim, "trim", "   ", ""},
        {trimleft, "trimleft", "   ", ""},
        {trimleft, "trimleft", " \ta b ", "a b "},
        {trimleft, "trimleft", "", ""},
        {trimright, "trimright", "", ""},
        {trimright, "trimright", " \t ", ""},
        {trimright, "trimright", " a b\r\n", " a b"},
        {trimright, "trimright", "x\xA0", "x\xA0"},
    };
    for (const auto& r : rows) {
        std::string what = std::string(r.name) + "(\"" + r.src + "\")";
        char dst[64];
        // With no zero byte in the buffer beforehand, a result that lacks its terminator cannot
        // match by chance.
        memset(dst, '#', sizeof dst);
        // The return value is the length of the result in bytes, not characters: a lone
        // \xE3\x80\x80 left after trimming counts as 3.
        EXPECT_EQ(r.fn(dst, r.src), static_cast<int>(strlen(r.want))) << what;
        EXPECT_STREQ(dst, r.want) << what;
        // The settings reader trims its lines in place.
        char same[64];
        strcpy(same, r.src);
        // Cutting blanks on the left here moves the text down over itself, so the copy has to cope
        // with overlapping source and destination.
        EXPECT_EQ(r.fn(same, same), static_cast<int>(strlen(r.want))) << what << " in place";
        EXPECT_STREQ(same, r.want) << what << " in place";
    }
}

// A count of 0 means everything up to the end, while a negative count gives an empty string.
// Counts past the end are cut short: 10 bytes from 5 in "abcdef" give "ef". Starts 7 and 8, on and
// behind the terminator, give an empty result.
TEST(StrFuncs, MidCopiesFromOneBasedStart) {
    struct Row {
        int start, count;
        const char* want;
    } rows[] = {
        {2, 3, "bcd"},    {4, 0, "def"}, {5, 10, "ef"}, {1, -1, ""}, {8, 0, ""},
        {1, 6, "abcdef"}, {6, 1, "f"},   {7, 0, ""},    {7, 1, ""},  {3, -5, ""},
    };
    for (const auto& r : rows) {
        // The old content shows that an empty result is really written and not just reported as 0.
        char dst[16] = "garbage";
        EXPECT_EQ(mid(dst, "abcdef", r.start, r.count), static_cast<int>(strlen(r.want)))
            << r.start << "," << r.count;
        EXPECT_STREQ(dst, r.want) << r.start << "," << r.count;
    }
    // In place, as the settings reader takes a key out of its own line.
    char line[] = "key=value";
    // "key=" takes four bytes, so the value starts at 5, and count 0 takes the rest of the line.
    EXPECT_EQ(mid(line, line, 5, 0), 5);
    EXPECT_STREQ(line, "value");
}

// Positions count bytes from 1 at the head of the text, whatever the start, and 0 means not found.
// The start itself is searched: "c" from 3 in "abc" gives 3. An empty pattern matches right at the
// start, even on the terminator. The last row gives 7 because two characters of three bytes each
// come first.
TEST(StrFuncs, InstrFindsFromStart) {
    struct Row {
        const char* text;
        const char* pattern;
        int start, want;
    } rows[] = {
        {"a=b=c", "=", 1, 2},
        {"a=b=c", "=", 3, 4},
        {"a=b=c", "=", 5, 0},
        {"abc", "x", 1, 0},
        {"abc", "", 2, 2},
        {"abc", "", 4, 4},
        {"abcabc", "ca", 1, 3},
        {"abc", "abcd", 1, 0},
        {"", "", 1, 1},
        {"", "a", 1, 0},
        {"abc", "c", 3, 3},
        // A key pressed is looked up in a key string of UTF-8 text.
        {"あいう", "う", 1, 7},
    };
    for (const auto& r : rows)
        EXPECT_EQ(instr(r.text, r.pattern, r.start), r.want)
            << "\"" << r.pattern << "\" in \"" << r.text << "\" from " << r.start;
}

// The result is the byte length of the pattern that was replaced, not its position: "-b-" gives 3,
// and "-" found at 4 still gives 1. When nothing matches it is 0.
TEST(StrFuncs, RepstrReplacesOneOccurrence) {
    struct Row {
        const char* pattern;
        const char* replacement;
        int start, want;
        const char* result;
    } rows[] = {
        {"-", "+", 1, 1, "a+b-c"},     {"-", "+", 3, 1, "a-b+c"},
        {"x", "+", 1, 0, "untouched"}, {"-", "+", 5, 0, "untouched"},
        {"-b-", "", 1, 3, "ac"},       {"a", "long text", 1, 1, "long text-b-c"},
    };
    for (const auto& r : rows) {
        // The rows without a match expect this text back, so the source is not copied over in that
        // case.
        char dst[32] = "untouched";
        EXPECT_EQ(repstr(dst, "a-b-c", r.pattern, r.replacement, r.start), r.want) << r.pattern;
        EXPECT_STREQ(dst, r.result) << r.pattern << " from " << r.start;
    }
    // In place, with a replacement longer than the pattern.
    char buf[32] = "x=1";
    // The tail "1" has to move from offset 2 to 5 before the four replacement bytes go in, or they
    // would overwrite it.
    EXPECT_EQ(repstr(buf, buf, "=", " == ", 1), 1);
    EXPECT_STREQ(buf, "x == 1");
}

TEST(StrFuncs, StepsThroughUtf8OneCharacterAtATime) {
    EXPECT_EQ(char_bytes("あい"), 3);
    EXPECT_EQ(char_bytes("ab"), 1);
    // The step is 1 even on the terminator, so a walking loop must test for the end before it
    // steps.
    EXPECT_EQ(char_bytes(""), 1);
    EXPECT_EQ(char_bytes("\xC3\xA9z"), 2);
    EXPECT_EQ(char_bytes("\xF0\x9F\x98\x80"), 4);
    // A stray continuation byte is taken as a character of its own length.
    EXPECT_EQ(char_bytes("\x81\x82x"), 2);
    // Stops at the terminator: nothing after it is read.
    const char text[] = {'\xE3', '\x81', '\0', '\x82', '\0'};
    // The lead byte \xE3 announces three bytes, but the count follows the continuation bytes
    // really present.
    EXPECT_EQ(char_bytes(text), 2);
    EXPECT_EQ(char_bytes(text + 2), 1);

    EXPECT_FALSE(is_char_begin_byte('\x81'));
    EXPECT_FALSE(is_char_begin_byte('\x80'));
    EXPECT_FALSE(is_char_begin_byte('\xBF'));
    EXPECT_TRUE(is_char_begin_byte('\xE3'));
    // \xC0 and \xFF never occur in valid UTF-8 but still count as beginnings; the bytes refused
    // here lie in the range 0x80 to 0xBF.
    EXPECT_TRUE(is_char_begin_byte('\xC0'));
    EXPECT_TRUE(is_char_begin_byte('\xFF'));
    EXPECT_TRUE(is_char_begin_byte('a'));
    EXPECT_TRUE(is_char_begin_byte('\0'));

    // Walking a mixed text visits each character's first byte once.
    const char* s = "第3問：ａb";
    std::string starts;
    for (const char* p = s; *p; p += char_bytes(p)) {
        EXPECT_TRUE(is_char_begin_byte(*p));
        starts += std::to_string(p - s) + " ";
    }
    EXPECT_EQ(starts, "0 3 4 7 10 13 ");
}

} // namespace

// The result is the offset of the first byte of the bad sequence, or -1 for valid text. A sequence
// cut short is reported at its lead byte, not at the end. The later rows cover an overlong form, a
// surrogate (U+D800) and a value above U+10FFFF. The length is passed in, so a zero byte is
// ordinary text.
TEST(StrFuncs, FirstInvalidUtf8) {
    struct Row {
        std::string text;
        long bad;
    } rows[] = {
        {"", -1},
        {"abc", -1},
        {"第 1 問", -1},
        {"a\x80", 1},
        {"\xE3\x81", 0},
        {"ok\xC0\xAF", 2},
        {"\xED\xA0\x80", 0},
        {"\xF4\x90\x80\x80", 0},
        {std::string("a\0b", 3), -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(first_invalid_utf8(r.text.data(), static_cast<long>(r.text.size())), r.bad)
            << r.text;
}
