// Placeholder until the Direct3D 9 backend lands: there is never a renderer object.
#include "render/dx9/PcRenderContext.h"

namespace vur::render {
PcRenderContext* ActiveRenderContext() {
    return nullptr;
}
} // namespace vur::render

namespace Engine::Render::DX9 {
void UploadGammaRamp(IDirect3DDevice9*) {}
} // namespace Engine::Render::DX9
