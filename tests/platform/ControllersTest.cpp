// Game controllers through SDL's virtual joysticks: presses reach the window as the seat's
// keys, seats follow the controllers' identities, and presses read together are delivered
// in a random order that a test scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/AppKit.h"
#include "platform/InputKit.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"
#include "tests/support/TestUtil.h"

#include <sys/stat.h>

using namespace testing_seams;

namespace {

// Records the keys it gets: "+A" for a KeyDown, "-A" for a KeyUp.
struct KeyLog : BView {
    std::vector<std::string> keys;
    KeyLog() : BView(BRect(0, 0, 99, 99), "log", 0, 0) {}
    void KeyDown(const char* bytes, int32) override { keys.push_back(std::string("+") + bytes); }
    void KeyUp(const char* bytes, int32) override { keys.push_back(std::string("-") + bytes); }
};

// Records what a listener gets.
struct Listener : BHandler {
    std::vector<std::string> events;
    int changes = 0;
    Listener() : BHandler("listener") {}
    void MessageReceived(BMessage* m) override {
        if (m->what == B_CONTROLLERS_CHANGED) {
            ++changes;
            return;
        }
        int32 seat = -2, action = -2, button = -2;
        bool pressed = false;
        m->FindInt32("seat", &seat);
        m->FindInt32("action", &action);
        m->FindInt32("button", &button);
        m->FindBool("pressed", &pressed);
        events.push_back(std::to_string(seat) + ":" + std::to_string(action) + ":" +
                         std::to_string(button) + (pressed ? "+" : "-"));
    }
};

class Controllers : public ::testing::Test {
protected:
    BWindow* win = nullptr;
    KeyLog* view = nullptr;
    std::vector<int> pads;

    void SetUp() override {
        win = new BWindow(BRect(0, 0, 99, 99), "pads", B_TITLED_WINDOW, 0);
        view = new KeyLog;
        win->AddChild(view);
        view->MakeFocus(true);
        BControllers& c = BControllers::Default();
        ASSERT_TRUE(c.Start(win));
        c.SetBindings({});
        const char* keys[] = {"QAZ", "YHN", "`*_", "852"};
        for (int s = 0; s < 4; ++s)
            c.SetSeatKeys(s, keys[s][0], keys[s][1], keys[s][2]);
        ScriptTies({});
    }
    void TearDown() override {
        for (int p : pads)
            DetachVirtualPad(p);
        BControllers::Default().Stop();
        ScriptTies({});
        win->Quit();
    }
    int Attach(const char* name, bool gameController = true) {
        int p = AttachVirtualPad(gameController, name);
        EXPECT_GE(p, 0);
        pads.push_back(p);
        Pump();
        return p;
    }
    void Detach(int p) {
        DetachVirtualPad(p);
        pads.erase(std::find(pads.begin(), pads.end(), p));
        Pump();
    }
    void Pump() {
        PumpControllers();
        DrainMessages(win);
    }
    void Tap(int pad, int button) {
        SetPadButton(pad, button, true);
        Pump();
        SetPadButton(pad, button, false);
        Pump();
    }
    std::vector<std::string> Take() {
        std::vector<std::string> k;
        k.swap(view->keys);
        return k;
    }
    static int SeatOf(const char* name) {
        for (const controller_info& i : BControllers::Default().Attached())
            if (i.name == name)
                return i.seat;
        return -9;
    }
};

TEST_F(Controllers, APadPlaysItsSeatThroughTheKeyPath) {
    int pad = Attach("Pad A");
    ASSERT_EQ(SeatOf("Pad A"), 0);
    Tap(pad, kPadSouth);
    Tap(pad, kPadUp);
    Tap(pad, kPadDown);
    Tap(pad, kPadStart);
    Tap(pad, kPadNorth); // no meaning for a seat
    EXPECT_EQ(Take(), (std::vector<std::string>{"+A", "-A", "+Q", "-Q", "+Z", "-Z", "+ ", "- "}));

    // A stick held down is one step, however far it goes, until it comes back.
    SetPadAxis(pad, kPadLeftY, 20000);
    Pump();
    SetPadAxis(pad, kPadLeftY, 32767);
    Pump();
    SetPadAxis(pad, kPadLeftY, 12000); // still past a quarter
    Pump();
    EXPECT_EQ(Take(), (std::vector<std::string>{"+Z"}));
    SetPadAxis(pad, kPadLeftY, 0);
    Pump();
    // The d-pad while the stick points up: still the one Up.
    SetPadAxis(pad, kPadLeftY, -30000);
    Pump();
    Tap(pad, kPadUp);
    EXPECT_EQ(Take(), (std::vector<std::string>{"-Z", "+Q"}));
}

TEST_F(Controllers, AJoystickWithoutAMappingUsesItsFirstButtonAndItsHat) {
    int buzzer = Attach("Buzzer", false);
    Tap(buzzer, 0);
    SetPadHat(buzzer, 4); // down
    Pump();
    SetPadHat(buzzer, 0);
    Pump();
    Tap(buzzer, 3);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+A", "-A", "+Z", "-Z"}));
}

TEST_F(Controllers, SeatsFollowTheControllersIdentity) {
    int a = Attach("Pad A");
    int b = Attach("Pad B");
    EXPECT_EQ(SeatOf("Pad A"), 0);
    EXPECT_EQ(SeatOf("Pad B"), 1);
    // Unplugged, A keeps its seat: a new controller takes the lowest seat nobody holds.
    Detach(a);
    int c = Attach("Pad C");
    EXPECT_EQ(SeatOf("Pad C"), 2);
    Tap(b, kPadSouth);
    Tap(c, kPadSouth);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+H", "-H", "+*", "-*"}));
    // Plugged back, A takes its own seat again.
    a = Attach("Pad A");
    EXPECT_EQ(SeatOf("Pad A"), 0);
    Tap(a, kPadSouth);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+A", "-A"}));

    // Twins without a serial are told apart by plug order, and keep their seats by it.
    std::vector<controller_binding> kept = BControllers::Default().Bindings();
    ASSERT_EQ(kept.size(), 3u);
    int twin1 = Attach("Twin"), twin2 = Attach("Twin");
    std::vector<controller_info> all = BControllers::Default().Attached();
    ASSERT_EQ(all.size(), 4u) << "four at most";
    EXPECT_EQ(all[3].seat, 3);
    EXPECT_NE(std::string(all[3].id.String()).find("#1"), std::string::npos) << all[3].id.String();
    Tap(twin1, kPadSouth);
    Tap(twin2, kPadSouth); // a fifth controller: not opened
    EXPECT_EQ(Take(), (std::vector<std::string>{"+5", "-5"}));
}

TEST_F(Controllers, StoredBindingsAndChosenButtons) {
    int a = Attach("Pad A");
    BString id = BControllers::Default().Attached()[0].id;
    controller_binding b;
    b.id = id;
    b.seat = 3;
    b.buttons[B_CONTROLLER_DECIDE] = kPadEast;
    BControllers::Default().SetBindings({b});
    EXPECT_EQ(SeatOf("Pad A"), 3);
    Tap(a, kPadSouth); // no longer Decide
    Tap(a, kPadEast);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+5", "-5"}));

    // A button chosen for Up stops being Decide.
    BControllers::Default().SetButton(id.String(), B_CONTROLLER_UP, kPadEast);
    Tap(a, kPadEast);
    Tap(a, kPadSouth);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+8", "-8", "+5", "-5"}));
    EXPECT_EQ(BControllers::Default().Bindings()[0].buttons[B_CONTROLLER_DECIDE], -1);
}

TEST_F(Controllers, AListenerHearsEverythingAndTheWindowNothing) {
    Listener listener;
    BLooper* looper = new BLooper("listening");
    looper->AddHandler(&listener);
    BControllers::Default().SetListener(&listener);
    int a = Attach("Pad A");
    DrainMessages(looper);
    EXPECT_EQ(listener.changes, 1);
    Tap(a, kPadNorth);
    Tap(a, kPadUp);
    DrainMessages(looper);
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"0:4:3+", "0:4:3-", "0:0:-1+", "0:0:-1-"}));
    EXPECT_TRUE(Take().empty());
    BControllers::Default().SetListener(nullptr);
    Tap(a, kPadUp);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+Q", "-Q"}));
    looper->RemoveHandler(&listener);
    looper->Quit();
}

TEST_F(Controllers, UnpluggedWhileHeldLetsGoOfTheKey) {
    int a = Attach("Pad A");
    SetPadButton(a, kPadSouth, true);
    Pump();
    Detach(a);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+A", "-A"}));
}

// One poll's presses from two controllers reach the window in either order as the tie
// generator draws, and nothing is held back for a tie.
TEST_F(Controllers, PressesOfOnePollGoInTheGeneratorsOrder) {
    int a = Attach("Pad A"), b = Attach("Pad B");
    std::vector<std::string> orders[2];
    for (uint32 draw : {0u, 1u}) {
        ScriptTies({draw});
        SetPadButton(a, kPadSouth, true);
        SetPadButton(b, kPadSouth, true);
        PumpControllers();
        EXPECT_EQ(win->CountQueuedMessages(), 2) << "both queued at once";
        DrainMessages(win);
        orders[draw] = Take();
        SetPadButton(a, kPadSouth, false);
        SetPadButton(b, kPadSouth, false);
        Pump();
        Take();
    }
    std::vector<std::string> ah{"+A", "+H"}, ha{"+H", "+A"};
    EXPECT_TRUE(orders[0] == ah || orders[0] == ha);
    EXPECT_TRUE(orders[1] == ah || orders[1] == ha);
    EXPECT_NE(orders[0], orders[1]) << "each order as drawn";
    // Separate polls never swap, whatever is drawn.
    ScriptTies({1, 1, 1});
    SetPadButton(a, kPadSouth, true);
    PumpControllers();
    SetPadButton(b, kPadSouth, true);
    PumpControllers();
    DrainMessages(win);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+A", "+H"}));
}

TEST_F(Controllers, KeysOfOneReportGoInTheGeneratorsOrder) {
    // Three keys of one report (one timestamp): each takes the place drawn for it among
    // those queued before it.
    struct Case {
        std::vector<uint32> draws;
        std::string order;
    } cases[] = {{{0, 0}, "qyb"}, {{1, 0}, "yqb"}, {{0, 2}, "bqy"}, {{1, 1}, "ybq"}};
    for (const Case& c : cases) {
        ScriptTies(c.draws);
        SendKeyAt(win, 'q', 5000, 0, false);
        SendKeyAt(win, 'y', 5000, 0, false);
        SendKeyAt(win, 'b', 5000, 0, false);
        DrainMessages(win);
        std::string got;
        for (const std::string& k : Take())
            got += k.substr(1);
        EXPECT_EQ(got, c.order);
    }
    // Different timestamps, or none: the order they came in.
    ScriptTies({1, 1, 1, 1});
    SendKeyAt(win, 'q', 7000, 0, false);
    SendKeyAt(win, 'y', 7001, 0, false);
    SendKeyAt(win, 'b', 0, 0, false);
    SendKeyAt(win, 'n', 0, 0, false);
    DrainMessages(win);
    EXPECT_EQ(Take(), (std::vector<std::string>{"+q", "+y", "+b", "+n"}));
}

// SDL, and every library it links, is loaded only once the input folder holds a device this
// user may read: until then the folder is watched, and a device that comes opens it.
TEST(ControllersStart, SdlWaitsForADeviceThatCanBeRead) {
    BControllers& c = BControllers::Default();
    c.Stop();
    tu::TempDir folder;
    SetInputFolder(folder.path().c_str());
    auto* win = new BWindow(BRect(0, 0, 99, 99), "pads", B_TITLED_WINDOW, 0);
    ASSERT_TRUE(c.Start(win));
    EXPECT_FALSE(c.IsRunning());
    tu::write_file(folder / "mouse0", "");
    tu::write_file(folder / "event1", "");
    chmod((folder / "event1").c_str(), 0);
    if (!tu::skipped_as_root("a device the user may not read")) {
        WaitUntil([&] { return c.IsRunning(); }, 300000);
        EXPECT_FALSE(c.IsRunning()) << "SDL could not read either of them";
    }
    tu::write_file(folder / "event7", "");
    EXPECT_TRUE(WaitUntil([&] { return c.IsRunning(); }));
    c.Stop();
    SetInputFolder(nullptr);
    win->Quit();
}

} // namespace
