/*
 * Unpacks object tokens from one shared 64-bit value and resolves them to live objects on each
 * call.
 */
#include "world/containers/FocusObjects.h"

#include "world/objects/ObjectRegistry.h"

namespace Engine::World {
namespace {

std::uint64_t focusObjects = 0;

} // namespace

std::uint64_t& FocusObjects() {
    return focusObjects;
}

vur::ziz::GameObject* FocusObject(int index) {
    // With the value 0x0000000500000003, index 0 gives token 3 and any other index gives token 5.
    const auto token = static_cast<std::uint32_t>(focusObjects >> (index == 0 ? 0 : 32));
    return token ? Objects::LiveFromToken(token) : nullptr;
}

bool IsFocusObject(const vur::ziz::GameObject* object) {
    return object && (object == FocusObject(0) || object == FocusObject(1));
}

} // namespace Engine::World
