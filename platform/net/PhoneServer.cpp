// BPhoneServer and the layer's phone functions: what they are told is kept here, and the
// network side is the phone module's (PhoneModule.h), opened at the first Start.
#include "platform/net/PhoneServer.h"

#include <dlfcn.h>

#include <cstdio>

#include "platform/app/Application.h"
#include "platform/app/Handler.h"
#include "platform/interface/Font.h"
#include "platform/internal/Overrides.h"
#include "platform/net/PhoneModule.h"

// Defined where the module's sources are linked in (the tests); the program opens the module.
extern "C" const PhoneModule* kw_phone_module() __attribute__((weak));

namespace {
// The module, opened once from the program's own folder (where its data is); null when it
// cannot be.
const PhoneModule* phone_module() {
    // The lambda runs once and its result is kept, null included: if the first call comes before
    // be_app exists or the file cannot be opened, every later call returns null too.
    static const PhoneModule* module = []() -> const PhoneModule* {
        // A weak symbol that nothing defines has a null address, so this test tells whether the
        // module's sources are linked in; if they are, no file is opened.
        if (kw_phone_module)
            return kw_phone_module();
        app_info info;
        if (!be_app || be_app->GetAppInfo(&info) != B_OK)
            return nullptr;
        std::string path = info.ref.directory + "/" + kPhoneModuleFile;
        // RTLD_NOW resolves the functions the module needs here, so a missing one fails at this
        // call and not in the middle of a later one. The handle is never closed, because the
        // returned table points into the module's code.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry =
            handle ? reinterpret_cast<const PhoneModule* (*)()>(dlsym(handle, "kw_phone_module"))
                   : nullptr;
        if (!entry) {
            fprintf(stderr, "%s: phones are not available: %s\n", path.c_str(), dlerror());
            return nullptr;
        }
        return entry();
    }();
    return module;
}

// The server that accepts now, for the nicknames.
BPhoneServer* gRunning = nullptr;
} // namespace

// Holds the settings whether or not the module is open. Setters write here first and also forward
// to the core once there is one; Core() replays the stored values into a new core, so settings
// made before the first Start are not lost.
struct PhoneServerState {
    BWindow* target = nullptr;
    std::string page;
    struct Seat {
        char up = 0, decide = 0, down = 0;
        rgb_color colour = {255, 255, 255, 255};
    } seats[kPhoneSeats];
    // The fit has no default to replay, so this records whether one was ever given.
    bool fitSet = false;
    BFont font;
    float fitWidth = 0;
    phone_limits limits;
    uint64 watcher = 0; // the handler's token, so that one gone meanwhile is not reached
    uint32 watchWhat = 0;
    std::unique_ptr<PhoneServerCore> core; // made at the first Start

    // The module's server with everything it has been told so far.
    PhoneServerCore* Core() {
        // An existing core is returned without a replay, since the setters have kept it up to
        // date.
        if (core)
            return core.get();
        const PhoneModule* module = phone_module();
        if (!module)
            return nullptr;
        // The target and page are handed over only here; the rest follows through the setters,
        // before Start makes the core listen.
        core.reset(module->makeServer(target, page));
        for (int32 i = 0; i < kPhoneSeats; ++i)
            core->SetSeat(i, seats[i].up, seats[i].decide, seats[i].down, seats[i].colour);
        if (fitSet)
            core->SetNicknameFit(font, fitWidth);
        core->SetLimits(limits);
        core->SetWatcher(BHandler::FromToken(watcher), watchWhat);
        return core.get();
    }
};

std::string layer::phone_nickname(int32 seat) {
    return gRunning ? gRunning->SeatInfo(seat).nickname : std::string();
}

phone_seat_info layer::phone_seat(int32 seat) {
    return gRunning ? gRunning->SeatInfo(seat) : phone_seat_info();
}

BPhoneServer::BPhoneServer(BWindow* target, std::string page)
    : fState(std::make_unique<PhoneServerState>()) {
    fState->target = target;
    fState->page = std::move(page);
}

BPhoneServer::~BPhoneServer() {
    // Without this, phone_nickname and phone_seat would follow a pointer to a destroyed server.
    // Another server's registration is left alone.
    if (gRunning == this)
        gRunning = nullptr;
}

status_t BPhoneServer::Start(uint16 port) {
    // Cleared before the attempt, so a failed restart leaves no server registered. With several
    // servers, the last one started successfully answers for the layer.
    if (gRunning == this)
        gRunning = nullptr;
    PhoneServerCore* core = fState->Core();
    if (!core)
        return B_ENTRY_NOT_FOUND;
    status_t status = core->Start(port);
    if (status == B_OK)
        gRunning = this;
    return status;
}

void BPhoneServer::Stop() {
    if (gRunning == this)
        gRunning = nullptr;
    // The core is stopped but kept, so the next Start uses the same one with its settings.
    if (fState->core)
        fState->core->Stop();
}

bool BPhoneServer::IsRunning() const {
    return fState->core && fState->core->IsRunning();
}

uint16 BPhoneServer::Port() const {
    return fState->core ? fState->core->Port() : 0;
}

std::string BPhoneServer::Token() const {
    return fState->core ? fState->core->Token() : std::string();
}

void BPhoneServer::SetSeat(int32 seat, char up, char decide, char down, rgb_color colour) {
    // Guards the array below: seats run from 0 to kPhoneSeats - 1, and others are ignored.
    if (seat < 0 || seat >= kPhoneSeats)
        return;
    fState->seats[seat] = {up, decide, down, colour};
    if (fState->core)
        fState->core->SetSeat(seat, up, decide, down, colour);
}

void BPhoneServer::SetNicknameFit(const BFont& font, float width) {
    fState->fitSet = true;
    fState->font = font;
    fState->fitWidth = width;
    if (fState->core)
        fState->core->SetNicknameFit(font, width);
}

void BPhoneServer::SetLimits(const phone_limits& limits) {
    fState->limits = limits;
    if (fState->core)
        fState->core->SetLimits(limits);
}

const phone_limits& BPhoneServer::Limits() const {
    return fState->limits;
}

std::string BPhoneServer::Address(const std::string& host, int32 seat) const {
    // A colon marks an IPv6 host, whose brackets keep its colons apart from the one before the
    // port.
    std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // Seats count from 0 here but from 1 in the address: seat 0 gives s=1, seat 3 gives s=4.
    // Before the first Start the port is 0 and the token empty, so ask after a successful Start.
    return "http://" + h + ":" + std::to_string(Port()) + "/?s=" + std::to_string(seat + 1) +
           "&t=" + Token();
}

phone_seat_info BPhoneServer::SeatInfo(int32 seat) const {
    return fState->core ? fState->core->SeatInfo(seat) : phone_seat_info();
}

void BPhoneServer::FreeSeat(int32 seat) {
    if (fState->core)
        fState->core->FreeSeat(seat);
}

int32 BPhoneServer::CountConnections() const {
    return fState->core ? fState->core->CountConnections() : 0;
}

void BPhoneServer::SetWatcher(const BHandler* handler, uint32 what) {
    // The token is kept instead of the pointer because the core may be made much later; 0 stands
    // for no handler.
    fState->watcher = handler ? handler->Token() : 0;
    fState->watchWhat = what;
    if (fState->core)
        fState->core->SetWatcher(handler, what);
}

std::vector<layer::net_interface> layer::local_interfaces() {
    // Checked first, so a list set by a test is returned without opening the module.
    if (overrides().interfaces)
        return *overrides().interfaces;
    const PhoneModule* module = phone_module();
    return module ? module->localInterfaces() : std::vector<net_interface>();
}

std::string layer::host_address(const std::vector<net_interface>& interfaces) {
    const PhoneModule* module = phone_module();
    return module ? module->hostAddress(interfaces) : std::string();
}

layer::qr_code layer::make_qr_code(const std::string& text) {
    // This can open the module before any server has started; if that fails, the caller gets a
    // default-constructed code.
    const PhoneModule* module = phone_module();
    return module ? module->makeQrCode(text) : qr_code();
}
