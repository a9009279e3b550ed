// The render-parameter modifier (kind 32) applied to the Direct3D 9 drawing context: its first mode
// before the object's draw, its second mode after it. The context records the object being drawn.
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

// Stands in until the Direct3D 9 modifier draws apply the parameters: it changes nothing yet.
void ApplyRenderParameters(vur::render::PcRenderContext& context, vur::ziz::GameObject& object,
                           const World::Components::Modifier& modifier, RenderParameterMode mode);

} // namespace Engine::Render::DX9
