// The per-frame effect modifiers of an object's bone objects: their built bone trails join the frame's
// trail list and their render-parameter modifiers are applied around the object's Direct3D 9 draw.
#pragma once

namespace vur::render {
struct PcRenderContext;
}
namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {

// Nothing in the first game or for an object without bone objects. Bone objects that are gone, not live
// or without flag 0x2000 are skipped. The render parameters need a context; the trails do not.
void CollectBoneObjectEffects(vur::ziz::GameObject& object, vur::render::PcRenderContext* context);

} // namespace Engine::Render
