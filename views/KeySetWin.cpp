/*
 * Lets each seat's Up, Decide and Down be taken from a key or a controller, and tests whether four
 * Decide presses arrive together. DispatchMessage hands key and controller events aimed at the
 * window to KeyPressed, KeyReleased and ControllerEvent, which treat them as input for a running
 * capture, or otherwise as presses that light cells and feed the test. Captured keys go straight
 * into the shared gxCustomSet strings, two characters a seat, and Changed() then passes them on to
 * the controllers and the game window. Capture and test exclude each other: starting one ends the
 * other. TKeySetView keeps no state of its own and paints from the window's fields.
 */
#include "views/KeySetWin.h"

#include "platform/net/PhoneServer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/Records.h"

namespace {
constexpr float kWidth = 600, kHeight = 404;
constexpr float kFontSize = 12;
constexpr float kLine = 16;
// The table: a header, then one row a seat.
constexpr float kTableTop = 34, kRowTop = 56, kRowPitch = 28, kRowHeight = 24;
// Left edges of the Up, Decide and Down cells. With cells 52 wide the last one ends at 231, clear
// of the controller column at 246.
constexpr float kCellLeft[3] = {60, 120, 180};
constexpr float kCellWidth = 52;
constexpr float kPadLeft = 246;
constexpr float kNoticeTop = kRowTop + 4 * kRowPitch + 6;
// In microseconds, so a pulse comes every 0.1 s.
constexpr bigtime_t kTestPulse = 100000;
constexpr int32 kTestPulses = 10; // 1 s at 0.1 s a pulse after the first press
// Pulses without any press before the test ends itself: 100 at 0.1 s is 10 s.
constexpr int32 kTestGiveUp = 100;
constexpr float kTitleBar = 30; // room above the window for the window manager's title

const rgb_color kBack{232, 232, 232, 255};
const rgb_color kText{0, 0, 0, 255};
const rgb_color kCell{255, 255, 255, 255};
const rgb_color kLit{255, 200, 40, 255};
const rgb_color kWaiting{150, 200, 255, 255};
const rgb_color kWarn{160, 60, 0, 255};
const rgb_color kHint{90, 90, 90, 255};
// Below the warnings, above the buttons.
constexpr float kHintTop = kHeight - 40 - 2 * kLine - 6;

const char* const kStepNames[3] = {"上", "決定", "下"};

// Points into the live settings, so a write through it changes them at once. Steps are 0 Up, 1
// Decide, 2 Down throughout, and the index is not checked here.
char* key_string(int32 step) {
    char* strings[3] = {gxCustomSet.upKey, gxCustomSet.decideKey, gxCustomSet.downKey};
    return strings[step];
}

const char* default_string(int32 step) {
    // Static, because the returned pointers lead into this object and must outlive the call.
    static const TCustomSet defaults;
    const char* strings[3] = {defaults.upKey, defaults.decideKey, defaults.downKey};
    return strings[step];
}

// The seat's character of a step (the first of its pair), or 0.
char seat_key(int32 seat, int32 step) {
    // Each string holds two characters a seat, so seat 2 has indexes 4 and 5. A string too short
    // to reach the seat gives 0, which callers read as no key.
    const char* keys = key_string(step);
    size_t at = static_cast<size_t>(seat) * 2;
    return at < strlen(keys) ? keys[at] : 0;
}

// Whether the seat's pair of a step holds c.
bool pair_holds(int32 seat, int32 step, char c) {
    const char* keys = key_string(step);
    size_t at = static_cast<size_t>(seat) * 2, n = strlen(keys);
    // The test of c keeps 0, the value for no key, from matching anything; each index is checked
    // against the length because a string may end early or in mid-pair.
    return c && ((at < n && keys[at] == c) || (at + 1 < n && keys[at + 1] == c));
}

// A letter fills the pair with its two cases, anything else with itself twice. Seats before
// it that a short string does not reach get their default pairs.
void set_pair(int32 seat, int32 step, char c) {
    // Example: seat 2 with a string of length 2 copies defaults into indexes 2 and 3, writes 4 and
    // 5, and ends the string at 6. Seat 3 writes up to index 8, so the buffers need room for nine
    // characters.
    char* keys = key_string(step);
    const char* defaults = default_string(step);
    size_t at = static_cast<size_t>(seat) * 2, n = strlen(keys);
    for (size_t i = n; i < at; ++i)
        keys[i] = defaults[i];
    bool letter = std::isalpha(static_cast<unsigned char>(c));
    keys[at] = letter ? static_cast<char>(std::toupper(c)) : c;
    keys[at + 1] = letter ? static_cast<char>(std::tolower(c)) : c;
    // Only a string that ended before or inside this pair needs a new terminator; a longer one
    // keeps the seats after it.
    if (n < at + 2)
        keys[at + 2] = 0;
}

// Why a key that gives no printable ASCII character cannot be a seat's.
const char* refusal(const char* bytes) {
    // Space gets here because KeyPressed counts only 0x21 to 0x7e as printable, which leaves out
    // 0x20.
    if (strcmp(bytes, " ") == 0)
        return "スペースキーはバトルの開始に使うので、席のキーにはできません。";
    if (strcmp(bytes, "\n") == 0)
        return "Enterキーはバトルの開始に使うので、席のキーにはできません。";
    if (strcmp(bytes, "\x1b") == 0)
        return "Escキーは席のキーにはできません。";
    if (strcmp(bytes, "\t") == 0)
        return "Tabキーは席のキーにはできません。";
    // The arrow keys arrive as the single control bytes 0x1c to 0x1f.
    if (strlen(bytes) == 1 && bytes[0] >= 0x1c && bytes[0] <= 0x1f)
        return "矢印キーは席のキーにはできません。";
    return "このキーは席のキーにはできません（半角の英数字か記号のキーだけです）。";
}
} // namespace

// Must run after every change to the key strings, or the controllers go on with the old
// characters; Changed() does this for the window. A seat without a key passes 0.
void apply_controller_keys() {
    for (int32 seat = 0; seat < kPlayers; ++seat)
        BControllers::Default().SetSeatKeys(seat, seat_key(seat, 0), seat_key(seat, 1),
                                            seat_key(seat, 2));
}

// The prompt, the table of seats, the last notice and the warnings or test results.
class TKeySetView : public BView {
public:
    explicit TKeySetView(TKeySetWin* owner)
        : BView(BRect(0, 0, kWidth - 1, kHeight - 1), "KeySetView", B_FOLLOW_ALL_SIDES,
                B_WILL_DRAW),
          win(owner) {
        SetViewColor(kBack);
        SetLowColor(kBack);
        SetFontSize(kFontSize);
    }
    void Pulse() override { win->Pulse(); }
    void Draw(BRect) override;

private:
    // Takes the top of the line, whereas DrawString wants the baseline, hence the added ascent.
    // The high colour stays changed afterwards.
    void Text(const char* text, float x, float top, rgb_color colour = kText) {
        font_height fh;
        GetFontHeight(&fh);
        SetHighColor(colour);
        DrawString(text, BPoint(x, top + fh.ascent));
    }
    TKeySetWin* win;
};

// Rebuilds everything from the window's current state, so a method that changes what is shown only
// has to call Invalidate().
void TKeySetView::Draw(BRect) {
    BString prompt;
    if (win->captureSeat >= 0) {
        prompt << win->SeatName(win->captureSeat) << "の「" << kStepNames[win->captureStep]
               << "」のキーか、コントローラーのボタンを押して下さい。";
    } else if (win->testArmed) {
        prompt = "同時押しテスト：4人で同時に「決定」を押して下さい。";
    } else {
        prompt = "席の「設定」を押し、上・決定・下のキーかボタンを順に押して下さい。";
    }
    Text(prompt.String(), 10, 10);

    Text("席", 20, kTableTop);
    for (int32 k = 0; k < 3; ++k)
        Text(kStepNames[k], kCellLeft[k] + (kCellWidth - StringWidth(kStepNames[k])) / 2,
             kTableTop);
    Text("コントローラー・スマホ", kPadLeft, kTableTop);
    std::vector<controller_info> attached = BControllers::Default().Attached();
    std::vector<controller_binding> bound = BControllers::Default().Bindings();
    for (int32 s = 0; s < kPlayers; ++s) {
        float top = kRowTop + s * kRowPitch;
        Text(win->SeatName(s).String(), 20, top + 5);
        for (int32 k = 0; k < 3; ++k) {
            // Rectangle edges are inclusive, so a cell 52 wide ends at left + 51.
            BRect cell(kCellLeft[k], top, kCellLeft[k] + kCellWidth - 1, top + kRowHeight - 1);
            bool waiting = win->captureSeat == s && win->captureStep == k;
            // A held key's colour wins over the colour of the cell waiting for capture.
            SetHighColor(win->IsLit(s, k) ? kLit : waiting ? kWaiting : kCell);
            FillRect(cell);
            SetHighColor(kText);
            StrokeRect(cell);
            char c[2] = {seat_key(s, k), 0};
            const char* shown = c[0] ? c : "－";
            Text(shown, cell.left + (kCellWidth - StringWidth(shown)) / 2, top + 5);
        }
        // Later findings replace earlier ones: no controller, then one bound to the seat but
        // perhaps unplugged, then the name of one that is attached.
        BString pad("なし");
        for (const controller_binding& b : bound)
            if (b.seat == s)
                pad = "（外れています）";
        for (const controller_info& i : attached)
            if (i.seat == s)
                pad = i.name.Length() ? i.name : BString("（名前のないコントローラー）");
        // A phone plays the seat beside its keys and controller.
        if (phone_seat_info phone = layer::phone_seat(s); phone.held) {
            BString held("スマホ");
            if (!phone.nickname.empty())
                held << "（" << phone.nickname.c_str() << "）";
            if (!phone.connected)
                held << "・切断中";
            // The phone replaces the text for no controller, but is appended after a controller's
            // name.
            pad = pad == "なし" ? held : pad << "／" << held;
        }
        // A long name is cut to the room before the seat's button.
        BString fit(pad);
        // Cuts one whole UTF-8 character at a time: bytes of the form 10xxxxxx continue a
        // character, so n steps back to its first byte. For a three-byte kana it moves from the
        // third byte to the first. The ellipsis is not measured; text cut to 250 ends by 496,
        // leaving 14 pixels for it before the button at 510.
        while (fit.Length() > 0 && StringWidth(fit.String()) > 250) {
            int32 n = fit.Length() - 1;
            while (n > 0 && (static_cast<unsigned char>(fit[n]) & 0xc0) == 0x80)
                --n;
            fit.Truncate(n);
            pad = fit;
            pad << "…";
        }
        Text(pad.String(), kPadLeft, top + 5);
    }
    float y = kNoticeTop;
    Text(win->notice.String(), 10, y);
    y += kLine + 4;
    for (const BString& line : win->testLines) {
        Text(line.String(), 10, y);
        y += kLine;
    }
    // Warnings take the room left above the hints and the rest are dropped. Starting at 194 with
    // no test lines, eight fit above 326; after a full test's five lines, three do.
    for (const BString& line : win->Warnings()) {
        if (y + kLine > kHintTop)
            break;
        Text(line.String(), 10, y, kWarn);
        y += kLine;
    }
    Text("コントローラーの上・決定・下は席のキーと同じに働きます（参加者の切り替えも）。", 10,
         kHintTop, kHint);
    Text("スタートボタン：参加者を決める画面では対戦開始（スペースと同じ）、対戦中は何もしません。",
         10, kHintTop + kLine, kHint);
}

TKeySetWin::TKeySetWin(BWindow* game)
    : BWindow(BRect(0, 0, kWidth - 1, kHeight - 1), "キーとコントローラーの設定", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_NOT_ZOOMABLE),
      gameToken(game ? game->Token() : 0) {
    view = new TKeySetView(this);
    // Buttons never take the keys: every key is the capture's or the test's.
    const uint32 follow = B_FOLLOW_LEFT | B_FOLLOW_TOP, flags = B_WILL_DRAW;
    for (int32 s = 0; s < kPlayers; ++s) {
        // Each button carries its own seat number, so one case in MessageReceived serves all four
        // rows.
        auto* m = new BMessage(kMsgKeySetSeat);
        m->AddInt32("seat", s);
        float top = kRowTop + s * kRowPitch;
        seatButtons[s] = new BButton(BRect(510, top, 589, top + kRowHeight - 1), "SeatButton",
                                     "設定", m, follow, flags);
        view->AddChild(seatButtons[s]);
    }
    float bottom = kHeight - 40;
    view->AddChild(new BButton(BRect(10, bottom, 169, bottom + 27), "DefaultsButton",
                               "標準のキーに戻す", new BMessage(kMsgKeySetDefaults), follow,
                               flags));
    view->AddChild(new BButton(BRect(180, bottom, 339, bottom + 27), "TestButton", "同時押しテスト",
                               new BMessage(kMsgKeySetTest), follow, flags));
    view->AddChild(new BButton(BRect(490, bottom, 589, bottom + 27), "CloseButton", "閉じる",
                               new BMessage(kMsgKeySetClose), follow, flags));
    ResizeTo(kWidth - 1, kHeight - 1);
    AddChild(view);
    view->MakeFocus(true);
    SetPulseRate(0); // pulses only while the rollover test waits
    // The destructor must undo this, or controller events would still be directed at a destroyed
    // window.
    BControllers::Default().SetListener(this);
    if (game) {
        // Over the game, at its scale: readable from where the game is read.
        SetScale(game->Scale());
        // In full screen the window is centred on the screen instead of the game's frame.
        BRect over = game->IsFullScreen() ? BScreen(game).Frame() : game->Frame();
        BRect own = Frame();
        float left = std::round((over.left + over.right - own.Width()) / 2);
        float top = std::round((over.top + over.bottom - own.Height()) / 2);
        // On the screen, title bar and all, where a game larger than the screen is not.
        BRect screen = BScreen(game).Frame();
        // The lower bound is applied last, so if the window is larger than the screen its left and
        // top edges, with the title bar, stay visible and the far edges run off.
        left = std::max(std::min(left, screen.right - own.Width()), screen.left);
        top = std::max(std::min(top, screen.bottom - own.Height()), screen.top + kTitleBar);
        MoveTo(left, top);
    }
}

TKeySetWin::~TKeySetWin() {
    BControllers::Default().SetListener(nullptr);
}

BString TKeySetWin::SeatName(int32 seat) const {
    BString name;
    // The addition binds before the shift, so seat 0 is shown as 1.
    name << seat + 1 << "Ｐ";
    return name;
}

void TKeySetWin::MessageReceived(BMessage* message) {
    switch (message->what) {
    case kMsgKeySetSeat: {
        int32 seat = -1;
        // The seat indexes arrays from here on, so a missing or out-of-range value is dropped.
        if (message->FindInt32("seat", &seat) == B_OK && seat >= 0 && seat < kPlayers)
            StartCapture(seat);
        break;
    }
    case kMsgKeySetDefaults: {
        TCustomSet defaults;
        strcpy(gxCustomSet.upKey, defaults.upKey);
        strcpy(gxCustomSet.decideKey, defaults.decideKey);
        strcpy(gxCustomSet.downKey, defaults.downKey);
        // These flags describe captured characters, which the defaults have just replaced; left
        // set, they would give Shift warnings for the wrong keys.
        memset(shifted, 0, sizeof shifted);
        captureSeat = captureStep = -1;
        notice = "標準のキーに戻しました。";
        Changed();
        break;
    }
    case kMsgKeySetTest:
        captureSeat = captureStep = -1;
        testArmed = true;
        testPulses = 0;
        presses.clear();
        testLines.clear();
        notice = "";
        // The view needs the flag and the window needs a rate for pulses to arrive; each place
        // that ends the test takes both away again.
        view->SetFlags(view->Flags() | B_PULSE_NEEDED);
        SetPulseRate(kTestPulse);
        view->Invalidate();
        break;
    case kMsgKeySetClose:
        PostMessage(B_QUIT_REQUESTED);
        break;
    default:
        BWindow::MessageReceived(message);
        break;
    }
}

// Key events aimed at the window stop here and never reach the base class. Messages for other
// handlers, and kinds not listed, take the normal path.
void TKeySetWin::DispatchMessage(BMessage* message, BHandler* target) {
    if (target == this) {
        switch (message->what) {
        case B_KEY_DOWN:
            KeyPressed(message);
            return;
        case B_KEY_UP:
            KeyReleased(message);
            return;
        case B_UNMAPPED_KEY_DOWN:
            if (captureSeat >= 0)
                Refuse("文字の出ないキーは席のキーにはできません。");
            return;
        case B_CONTROLLER_EVENT:
            ControllerEvent(message);
            return;
        case B_CONTROLLERS_CHANGED:
            view->Invalidate();
            return;
        default:
            break;
        }
    }
    BWindow::DispatchMessage(message, target);
}

// Begins at Up; each accepted press moves on one step, and after Down both capture fields return
// to -1. An unfinished test is dropped without a result, while lines from an earlier one stay on
// view.
void TKeySetWin::StartCapture(int32 seat) {
    testArmed = false;
    view->SetFlags(view->Flags() & ~B_PULSE_NEEDED);
    SetPulseRate(0);
    captureSeat = seat;
    captureStep = 0;
    notice = "";
    view->Invalidate();
}

namespace {
// The physical key of a key message: its code, or its character where there is none.
int32 key_code(BMessage* message, char c) {
    int32 code = 0;
    message->FindInt32("code", &code);
    // The offset keeps characters apart from small key codes: without a code, "a" (97) becomes
    // 65633.
    return code ? code : 0x10000 + static_cast<unsigned char>(c);
}
} // namespace

// During a capture the key is either taken or refused and lights nothing. Otherwise it lights
// every cell whose pair holds it, and a Decide cell also counts for an armed test.
void TKeySetWin::KeyPressed(BMessage* message) {
    const char* bytes = nullptr;
    bool repeat = false;
    int32 mods = 0;
    // Stands in when the message carries no time of its own.
    bigtime_t when = system_time();
    if (message->FindString("bytes", &bytes) != B_OK || !bytes || !*bytes)
        return;
    message->FindBool("repeat", &repeat);
    message->FindInt32("modifiers", &mods);
    message->FindInt64("when", &when);
    // A key held down would otherwise go on to fill the following capture steps as well.
    if (repeat)
        return;
    bool printable = strlen(bytes) == 1 && bytes[0] >= 0x21 && bytes[0] <= 0x7e;
    if (captureSeat >= 0) {
        if (printable)
            TakeKey(bytes[0], mods & B_SHIFT_KEY);
        else
            Refuse(refusal(bytes));
        return;
    }
    bool owned = false;
    int32 code = key_code(message, bytes[0]);
    for (int32 s = 0; s < kPlayers; ++s)
        for (int32 k = 0; k < 3; ++k)
            if (printable && pair_holds(s, k, bytes[0])) {
                owned = true;
                // One key can belong to several seats, so each match gets its own entry for
                // KeyReleased to undo.
                held.push_back({code, s, k});
                Light(s, k, true);
                if (k == 1 && testArmed)
                    TestPress(s, false, bytes[0], when);
            }
    // While the test is armed a stray key leaves the notice alone.
    if (!owned && !testArmed) {
        notice = printable ? BString("「") << bytes << "」はどの席のキーでもありません。"
                           : BString("このキーはどの席のキーでもありません。");
        view->Invalidate();
    }
}

// Matches by physical key, not character, because Shift may have changed between press and release
// and the cell would then stay lit.
void TKeySetWin::KeyReleased(BMessage* message) {
    const char* bytes = nullptr;
    if (message->FindString("bytes", &bytes) != B_OK || !bytes)
        return;
    int32 code = key_code(message, bytes[0]);
    // The index advances only when nothing is erased, since erasing moves the next entry into the
    // current place.
    for (size_t i = 0; i < held.size();) {
        if (held[i].code == code) {
            Light(held[i].seat, held[i].step, false);
            held.erase(held.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// During a capture any controller may answer, whatever seat it has, and is assigned to the
// capturing seat. Otherwise the event lights its seat's cell and may count for the test.
void TKeySetWin::ControllerEvent(BMessage* message) {
    const char* id = "";
    const char* name = "";
    int32 seat = -1, action = -1, button = -1;
    bool pressed = false;
    bigtime_t when = system_time();
    message->FindString("id", &id);
    message->FindString("name", &name);
    message->FindInt32("seat", &seat);
    message->FindInt32("action", &action);
    message->FindInt32("button", &button);
    message->FindBool("pressed", &pressed);
    message->FindInt64("when", &when);
    // A negative button number means the press came from the direction pad or a stick.
    bool direction = button < 0;
    if (captureSeat >= 0) {
        if (!pressed)
            return;
        if (action == B_CONTROLLER_START) {
            Refuse("スタートボタンはバトルの開始に使うので、席のボタンにはできません。");
            return;
        }
        if (captureStep == B_CONTROLLER_DECIDE && direction) {
            Refuse("決定には、十字キーやスティックでなくボタンを押して下さい。");
            return;
        }
        BControllers& pads = BControllers::Default();
        pads.Assign(id, captureSeat);
        // A direction is stored as -1 instead of a button number; the notice counts buttons from
        // 1, so button 0 is shown as 1.
        pads.SetButton(id, captureStep, direction ? -1 : button);
        notice = SeatName(captureSeat);
        notice << "の" << kStepNames[captureStep] << "を「" << name << "」の";
        if (direction)
            notice << "十字キー・スティックにしました。";
        else
            notice << "ボタン" << button + 1 << "にしました。";
        if (++captureStep > 2)
            captureSeat = captureStep = -1;
        Changed();
        return;
    }
    if (seat < 0) {
        if (pressed) {
            notice = "「";
            notice << name << "」には席がありません（席の「設定」で選べます）。";
            view->Invalidate();
        }
        return;
    }
    // An action of -1 passes this test too, but Light() ignores steps outside 0 to 2.
    if (action <= B_CONTROLLER_DOWN)
        Light(seat, action, pressed);
    if (pressed && action == B_CONTROLLER_DECIDE && testArmed)
        TestPress(seat, true, 0, when);
}

void TKeySetWin::TakeKey(char c, bool shift) {
    int32 seat = captureSeat, step = captureStep;
    set_pair(seat, step, c);
    // Letters are stored in both cases and work with or without Shift; a character such as "!"
    // needs it held, which Warnings() reports.
    shifted[seat][step] = shift && !std::isalpha(static_cast<unsigned char>(c));
    char s[2] = {c, 0};
    notice = SeatName(seat);
    notice << "の" << kStepNames[step] << "を「" << s << "」にしました。";
    if (++captureStep > 2)
        captureSeat = captureStep = -1;
    Changed();
}

// Leaves the capture fields alone, so the same step goes on waiting for another press.
void TKeySetWin::Refuse(const char* why) {
    notice = why;
    view->Invalidate();
}

void TKeySetWin::Changed() {
    apply_controller_keys();
    // The game window is looked up by token each time instead of through a kept pointer; if the
    // lookup gives no looper, the post is skipped.
    if (auto* game = dynamic_cast<BLooper*>(BHandler::FromToken(gameToken)))
        game->PostMessage(kMsgKeysChanged);
    view->Invalidate();
}

// Counts presses instead of keeping a flag, so a cell held by both a key and a controller stays
// lit until both let go.
void TKeySetWin::Light(int32 seat, int32 step, bool on) {
    if (seat < 0 || seat >= kPlayers || step < 0 || step > 2)
        return;
    int32& n = lit[seat][step];
    // Stops at zero because a release can come without a counted press: the controller press that
    // completes a capture lights nothing, yet its release arrives afterwards.
    n = on ? n + 1 : std::max<int32>(0, n - 1);
    view->Invalidate();
}

// Worked out afresh on each call from the key strings, the Shift flags and NumLock. If seats 0 and
// 2 both use A, one line appears, under seat 2 and naming seat 0; the search stops at the first
// earlier seat found.
std::vector<BString> TKeySetWin::Warnings() const {
    std::vector<BString> out;
    for (int32 s = 0; s < kPlayers; ++s)
        for (int32 k = 0; k < 3; ++k) {
            char c = seat_key(s, k);
            if (!c)
                continue;
            char key[2] = {c, 0};
            // Said once, at the later seat.
            for (int32 t = 0; t < s; ++t) {
                bool shared = false;
                for (int32 j = 0; j < 3; ++j)
                    shared = shared || pair_holds(t, j, c) ||
                             pair_holds(t, j, static_cast<char>(std::tolower(c)));
                if (shared) {
                    BString line(SeatName(s));
                    line << "の" << kStepNames[k] << "「" << key << "」は" << SeatName(t)
                         << "のキーでもあります。";
                    out.push_back(line);
                    break;
                }
            }
            if (shifted[s][k]) {
                BString line(SeatName(s));
                line << "の" << kStepNames[k] << "「" << key
                     << "」はShiftが要ります（押す間、他の席の数字・記号が変わります）。";
                out.push_back(line);
            }
        }
    // Only a state of exactly 0 brings the digit warnings; each seat gets at most one, however
    // many of its keys are digits.
    if (num_lock_state() == 0)
        for (int32 s = 0; s < kPlayers; ++s) {
            bool digits = false;
            for (int32 k = 0; k < 3; ++k)
                digits = digits || std::isdigit(static_cast<unsigned char>(seat_key(s, k)));
            if (digits) {
                BString line(SeatName(s));
                line << "のキーは数字です。NumLockがオフなので、上の段の数字キーでだけ押せます。";
                out.push_back(line);
            }
        }
    return out;
}

void TKeySetWin::TestPress(int32 seat, bool controller, char key, bigtime_t when) {
    for (const TKeyPress& p : presses)
        if (p.seat == seat)
            return; // the first of each seat
    // Kept in the order of arrival, which FinishTest() uses to number the lines.
    presses.push_back({seat, controller, key, when});
    if (presses.size() == 1)
        testPulses = 0; // the others have a second from the first press
    view->Invalidate();
}

// Counts time for the test: it gives up after 100 pulses with no press, or finishes on the tenth
// pulse after the first press, since TestPress() restarts the count there.
void TKeySetWin::Pulse() {
    if (!testArmed)
        return;
    ++testPulses;
    if (presses.empty() && testPulses >= kTestGiveUp) {
        testArmed = false;
        view->SetFlags(view->Flags() & ~B_PULSE_NEEDED);
        SetPulseRate(0);
        notice = "決定が押されませんでした。もう一度「同時押しテスト」を押して下さい。";
        view->Invalidate();
        return;
    }
    if (!presses.empty() && testPulses >= kTestPulses)
        FinishTest();
}

// Needs at least one press, because times are measured from the front entry; Pulse() calls it only
// then.
void TKeySetWin::FinishTest() {
    testArmed = false;
    view->SetFlags(view->Flags() & ~B_PULSE_NEEDED);
    SetPulseRate(0);
    testLines.clear();
    testLines.push_back("届いた順（最初の押下からの時間）：");
    bigtime_t first = presses.front().when;
    bool keyboardLost = false;
    int32 order = 0;
    for (const TKeyPress& p : presses) {
        BString line;
        line << ++order << ". " << SeatName(p.seat) << "　";
        if (p.controller) {
            line << "コントローラー";
        } else {
            char k[2] = {p.key, 0};
            line << "キー「" << k << "」";
        }
        char ms[32];
        // Times are in microseconds, so a press 1500 after the first is shown as 1.5 ms.
        snprintf(ms, sizeof ms, "　%.1f ms", static_cast<double>(p.when - first) / 1000.0);
        line << ms;
        testLines.push_back(line);
    }
    BString lost;
    std::vector<controller_info> pads = BControllers::Default().Attached();
    for (int32 s = 0; s < kPlayers; ++s) {
        bool arrived = false;
        for (const TKeyPress& p : presses)
            arrived = arrived || p.seat == s;
        // A missing seat with no attached controller is put down to the keyboard, which adds the
        // line about key combinations below.
        if (!arrived) {
            lost << (lost.Length() ? "、" : "") << SeatName(s);
            // A seat without a controller pressed a key.
            keyboardLost =
                keyboardLost || std::none_of(pads.begin(), pads.end(),
                                             [s](const controller_info& i) { return i.seat == s; });
        }
    }
    if (lost.Length() == 0) {
        notice = "4人の決定がすべて届きました。";
    } else {
        notice = "届かなかった押下があります：";
        notice << lost << "の決定が失われました。";
        if (keyboardLost)
            testLines.push_back("キーボードがこの組み合わせの同時押しを受け付けていません。");
    }
    presses.clear();
    view->Invalidate();
}
