// The passes and services the world frame calls that their own features build: particles, object and map
// shadows, the deferred emissive queue, the vision mask, post-effects, halos, modifiers, water and screen
// effects (the rift vortex's passes are in render/dx9/rift/RiftVortexPasses.h, the sorted list in
// render/dx9/sorted/, the object shadows' and shadow maps' operations in render/dx9/shadows/). Until a feature exists its operation here does nothing (and reports that nothing was
// drawn); each notes its name in the step journal so the frame's order can be checked.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/world/FrameQueues.h"

#include <cstdint>
#include <functional>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// How the per-object draw was reached.
enum class ObjectEntry : std::uint8_t { Listed, Nested, Instance };

// False when the projection failed.
bool ProjectObjectShadows(vur::render::PcRenderContext* context);
void BeginObjectShadowFrame(vur::render::PcRenderContext* context);

// The frame's deferred emissive draws (render/dx9/deferred/DeferredFramePasses.cpp): begun before the main
// pass, replayed after node phase 0 (false: the replay failed), ended with the frame; frames nest.
void BeginDeferredDraws(vur::render::PcRenderContext* context);
bool ReplayDeferredDraws(vur::render::PcRenderContext* context);
void EndDeferredDraws(vur::render::PcRenderContext* context);
// Ends the frame's deferred draws when the frame leaves early (an exception), unless ended already.
class DeferredDrawsGuard {
public:
    explicit DeferredDrawsGuard(vur::render::PcRenderContext* context) : context_(context) {
        BeginDeferredDraws(context);
    }
    ~DeferredDrawsGuard() { End(); }
    DeferredDrawsGuard(const DeferredDrawsGuard&) = delete;
    DeferredDrawsGuard& operator=(const DeferredDrawsGuard&) = delete;
    void End() {
        if (context_)
            EndDeferredDraws(context_);
        context_ = nullptr;
    }

private:
    vur::render::PcRenderContext* context_;
};

// False when the vision mask cannot be prepared.
bool BeginVisionCapture(vur::render::PcRenderContext* context);
void DrawVisionComposite(vur::render::PcRenderContext* context);
// True when an enabled screen effect made the scene go to the off-screen target.
bool BeginPostFxCapture(vur::render::PcRenderContext* context);
// The colour-diffusion step of the frame (render/dx9/recorded/ColourDiffusion.cpp): with the scene
// captured and the effect active, the mask pass and pool A's replay into the first auxiliary target.
void RunColourDiffusionStep(vur::render::PcRenderContext* context);
void DrawRegisteredHalos(vur::render::PcRenderContext* context);
void RenderWaterPass(vur::render::PcRenderContext* context, const WaterDrawEntry* entries, std::size_t count);
void DrawScreenEffects(vur::render::PcRenderContext* context);
void DrawLetterbox(vur::render::PcRenderContext* context);
void RenderShadowMaps(vur::render::PcRenderContext* context, vur::ziz::GameObject* player);
// The object drawn again as a projected-texture receiver through its optimised mesh
// (render/dx9/receivers/ProjectedTextureReceivers.cpp).
void DrawProjectedTextureReceivers(vur::render::PcRenderContext* context, vur::ziz::GameObject* object);

// One layered geometry submission (effect, linked, trail and segment-chain geometry).
struct LayeredGeometryDraw {
    const void* material = nullptr;
    const float* positions = nullptr;
    const float* second = nullptr;
    const float* third = nullptr;
    const std::uint16_t* indices = nullptr;
    const PlacedTransform* transform = nullptr;
    std::uint32_t renderFlags = 0;
    const FogRecord* fog = nullptr;
    std::uint32_t pass = 0;
    // Without a material (or a material list's entry) nothing is drawn.
    std::uint8_t materialRequired = 0;
    // The first layer's alpha reference is this value while enabled.
    std::uint8_t firstLayerAlpha = 0;
    std::uint8_t firstLayerAlphaEnabled = 0;
    // The lengths of the arrays: positions (3 floats a vertex) and uvs (2 floats each, the second array)
    // in floats, the indices, and the colour words the third array holds (red in the low byte).
    std::uint32_t positionFloats = 0;
    std::uint32_t uvFloats = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t colourCount = 0;
    const std::uint16_t* uvIndices = nullptr; // one a index into the uvs, or none (uvs follow the positions)
    const float* normals = nullptr; // 3 floats a vertex, or none
    std::uint32_t normalFloats = 0;
    std::int32_t materialIndex = 0;           // the entry of a material list
    const Math::Transform::Value* camera = nullptr; // null: the view frame's camera and field of view
    float fov = 0.0f;
};
// Generated geometry drawn once per layer of its material (render/dx9/generated/LayeredGeometry.h).
void DrawLayeredGeometry(vur::render::PcRenderContext* context, const LayeredGeometryDraw& draw);
// Tests: called with every layered geometry submission while set.
using LayeredGeometryObserver =
    std::function<void(vur::render::PcRenderContext*, const LayeredGeometryDraw&)>;
void SetLayeredGeometryObserver(LayeredGeometryObserver observer);

} // namespace Engine::Render::DX9
