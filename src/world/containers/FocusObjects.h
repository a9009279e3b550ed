// The two focus objects of the session: two object tokens kept in one 64-bit value, the first in its low
// half. Nothing sets them yet (0 is no object); the renderer's ambient lighting reads them.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World {

std::uint64_t& FocusObjects();
// The live object of the first (index 0) or second (index 1) token, or null.
vur::ziz::GameObject* FocusObject(int index);
bool IsFocusObject(const vur::ziz::GameObject* object);

} // namespace Engine::World
