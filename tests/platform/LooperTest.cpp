// The message loop the game relies on: order, posting from handlers, deleted handlers,
// boxes that hold only their own looper, pulse ticks that delete views.
#include <gtest/gtest.h>

#include "platform/AppKit.h"
#include "platform/InterfaceKit.h"
#include "platform/testing/Testing.h"

using namespace testing_seams;

namespace {

struct Recorder : BHandler {
    // The log belongs to the test and is only pointed to, so it must outlive the handler.
    std::vector<uint32>* log;
    explicit Recorder(std::vector<uint32>* l) : BHandler("rec"), log(l) {}
    void MessageReceived(BMessage* m) override { log->push_back(m->what); }
};

struct Poster : BHandler {
    std::vector<uint32>* log;
    explicit Poster(std::vector<uint32>* l) : BHandler("poster"), log(l) {}
    void MessageReceived(BMessage* m) override {
        log->push_back(m->what);
        if (m->what == 'frst') {
            BMessage next('scnd');
            // Posts to the looper that is dispatching this very message; the new one joins the end
            // of the queue instead of being handled inside this call.
            Looper()->PostMessage(&next, this);
            log->push_back('back'); // runs before 'scnd' is dispatched
        }
    }
};

TEST(Looper, DispatchesInOrderAndAfterTheCurrentHandler) {
    BLooper* looper = new BLooper("l");
    std::vector<uint32> log;
    auto* p = new Poster(&log);
    looper->AddHandler(p);
    BMessage a('frst'), b('othr');
    looper->PostMessage(&a, p);
    looper->PostMessage(&b, p);
    EXPECT_TRUE(log.empty()) << "posting only queues";
    DrainMessages(looper);
    // The queue holds 'frst' and 'othr' when the drain starts. Handling 'frst' adds 'scnd' behind
    // 'othr' and logs 'back' before returning, so 'othr' comes next and 'scnd' last.
    EXPECT_EQ(log, (std::vector<uint32>{'frst', 'back', 'othr', 'scnd'}));
    delete p;
    looper->Quit();
}

TEST(Looper, HandlerDeletedWhileQueuedGetsNothing) {
    BLooper* looper = new BLooper("l");
    std::vector<uint32> log;
    auto* r = new Recorder(&log);
    looper->AddHandler(r);
    BMessage m('gone');
    looper->PostMessage(&m, r);
    // Made while the handler is alive, so that the same messenger can be asked again after the
    // deletion and must notice it.
    BMessenger msgr(r);
    EXPECT_TRUE(msgr.IsValid());
    // The message is still queued for this handler; the drain has to drop it rather than call
    // through the stale pointer.
    delete r;
    EXPECT_FALSE(msgr.IsValid());
    DrainMessages(looper);
    EXPECT_TRUE(log.empty());
    looper->Quit();
}

TEST(Looper, MessageCarriesFieldsByCopy) {
    BMessage m('csce');
    m.AddInt32("Scene", 4);
    entry_ref ref("/tmp", "a.kqt");
    m.AddRef("refs", &ref);
    // The same ref a second time is a second value under the name, not a replacement: indexes 0
    // and 1 exist and 2 fails.
    m.AddRef("refs", &ref);
    BMessage copy = m;
    // Emptying the original before reading shows that the copy shares no fields with it.
    m.MakeEmpty();
    int32 scene = 0;
    ASSERT_EQ(copy.FindInt32("Scene", &scene), B_OK);
    EXPECT_EQ(scene, 4);
    entry_ref got;
    EXPECT_EQ(copy.FindRef("refs", 1, &got), B_OK);
    EXPECT_EQ(got, ref);
    EXPECT_NE(copy.FindRef("refs", 2, &got), B_OK);
    EXPECT_NE(copy.FindInt32("Scene", 1, &scene), B_OK);
    EXPECT_NE(copy.FindString("Scene", (const char**)nullptr), B_OK) << "wrong type";
}

// A window whose pulse shows a box: while the box is open the window's own queue and
// pulses wait, another looper's messages go on.
struct BoxView : BView {
    BLooper* other;
    std::vector<uint32>* log;
    int pulses = 0;
    BoxView(BLooper* o, std::vector<uint32>* l)
        : BView(BRect(0, 0, 9, 9), "box", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED), other(o),
          log(l) {}
    void Pulse() override {
        // Counted before the early return, so a pulse that got through while the box is open would
        // show as 2 in the test, yet would not open another box.
        ++pulses;
        if (pulses > 1)
            return;
        BMessage own('ownq');
        Window()->PostMessage(&own, this);
        BMessage theirs('othq');
        other->PostMessage(&theirs);
        // What the box does meanwhile: the other looper's message is handled, ours waits.
        SetAlertResponder([this](const AlertRecord&) {
            // Handles 'othq' at once, but must leave 'ownq' in the window's queue, which is why
            // the count below is 1.
            DrainAll();
            Window()->DeliverPulse(); // held: no second pulse while the box is open
            log->push_back(Window()->CountQueuedMessages() == 1 ? 'held' : 'lost');
            // The responder's result is what Go() returns, hence the comparison with 1 after the
            // box.
            return 1;
        });
        int32 r = (new BAlert("Title", "text", "a", "b"))->Go();
        log->push_back(r == 1 ? 'ansd' : 'bad ');
        // The responder above captures this view, so it is replaced before the view can go away; a
        // later alert would otherwise call into a deleted object.
        SetAlertResponder([](const AlertRecord&) { return 0; });
    }
    void MessageReceived(BMessage* m) override { log->push_back(m->what); }
};

// Messages are posted to this looper without naming a handler, so it receives them itself.
struct OtherLooper : BLooper {
    std::vector<uint32>* log;
    explicit OtherLooper(std::vector<uint32>* l) : BLooper("other"), log(l) {}
    void MessageReceived(BMessage* m) override { log->push_back(m->what); }
};

TEST(Looper, BoxHoldsOnlyItsOwnLooper) {
    std::vector<uint32> log;
    auto* other = new OtherLooper(&log);
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* v = new BoxView(other, &log);
    win->AddChild(v);
    DeliverPulse(win);
    EXPECT_EQ(v->pulses, 1);
    // 'othq' and 'held' are logged inside the box, 'ansd' once Go() has returned, and 'ownq' only
    // after Pulse() has ended and the window's queue moves again.
    EXPECT_EQ(log, (std::vector<uint32>{'othq', 'held', 'ansd', 'ownq'}));
    win->Quit();
    other->Quit();
}

// Pulse ticks walk the views parent first; a view deleted by an earlier Pulse of the same
// tick is not called, and one added before a tick is.
struct Killer : BView {
    // Points to the test's own variable, so clearing it after the deletion tells the test and also
    // keeps the next tick from deleting the view twice.
    BView** victim;
    std::vector<std::string>* log;
    Killer(BView** v, std::vector<std::string>* l)
        : BView(BRect(0, 0, 9, 9), "killer", B_FOLLOW_NONE, B_PULSE_NEEDED), victim(v), log(l) {}
    void Pulse() override {
        log->push_back("killer");
        // A view attached directly to the window has no parent view and must be taken out through
        // the window instead. Either way it is detached before it is deleted.
        if (*victim) {
            (*victim)->Parent() ? (*victim)->Parent()->RemoveChild(*victim)
                                : Window()->RemoveChild(*victim);
            delete *victim;
            *victim = nullptr;
        }
    }
};

struct Named : BView {
    std::vector<std::string>* log;
    Named(const char* n, std::vector<std::string>* l, uint32 flags = B_PULSE_NEEDED)
        : BView(BRect(0, 0, 9, 9), n, B_FOLLOW_NONE, flags), log(l) {}
    void Pulse() override { log->push_back(Name()); }
};

TEST(Pulse, TreeOrderAndDeletionInTheSameTick) {
    std::vector<std::string> log;
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* parent = new Named("parent", &log);
    auto* quiet = new Named("quiet", &log, 0);
    BView* victim = new Named("victim", &log);
    win->AddChild(parent);
    // Added before the victim so that its Pulse comes first; the other way round the victim would
    // be called before it dies.
    parent->AddChild(new Killer(&victim, &log));
    parent->AddChild(victim);
    parent->AddChild(quiet);
    win->AddChild(new Named("last", &log));
    DeliverPulse(win);
    // The victim is gone before its turn, and "quiet" is passed over because its flags lack
    // B_PULSE_NEEDED.
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "killer", "last"}));
    EXPECT_EQ(victim, nullptr);
    log.clear();
    quiet->SetFlags(B_PULSE_NEEDED);
    quiet->AddChild(new Named("late", &log)); // a view added since is walked too
    DeliverPulse(win);
    // The killer still pulses but finds no victim. "late" follows its parent "quiet" and precedes
    // "last", since a view's children are walked before its next sibling.
    EXPECT_EQ(log, (std::vector<std::string>{"parent", "killer", "quiet", "late", "last"}));
    win->SetPulseRate(150000);
    EXPECT_EQ(win->PulseRate(), 150000);
    win->Quit();
}

struct KeyView : BView {
    std::vector<std::string> keys;
    KeyView() : BView(BRect(0, 0, 9, 9), "keys", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void KeyDown(const char* bytes, int32 n) override {
        // The length is passed on, so the string holds exactly the n bytes delivered and does not
        // depend on a terminating zero.
        keys.emplace_back(bytes, static_cast<size_t>(n));
    }
};

TEST(Keys, TheDesktopKeysReachTheFocusViewAsBytes) {
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* v = new KeyView;
    win->AddChild(v);
    SendKey(win, Key::Space);
    DrainMessages(win);
    EXPECT_TRUE(v->keys.empty()) << "no focus view, no key";
    v->MakeFocus(true);
    const std::pair<Key, std::string> table[] = {
        {Key::Return, "\n"},      {Key::Enter, "\n"},    {Key::Space, " "},   {Key::Tab, "\t"},
        {Key::Backspace, "\x08"}, {Key::Escape, "\x1b"}, {Key::Left, "\x1c"}, {Key::Right, "\x1d"},
        {Key::Up, "\x1e"},        {Key::Down, "\x1f"},
    };
    for (const auto& [key, bytes] : table) {
        // Cleared for each key, so that the size check proves one key gives exactly one KeyDown.
        v->keys.clear();
        SendKey(win, key);
        DrainMessages(win);
        ASSERT_EQ(v->keys.size(), 1u);
        EXPECT_EQ(v->keys[0], bytes);
    }
    v->keys.clear();
    SendKey(win, Key::F1);
    // Two characters arrive as two KeyDown calls, "a" and then "5". F1 was sent first, so a
    // delivery of it would stand before them.
    SendText(win, "a5");
    DrainMessages(win);
    EXPECT_EQ(v->keys, (std::vector<std::string>{"a", "5"}))
        << "F1 has no text and is not delivered";
    win->Quit();
}

} // namespace

namespace {

struct AppRecorder : BHandler {
    bool got = false;
    AppRecorder() : BHandler("app recorder") {}
    void MessageReceived(BMessage*) override { got = true; }
};

// A view whose pulse shows a box; meanwhile a message for the application arrives.
struct AskingView : BView {
    AppRecorder* rec;
    // Starts as true so that the test's check for false passes only if the responder really ran
    // and stored its result.
    bool seenDuringBox = true;
    explicit AskingView(AppRecorder* r)
        : BView(BRect(0, 0, 9, 9), "ask", B_FOLLOW_NONE, B_PULSE_NEEDED), rec(r) {}
    void Pulse() override {
        // Gives up further pulses before the box opens, so this view shows it only once.
        SetFlags(0);
        SetAlertResponder([this](const AlertRecord&) {
            BMessage m('appm');
            // Queued for the application while the window's box is open. The drain that follows
            // must leave it there, so the recorder has nothing yet when the responder reads it.
            be_app->PostMessage(&m, rec);
            DrainAll();
            seenDuringBox = rec->got;
            return 0;
        });
        (new BAlert("Title", "text", "OK"))->Go();
        SetAlertResponder([](const AlertRecord&) { return 0; });
    }
};

TEST(Looper, TheApplicationWaitsWhileAWindowShowsABox) {
    auto* rec = new AppRecorder;
    be_app->AddHandler(rec);
    auto* win = new BWindow(BRect(0, 0, 99, 99), "w", B_TITLED_WINDOW, 0);
    auto* v = new AskingView(rec);
    win->AddChild(v);
    DeliverPulse(win);
    EXPECT_FALSE(v->seenDuringBox) << "an application handler that waits would sit on the box";
    // The box has closed by now, so this drain delivers the message that was held back.
    DrainAll();
    EXPECT_TRUE(rec->got) << "handled once the box has closed";
    win->Quit();
    // The application object outlives this test, so the recorder is taken off it before being
    // deleted.
    be_app->RemoveHandler(rec);
    delete rec;
}

} // namespace
