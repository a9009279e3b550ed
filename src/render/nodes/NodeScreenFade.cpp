/*
 * Starts a screen fade in the current world by replacing its fade node and filling the new node's
 * envelope.
 */
#include "render/nodes/RenderManagerNode.h"

#include "world/containers/WorldSession.h"

namespace vur::ziz {

void RenderManagerNode::ShowScreenFade(std::uint32_t colour, float fadeIn, float hold, float fadeOut) {
    WorldContainer* world = Engine::World::Session().currentWorld;
    if (!world)
        return;
    NodeList& list = world->nodeLists[ExplicitList];
    // The earlier fade has to go first, because the new node is looked up below by the same id.
    RemoveById(*world, FadeId);
    if (CreateInList(list, Fade, FadeId, nullptr) < 0)
        return;
    RenderManagerNode& node = *list[static_cast<std::size_t>(FindIndex(list, FadeId))];
    Envelope& e = node.envelope;
    // Outside mode 2 nothing is stored; in mode 2 each value gets its own refresh.
    const auto set = [&e](auto apply) {
        if (e.mode != 2)
            return;
        apply();
        Envelope::Refresh(e);
    };
    set([&] { e.colour = colour; });
    set([&] { e.times[0] = fadeIn; });
    set([&] { e.times[2] = fadeOut; });
    set([&] { e.times[1] = hold; });
}

} // namespace vur::ziz
