// Internal points where tests may step in; inert unless a test sets them.
#pragma once
#include <functional>

namespace platform_hooks {
// Called by an atomic replacement after the data is on disk, before the rename.
void before_replace();
void set_before_replace(std::function<void()> hook);
}
