/*
 * Keeps a process-wide table from token to live handler, so queued work can name a handler by
 * number and learn later whether it still exists.
 */
#include "platform/app/Handler.h"
#include "platform/app/Looper.h"

#include <unordered_map>

namespace {
std::unordered_map<uint64, BHandler*>& handlers() {
    static std::unordered_map<uint64, BHandler*> map;
    return map;
}
// Starts at 1 because PostMessage queues 0 to mean the looper itself.
uint64 gNextToken = 1;
} // namespace

BHandler::BHandler(const char* name) : fName(name ? name : ""), fToken(gNextToken++) {
    handlers()[fToken] = this;
}

BHandler::~BHandler() {
    handlers().erase(fToken);
    if (fLooper && fLooper != this)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}

BHandler* BHandler::FromToken(uint64 token) {
    auto it = handlers().find(token);
    return it == handlers().end() ? nullptr : it->second;
}
