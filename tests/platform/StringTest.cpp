// Strings: texts borrowed from their owner's bytes stay the owner's, every change or copy
// takes bytes of its own; appending from itself and growing in place keep the text whole.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/SupportKit.h"

namespace {

// The owner's bytes: two texts, each followed by its NUL, as a loaded file holds them.
struct Owner {
    char bytes[16] = "first\0second";
};

TEST(String, BorrowedTextIsNeverWrittenAndCopiesOwnTheirBytes) {
    struct Row {
        const char* what;
        void (*change)(BString&);
        const char* expect;
    } rows[] = {
        {"truncated", [](BString& s) { s.Truncate(3); }, "fir"},
        {"appended to", [](BString& s) { s << "-" << int32(7); }, "first-7"},
        {"appended to itself", [](BString& s) { s << s; }, "firstfirst"},
        {"set anew", [](BString& s) { s.SetTo("x"); }, "x"},
        {"emptied", [](BString& s) { s.SetToBytes("", 0); }, ""},
        {"locked",
         [](BString& s) {
             s.LockBuffer(8)[0] = 'F';
             s.UnlockBuffer(5);
         },
         "First"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Owner owner;
        BString s;
        s.SetToBorrowed(owner.bytes, 5);
        EXPECT_EQ(s.String(), owner.bytes) << "not copied";
        r.change(s);
        EXPECT_EQ(s, r.expect);
        EXPECT_EQ(s.String()[s.Length()], '\0');
        EXPECT_EQ(std::string(owner.bytes, 12), std::string("first\0second", 12))
            << "owner untouched";
    }

    // Copies and moves may outlive the owner: they take bytes of their own.
    BString copied, assigned, moved;
    {
        Owner owner;
        BString s;
        s.SetToBorrowed(owner.bytes + 6, 6);
        copied = BString(s);
        assigned = s;
        moved = std::move(s);
        EXPECT_NE(copied.String(), owner.bytes + 6);
        EXPECT_NE(moved.String(), owner.bytes + 6);
        memset(owner.bytes, 'z', sizeof owner.bytes);
    }
    EXPECT_EQ(copied, "second");
    EXPECT_EQ(assigned, "second");
    EXPECT_EQ(moved, "second");
}

TEST(String, OwnBytesGrowAndMoveWhole) {
    BString s("ab");
    for (int i = 0; i < 12; ++i)
        s << s; // the source is the storage being grown
    EXPECT_EQ(s.Length(), 2 << 12);
    EXPECT_EQ(s.Std().substr(0, 4), "abab");
    EXPECT_EQ(s.Std().substr(s.Std().size() - 2), "ab");

    BString t;
    t.SetTo(s.String() + 2); // a piece of its own text
    s.SetTo(s.String() + 4);
    EXPECT_EQ(s.Length(), (2 << 12) - 4);
    EXPECT_EQ(t.Length(), (2 << 12) - 2);

    const char* bytes = t.String();
    BString u(std::move(t));
    EXPECT_EQ(u.String(), bytes) << "own bytes move without a copy";
    EXPECT_EQ(t, "");
    EXPECT_EQ(u.Length(), (2 << 12) - 2);

    BString n;
    n << int32(-12) << ' ' << uint32(4000000000u) << ' ' << int64(-9000000000LL);
    EXPECT_EQ(n, "-12 4000000000 -9000000000");
}

} // namespace
