/*
 * Little may be done inside a signal handler, so it just writes a byte to a socket pair, and a Qt
 * notifier on the other end makes the call from the event loop. catch_quit_signals must come
 * first, as on_quit_signals does nothing without the pair.
 */
#include "platform/app/Signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalPipe[2] = {-1, -1};
QSocketNotifier* gSignalNotifier = nullptr;

void on_signal(int) {
    // The interrupted code may still have to read errno, which write can change.
    int saved = errno;
    char c = 1;
    if (gSignalPipe[1] >= 0)
        (void)!write(gSignalPipe[1], &c, 1);
    errno = saved;
}
} // namespace

void layer::catch_quit_signals() {
    if (gSignalPipe[0] >= 0 || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    // A burst of signals must never block the handler once the buffer is full.
    fcntl(gSignalPipe[1], F_SETFL, fcntl(gSignalPipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void layer::on_quit_signals(std::function<void()> onSignal) {
    if (gSignalPipe[0] < 0 || gSignalNotifier)
        return;
    gSignalNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(gSignalNotifier, &QSocketNotifier::activated,
                     [onSignal = std::move(onSignal)] {
                         // Signals waiting together share a call: 20 bytes give two, for 16 and
                         // then 4.
                         char buf[16];
                         (void)!read(gSignalPipe[0], buf, sizeof buf);
                         onSignal();
                     });
}

void layer::release_quit_signals() {
    // The handlers and the pair stay: later signals are still caught, but call nothing.
    delete gSignalNotifier;
    gSignalNotifier = nullptr;
}
