/*
 * Both launches end in one detached xdg-open, so B_OK says that the process started, not that the
 * document opened.
 */
#include "platform/app/Roster.h"
#include "platform/app/Message.h"

#include <QProcess>
#include <QStringList>

#include <sys/stat.h>

static const BRoster gRoster;
const BRoster* be_roster = &gRoster;

static status_t launch_detached(const QStringList& args) {
    return QProcess::startDetached("xdg-open", args) ? B_OK : B_LAUNCH_FAILED;
}

status_t BRoster::Launch(const entry_ref* ref, const BMessage*, team_id*) const {
    if (!ref || ref->name.empty())
        return B_BAD_VALUE;
    std::string path = ref->Path();
    struct stat st;
    // stat follows links, so a link whose target is gone also counts as not found.
    if (stat(path.c_str(), &st) != 0)
        return B_ENTRY_NOT_FOUND;
    return launch_detached({QString::fromStdString(path)});
}

status_t BRoster::Launch(const char* mimeType, int argc, const char* const* args, team_id*) const {
    if (!mimeType)
        return B_BAD_VALUE;
    QStringList list;
    for (int i = 0; i < argc; ++i)
        if (args && args[i])
            list << QString::fromUtf8(args[i]);
    // Null args, argc 0 or nothing but null entries: xdg-open would have nothing to open.
    if (list.isEmpty())
        return B_BAD_VALUE;
    return launch_detached(list);
}
