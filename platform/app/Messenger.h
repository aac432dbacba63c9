// Addresses a handler or looper and tells whether it still exists.
#pragma once
#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr);
    bool IsValid() const;
    status_t SendMessage(uint32 what) const;
    status_t SendMessage(BMessage* message) const;
    BHandler* Target(BLooper** looper) const;

private:
    uint64 fHandler = 0;
    uint64 fLooper = 0;
};
