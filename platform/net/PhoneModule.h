// The phone server's network side and the QR codes, built as a module of their own
// (kwizora-phones.so, beside the program) that BPhoneServer and the layer's phone functions
// open when phones are first used: Qt's network libraries and libqrencode cost every start
// several milliseconds to load. Test programs link the module's sources in instead.
// Included only by the layer.
#pragma once
#include <string>
#include <vector>

#include "platform/interface/QRCode.h"
#include "platform/net/PhoneServer.h"

// One server: what BPhoneServer does on the network, with the same meanings.
class PhoneServerCore {
public:
    virtual ~PhoneServerCore() = default;
    virtual status_t Start(uint16 port) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    virtual uint16 Port() const = 0;
    virtual std::string Token() const = 0;
    virtual void SetSeat(int32 seat, char up, char decide, char down, rgb_color colour) = 0;
    virtual void SetNicknameFit(const BFont& font, float width) = 0;
    virtual void SetLimits(const phone_limits& limits) = 0;
    virtual phone_seat_info SeatInfo(int32 seat) const = 0;
    virtual void FreeSeat(int32 seat) = 0;
    virtual int32 CountConnections() const = 0;
    virtual void SetWatcher(const BHandler* handler, uint32 what) = 0;
};

// The module's entry points.
struct PhoneModule {
    PhoneServerCore* (*makeServer)(BWindow* target, const std::string& page);
    std::vector<layer::net_interface> (*localInterfaces)();
    std::string (*hostAddress)(const std::vector<layer::net_interface>& interfaces);
    layer::qr_code (*makeQrCode)(const std::string& text);
};

// The module's file, in the program's folder.
constexpr char kPhoneModuleFile[] = "kwizora-phones.so";
extern "C" const PhoneModule* kw_phone_module();
