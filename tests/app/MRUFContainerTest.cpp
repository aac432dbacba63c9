// The recent-files list: order, the length limit, its archive, and the menu it fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MRUFContainer.h"
#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"

namespace {

// One fixed folder for each file made here, so a test that uses only this helper can tell its
// entries apart by leaf name.
entry_ref file(const std::string& name) {
    return entry_ref("/home/user/quiz", name.c_str());
}

// Walks the list by index from 0, the most recent entry, so the result reads newest to oldest.
// Folders are dropped: two files with the same name would look alike here.
std::vector<std::string> names_of(const TMRUFContainer& c) {
    std::vector<std::string> out;
    for (int32 i = 0; i < c.CountMRUFs(); ++i)
        out.push_back(c.MRUFAt(i)->name);
    return out;
}

// Reads the limit back through the archive's "MaxMRUF" field. If the field is absent, max stays
// -1, which no clamped limit can equal, so the caller's comparison fails. EXPECT is used because
// gtest's ASSERT macros cannot return from a function that has a result.
int32 archived_max(const TMRUFContainer& c) {
    BMessage archive('test');
    EXPECT_EQ(c.Archive(&archive), B_OK);
    int32 max = -1;
    archive.FindInt32("MaxMRUF", &max);
    return max;
}

TEST(MRUFContainer, MostRecentFirstAndCutToTheLimit) {
    struct Row {
        const char* what;
        int32 max; // 0: the default
        std::vector<std::string> added;
        std::vector<std::string> expect;
    } rows[] = {
        {"most recent first", 0, {"A", "B", "C"}, {"C", "B", "A"}},
        {"re-adding moves to the front", 0, {"A", "B", "C", "B"}, {"B", "C", "A"}},
        {"cut to maxMRUF", 2, {"A", "B", "C"}, {"C", "B"}},
        {"default limit is 5", 0, {"1", "2", "3", "4", "5", "6"}, {"6", "5", "4", "3", "2"}},
    };
    for (const Row& r : rows) {
        TMRUFContainer c;
        // A row's 0 must skip the call: SetMaxMRUF(0) would set the limit to 1 and not leave the
        // default of 5.
        if (r.max)
            c.SetMaxMRUF(r.max);
        for (const std::string& n : r.added)
            c.AddMRUF(file(n));
        EXPECT_EQ(names_of(c), r.expect) << r.what;
    }

    // Same name in another folder is another file.
    TMRUFContainer c;
    c.AddMRUF(file("A"));
    c.AddMRUF(entry_ref("/elsewhere", "A"));
    EXPECT_EQ(c.CountMRUFs(), 2);
    EXPECT_EQ(c.FindMRUF(entry_ref("/elsewhere", "A")), 0);
    EXPECT_EQ(c.FindMRUF(file("A")), 1);
    EXPECT_EQ(c.FindMRUF(file("B")), -1);
}

TEST(MRUFContainer, LimitIsClampedAndAppliedAtTheNextAdd) {
    TMRUFContainer c;
    EXPECT_EQ(archived_max(c), 5);
    for (const char* n : {"A", "B", "C"})
        c.AddMRUF(file(n));

    c.SetMaxMRUF(0);
    EXPECT_EQ(archived_max(c), 1);
    EXPECT_EQ(c.CountMRUFs(), 3) << "not cut until the next add";
    // The fourth add meets a limit of 1, so A, B and C all go at once, not just one entry per add.
    c.AddMRUF(file("D"));
    EXPECT_EQ(names_of(c), (std::vector<std::string>{"D"}));

    c.SetMaxMRUF(50);
    EXPECT_EQ(archived_max(c), 20);
    // With D still in the list, 26 entries pass through a limit of 20; the newest, f24, is at
    // index 0.
    for (int i = 0; i < 25; ++i)
        c.AddMRUF(file("f" + std::to_string(i)));
    EXPECT_EQ(c.CountMRUFs(), 20);
    EXPECT_EQ(c.MRUFAt(0)->name, "f24");

    // SetOptions clamps to the same 1 to 20 range as SetMaxMRUF: -3 becomes 1 and 21 becomes 20.
    c.SetOptions(false, -3, nullptr, nullptr, lngJapanese);
    EXPECT_EQ(archived_max(c), 1);
    c.SetOptions(false, 21, nullptr, nullptr, lngJapanese);
    EXPECT_EQ(archived_max(c), 20);
}

TEST(MRUFContainer, ArchiveStoresLeastRecentFirstAndRestores) {
    TMRUFContainer c;
    c.SetMaxMRUF(3);
    for (const char* n : {"A", "B", "C"})
        c.AddMRUF(file(n));
    BMessage archive('arcv');
    ASSERT_EQ(c.Archive(&archive), B_OK);
    std::vector<std::string> stored;
    entry_ref ref;
    // FindRef fails at the first index past the last stored entry, which ends the loop without a
    // separate count.
    for (int32 i = 0; archive.FindRef("MRUF", i, &ref) == B_OK; ++i) {
        EXPECT_EQ(ref.directory, "/home/user/quiz");
        stored.push_back(ref.name);
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"A", "B", "C"}));

    TMRUFContainer restored(&archive);
    EXPECT_EQ(names_of(restored), (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(archived_max(restored), 3);

    // The stored limit is taken as it stands, and it cuts what is restored.
    BMessage wide('arcv');
    wide.AddInt32("MaxMRUF", 30);
    BMessage narrow('arcv');
    narrow.AddInt32("MaxMRUF", 2);
    // Stored oldest first, f24 comes last and so ends up at the front. A limit of 2 keeps f24 and
    // f23, while 30 keeps all 25, although the setters would have cut it to 20.
    for (int i = 0; i < 25; ++i) {
        entry_ref r = file("f" + std::to_string(i));
        wide.AddRef("MRUF", &r);
        narrow.AddRef("MRUF", &r);
    }
    TMRUFContainer fromWide(&wide);
    EXPECT_EQ(archived_max(fromWide), 30);
    EXPECT_EQ(fromWide.CountMRUFs(), 25);
    TMRUFContainer fromNarrow(&narrow);
    EXPECT_EQ(names_of(fromNarrow), (std::vector<std::string>{"f24", "f23"}));

    // With no "MaxMRUF" field the default limit of 5 holds.
    BMessage empty('arcv');
    TMRUFContainer fromEmpty(&empty);
    EXPECT_EQ(archived_max(fromEmpty), 5);
    EXPECT_EQ(fromEmpty.CountMRUFs(), 0);
}

TEST(MRUFContainer, RemoveHandsTheEntryToTheCaller) {
    TMRUFContainer c;
    for (const char* n : {"A", "B", "C"})
        c.AddMRUF(file(n));
    // Three entries give the valid indexes 0 to 2; one past the end and -1 both yield null and
    // remove nothing.
    EXPECT_EQ(c.RemoveMRUF(3), nullptr);
    EXPECT_EQ(c.RemoveMRUF(-1), nullptr);
    EXPECT_EQ(c.MRUFAt(3), nullptr);
    entry_ref* taken = c.RemoveMRUF(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, "B");
    delete taken; // ours now
    EXPECT_EQ(names_of(c), (std::vector<std::string>{"C", "A"}));
}

TEST(MRUFContainer, MenuLabelsAndShortcuts) {
    struct Row {
        const char* what;
        TLang lang;
        bool showSC;
        std::vector<std::string> labels; // of items 0, 9, 10, 11
    } rows[] = {
        {"Japanese with shortcuts", lngJapanese, true, {"0・f11", "9・f2", "A・f1", "B・f0"}},
        {"English without shortcuts", lngEnglish, false, {"0 - f11", "9 - f2", "A - f1", "B - f0"}},
    };
    for (const Row& r : rows) {
        TMRUFContainer c;
        BMenu menu("recent");
        menu.AddItem(new BMenuItem("old item", new BMessage('old ')));
        // The limit is raised first, or the default of 5 would leave too few entries for items 9
        // to 11.
        c.SetOptions(r.showSC, 20, nullptr, &menu, r.lang);
        // f11 is added last, so item i shows f(11 - i): item 9 is f2 and item 10 is f1.
        for (int i = 0; i < 12; ++i)
            c.AddMRUF(file("f" + std::to_string(i)));
        ASSERT_EQ(c.GenerateMenu(), &menu) << r.what;
        ASSERT_EQ(menu.CountItems(), 12) << r.what << ": earlier items are removed";
        int k = 0;
        for (int32 i : {0, 9, 10, 11})
            EXPECT_STREQ(menu.ItemAt(i)->Label(), r.labels[k++].c_str()) << r.what;
        for (int32 i = 0; i < 12; ++i) {
            BMenuItem* item = menu.ItemAt(i);
            uint32 mods = 0;
            char sc = item->Shortcut(&mods);
            // Only the items labelled with a digit get a shortcut, Shift with that digit; from
            // item 10 on the label is a letter and the shortcut is 0.
            if (r.showSC && i <= 9) {
                EXPECT_EQ(sc, '0' + i) << r.what << " item " << i;
                EXPECT_EQ(mods, uint32(B_SHIFT_KEY)) << r.what << " item " << i;
            } else {
                EXPECT_EQ(sc, 0) << r.what << " item " << i;
            }
            ASSERT_NE(item->Message(), nullptr);
            EXPECT_EQ(item->Message()->what, uint32(B_REFS_RECEIVED));
            entry_ref ref;
            ASSERT_EQ(item->Message()->FindRef("refs", &ref), B_OK);
            // The whole reference is compared, folder included, so menu order and list order must
            // agree index by index.
            EXPECT_EQ(ref, *c.MRUFAt(i));
        }
    }

    // Twenty entries run to "J".
    TMRUFContainer c;
    BMenu menu("recent");
    c.SetOptions(false, 20, nullptr, &menu, lngEnglish);
    // Index 19 is the tenth letter label, 'A' + 9 = 'J', and holds the oldest entry, f0.
    for (int i = 0; i < 20; ++i)
        c.AddMRUF(file("f" + std::to_string(i)));
    c.GenerateMenu();
    EXPECT_STREQ(menu.ItemAt(19)->Label(), "J - f0");
}

TEST(MRUFContainer, NoMenuNoChange) {
    TMRUFContainer c;
    c.AddMRUF(file("A"));
    EXPECT_EQ(c.GenerateMenu(), nullptr);
    EXPECT_EQ(names_of(c), (std::vector<std::string>{"A"}));
}

struct Recorder : BHandler {
    std::vector<BMessage> got;
    Recorder() : BHandler("recorder") {}
    // Keeps a copy, so the test can read the message after its dispatch has ended.
    void MessageReceived(BMessage* m) override { got.push_back(*m); }
};

TEST(MRUFContainer, ChosenItemSendsItsFileToTheTarget) {
    BLooper* looper = new BLooper("mruf");
    auto* target = new Recorder;
    looper->AddHandler(target);

    TMRUFContainer c;
    BMenu menu("recent");
    c.SetTgtMenu(&menu);
    // Menu and handler are both set before GenerateMenu, whose new items must already point at
    // this target.
    c.SetTgtHandler(target);
    for (const char* n : {"one.kqb", "two.kqb", "three.kqb"})
        c.AddMRUF(file(n));
    c.GenerateMenu();
    ASSERT_EQ(menu.CountItems(), 3);
    EXPECT_EQ(menu.ItemAt(1)->Target(), target);

    // Item 1 is the middle of three, "two.kqb". Invoke only queues the message; the handler sees
    // it when DrainMessages runs the looper's queue.
    EXPECT_EQ(menu.ItemAt(1)->Invoke(), B_OK);
    EXPECT_TRUE(target->got.empty()) << "delivered in the looper's turn";
    testing_seams::DrainMessages(looper);
    ASSERT_EQ(target->got.size(), 1u);
    EXPECT_EQ(target->got[0].what, uint32(B_REFS_RECEIVED));
    entry_ref ref;
    ASSERT_EQ(target->got[0].FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref, file("two.kqb"));

    // The handler is detached before it is deleted, so the looper never holds a pointer to a dead
    // object. Quit disposes of the looper itself, hence no delete for it.
    looper->RemoveHandler(target);
    delete target;
    looper->Quit();
}

} // namespace
