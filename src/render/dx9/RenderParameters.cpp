#include "render/dx9/RenderParameters.h"

namespace Engine::Render::DX9 {

void ApplyRenderParameters(vur::render::PcRenderContext&, vur::ziz::GameObject&,
                           const World::Components::Modifier&, RenderParameterMode) {}

} // namespace Engine::Render::DX9
