// Receives messages in its looper's turn.
#pragma once
#include "platform/support/SupportDefs.h"
#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    // A copy would carry the same token, and its destructor would remove the original's entry from
    // the table.
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    virtual void MessageReceived(BMessage* message);
    BLooper* Looper() const { return fLooper; }
    const char* Name() const { return fName.c_str(); }
    void SetName(const char* name) { fName = name ? name : ""; }
    uint64 Token() const { return fToken; }

    // The live handler with that token, or null.
    static BHandler* FromToken(uint64 token);

protected:
    friend class BLooper;
    friend class BView;
    void SetLooper(BLooper* looper) { fLooper = looper; }

private:
    std::string fName;
    // Not owned. A looper points at itself here until its destructor clears it.
    BLooper* fLooper = nullptr;
    // Drawn from a rising counter, so a stale token finds nothing rather than a newer handler.
    uint64 fToken;
};
