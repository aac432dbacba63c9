// Clients for the phone server's tests, on 127.0.0.1 only: a raw TCP connection and a
// WebSocket with the headers a page (or somebody else) sends. Both run Qt's event loop
// while they wait.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/PhoneServer.h"
#include "platform/support/SupportDefs.h"
#include "platform/testing/Testing.h"

namespace testing_seams {

struct RawImpl;
class RawConnection {
public:
    explicit RawConnection(uint16 port); // connects (waits for it)
    ~RawConnection();
    bool Connected() const;
    void Send(const std::string& bytes);
    std::string Received() const; // everything read so far
    bool Closed() const;          // the server closed it (or it never opened)
    bool WaitClosed(bigtime_t timeout = 5000000);

private:
    std::unique_ptr<RawImpl> fImpl;
};

struct SocketImpl;
class PhoneSocket {
public:
    // Opens ws://127.0.0.1:port + pathAndQuery with the Origin header (none when empty)
    // and the cookie (none when empty); waits until it is open or refused.
    PhoneSocket(uint16 port, const std::string& pathAndQuery, const std::string& origin,
                const std::string& cookie = "");
    ~PhoneSocket();
    bool IsOpen() const;
    void Send(const std::string& text);
    void SendBinary(const std::string& bytes);
    std::vector<std::string> Messages() const; // text messages received, in order
    // Waits for a message that begins so, after the one the last wait matched.
    bool WaitMessage(const std::string& prefix, bigtime_t timeout = 5000000);
    bool WaitClosed(bigtime_t timeout = 5000000);
    void Close();

private:
    std::unique_ptr<SocketImpl> fImpl;
};

// The phone server's page for a seat (0-3) at 127.0.0.1 with its token.
std::string PhoneQuery(const BPhoneServer& server, int32 seat);
std::string PhoneOrigin(const BPhoneServer& server);

} // namespace testing_seams
