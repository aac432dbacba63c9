// The choice controls: radio buttons exclusive within their parent, check boxes, a list of
// rows whose selection and invocation carry the row, disabled controls.
#include <gtest/gtest.h>

#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {

// A view that keeps what its controls send.
struct Panel : BView {
    Panel() : BView(BRect(0, 0, 299, 199), "panel", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MessageReceived(BMessage* m) override {
        // The start value is no row number and also differs from -1, which the list reports for no
        // selection, so it cannot be mistaken for either.
        int32 index = -99;
        m->FindInt32("index", &index);
        got.push_back({m->what, index});
    }
    std::vector<std::pair<uint32, int32>> got;
};

struct Fixture {
    BWindow* win = new BWindow(BRect(0, 0, 299, 199), "controls", B_TITLED_WINDOW, 0);
    Panel* panel = new Panel();
    Fixture() { win->AddChild(panel); }
    // The window is ended with Quit() rather than deleted, and no test deletes the panel or the
    // controls added to it, so pointers to them are good only while the fixture lives.
    ~Fixture() { win->Quit(); }
};

TEST(Controls, RadioButtonsOfOneParentAreExclusive) {
    Fixture f;
    // This view is a child of the panel, so its button is a descendant of the panel but no sibling
    // of the three there: only the direct parent makes the group.
    BView* other = new BView(BRect(0, 150, 99, 199), "other", B_FOLLOW_NONE, 0);
    f.panel->AddChild(other);
    BRadioButton* r[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = new BRadioButton(BRect(0, 20 * i, 99, 20 * i + 19), "r", "r", new BMessage('rad'));
        f.panel->AddChild(r[i]);
    }
    auto* elsewhere = new BRadioButton(BRect(0, 0, 99, 19), "e", "e", nullptr);
    other->AddChild(elsewhere);
    // Switched on before the others, so that a group reaching beyond one parent would switch it
    // off again below.
    elsewhere->SetValue(B_CONTROL_ON);
    r[0]->SetValue(B_CONTROL_ON);
    r[2]->SetValue(B_CONTROL_ON);
    EXPECT_EQ(r[0]->Value(), B_CONTROL_OFF);
    EXPECT_EQ(r[1]->Value(), B_CONTROL_OFF);
    EXPECT_EQ(r[2]->Value(), B_CONTROL_ON);
    EXPECT_EQ(elsewhere->Value(), B_CONTROL_ON) << "another parent's button is its own group";
    // Anything posted must be delivered before the check, or an empty record would prove nothing.
    DrainAll();
    EXPECT_TRUE(f.panel->got.empty()) << "setting a value invokes nothing";

    auto* box = new BCheckBox(BRect(100, 0, 199, 19), "c", "c", new BMessage('chk'));
    f.panel->AddChild(box);
    box->SetTarget(f.panel);
    EXPECT_EQ(box->Value(), B_CONTROL_OFF);
    box->SetValue(B_CONTROL_ON);
    EXPECT_EQ(box->Value(), B_CONTROL_ON);
    EXPECT_TRUE(box->IsEnabled());
    box->SetEnabled(false);
    EXPECT_FALSE(box->IsEnabled());
}

TEST(Controls, AListSendsTheRowItSelectsOrInvokes) {
    Fixture f;
    auto* list = new BListView(BRect(0, 0, 199, 99), "list");
    list->SetSelectionMessage(new BMessage('sel'));
    list->SetInvocationMessage(new BMessage('inv'));
    f.panel->AddChild(list);
    list->SetTarget(f.panel);
    for (const char* row : {"一", "二", "三"})
        list->AddItem(row);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->CurrentSelection(), -1);
    EXPECT_EQ(list->InvokeSelected(), B_BAD_INDEX) << "nothing selected";
    list->Select(1);
    list->Select(1); // the same row again is still a choice
    EXPECT_EQ(list->CurrentSelection(), 1);
    EXPECT_EQ(list->InvokeSelected(), B_OK);
    DrainAll();
    using Got = std::vector<std::pair<uint32, int32>>;
    // Two calls of Select(1) give two 'sel' and the one successful invocation gives 'inv'; the
    // earlier B_BAD_INDEX call left no message. Rows count from 0, so index 1 is the second.
    EXPECT_EQ(f.panel->got, (Got{{'sel', 1}, {'sel', 1}, {'inv', 1}}));
    // The rows behind the removed one move up: "二" goes from 1 to 0.
    list->RemoveItem(0);
    EXPECT_STREQ(list->ItemAt(0), "二");
    EXPECT_EQ(list->ItemAt(5), nullptr);
    list->MakeEmpty();
    EXPECT_EQ(list->CountItems(), 0);
    EXPECT_EQ(list->CurrentSelection(), -1);
}

} // namespace
