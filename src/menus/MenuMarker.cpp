// The menu marker: the scripts place a HUD sprite node (type 23) created with value 93 in a world; the
// menus raise it (fill 1.0, bit 0 of its flags) when the in-game menu opens and before the race result
// pages are built.
#include "menus/MenuHooks.h"

#include "render/nodes/RenderManagerNode.h"
#include "world/containers/Containers.h"

namespace Engine::Menu {
namespace {

constexpr std::uint8_t SpriteNodeType = 23;
constexpr std::uint16_t MarkerCreationValue = 93;

} // namespace

void RaiseMenuMarker() {
    for (vur::ziz::WorldContainer* world : World::Containers::Registered()) {
        if (!World::Containers::IsLive(world))
            continue;
        for (const auto& list : world->nodeLists) {
            for (const std::shared_ptr<vur::ziz::RenderManagerNode>& node : list) {
                if (!node || node->type != SpriteNodeType || node->id != MarkerCreationValue)
                    continue;
                node->objectSprite.extra = 1.0f;
                node->flags |= 1u;
                return;
            }
        }
    }
}

} // namespace Engine::Menu
