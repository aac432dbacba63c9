/*
 * Reads a monotonic clock in microseconds, maps errno values to the platform's status codes, and
 * waits for a given time. The wait has two forms: on the thread that owns the Qt application
 * object it keeps dispatching events until a deadline taken from the same clock, and on other
 * threads, or with no application object, it is a plain sleep.
 */
#include "platform/support/SupportDefs.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unistd.h>

bigtime_t system_time() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<bigtime_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

status_t status_from_errno(int err) {
    switch (err) {
    case 0:
        return B_OK;
    case ENOENT:
        return B_ENTRY_NOT_FOUND;
    case EEXIST:
        return B_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
        return B_PERMISSION_DENIED;
    case ENOTDIR:
        return B_NOT_A_DIRECTORY;
    case EISDIR:
        return B_IS_A_DIRECTORY;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return B_DEVICE_FULL;
    case ENOMEM:
        return B_NO_MEMORY;
    case EINVAL:
        return B_BAD_VALUE;
    default:
        return B_IO_ERROR;
    }
}

void snooze(bigtime_t us) {
    if (us <= 0)
        return;
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Other loopers keep running meanwhile. Processing by hand, not with a nested
        // QEventLoop, which returns at once once the application was told to exit.
        bigtime_t end = system_time() + us;
        for (bigtime_t now = system_time(); now < end; now = system_time()) {
            QCoreApplication::processEvents(
                QEventLoop::AllEvents,
                static_cast<int>(std::max<bigtime_t>(1, (end - now) / 1000)));
            QCoreApplication::sendPostedEvents();
            // The nap is at most 1 ms, so an event arriving meanwhile waits no longer than that;
            // with 300 microseconds left it sleeps about 300. The clock is read again because the
            // handlers run above may have used up the time.
            if (system_time() < end)
                usleep(static_cast<useconds_t>(
                    std::min<bigtime_t>(1000, std::max<bigtime_t>(0, end - system_time()))));
        }
        return;
    }
    usleep(static_cast<useconds_t>(us));
}
