// Until the alpha-mask pass is linked in, the vision capture's full-viewport step only notes its name.
// The definition is weak so that the pass's own definition takes its place at link time.
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/postfx/ScenePasses.h"

namespace Engine::Render::DX9 {

[[gnu::weak]] void DrawFullViewportPass(vur::render::PcRenderContext*) {
    vur::render::JournalStep("full-viewport pass");
}

} // namespace Engine::Render::DX9
