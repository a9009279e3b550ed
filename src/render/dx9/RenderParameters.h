// The render-parameter modifier (kind 32, a halo) applied to the Direct3D 9 drawing context: its first
// mode, before the object's draw, registers the halo for the occlusion-measured pass; its second mode,
// after the draw, draws the halo at full strength (or queues it outside a frame) while halo occlusion is
// off. Either mode makes the object the context's current object.
#pragma once

namespace vur::render {
struct PcRenderContext;
}
namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render::DX9 {

enum class RenderParameterMode { First, Second };

void ApplyRenderParameters(vur::render::PcRenderContext& context, vur::ziz::GameObject& object,
                           const World::Components::Modifier& modifier, RenderParameterMode mode);

} // namespace Engine::Render::DX9
