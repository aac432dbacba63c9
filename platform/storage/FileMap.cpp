#include "platform/storage/FileMap.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "platform/internal/Overrides.h"
#include "platform/storage/File.h"

namespace {

thread_local BFileMap::Guard* tGuard = nullptr;
struct sigaction gPrevious;

void on_bus_error(int sig, siginfo_t* info, void* context) {
    const char* at = static_cast<const char*>(info->si_addr);
    for (BFileMap::Guard* g = tGuard; g; g = g->outer)
        if (at >= g->low && at < g->high)
            siglongjmp(g->back, 1);
    // Not a mapping read under a guard: what would have happened without this handler.
    if (gPrevious.sa_flags & SA_SIGINFO) {
        gPrevious.sa_sigaction(sig, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN) {
        gPrevious.sa_handler(sig);
    } else if (gPrevious.sa_handler == SIG_IGN && info->si_code <= 0) {
        // Sent by a program, and ignored as before.
    } else {
        // The default action, now: ends the process as it would have (a fault cannot be
        // ignored).
        signal(SIGBUS, SIG_DFL);
        raise(SIGBUS);
    }
}

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = on_bus_error;
        // SA_NODEFER: the handler leaves by a jump that restores no signal mask.
        action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &gPrevious);
    });
}

} // namespace

BFileMap::~BFileMap() {
    Unset();
}

void BFileMap::Unset() {
    if (fMapping)
        munmap(fMapping, fMappingSize);
    fMapping = nullptr;
    fMappingSize = 0;
    fBytes = nullptr;
    fSize = 0;
}

status_t BFileMap::SetTo(const BFile& file, off_t offset, size_t size) {
    Unset();
    if (file.fFd < 0)
        return B_NO_INIT;
    if (offset < 0 || size == 0)
        return B_BAD_VALUE;
    if (layer::overrides().noMapping)
        return B_ERROR;
    static const off_t kPage = sysconf(_SC_PAGESIZE);
    off_t start = offset - offset % kPage;
    size_t lead = static_cast<size_t>(offset - start);
    if (size > SIZE_MAX - lead)
        return B_NO_MEMORY;
    // MAP_POPULATE: the page cache's pages are entered at once, not one fault at a time.
    void* at = mmap(nullptr, lead + size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fFd, start);
    if (at == MAP_FAILED)
        return B_IO_ERROR;
    install_handler();
    fMapping = at;
    fMappingSize = lead + size;
    fBytes = static_cast<const char*>(at) + lead;
    fSize = size;
    if (layer::overrides().afterMapping)
        layer::overrides().afterMapping();
    return B_OK;
}

void BFileMap::Arm(Guard* guard) {
    guard->outer = tGuard;
    tGuard = guard;
}

void BFileMap::Disarm(Guard* guard) {
    tGuard = guard->outer;
}
