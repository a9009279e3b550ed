// When texts with action placeholders must be laid out again: the input bindings, the kind of the active
// device (a gamepad or not) or the configured controller icon family changed.
#pragma once

#include <cstdint>

namespace Engine::UI {

// Raised whenever, at a call, the bindings' generation, whether the active device is a gamepad or the
// controller icon family differs from what the previous call saw. Text layouts of texts with action
// placeholders key their caches by it (other texts by 0).
std::uint64_t BindingDisplayGeneration();

} // namespace Engine::UI
