/*
 * Keeps the target as two tokens, looked up again at each use, so a messenger may outlive its
 * handler and looper: sending then fails with B_BAD_VALUE.
 */
#include "platform/app/Messenger.h"
#include "platform/app/Looper.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper) {
    if (handler) {
        fHandler = handler->Token();
        const BLooper* l = looper ? looper : handler->Looper();
        // A looper passed as the handler may have no Looper() of its own; it then serves as its
        // own looper.
        if (!l)
            l = dynamic_cast<const BLooper*>(handler);
        fLooper = l ? l->Token() : 0;
    } else if (looper) {
        fLooper = looper->Token();
    }
}

bool BMessenger::IsValid() const {
    if (fLooper == 0 || !BHandler::FromToken(fLooper))
        return false;
    // Token 0 means no particular handler: the looper itself is the target.
    return fHandler == 0 || BHandler::FromToken(fHandler) != nullptr;
}

BHandler* BMessenger::Target(BLooper** looper) const {
    if (!IsValid())
        return nullptr;
    // Left untouched when the messenger is invalid.
    if (looper)
        *looper = dynamic_cast<BLooper*>(BHandler::FromToken(fLooper));
    return fHandler ? BHandler::FromToken(fHandler) : nullptr;
}

status_t BMessenger::SendMessage(uint32 what) const {
    BMessage m(what);
    return SendMessage(&m);
}

status_t BMessenger::SendMessage(BMessage* message) const {
    if (!IsValid())
        return B_BAD_VALUE;
    auto* l = dynamic_cast<BLooper*>(BHandler::FromToken(fLooper));
    if (!l)
        return B_BAD_VALUE;
    return l->PostMessage(message, fHandler ? BHandler::FromToken(fHandler) : l);
}
