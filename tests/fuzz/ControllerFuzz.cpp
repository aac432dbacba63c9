// The game controller in its window under any mix of key presses, menu commands, pulses and
// random draws, over a small question set of any texts and answers. Keys and menu commands
// go through the window's queue as the desktop delivers them, and a pulse may come while
// messages still wait, so requests, keys and ticks meet in every order the real loop allows;
// a run of pulses up to the next scene lets an input put its keys at any step of a question.
// After every tick and every dispatched message the game must hold its rules:
// - no score below 0, the scene one of the fifteen, the question number within the battle;
// - at most one correct answer per question, and no question asked twice in a battle;
// - the battle views exist exactly from the battle's start to the next entry screen, the
//   entry views exactly on the entry screen, each once, and nothing else;
// - the pulse rate of the screen shown.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/KWIZORAView.h"
#include "game/Random.h"
#include "platform/AppKit.h"
#include "platform/testing/Testing.h"
#include "views/Layout.h"

namespace {

std::string gQuestionFile;

// A window that lets the checks run after every message it dispatches.
class CheckedWindow : public BWindow {
public:
    CheckedWindow() : BWindow(BRect(0, 0, 764, 308), "fuzz", B_TITLED_WINDOW, 0) {}
    void DispatchMessage(BMessage* message, BHandler* target) override {
        BWindow::DispatchMessage(message, target);
        if (afterDispatch)
            afterDispatch();
    }
    std::function<void()> afterDispatch;
};

int children_named(BView* parent, const char* name) {
    int n = 0;
    for (int32 i = 0; i < parent->CountChildren(); ++i)
        if (strcmp(parent->ChildAt(i)->Name(), name) == 0)
            ++n;
    return n;
}

class Checker {
public:
    Checker(CheckedWindow* win, TKWIZORAView* game) : fWin(win), fGame(game) {}

    void operator()() {
        TKWIZORAView& g = *fGame;
        TScene scene = g.Scene();
        fuzz::require(scene >= scNone && scene <= scAbort, "the scene is one of the fifteen");
        fuzz::require(scene != scNone, "a controller in a window has left scNone");
        for (int i = 0; i < kPlayers; ++i)
            fuzz::require(g.Player(i).score >= 0, "no score below 0");

        bool battle = scene >= scBattleStart;
        bool entry = scene == scEntry;
        const char* battleViews[] = {"QuesView", "OptionView", "TimeBarView", "BottomMsgView"};
        for (const char* name : battleViews)
            fuzz::require(children_named(fGame, name) == (battle ? 1 : 0),
                          "a battle view exists exactly in the battle scenes");
        fuzz::require(children_named(fGame, "PlayerView") == (battle ? kPlayers : 0),
                      "the player panels exist exactly in the battle scenes");
        fuzz::require(children_named(fGame, "EntryPptView") == (entry ? 1 : 0),
                      "the entry prompt exists exactly on the entry screen");
        fuzz::require(children_named(fGame, "EntryPlayerView") == (entry ? kPlayers : 0),
                      "the entry panels exist exactly on the entry screen");
        fuzz::require(fGame->CountChildren() == (battle  ? 8
                                                 : entry ? 5
                                                         : 0),
                      "no view is left over");
        fuzz::require((fWin->FindView("QuesView") != nullptr) == battle,
                      "the window finds the battle views");
        fuzz::require(fWin->PulseRate() == (battle ? 150000 : 500000),
                      "the pulse rate of the screen shown");

        if (scene == scBattleStart && fLast != scBattleStart) {
            ++fBattle;
            fAsked.clear();
        }
        if (scene >= scQuestion && scene <= scInterval)
            fuzz::require(g.QuesCount() >= 1 && g.QuesCount() <= gxCustomSet.battleQueses,
                          "the question number lies within the battle");
        if (battle && g.QuesCount() != fLastCount && scene == scQuestion) {
            fuzz::require(fAsked.insert(g.CurQues()).second,
                          "no question is asked twice in a battle");
        }
        if (scene == scCorrect && fLast != scCorrect)
            fuzz::require(++fCorrect[{fBattle, g.QuesCount()}] == 1,
                          "at most one correct answer per question");
        fLast = scene;
        fLastCount = g.QuesCount();
    }

private:
    CheckedWindow* fWin;
    TKWIZORAView* fGame;
    TScene fLast = scNone;
    int32 fLastCount = -1;
    int fBattle = 0;
    std::set<int32> fAsked;
    std::map<std::pair<int, int32>, int> fCorrect;
};

// The input read from its start, one field after another; past its end every field is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool AtEnd() const { return fPos >= fSize; }
    uint8_t Byte() { return fPos < fSize ? fData[fPos++] : 0; }
    uint32 Word() {
        uint32 w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        return w;
    }
    // A length byte and that many bytes (at most most), up to the first NUL.
    std::string Text(size_t most) {
        size_t n = Byte() % (most + 1);
        std::string s;
        for (size_t i = 0; i < n && !AtEnd(); ++i)
            s.push_back(static_cast<char>(Byte()));
        return s.substr(0, strnlen(s.c_str(), s.size()));
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPos = 0;
};

// Mostly the players' keys, Space and Enter; sometimes any byte.
char key_byte(Reader& in) {
    static const char kKeys[] = "AaHh*:55QqYy`@88ZzNn_\\22 \n";
    uint8_t b = in.Byte();
    if (b < 224)
        return kKeys[b % (sizeof kKeys - 1)];
    return static_cast<char>(in.Byte());
}

// Replaces the loaded set by one of any texts (empty, invalid UTF-8) and answers -1 to 6.
void make_questions(Reader& in, TQAndAs& set) {
    set.Clear();
    int n = in.Byte() % 13;
    for (int k = 0; k < n; ++k) {
        auto* q = new TQAndA;
        q->ques = in.Text(16).c_str();
        for (BString& o : q->options)
            o = in.Text(6).c_str();
        q->answer = in.Byte() % 8 - 1;
        set.AddItem(q);
    }
}

std::vector<long> some_values(Reader& in) {
    std::vector<long> values(1 + in.Byte() % 8);
    for (long& v : values) {
        uint8_t b = in.Byte();
        v = b < 128 ? b % 41 : static_cast<int32>(in.Word());
    }
    return values;
}

// Each seat a person or a computer of level 0 to 7; now and then key strings of any
// characters, sharing some between them.
void settings(Reader& in) {
    gxCustomSet = TCustomSet();
    gxExitState = TExitState();
    snprintf(gxCustomSet.qAndAFile, sizeof gxCustomSet.qAndAFile, "%s", gQuestionFile.c_str());
    for (int i = 0; i < kPlayers; ++i) {
        uint8_t b = in.Byte();
        gxExitState.manualPlayer[i] = b & 1;
        gxExitState.comLevel[i] = b >> 1 & 7;
    }
    if (in.Byte() % 8 == 0) {
        for (char* keys : {gxCustomSet.upKey, gxCustomSet.downKey, gxCustomSet.decideKey}) {
            std::string s = in.Text(8);
            snprintf(keys, 9, "%s", s.c_str());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The harness, not the program, chooses a display without a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing_seams::EnableTestMode();
    testing_seams::SetAlertResponder([](const testing_seams::AlertRecord&) { return 0; });
    new BApplication("application/x-vnd.TOBARU-KWIZORA-fuzz");
    // The application goes before the font caches do, as in the program, so that what it
    // frees is not taken for a leak.
    be_plain_font->StringWidth("x");
    atexit([] { delete be_app; });
    std::string dir = fuzz::make_temp_dir("kw-fuzz-game");
    gQuestionFile = dir + "/set.kqt";
    const char kSet[] = "KWQA$T1\nt\na\nQ0\nA\nB\nC\nD\n1\nQ1\nA\nB\nC\nD\n2\n";
    fuzz::write_bytes(gQuestionFile, kSet, sizeof kSet - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    settings(in);
    game_random::script_rand({});
    game_random::script_random({});
    testing_seams::RecordedAlerts().clear();

    auto* win = new CheckedWindow;
    auto* game = new TKWIZORAView(game_frame());
    // The constructor seeds from the clock; a run must be repeatable.
    game_random::seed(in.Word());
    make_questions(in, game->QAndAs());
    int32 most = game->QAndAs().CountItems() * 9 / 10;
    switch (in.Byte() % 4) {
    case 0:
        gxCustomSet.battleQueses = most;
        break;
    case 1:
        gxCustomSet.battleQueses = 1 + in.Byte() % std::max(1, most);
        break;
    case 2:
        gxCustomSet.battleQueses = in.Byte() % 43 - 2;
        break;
    default:
        break; // the default 30
    }
    win->AddChild(game);
    Checker check(win, game);
    win->afterDispatch = [&check] { check(); };
    testing_seams::DrainMessages(win);
    check();

    auto tick = [&](bool drain) {
        win->DeliverPulse();
        check();
        if (drain)
            testing_seams::DrainMessages(win);
    };
    int pulses = 0;
    constexpr int kMostPulses = 2500;
    while (!in.AtEnd() && pulses < kMostPulses) {
        switch (in.Byte() % 11) {
        case 0:
        case 1: { // a key as the desktop delivers it: queued for the window
            char bytes[2] = {key_byte(in), 0};
            BMessage m(B_KEY_DOWN);
            m.AddString("bytes", bytes);
            win->PostMessage(&m, win);
            break;
        }
        case 2: { // a key straight to the focus view
            char bytes[2] = {key_byte(in), 0};
            game->KeyDown(bytes, 1);
            check();
            break;
        }
        case 3: // a tick while messages may still wait
            tick(false);
            ++pulses;
            break;
        case 4:
            testing_seams::DrainMessages(win);
            break;
        case 5: {
            int n = 1 + in.Byte() % 60;
            for (int i = 0; i < n; ++i)
                tick(true);
            pulses += n;
            break;
        }
        case 6: {
            BMessage m(in.Byte() & 1 ? kMsgMenuNew : kMsgMenuQuesInfo);
            win->PostMessage(&m, game);
            break;
        }
        case 7:
            game_random::script_rand(some_values(in));
            break;
        case 8:
            game_random::script_random(some_values(in));
            break;
        case 9:
            testing_seams::RecordedAlerts().clear();
            break;
        default: { // on to the next scene, so that keys can be placed at any step
            TScene from = game->Scene();
            for (int i = 0; i < 60 && game->Scene() == from; ++i, ++pulses)
                tick(true);
            break;
        }
        }
    }
    testing_seams::DrainMessages(win);
    check();
    win->afterDispatch = nullptr;
    win->Quit();
    game_random::script_rand({});
    game_random::script_random({});
    testing_seams::RecordedAlerts().clear();
    return 0;
}
