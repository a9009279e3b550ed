#include "render/dx9/world/NodeListPhase.h"

#include "render/dx9/PcRenderContext.h"
#include "ui/SpriteQuads.h"

namespace Engine::Render::DX9 {

std::size_t RenderManagerNodeListPhase(vur::render::PcRenderContext* context, vur::ziz::WorldContainer&,
                                       const vur::ziz::NodeList& list, int) {
    using Node = vur::ziz::RenderManagerNode;
    std::size_t drawn = 0;
    for (const auto& node : list) {
        if (!node || !(node->flags & Node::Active) || (node->flags & Node::Suspended))
            continue;
        ++drawn;
        if (node->type == 23 && context) {
            const UI::ScreenArea area{static_cast<float>(context->viewport.Width),
                                      static_cast<float>(context->viewport.Height),
                                      static_cast<float>(context->viewport.X), static_cast<float>(context->viewport.Y)};
            UI::BuildSpriteQuads(node->objectSprite, area);
        }
    }
    return drawn;
}

} // namespace Engine::Render::DX9
