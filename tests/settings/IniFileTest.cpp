// The settings file: how lines are read, the layout written back, value encodings, when the
// file is (and is not) written, and sections deleted under the current one.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <locale>
#include <string>
#include <vector>

#include "platform/StorageKit.h"
#include "settings/IniFile.h"
#include "tests/support/TestUtil.h"

namespace {

// The name under which the part before the first header is addressed. ChangeSection, DeleteSection
// and EnumSections treat it like a section name, but it is not written to the file as a header.
const char* const kGlobal = "_TIniF_GlobalSec";

// A temporary folder holding one settings file with the given bytes.
struct IniFixture {
    // Declared before path because path is built from it and members are initialised in this
    // order. A TIniFile declared after the fixture is destroyed first, so what it writes on
    // destruction still finds the folder.
    tu::TempDir dir;
    std::string path;
    explicit IniFixture(const std::string& bytes) : path(dir / "test.ini") {
        tu::write_file(path, bytes);
    }
    // Reads the disk afresh on each call, so a test can compare the file before and after a flush
    // or a close.
    std::string Bytes() const { return tu::read_file(path); }
};

// Treats each item as a C string and copies it, so that expected lists are compared by text and
// not by pointer.
std::vector<std::string> names_in(BList& list) {
    std::vector<std::string> out;
    for (int32 i = 0; i < list.CountItems(); ++i)
        out.push_back(static_cast<const char*>(list.ItemAt(i)));
    return out;
}

// Each row gets a file and an object of its own, so no current section or cached text carries over
// from one row to the next.
TEST(IniFile, ReadsLinesAsTheFormatSays) {
    struct Row {
        const char* what;
        const char* file;
        // Also the length at which a line is split. With 8, "k=123456789" is read as "k=123456"
        // and then "789", which has no = and so becomes a value under the empty key.
        // "[abcdefghijk]" splits into "[abcdefg", a header without ], and "hijk]".
        int32 maxLen;
        const char* section; // null: the global part
        const char* key;
        const char* value; // null: the key is missing
    } rows[] = {
        {"global part before any header", "a = 1\n[S]\nb=2\n", 64, nullptr, "a", "1"},
        {"global key is not in a later section", "a = 1\n[S]\nb=2\n", 64, "S", "a", nullptr},
        {"first of two same-named sections", "[Preferences]\nX=1\n[ PREFERENCES ]\nX=2\n", 64,
         "preferences", "x", "1"},
        {"header with blanks inside, looked up in capitals", "[  Prefs  ]\nk=v\n", 64, "PREFS", "K",
         "v"},
        {"blanks around key and value, inner = kept", "[S]\n  key  =  a = b  \n", 64, "S", "key",
         "a = b"},
        {"line without = has an empty key", "[S]\n  just text  \n", 64, "S", "", "just text"},
        {"=word has an empty key", "[S]\n=word\n", 64, "S", "", "word"},
        {"key with empty value", "[S]\nk=\n", 64, "S", "k", ""},
        {"header without ] names the empty section", "[Open\nk=v\n", 64, "", "k", "v"},
        {"[] names the empty section", "[]\nk=v\n", 64, "", "k", "v"},
        {"text after ] is ignored", "[S] tail\nk=v\n", 64, "S", "k", "v"},
        {"carriage returns are blanks", "[S]\r\nk = v\r\n", 64, "S", "k", "v"},
        {"last line without line feed", "[S]\nk=v", 64, "S", "k", "v"},
        {"UTF-8 is carried unchanged", "[設定]\n名前 = 値\n", 64, "設定", "名前", "値"},
        {"a line longer than maxLen is cut", "[S]\nk=123456789\n", 8, "S", "k", "123456"},
        {"its rest is a line of its own", "[S]\nk=123456789\n", 8, "S", "", "789"},
        {"a cut header has no ], rest is a pair", "[abcdefghijk]\n", 8, "", "", "hijk]"},
    };
    for (const Row& r : rows) {
        IniFixture fx(r.file);
        TIniFile ini(fx.path.c_str(), B_READ_ONLY, r.maxLen);
        ASSERT_EQ(ini.InitCheck(), B_OK) << r.what;
        // Checked before ChangeSection, which also accepts names the file lacks. Without this, the
        // row that expects "a" to be missing from [S] would pass even if the header had not been
        // recognised at all.
        if (r.section) {
            ASSERT_TRUE(ini.SectionExists(r.section)) << r.what;
        }
        ini.ChangeSection(r.section ? r.section : kGlobal);
        char buf[64];
        // A marker text: a missing key must leave the caller's buffer as it was, so a default put
        // there beforehand survives.
        strcpy(buf, "untouched");
        bool found = ini.ReadValue(r.key, buf, sizeof buf);
        if (r.value) {
            EXPECT_TRUE(found) << r.what;
            EXPECT_STREQ(buf, r.value) << r.what;
        } else {
            EXPECT_FALSE(found) << r.what;
            EXPECT_STREQ(buf, "untouched") << r.what;
        }
    }
}

// The blank line comes after each part, not before a header. An empty global part is therefore a
// lone line feed, which is why a file that has only sections is written back starting with "\n".
TEST(IniFile, RewritesInItsOwnLayout) {
    struct Row {
        const char* what;
        const char* file;
        // Runs with the global part current, so a change that does not call ChangeSection first
        // lands there.
        std::function<void(TIniFile&)> change;
        const char* written;
    } rows[] = {
        {"five-line rewrite, comment moves above the pair",
         "[Preferences]\nBattleQueses=30\n;note\n",
         [](TIniFile& f) {
             f.ChangeSection("Preferences");
             // The value is the 30 already in the file, and the file is still rewritten: a write
             // counts as a change even when the text stays equal.
             f.WriteValue("BattleQueses", int32(30));
         },
         "\n[ Preferences ]\n; note\nBattleQueses = 30\n\n"},
        {"global part first, without a header", "a=1\n;  c  \r\n[S]\nb=2\n",
         [](TIniFile& f) { f.WriteValue("a", int32(2)); }, "; c\na = 2\n\n[ S ]\nb = 2\n\n"},
        {"names keep the case first written", "[Alpha]\nKey=1\n",
         [](TIniFile& f) {
             // Lookup ignores case, so this finds [Alpha], and "KEY" below replaces the value of
             // Key without renaming it. No section matches "beta", so that one is added at the
             // end, spelled as given here.
             f.ChangeSection("ALPHA");
             f.WriteValue("KEY", "x");
             f.ChangeSection("beta");
             f.WriteValue("New", "y");
         },
         "\n[ Alpha ]\nKey = x\n\n[ beta ]\nNew = y\n\n"},
        {"comments written go to the current section", "[S]\nk=v\n",
         [](TIniFile& f) {
             f.WriteComment("top");
             f.ChangeSection("s");
             f.WriteComment("one");
         },
         "; top\n\n[ S ]\n; one\nk = v\n\n"},
        {"deleted key is gone", "[S]\na=1\nb=2\n",
         [](TIniFile& f) {
             f.ChangeSection("S");
             EXPECT_TRUE(f.DeleteKey("A"));
             // The first call already removed the key, so the same name in another case finds
             // nothing more.
             EXPECT_FALSE(f.DeleteKey("a"));
         },
         "\n[ S ]\nb = 2\n\n"},
        {"an empty file gets only the global part", "", [](TIniFile& f) { f.Flush(true); }, "\n"},
    };
    for (const Row& r : rows) {
        IniFixture fx(r.file);
        {
            // The inner scope matters: the changes reach the file when the object is destroyed, so
            // the bytes can be compared only after the closing brace.
            TIniFile ini(fx.path.c_str(), B_READ_WRITE, 64);
            r.change(ini);
        }
        EXPECT_EQ(fx.Bytes(), r.written) << r.what;
    }
}

TEST(IniFile, WriteValueEncodingsAndReadBack) {
    IniFixture fx("[S]\nint=1234\n");
    {
        TIniFile ini(fx.path.c_str(), B_READ_WRITE, 64);
        ini.ChangeSection("S");
        // Replaces an existing value, so the key keeps its place at the top. The others are new
        // and follow in the order they are written.
        ini.WriteValue("int", int32(5));
        ini.WriteValue("neg", int32(-42));
        // Too large for 32 bits, so a value narrowed on the way out or back would show.
        ini.WriteValue("big", int64(-9000000000LL));
        ini.WriteValue("yes", true);
        ini.WriteValue("no", false);
        ini.WriteValue("f10", 10.0f);
        ini.WriteValue("fq", 0.25f);
        ini.WriteValue("fh", 30.5f);
        // Floats are written with six significant digits, so 1234567 becomes 1.23457e+06 and is
        // read back as 1234570. Small values turn to exponent form between 0.0001 and 0.00001, as
        // the next two lines show.
        ini.WriteValue("fm", 1234567.0f);
        ini.WriteValue("fs", 0.0001f);
        ini.WriteValue("ft", 0.00001f);
        ini.WriteValue("col", make_color(0, 128, 0, 255));
        // The blanks do get into the file, after the one that follows the = sign. They are lost on
        // reading, where blanks around a value are dropped.
        ini.WriteValue("text", "  a = b  ");
    }
    EXPECT_EQ(fx.Bytes(),
              "\n[ S ]\nint = 5\nneg = -42\nbig = -9000000000\nyes = 1\nno = 0\nf10 = 10\n"
              "fq = 0.25\nfh = 30.5\nfm = 1.23457e+06\nfs = 0.0001\nft = 1e-05\n"
              "col = 0 128 0 255\ntext =   a = b  \n\n");

    TIniFile ini(fx.path.c_str(), B_READ_ONLY, 64);
    ini.ChangeSection("S");
    int32 i = 0;
    int64 big = 0;
    // Both start as the opposite of what is expected, so a read that stores nothing cannot pass.
    bool yes = false, no = true;
    float f = 0;
    rgb_color col = make_color(1, 2, 3, 4);
    char text[16];
    EXPECT_TRUE(ini.ReadValue("int", &i));
    EXPECT_EQ(i, 5);
    EXPECT_TRUE(ini.ReadValue("big", &big));
    EXPECT_EQ(big, -9000000000LL);
    EXPECT_TRUE(ini.ReadValue("yes", &yes));
    EXPECT_TRUE(ini.ReadValue("no", &no));
    EXPECT_TRUE(yes);
    EXPECT_FALSE(no);
    EXPECT_TRUE(ini.ReadValue("fh", &f));
    EXPECT_EQ(f, 30.5f);
    EXPECT_TRUE(ini.ReadValue("fm", &f));
    EXPECT_EQ(f, 1234570.0f);
    EXPECT_TRUE(ini.ReadValue("col", &col));
    EXPECT_EQ(col, make_color(0, 128, 0, 255));
    EXPECT_TRUE(ini.ReadValue("text", text, sizeof text));
    EXPECT_STREQ(text, "a = b") << "outer blanks of a string value do not survive";
}

// A numeric facet that groups thousands and uses a decimal comma.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // Groups of three digits: a stream using this facet prints 1234567 as 1.234.567 and 1234.5 as
    // 1.234,5.
    std::string do_grouping() const override { return "\3"; }
};

TEST(IniFile, NumbersIgnoreTheLocale) {
    IniFixture fx("");
    // Streams created from here on take the new global locale unless they are given another. The
    // locale owns the facet and deletes it, so nothing here has to.
    std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    {
        TIniFile ini(fx.path.c_str(), B_READ_WRITE, 64);
        ini.WriteValue("f", 1234.5f);
        ini.WriteValue("i", int32(1234567));
    }
    float f = 0;
    int32 i = 0;
    {
        // Reading happens under the comma locale too. Otherwise only the writing side would be
        // tested.
        TIniFile ini(fx.path.c_str(), B_READ_ONLY, 64);
        ini.ReadValue("f", &f);
        ini.ReadValue("i", &i);
    }
    // Put back before the checks, so that failure messages and later tests run under the usual
    // locale.
    std::locale::global(old);
    EXPECT_EQ(fx.Bytes(), "f = 1234.5\ni = 1234567\n\n");
    EXPECT_EQ(f, 1234.5f);
    EXPECT_EQ(i, 1234567);
}

// A number is the value's leading number, as a standard stream reads it; a value that does
// not begin with one (or whose number does not fit) leaves the target as it was.
TEST(IniFile, NumbersAreReadFromTheValuesStart) {
    struct Row {
        const char* value;
        // Picks the ReadValue overload under test, since the same text may parse for one type and
        // not for another.
        enum { Int32, Int64, Bool, Float, Color } type;
        bool parses;
        double number; // Int32, Int64, Float when it parses
    } rows[] = {
        {"abc", Row::Int32, false, 0},
        {"12x", Row::Int32, true, 12},
        {"1.5", Row::Int32, true, 1},
        {"99999999999", Row::Int32, false, 0},
        {"", Row::Int32, false, 0},
        {"-42", Row::Int32, true, -42},
        {"10 ; ten questions", Row::Int32, true, 10},
        {"300 px", Row::Int32, true, 300},
        {"; 10", Row::Int32, false, 0},
        {"1 2", Row::Int64, true, 1},
        {"-9000000000", Row::Int64, true, -9e9},
        {"2", Row::Bool, false, 0},
        {"yes", Row::Bool, false, 0},
        {"-1", Row::Bool, false, 0},
        {"0", Row::Bool, true, 0},
        {"1.5.2", Row::Float, true, 1.5},
        {"ten", Row::Float, false, 0},
        {"1e99", Row::Float, false, 0},
        {"2.5e-3", Row::Float, true, 2.5e-3},
        {"1 2 3", Row::Color, false, 0},
        {"1 2 3 4 5", Row::Color, true, 0},
        {"1 2 3 256", Row::Color, false, 0},
        {"1 2 -3 4", Row::Color, false, 0},
        {"1,2,3,4", Row::Color, false, 0},
        {"1\t2  3 4", Row::Color, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("'") + r.value + "'");
        // The pair stands before any header, so it belongs to the global part, which is current
        // after opening. No ChangeSection is needed.
        IniFixture fx(std::string("k = ") + r.value + "\n");
        TIniFile ini(fx.path.c_str(), B_READ_ONLY, 64);
        // Start values that tell a stored result from an untouched target. A new row that parses
        // must give something else, or it looks unchanged: not 777, not 7.5, and for Bool only "0"
        // will do because b starts as true.
        int32 i32 = 777;
        int64 i64 = 777;
        bool b = true;
        float f = 7.5f;
        rgb_color c = make_color(9, 9, 9, 9);
        bool found = false, changed = false;
        switch (r.type) {
        case Row::Int32:
            found = ini.ReadValue("k", &i32);
            changed = i32 != 777;
            // Asked after the real read and before the value checks, so a missing key that
            // overwrote the result would be noticed below.
            EXPECT_FALSE(ini.ReadValue("missing", &i32));
            if (r.parses) {
                EXPECT_EQ(i32, static_cast<int32>(r.number));
            }
            break;
        case Row::Int64:
            found = ini.ReadValue("k", &i64);
            changed = i64 != 777;
            EXPECT_FALSE(ini.ReadValue("missing", &i64));
            if (r.parses) {
                EXPECT_EQ(i64, static_cast<int64>(r.number));
            }
            break;
        case Row::Bool:
            found = ini.ReadValue("k", &b);
            changed = b != true;
            EXPECT_FALSE(ini.ReadValue("missing", &b));
            break;
        case Row::Float:
            found = ini.ReadValue("k", &f);
            changed = f != 7.5f;
            EXPECT_FALSE(ini.ReadValue("missing", &f));
            if (r.parses) {
                EXPECT_EQ(f, static_cast<float>(r.number));
            }
            break;
        case Row::Color:
            found = ini.ReadValue("k", &c);
            changed = c != make_color(9, 9, 9, 9);
            EXPECT_FALSE(ini.ReadValue("missing", &c));
            if (r.parses) {
                // The expected colour is fixed, so each Color row that parses has to begin with 1
                // 2 3 4. The number column is not used for colours.
                EXPECT_EQ(c, make_color(1, 2, 3, 4));
            }
            break;
        }
        // The return value tells whether the key exists, not whether its value could be used. For
        // "abc" the call returns true and i32 stays 777, so callers set their default before the
        // call.
        EXPECT_TRUE(found) << "the key exists";
        // Plain stream extraction would store 0 for "abc" and the largest int32 for "99999999999".
        // Here both must leave the 777 in place.
        EXPECT_EQ(changed, r.parses);
        EXPECT_EQ(i32 == 777 && i64 == 777 && b && f == 7.5f && c == make_color(9, 9, 9, 9),
                  !changed)
            << "only the target of the call may change";
    }
}

TEST(IniFile, StringsNeverOverrunTheirBuffers) {
    IniFixture fx("k = あいう\n"); // three characters of three bytes
    // With maxLen 16 the line "k = あいう", 13 bytes long, is still read whole.
    TIniFile ini(fx.path.c_str(), B_READ_WRITE, 16);
    struct Row {
        // The size includes the terminator, and a character is copied whole or not at all. The
        // text is 9 bytes, so 10 holds it all; 9 leaves room for 8 bytes, which is two characters;
        // 6 leaves 5, which is one; 3 leaves 2, which is none.
        int32 bufSize;
        const char* expect;
    } rows[] = {{10, "あいう"}, {9, "あい"}, {7, "あい"}, {6, "あ"}, {3, ""}, {1, ""}};
    for (const Row& r : rows) {
        char buf[16];
        memset(buf, '#', sizeof buf);
        EXPECT_TRUE(ini.ReadValue("k", buf, r.bufSize));
        EXPECT_STREQ(buf, r.expect) << r.bufSize;
        // Bytes past the stated size must still hold the fill, which shows that nothing was
        // written beyond the end.
        for (int32 i = r.bufSize; i < 16; ++i)
            EXPECT_EQ(buf[i], '#') << "byte " << i << " of a buffer of " << r.bufSize;
    }

    // Texts longer than maxLen are stored cut at a character boundary.
    ini.WriteValue("long", "ああああああ"); // 18 bytes
    // Keys are cut like values: 18 bytes do not fit in 16, and the last whole character ends at
    // byte 15, leaving five of the six.
    ini.WriteValue("名前名前名前", "v");
    ini.WriteComment("0123456789abcdefXYZ");
    char buf[32];
    memset(buf, '#', sizeof buf);
    EXPECT_TRUE(ini.ReadValue("long", buf));
    EXPECT_STREQ(buf, "あああああ");
    // Five characters take 15 bytes and the terminator is buf[15], so buf[16] is the first byte
    // left alone. A caller of this form must provide maxLen + 1 bytes.
    EXPECT_EQ(buf[16], '#') << "the size-less form copies at most maxLen + 1 bytes";
    EXPECT_TRUE(ini.KeyExists("名前名前名前")) << "a long key finds its cut form";
    BList keys;
    ini.EnumKeys(&keys);
    // An assertion that ends the test, because ItemAt(2) below needs the third key to be there.
    ASSERT_EQ(keys.CountItems(), 3);
    EXPECT_STREQ(static_cast<const char*>(keys.ItemAt(2)), "名前名前名");
    EXPECT_TRUE(ini.ReadComment(buf));
    EXPECT_STREQ(buf, "0123456789abcdef");
}

TEST(IniFile, WritesOnlyWhenChangedOrForced) {
    // Differs from the layout the class writes, so even a rewrite with the same content would show
    // in the bytes.
    const std::string odd = "[S]\nk=v\n;c\n";
    IniFixture fx(odd);
    {
        TIniFile ini(fx.path.c_str(), B_READ_WRITE, 64);
        // False here means that nothing was written, not that an error occurred.
        EXPECT_FALSE(ini.Flush(false));
        EXPECT_EQ(fx.Bytes(), odd) << "Flush(false) right after binding writes nothing";
        EXPECT_TRUE(ini.Flush(true));
        EXPECT_EQ(fx.Bytes(), "\n[ S ]\n; c\nk = v\n\n");
        EXPECT_FALSE(ini.Flush(false)) << "a flush leaves the object clean";
    }

    // Reading and making sections current change nothing, in either open mode.
    for (uint32 mode : {uint32(B_READ_ONLY), uint32(B_READ_WRITE)}) {
        IniFixture untouched(odd);
        {
            TIniFile ini(untouched.path.c_str(), mode, 64);
            char buf[64];
            ini.ChangeSection("S");
            ini.ReadValue("k", buf);
            // Even a section the file does not have may be made current without marking the object
            // as changed. Otherwise merely looking for a setting would add an empty section on
            // destruction.
            ini.ChangeSection("Missing");
            ini.ReadValue("x", buf);
            ini.ReadComment(buf);
        }
        EXPECT_EQ(untouched.Bytes(), odd) << "mode " << mode;
    }

    // A change on a read-only object is not written, and the flush says so.
    IniFixture ro(odd);
    {
        TIniFile ini(ro.path.c_str(), B_READ_ONLY, 64);
        ini.WriteValue("k", "new");
        EXPECT_FALSE(ini.Flush(false));
        // Leaves a fresh change pending, so that destruction, like the flush above, is shown not
        // to write through a read-only object.
        ini.WriteValue("k", "newer");
    }
    EXPECT_EQ(ro.Bytes(), odd);
}

TEST(IniFile, DeleteSectionKeepsACurrentSection) {
    IniFixture fx("g=1\n[A]\na=1\n[B]\nb=2\n");
    {
        TIniFile ini(fx.path.c_str(), B_READ_WRITE, 64);
        EXPECT_FALSE(ini.DeleteSection("none"));
        EXPECT_FALSE(ini.Flush(false)) << "a failed delete changes nothing";

        // Makes the section about to be deleted the current one, the case in which the object has
        // to choose another.
        ini.ChangeSection("B");
        EXPECT_TRUE(ini.DeleteSection("b"));
        EXPECT_TRUE(ini.KeyExists("g")) << "the first section is current";
        EXPECT_FALSE(ini.SectionExists("B"));

        // The global part cannot go away for good: deleting it drops its pairs and leaves an empty
        // one at the front, so there is still a place for pairs without a header.
        EXPECT_TRUE(ini.DeleteSection(kGlobal));
        BList names;
        ini.EnumSections(&names);
        EXPECT_EQ(names_in(names), (std::vector<std::string>{kGlobal, "A"}));
        EXPECT_FALSE(ini.KeyExists("g")) << "a new, empty global section is current";
        ini.WriteValue("h", int32(3));
    }
    EXPECT_EQ(fx.Bytes(), "h = 3\n\n[ A ]\na = 1\n\n");
}

TEST(IniFile, SectionsKeysAndComments) {
    IniFixture fx(";g1\n[A]\nx=1\n;a1\ny=2\n;a2\n[a]\nz=3\n");
    TIniFile ini(fx.path.c_str(), B_READ_ONLY, 64);
    BList sections;
    ini.EnumSections(&sections);
    // Names that differ only in case stay separate entries in file order. They are not merged,
    // although a lookup reaches only the first.
    EXPECT_EQ(names_in(sections), (std::vector<std::string>{kGlobal, "A", "a"}));

    EXPECT_TRUE(ini.ChangeSection("a"));
    BList keys;
    ini.EnumKeys(&keys);
    EXPECT_EQ(names_in(keys), (std::vector<std::string>{"x", "y"})) << "the first [A] is found";
    // Room for maxLen, 64 here, and the terminator.
    char buf[65];
    std::vector<std::string> comments;
    // Each call hands out the next comment of the current section and returns false after the
    // last. g1 does not appear because it belongs to the global part.
    while (ini.ReadComment(buf))
        comments.push_back(buf);
    EXPECT_EQ(comments, (std::vector<std::string>{"a1", "a2"}));

    // CreateSection inserts where asked and leaves the current section alone.
    ini.CreateSection("First", 0);
    // Without a position the section goes to the end. Position 0 above puts one even before the
    // global part.
    ini.CreateSection("Last");
    // Key y is in [A], so [A] is still current although the insertion at the front moved it down
    // by one.
    EXPECT_TRUE(ini.KeyExists("y"));
    BList after;
    ini.EnumSections(&after);
    EXPECT_EQ(names_in(after), (std::vector<std::string>{"First", kGlobal, "A", "a", "Last"}));
}

TEST(IniFile, EveryWayOfBindingReadsTheSameFile) {
    IniFixture fx("[S]\nk=v\n");
    std::string missing = fx.dir / "missing.ini";
    BDirectory folder(fx.dir.path().c_str());
    BEntry entry(fx.path.c_str());
    BEntry missingEntry(missing.c_str());
    entry_ref ref(fx.dir.path().c_str(), "test.ini");
    entry_ref missingRef(fx.dir.path().c_str(), "missing.ini");
    BFile open(fx.path.c_str(), B_READ_ONLY);

    using Make = std::function<status_t(TIniFile&, bool)>;
    struct Row {
        const char* what;
        // The flag chooses between the file that exists and the missing one, so each row can try
        // both on the same object.
        Make bind;
    } rows[] = {
        {"path",
         [&](TIniFile& f, bool ok) {
             return f.SetTo(ok ? fx.path.c_str() : missing.c_str(), B_READ_ONLY, 64);
         }},
        {"entry", [&](TIniFile& f,
                      bool ok) { return f.SetTo(ok ? &entry : &missingEntry, B_READ_ONLY, 64); }},
        {"entry_ref",
         [&](TIniFile& f, bool ok) { return f.SetTo(ok ? &ref : &missingRef, B_READ_ONLY, 64); }},
        {"folder and name",
         [&](TIniFile& f, bool ok) {
             return f.SetTo(&folder, ok ? "test.ini" : "missing.ini", B_READ_ONLY, 64);
         }},
    };
    for (const Row& r : rows) {
        // Given only a length, the object is bound to nothing until SetTo succeeds.
        TIniFile ini(64);
        EXPECT_EQ(r.bind(ini, true), B_OK) << r.what;
        ini.ChangeSection("S");
        EXPECT_TRUE(ini.KeyExists("k")) << r.what;
        // Binding to a missing file after a good one must fail and also drop what was read before:
        // afterwards [S] is gone and only the empty global part is listed.
        EXPECT_NE(r.bind(ini, false), B_OK) << r.what;
        BList names;
        ini.EnumSections(&names);
        EXPECT_EQ(names_in(names), (std::vector<std::string>{kGlobal})) << r.what;
    }

    // The constructors take the same arguments as the SetTo forms above, and InitCheck reports the
    // status that SetTo returns. The last one takes an already open file, so it needs no mode.
    TIniFile byPath(fx.path.c_str(), B_READ_ONLY, 64);
    TIniFile byEntry(&entry, B_READ_ONLY, 64);
    TIniFile byRef(&ref, B_READ_ONLY, 64);
    TIniFile byFolder(&folder, "test.ini", B_READ_ONLY, 64);
    TIniFile byCopy(open, 64);
    for (TIniFile* f : {&byPath, &byEntry, &byRef, &byFolder, &byCopy}) {
        EXPECT_EQ(f->InitCheck(), B_OK);
        EXPECT_TRUE(f->SectionExists("s"));
    }
    TIniFile unbound(64);
    EXPECT_NE(unbound.InitCheck(), B_OK);
    EXPECT_FALSE(unbound.SectionExists("S"));
    EXPECT_FALSE(unbound.Flush(true)) << "nothing to write to";
}

TEST(IniFile, UnsetAndRebindWritePendingChanges) {
    IniFixture a("[S]\nk=1\n");
    IniFixture b("[T]\nm=2\n");
    TIniFile ini(a.path.c_str(), B_READ_WRITE, 64);
    ini.ChangeSection("S");
    ini.WriteValue("k", int32(9));
    // Binding to another file first writes the pending change to the old one. Without that, the 9
    // would be lost with no error.
    ASSERT_EQ(ini.SetTo(b.path.c_str(), B_READ_WRITE, 64), B_OK);
    EXPECT_EQ(a.Bytes(), "\n[ S ]\nk = 9\n\n") << "the old file got the change";
    ini.ChangeSection("T");
    ini.WriteValue("m", int32(8));
    // Writes at once, while the object lives on, and leaves it without a current section.
    ini.Unset();
    EXPECT_EQ(b.Bytes(), "\n[ T ]\nm = 8\n\n");

    // Without a current section key operations do nothing.
    char buf[8] = "same";
    int32 n = 5;
    EXPECT_FALSE(ini.ReadValue("m", buf));
    EXPECT_FALSE(ini.ReadValue("m", &n));
    EXPECT_FALSE(ini.KeyExists("m"));
    EXPECT_FALSE(ini.DeleteKey("m"));
    EXPECT_FALSE(ini.ReadComment(buf));
    // Writes without a current section are dropped. They are not kept for a later binding, and the
    // file last bound stays as it is.
    ini.WriteValue("m", int32(1));
    ini.WriteComment("c");
    BList keys;
    ini.EnumKeys(&keys);
    EXPECT_EQ(keys.CountItems(), 0);
    EXPECT_STREQ(buf, "same");
    EXPECT_EQ(n, 5);
    EXPECT_EQ(b.Bytes(), "\n[ T ]\nm = 8\n\n");
}

TEST(IniFile, AtomicSaveReplacesTheFileWhenClosed) {
    IniFixture fx("[Old]\nk=1\n");
    const uint32 mode = B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_REPLACE_ATOMICALLY;
    {
        TIniFile ini(64);
        ASSERT_EQ(ini.SetTo(fx.path.c_str(), mode, 64), B_OK);
        BList names;
        ini.EnumSections(&names);
        // The one name is the global part. The old content is not loaded in this mode, so [Old] is
        // missing from the result instead of being merged into it.
        EXPECT_EQ(names.CountItems(), 1) << "starts empty";
        ini.ChangeSection("New");
        ini.WriteValue("k", int32(2));
        // True because the change was written, yet the path still shows the old bytes: the new
        // content takes its place only on closing.
        EXPECT_TRUE(ini.Flush(false));
        EXPECT_EQ(fx.Bytes(), "[Old]\nk=1\n") << "the old file stays whole until closed";
    }
    EXPECT_EQ(fx.Bytes(), "\n[ New ]\nk = 2\n\n");

    // A new file in a fresh place, written by Unset.
    std::string fresh = fx.dir / "fresh.ini";
    TIniFile ini(fresh.c_str(), mode, 64);
    ini.WriteComment("made");
    // Closes the file as well as writing it, so the result is in place although the object is
    // still in scope.
    ini.Unset();
    EXPECT_EQ(tu::read_file(fresh), "; made\n\n");
}

} // namespace
