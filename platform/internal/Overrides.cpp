#include "platform/internal/Overrides.h"

layer::Overrides& layer::overrides()
{
    static Overrides o;
    return o;
}

#include "platform/testing/Hooks.h"

void platform_hooks::before_replace()
{
    if (layer::overrides().beforeReplace)
        layer::overrides().beforeReplace();
}

void platform_hooks::set_before_replace(std::function<void()> hook) { layer::overrides().beforeReplace = std::move(hook); }
