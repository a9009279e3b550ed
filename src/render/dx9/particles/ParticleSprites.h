// The sprite quads of a Direct3D 9 particle system: the system's quads are built into a program-wide batch
// list, and each batch (at most 16,384 quads) is expanded into program-wide vertex arrays, registered as
// the renderer's quad source under a new serial, placed by the system's draw state and drawn layer by
// layer with the system's material (or one default layer), tinted by the lights at the emitter.
#pragma once

#include "render/dx9/world/PlacedTransform.h"
#include "render/nodes/SpriteSheetQuads.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace vur::render {
struct PcRenderContext;
}
namespace Engine::FX::Particles {
struct Definition;
struct Runtime;
} // namespace Engine::FX::Particles

namespace Engine::Render::DX9 {

// Tests: one record per layer draw of the sprites while a journal is set.
struct ParticleLayerRecord {
    std::uint64_t serial = 0;      // of the batch's quad source
    std::uint32_t vertexCount = 0; // of the batch
    std::uint32_t indexCount = 0;
    std::int32_t layerId = -1;
    std::uint32_t word = 0; // render-mode word
    std::uint32_t drawFlags = 0;
    std::uint32_t textureKey = 0; // the layer's
    bool textured = false;        // its texture resolved
    bool companion = false;       // a companion record went with the draw
    bool drawn = true;            // false: a render-target layer only set the material state
    bool vertexColours = false;   // the batch's colours (or the renderer's own) went with the draw
    std::uint32_t constantColour = 0;
    float depthBias = 0.0f;
};
// Returns the journal set before.
std::vector<ParticleLayerRecord>* SetParticleLayerJournal(std::vector<ParticleLayerRecord>* journal);

// The batch list of the sprites drawn last, kept for the whole program.
FX::ParticleQuadBuffer& ParticleBatchList();

// Draws the system's sprites at the recorded transform with the entry's render flags (bit 0: the material's
// layers are drawn; bits 14 and 24 go to every layer's draw flags); nothing unless the visual's material
// is a single material. Both depth biases are 0 afterwards and the renderer's quad source is what it was.
void DrawParticleSprites(vur::render::PcRenderContext* context, vur::ziz::GameObject& object,
                         const FX::Particles::Definition& definition, const FX::Particles::Runtime& runtime,
                         const PlacedTransform& transform, std::uint32_t renderFlags);

} // namespace Engine::Render::DX9
