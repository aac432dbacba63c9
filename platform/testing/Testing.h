// Seams for tests: manual time, message draining, alert answers, draw logs, images.
#pragma once
#include "platform/interface/Alert.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/internal/Overrides.h"
#include "platform/support/SupportDefs.h"
#include <functional>
#include <string>
#include <vector>

class BLooper;
class BView;
class BWindow;

namespace testing_seams {

// Turns the seams on: SetPulseRate only records the rate, the signature is never claimed.
// Call before the application object is made.
void EnableTestMode();
bool TestModeActive();

// One pulse tick of the window, then what the tick posted is dispatched.
void DeliverPulse(BWindow* window);
// Dispatches everything queued for the looper (and what that posts) and redraws.
void DrainMessages(BLooper* looper);
// The same for every looper, until all queues are empty.
void DrainAll();

// Boxes: every BAlert::Go is recorded and answered by the responder instead of shown.
using AlertRecord = alert_info;
using AlertResponder = std::function<int32(const AlertRecord&)>;
void SetAlertResponder(AlertResponder responder); // null: show real boxes
// Prints each box's text on standard error and answers 0 (benchmarks).
void UseStderrResponder();
std::vector<AlertRecord>& RecordedAlerts();
// Answers the next boxes with these indexes in turn (then 0), and records them.
void AnswerAlerts(std::vector<int32> answers);

// Drawing log of one view since its last full redraw.
using DrawOp = layer::DrawOp;
const std::vector<DrawOp>& DrawLog(BView* view);
void ClearDrawLog(BView* view);
// Texts drawn since the last full redraw, in order.
std::vector<std::string> DrawnTexts(BView* view);
// Texts prepared (BView::PrepareString) since the view was made, in order, with their places
// (the oldest dropped, as from the drawing log, past 20,000).
const std::vector<DrawOp>& PreparedLog(BView* view);

// The repaints a view asks for, in its image's pixels, kept from the call that turns
// keeping on; each call to TakeRepaints hands over those since the last.
void KeepRepaints(BView* view);
std::vector<BRect> TakeRepaints(BView* view);

// Pixels.
rgb_color PixelAt(BView* view, int x, int y);
bool SaveViewImage(BView* view, const char* pngPath);
// The whole window as composed on screen (views above their parents).
bool SaveWindowImage(BWindow* window, const char* pngPath);
rgb_color WindowPixelAt(BWindow* window, int x, int y);
// The window's pixels (row by row) when only the given rectangles of its pixels are
// repainted, over magenta: as the screen gets a repaint of several rectangles at once.
std::vector<rgb_color> RepaintedWindowPixels(BWindow* window, const std::vector<BRect>& rects);
// Whether the view keeps pixels of its own (one that only shows its colour keeps none).
bool HoldsImage(BView* view);

// Keys as the desktop sends them, through the window's real key path.
enum class Key { Return, Enter, Space, Tab, Backspace, Escape, Left, Right, Up, Down, F1 };
void SendKey(BWindow* window, Key key);
void SendText(BWindow* window, const char* text); // one printable key per character
// One of Qt's own texts (a dialog label, a menu entry) as Qt shows it now.
std::string QtText(const char* context, const char* source);
// Asks the window to close, as its close button or the window manager does.
void RequestClose(BWindow* window);

// Places and screens.
void SetAppDirectory(const char* path); // null: the executable's folder
void SetScreenFrame(BRect frame);       // invalid rect: the real screen
// Several screens, the main one first (empty: the real ones).
void SetScreenFrames(const std::vector<BRect>& frames);

// Called by an atomic replacement after writing, before renaming.
void SetBeforeReplaceHook(std::function<void()> hook);
// Called when a file has been mapped for reading, before its bytes are read (null: none).
void SetAfterMappingHook(std::function<void()> hook);
// Whether files may be mapped for reading (they may by default); off, readers use read().
void AllowFileMapping(bool allow);

// Game controllers: SDL's virtual ones, attached as a real one is plugged in. The
// controllers must be started (BControllers::Default().Start). A virtual controller starts
// no timer and wakes nothing: pump after each change, as a device's readable file would.
// Buttons of a virtual game pad, as SDL maps them.
enum PadButton {
    kPadSouth = 0,
    kPadEast = 1,
    kPadWest = 2,
    kPadNorth = 3,
    kPadStart = 6,
    kPadUp = 11,
    kPadDown = 12
};
// The left stick's upright axis of a virtual game pad (the stick of a plain joystick: 1 too).
constexpr int kPadLeftY = 1;
// A game pad (gameController) or a plain joystick of five buttons, one stick and one hat (a
// party buzzer, an arcade encoder); a handle, or -1.
int AttachVirtualPad(bool gameController = true, const char* name = "Virtual pad");
void DetachVirtualPad(int pad);
void SetPadButton(int pad, int button, bool down);
void SetPadAxis(int pad, int axis, int value);
void SetPadHat(int pad, int value); // SDL's hat bits: 1 up, 4 down
void PumpControllers();
// The folder whose readable devices let the controllers open SDL (null: /dev/input); set
// before the controllers start.
void SetInputFolder(const char* path);
// Runs the event loop until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition, bigtime_t timeout = 5000000);
// Runs the event loop for the time.
void RunEventsFor(bigtime_t time);
// The ties' next draws (each taken modulo the places a press may take); empty: the
// generator's.
void ScriptTies(std::vector<uint32> values);
// A printable key through the real key path with the desktop's timestamp (0: none) and
// modifiers (B_SHIFT_KEY); the release follows when `release`.
void SendKeyAt(BWindow* window, char c, uint64 timestamp, uint32 modifiers = 0,
               bool release = true);
// A key that gives no character (Qt's key code), as the desktop sends it.
void SendUnmappedKey(BWindow* window, int qtKey);
// Num Lock as the keyboard reports it: 1 on, 0 off, -1 the real state.
void SetNumLock(int state);
// Benchmarks: called with a key's bytes right before a window hands it to its focus view's
// KeyDown (null: none).
void SetKeyDownHook(std::function<void(const char*)> hook);

// Benchmarks: called after a repaint of a shown window that left nothing drawn into it
// waiting (every view redrawn and painted on screen). Set before the windows are made;
// null: none.
void SetPaintedHook(std::function<void(BWindow*)> hook);
// Benchmarks: called with a key's bytes as a window hands it to its focus view (null: none).
void SetKeyHandledHook(std::function<void(BWindow*, const char*)> hook);

// Sound effects: in test mode each effect that would play is recorded by name instead (the
// last 256 at most, so a long soak keeps its memory level).
std::vector<std::string>& RecordedSounds();
// The real sound output instead of the record (benchmarks of sound).
void UseRealSound();

} // namespace testing_seams
