// Particle sprite quads: one 80-byte camera-facing quad per live particle of an effect's particle systems,
// with the texture coordinates of a rows x columns sprite sheet, split into batches of at most 16,384
// quads so that a batch's 65,536 vertices take 16-bit indices. The Vulkan scene copies the quads as they
// are; the Direct3D 9 renderer expands one batch at a time into a triangle mesh. The buffer keeps its
// storage from frame to frame.
#pragma once

#include "fx/particles/Records.h"
#include "render/SceneFrame.h"
#include "render/nodes/NodeGeometry.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Engine::FX::Particles {
struct ColorEntry;
}

namespace Engine::FX {

using ParticleQuad = Render::BillboardQuad;
static_assert(sizeof(ParticleQuad) == 80);

inline constexpr std::size_t SpriteBatchQuads = 16384;
// A system with at least this many live particles takes its colours from a table of its colour set's
// colours by phase and life step, worked out once per build (the same colours, fewer blends).
inline constexpr std::size_t SpriteColourTableQuads = 1024;

struct ParticleQuadBuffer {
    std::vector<ParticleQuad> quads;
    std::vector<std::uint64_t> batchEnds; // one past each batch's last quad, ascending
    std::vector<float> uvTable;           // u, v per entry; four entries per sheet frame
};

// What the quads read of an effect. flags.extended is the effect flag word (clear in the first game:
// flags.firstGame), flags.primary the second flag word.
struct SpriteSheetEffect {
    Particles::FlagWords flags;
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    float stretchX = 0.0f;
    float stretchY = 0.0f;
    float fadeFactor = 0.0f;
    std::uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}; // the colour settings
};

// One particle system: its live particles are the pool's records firstBlock * 32 + i, i below count.
// axes: the system's billboard right and up. Own colours replace the effect's where the colour flags say
// so: ownColours the same four for every particle, or particleColours an entry per particle (an emitter
// instance's colour entries, at least count of them); null for none.
struct SpriteSheetSystem {
    bool active = true;
    std::uint16_t count = 0;
    std::uint16_t firstBlock = 0;
    Math::Vec3 axes[2] = {{1, 0, 0}, {0, 1, 0}};
    const std::uint32_t* ownColours = nullptr;
    const Particles::ColorEntry* particleColours = nullptr;
};

// The flag bits of the effect flag word the quads use.
namespace SpriteFlags {
inline constexpr int Align = 12;
inline constexpr int AddColour = 16;
inline constexpr int RotateUvs = 18;
inline constexpr int Stretch = 19;
inline constexpr int MixColour = 24;
} // namespace SpriteFlags

// The sheet's UV table: rows x columns frames row after row (v from the top), four entries each; one
// frame of the whole texture below two frames.
void BuildSpriteSheetUvTable(std::uint8_t columns, std::uint8_t rows, std::vector<float>& table);
// Rebuilds the buffer from the active systems in order. cameraAxes: the camera's right and up rows.
// addColour and mixColour with their flag bits tint every quad; colourFlag: blood is shown.
void BuildSpriteSheetQuads(const SpriteSheetEffect& effect, std::span<const SpriteSheetSystem> systems,
                           const float (&cameraAxes)[2][3], std::uint32_t addColour, std::uint32_t mixColour,
                           bool colourFlag, ParticleQuadBuffer& buffer);
// The batch's quads as four corners and two triangles each (indices from 0 in every batch), the buffer's
// UV table as the mesh's UV pool addressed by uvIndices. An empty mesh for a batch that does not exist.
void ExpandSpriteSheetQuads(const ParticleQuadBuffer& buffer, std::size_t batch, vur::ziz::NodeGeometry& mesh);

// Each channel of colour plus addColour's, saturating at 255, on halved channels (the low bits drop).
std::uint32_t AddColourSaturated(std::uint32_t colour, std::uint32_t addColour);

} // namespace Engine::FX
