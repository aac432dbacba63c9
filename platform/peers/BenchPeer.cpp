// The measuring peer of the benchmarks (bench/): a minimal Qt 6 program, not the game. It
// lives here because only this folder includes Qt. A window of the game's size (765 wide, a menu
// bar of the same font, 309 pixels below it) with a three-menu bar and one painted widget of
// Japanese text.
//   peer            quits right after its first frame is on screen
//   peer --redraw   redraws its whole window on every 150 ms tick, the naive way, until killed
//   peer --one-rect repaints one small rectangle (20 x 23, filled) on every tick, until
//                   killed: what any Qt program pays for the smallest repaint of a tick
//   peer --one-rect --scale F   the same, its area below the menu bar, the rectangle and the
//                   texts enlarged by F, as the game draws at a scale
//   peer --one-rect --full-screen   the same in full screen (needs a window manager): the
//                   area at min(screen width / 765, screen height / 309), centred on black
//   peer --key      repaints the first seat block (99 x 89 at 178, 184 of the painted
//                   widget) in the other of two colours on every key press, until killed:
//                   the least any Qt program takes from a key to its pixels
#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The same family the game picks, at the game's widget size of 12 pixels.
QString japanese_family() {
    const QStringList families = QFontDatabase::families();
    for (const char* f :
         {"Noto Sans CJK JP", "IPAexGothic", "IPAPGothic", "IPAGothic", "VL PGothic"})
        if (families.contains(QString::fromUtf8(f)))
            return QString::fromUtf8(f);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

class Canvas : public QWidget {
public:
    explicit Canvas(QWidget* parent, bool quitAfterFirstFrame)
        : QWidget(parent), quitAfterFirstFrame(quitAfterFirstFrame) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    bool oneRect = false;
    bool fullScreen = false;
    qreal scale = 1; // the windowed factor; in full screen, taken from the widget's size
    int ticks = 0;
    bool keyed = false;
    int presses = 0;
    static constexpr QRect kSeat{178, 184, 99, 89};

    // The area's factor and where its corner is in the widget, as the game maps its views.
    qreal Factor() const {
        return fullScreen ? std::min(width() / 765.0, height() / 309.0) : scale;
    }
    QPoint Origin() const {
        if (!fullScreen)
            return {};
        qreal s = Factor();
        return {(width() - qRound(765 * s)) / 2, (height() - qRound(309 * s)) / 2};
    }
    // A rectangle of the area at 1, in the widget's pixels.
    QRect Mapped(int x, int y, int w, int h) const {
        qreal s = Factor();
        QPoint o = Origin();
        int left = o.x() + qRound(x * s), top = o.y() + qRound(y * s);
        return {left, top, o.x() + qRound((x + w) * s) - left, o.y() + qRound((y + h) * s) - top};
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        if (oneRect && ticks > 0) {
            p.fillRect(e->rect(), ticks % 2 ? QColor(0, 128, 0) : QColor(0, 0, 128));
            return;
        }
        if (keyed && presses > 0 && kSeat.contains(e->rect())) {
            p.fillRect(e->rect(), seatColour());
            return;
        }
        if (fullScreen)
            p.fillRect(rect(), Qt::black);
        p.fillRect(Mapped(0, 0, 765, 309), QColor(0, 0, 128));
        p.setRenderHint(QPainter::TextAntialiasing, true);
        qreal s = Factor();
        QFont f = font();
        f.setPixelSize(qRound(80 * s));
        p.setFont(f);
        p.setPen(QColor(255, 255, 255));
        p.drawText(Mapped(0, 20, 765, 100), Qt::AlignHCenter, QStringLiteral("ＫＷＩＺＯＲＡ"));
        f.setPixelSize(qRound(18 * s));
        p.setFont(f);
        p.drawText(Mapped(0, 160, 765, 24), Qt::AlignHCenter,
                   QStringLiteral("参加者を決めて下さい...スペースキーで決定！"));
        f.setPixelSize(qRound(12 * s));
        p.setFont(f);
        for (int i = 0; i < 4; ++i)
            p.drawText(Mapped(178 + 102 * i, 200, 98, 88), Qt::AlignHCenter,
                       QStringLiteral("ＣＯＭ５\n 上 ： Q\n決定： A\n 下 ： Z"));
        if (keyed)
            p.fillRect(kSeat, seatColour());
        if (quitAfterFirstFrame && !checkQueued) {
            // After the whole repaint pass, which ends with the flush to the screen.
            checkQueued = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    checkQueued = false;
                    if (window()->windowHandle() && window()->windowHandle()->isExposed())
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (!keyed || e->isAutoRepeat())
            return QWidget::keyPressEvent(e);
        ++presses;
        update(kSeat);
    }

private:
    QColor seatColour() const { return presses % 2 ? QColor(128, 0, 0) : QColor(0, 128, 0); }

    bool quitAfterFirstFrame;
    bool checkQueued = false;
};

} // namespace

int main(int argc, char** argv) {
    bool oneRect = argc > 1 && strcmp(argv[1], "--one-rect") == 0;
    bool keyed = argc > 1 && strcmp(argv[1], "--key") == 0;
    bool redraw = oneRect || (argc > 1 && strcmp(argv[1], "--redraw") == 0);
    bool fullScreen = false;
    qreal scale = 1;
    for (int i = 2; oneRect && i < argc; ++i) {
        if (strcmp(argv[i], "--full-screen") == 0)
            fullScreen = true;
        else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scale = std::clamp(atof(argv[++i]), 0.25, 8.0);
    }
    QApplication app(argc, argv);
    QFont font(japanese_family());
    font.setPixelSize(12);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("ＫＷＩＺＯＲＡ peer"));
    auto* bar = new QMenuBar(&window);
    bar->setNativeMenuBar(false);
    QMenu* game = bar->addMenu(QStringLiteral("G・ゲーム"));
    game->addAction(QStringLiteral("N・最初から始める"));
    game->addSeparator();
    game->addAction(QStringLiteral("Q・終了"), &app, &QCoreApplication::quit);
    bar->addMenu(QStringLiteral("T・ツール"))->addAction(QStringLiteral("C・コンバート"));
    QMenu* help = bar->addMenu(QStringLiteral("H・ヘルプ"));
    help->addAction(QStringLiteral("H・ヘルプ"));
    help->addAction(QStringLiteral("A・バージョン情報"));
    int barHeight = bar->sizeHint().height();
    bar->setGeometry(0, 0, 765, barHeight);
    auto* canvas = new Canvas(&window, !redraw && !keyed);
    canvas->oneRect = oneRect;
    canvas->fullScreen = fullScreen;
    canvas->scale = scale;
    canvas->keyed = keyed;
    if (keyed) {
        canvas->setFocusPolicy(Qt::StrongFocus);
        canvas->setFocus();
    }
    int areaW = qRound(765 * scale), areaH = qRound(309 * scale);
    canvas->setGeometry(0, barHeight, areaW, areaH);
    // Below where the benchmarks put the game's window, so both can be on screen at once;
    // the one-rectangle peer at the screen's lower right, over a corner of the other. At a
    // scale it takes the game's place (the benchmark raises whichever one it measures).
    if (fullScreen) {
        // The game hides its menu bar in full screen and fills the screen.
        bar->hide();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(canvas);
        window.showFullScreen();
    } else {
        window.setFixedSize(std::max(765, areaW), barHeight + areaH);
        if (scale != 1)
            window.move(40, 60);
        else if (oneRect)
            window.move(480, 1024 - (barHeight + 309));
        else
            window.move(40, 460);
        window.show();
    }

    QTimer tick;
    if (redraw) {
        tick.setTimerType(Qt::PreciseTimer);
        if (oneRect)
            QObject::connect(&tick, &QTimer::timeout, canvas, [canvas] {
                ++canvas->ticks;
                canvas->update(canvas->Mapped(100 + (canvas->ticks % 20) * 20, 100, 20, 23));
            });
        else
            QObject::connect(&tick, &QTimer::timeout, &window, [&window] { window.update(); });
        tick.start(150);
    }
    return app.exec();
}
