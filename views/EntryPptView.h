// The entry screen behind the seat panels: the title with its shadow and a blinking prompt.
#pragma once
#include "views/BaseView.h"

inline constexpr rgb_color EntrySeatCol{255, 255, 128, 255};
inline constexpr rgb_color EntryHintCol{176, 200, 240, 255};

class TEntryPptView : public TBaseView {
public:
    explicit TEntryPptView(BRect frame);
    ~TEntryPptView() override;

    // The base's set-up, the entry colours, and its own pulse for the blinking.
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    // Flips the prompt and draws or erases it.
    void Pulse() override;
    void DrawPpt();

    bool PromptVisible() const { return promptVisible; }
    // Where the prompt stands (and what an erase fills), in the 18-pixel font.
    BRect PromptRect();
    // The seat numbers ("1Ｐ"-"4Ｐ"), each centred over its panel's column between the
    // title and the prompt, and the line below the panels that says what a seat's keys do.
    void DrawSeats();
    static constexpr float kSeatsTop = 132;
    static constexpr float kHintTop = 282;
    static const char* const kHint;

private:
    bool promptVisible = true;
    // The sizes of the 80- and 18-pixel lines, both taken from the font copied on attach,
    // so that every redraw and blink uses the same sizes and an erase covers the prompt.
    float titleSize = 0;
    float promptSize = 0;
};
