/*
 * Routes a halo modifier to registration or drawing, depending on the mode.
 */
#include "render/dx9/RenderParameters.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/halos/Halo.h"

namespace Engine::Render::DX9 {

void ApplyRenderParameters(vur::render::PcRenderContext& context, vur::ziz::GameObject& object,
                           const World::Components::Modifier& modifier, RenderParameterMode mode) {
    // Set ahead of both Halo calls and left set on return.
    context.worldFrame.currentObject = &object;
    if (mode == RenderParameterMode::First)
        Halo::Register(&context, modifier);
    else
        Halo::DrawOrQueue(&context, modifier, false);
}

} // namespace Engine::Render::DX9
