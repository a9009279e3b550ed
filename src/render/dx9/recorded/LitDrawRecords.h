// The lit draw's records for later passes and its projected-shadow receiver decision: which pools get a
// copy of the draw, whether the draw receives the second game's shadow maps, and the receive pass.
#pragma once

#include "core/math/Transform.h"
#include "render/dx9/recorded/DrawRecords.h"
#include "render/dx9/world/LitDrawInputs.h"

#include <cstdint>
#include <vector>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

// Pool A: the scene is captured for post-effects, colour diffusion is active and the word has bit 3.
bool WantsColourDiffusionRecord(const vur::render::PcRenderContext* context, std::uint32_t word);
// Pool B: the per-object shadow-map byte and deferral are on, the pool is enabled and the current object
// is drawn into the shadow maps.
bool WantsShadowMapRecord(const vur::render::PcRenderContext* context);

// Appends a record of the draw to pool A (shadowMap false) or B; vertices (the expanded list) only without
// a mesh. Nothing while the pool is disabled.
void AppendLitDrawRecord(vur::render::PcRenderContext* context, bool shadowMap, const LitDrawInputs& draw,
                         const std::vector<BatchVertex>* vertices);

enum class ReceiverCase : std::uint8_t { None, ReplacesBase, KeepsBase, ReplacesDescribed };

struct ShadowReceiverPlan {
    ReceiverCase receiver = ReceiverCase::None;
    // Whether the base draw runs (not when the receive pass replaces it).
    bool baseDraws = true;
    // Pixel profiles of the base draw after per-pixel passes and of the receive pass's base.
    std::uint32_t baseProfile = 20;
    std::uint32_t receiveBase = 30;
};

// The decision of a draw; descriptor: a lit-object descriptor (per-pixel lights) was given; texcoordMode:
// the generator's texture-coordinate mode the draw uses.
ShadowReceiverPlan PlanShadowReceiver(const vur::render::PcRenderContext* context, const LitDrawInputs& draw,
                                      bool descriptor, std::uint32_t texcoordMode);
// The generator's fog constants for the CPU fog path (start, end, density, 1 / (end - start)).
void ArmGeneratorFog(vur::render::PcRenderContext* context, const FogRecord& fog);

// The receive pass of a receiver (after the base draw, when it stays).
struct ReceivePass {
    const LitDrawInputs* draw = nullptr;
    ShadowReceiverPlan plan;
    std::uint32_t baseWord = 0;     // the word of the base draw
    std::uint32_t colourFactor = 0; // the draw's colour factor (red in the low byte)
    bool perPixelDrew = false;      // the per-pixel passes drew a pass
    const FogRecord* fog = nullptr; // the draw's fog
    Math::Transform::Value world;   // the world matrix with its scales multiplied in
};
void DrawShadowReceiver(vur::render::PcRenderContext* context, const ReceivePass& pass);

} // namespace Engine::Render::DX9
