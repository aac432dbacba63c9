#include "platform/interface/Screen.h"
#include "platform/internal/Overrides.h"

#include <QGuiApplication>
#include <QScreen>

BScreen::BScreen(screen_id) {}

BRect BScreen::Frame() const
{
    BRect o = layer::overrides().screenFrame;
    if (o.IsValid())
        return o;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return BRect(0, 0, 1023, 767);
    QRect g = s->geometry();
    return BRect(g.x(), g.y(), g.x() + g.width() - 1, g.y() + g.height() - 1);
}
