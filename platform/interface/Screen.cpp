/*
 * Lists the desktop's screens as rectangles and lets a BScreen step through them. A BScreen stores
 * just an index, and the list is read afresh instead of cached, so its answers can change as
 * screens come and go. Frames set in the overrides replace Qt's list entirely.
 */
#include "platform/interface/Screen.h"
#include "platform/interface/Window.h"
#include "platform/internal/Overrides.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
std::vector<BRect> screen_frames() {
    const std::vector<BRect>& set = layer::overrides().screenFrames;
    if (!set.empty())
        return set;
    std::vector<BRect> frames;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {BRect(0, 0, 1023, 767)};
    auto add = [&](QScreen* s) {
        QRect g = s->geometry();
        // Inclusive edges need the - 1: a screen 1920 wide at x = 0 ends at 1919.
        frames.emplace_back(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
    };
    // The primary goes in first because index 0 stands for the main screen everywhere below.
    add(primary);
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            add(s);
    return frames;
}
} // namespace

BScreen::BScreen(screen_id id) : fIndex(id.id) {}

BScreen::BScreen(const BWindow* window) : fIndex(0) {
    if (!window)
        return;
    BRect f = window->Frame();
    // The centre can be fractional and fall between two screens, such as 1023.5 between edges 1023
    // and 1024; index 0 then stays.
    float x = (f.left + f.right) / 2, y = (f.top + f.bottom) / 2;
    std::vector<BRect> frames = screen_frames();
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].Contains(BPoint(x, y))) {
            fIndex = static_cast<int32>(i);
            return;
        }
}

bool BScreen::IsValid() const {
    return fIndex == 0 || (fIndex > 0 && fIndex < static_cast<int32>(screen_frames().size()));
}

BRect BScreen::Frame() const {
    std::vector<BRect> frames = screen_frames();
    if (fIndex < 0 || fIndex >= static_cast<int32>(frames.size()))
        return fIndex == 0 ? BRect(0, 0, 1023, 767) : BRect();
    return frames[static_cast<size_t>(fIndex)];
}

status_t BScreen::SetToNext() {
    if (fIndex >= 0 && fIndex + 1 < static_cast<int32>(screen_frames().size())) {
        ++fIndex;
        return B_OK;
    }
    // With -1, IsValid() is false, Frame() is an invalid rectangle and further calls keep failing.
    fIndex = -1;
    return B_ERROR;
}
