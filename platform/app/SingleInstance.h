// One running instance per user and signature: a lock file and a local socket in the
// user's runtime folder. Included only by the layer.
#pragma once
#include <functional>
#include <string>

namespace layer {
// True when this process holds the signature now (or there is nowhere to claim it). False
// when another instance holds it: that one was asked to come to the front. While held,
// every later start's request calls activate.
bool claim_signature(const std::string& signature, const std::string& program,
                     std::function<void()> activate);
// Lets the signature go (the lock and the socket).
void release_signature();
} // namespace layer
