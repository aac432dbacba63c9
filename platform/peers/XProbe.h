// The benchmarks' own connection to the X server of $DISPLAY: key presses through XTest, as
// a keyboard sends them, and pixels read back from the server's frame buffer. Plain types
// only, so that the drivers in bench/ include no X header.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class XProbe {
public:
    XProbe();
    ~XProbe();

    // Empty when connected and XTest is there; otherwise what is missing.
    const std::string& Error() const { return error; }

    // A pixel of the default screen as 0xRRGGBB, as the server holds it now.
    uint32_t Pixel(int x, int y);
    // A rectangle of the screen, row by row, in the same form.
    std::vector<uint32_t> Area(int x, int y, int width, int height);

    // Gives the window (its id as xdotool prints it) the keyboard focus; returns once the
    // server has done it.
    void Focus(unsigned long window);
    // Presses or releases the key of a key name ("z", "space"), sent at once; false if the
    // keyboard has no such key.
    bool Key(const char* name, bool down);

private:
    struct Impl;
    std::unique_ptr<Impl> impl; // one connection: not copied
    std::string error;
};
