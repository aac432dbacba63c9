/*
 * Hands every caller the same mutable overrides, built on first call.
 */
#include "platform/internal/Overrides.h"

layer::Overrides& layer::overrides() {
    static Overrides o;
    return o;
}
