// How material natives name a material and one of its layers. A reference below 0x1000000 names the
// object's own material tree (the visual's current tree; a list's child at the reference modulo the
// child count), a larger one the graphic object the loader holds for that key. A layer is then found
// through a list by a sub-index (past the end: none in the first two games, the last child in the third)
// in a material node, by its index. Everything that does not resolve gives null.
#pragma once

#include "render/Material.h"
#include "resources/GraphicObjects.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI::Natives {

Resource::GraphicObject* ResolveMaterialRef(vur::ziz::GameObject* object, std::uint32_t reference);
Render::MaterialLayer* MaterialRefLayer(vur::ziz::GameObject* object, std::uint32_t reference,
                                        std::int32_t subIndex, std::int32_t layer);

} // namespace Engine::AI::Natives
