// The points where a test, a benchmark or a command-line tool may step into the layer.
// All of them are off in the game: nothing here is set by the shipped program. The
// testing library (platform/testing/) and the console mode (platform/app/Console.h) set
// them; the layer reads them.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/interface/Alert.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/net/PhoneServer.h"

class BWindow;

namespace layer {

// One drawing call of a view, as the drawing log keeps it.
struct DrawOp {
    enum Kind { Fill, Stroke, Line, Text } kind;
    BRect rect;       // Fill, Stroke
    BPoint a, b;      // Line ends; Text position (a)
    std::string text; // Text
    rgb_color color;  // the colour used
    float penSize;
};

struct Overrides {
    // Pulses come only from BWindow::DeliverPulse: SetPulseRate records the rate.
    bool manualPulses = false;
    // A process among many (a test): the signature is never claimed, the quit signals
    // keep their default action.
    bool isolated = false;
    // File panels are made but never shown.
    bool hiddenPanels = false;
    // Each view keeps a log of its drawing calls since its last full redraw.
    bool drawLog = false;
    // Answers every box instead of showing it; the result is the chosen button's index.
    std::function<int32(const alert_info&)> answerBox;
    // The application's folder instead of the executable's (empty: the executable's).
    std::string appDirectory;
    // The screens' frames, the main one first, instead of the real ones (empty: the real ones).
    std::vector<BRect> screenFrames;
    // Runs in an atomic replacement after the data is on disk, before the rename.
    std::function<void()> beforeReplace;
    // Files are never mapped for reading: their readers take the plain path.
    bool noMapping = false;
    // Runs when a file has been mapped for reading, before its bytes are read.
    std::function<void()> afterMapping;
    // Runs after a repaint of a shown window that left nothing drawn into it waiting.
    std::function<void(BWindow*)> painted;
    // Takes each sound effect that would be played (after mute and volume), instead of the
    // sound output; the output is then never opened.
    std::function<void(const char*)> soundPlayed;
    // Benchmarks: runs as a window hands a key to its focus view, just before its KeyDown.
    std::function<void(BWindow*, const char*)> keyHandled;
    // The folder of input devices watched for controllers instead of /dev/input (empty:
    // that one).
    std::string inputFolder;
    // The network interfaces instead of the machine's (unset: the machine's).
    std::optional<std::vector<net_interface>> interfaces;
};

Overrides& overrides();

} // namespace layer
