// Fixtures of wave deformers (kind 1) and bone trails (kind 9): their sections, a mesh with vertex
// colours and vertex range tables, and a modifier of either kind made on an
// object the way loading makes it.
//
//   WaveSectionSpec wave;                      // version 26, axis mode 1
//   auto bytes = WaveSection(wave, /*game=*/1);
//   C::Modifier& m = AddKindModifier(object, 1);
//   GiveBones(object, {{0, 1, 0}, {0, 2, 0}});   // bone records (support/TetherFixtures.h)
#pragma once

#include "core/math/Vector.h"
#include "resources/GraphicObjects.h"
#include "support/TetherFixtures.h"
#include "world/components/wave/WaveDeformation.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Karnwick::Testing {

struct WaveSectionSpec {
    std::uint32_t version = 26;
    std::uint32_t flags = 0x1;
    float phase = 0.0f;
    // Minimum, maximum, noise amplitude, noise frequency; before version 26 only the minimum is written.
    std::array<std::array<float, 4>, 3> parameters{{{1, 1, 1, 1}, {1, 1, 1, 1}, {0.1f, 0.1f, 0.1f, 0.1f}}};
    std::int32_t rangeId = -1;
    float speedLimit = 0.0f; // third game, version > 26
    float smoothing = 1.0f;  // third game, version > 27
};
std::vector<std::uint8_t> WaveSection(const WaveSectionSpec& spec, int game);

struct TrailSectionSpec {
    std::uint32_t version = 4;
    std::uint32_t flags = 0;
    std::vector<std::pair<std::int32_t, float>> bones{{0, 1.0f}};
    std::uint32_t graphicKey = 0;
    std::uint32_t mode = 0;
    float segmentInterval = 0.0f;
    std::int32_t trailId = 0;
    Engine::Math::Vec3 pointOffset;
};
// The reader's bytes (without the word the full layout puts before them).
std::vector<std::uint8_t> TrailSection(const TrailSectionSpec& spec);

// A mesh of the vertices, with one colour per vertex whose top byte is the alpha, and vertex ranges:
// range i starts at starts[i], and entries name them by id.
struct WaveMesh {
    Engine::Resource::MeshRecord mesh;
    std::vector<std::uint16_t> starts;
    std::vector<Engine::FX::WaveDeformation::RangeEntry> entries;

    WaveMesh(const std::vector<Engine::Math::Vec3>& vertices, std::uint8_t alpha = 255);
    Engine::FX::WaveDeformation::VertexRanges Ranges() const { return {starts, entries}; }
};
// A flat grid of columns x rows vertices, spacing 1, in the XZ plane.
WaveMesh WaveGrid(std::uint32_t columns, std::uint32_t rows);

// A modifier of the kind on the object, its payload made (CreatePayload), the object marked as carrying
// modifiers and initialised.
Engine::World::Components::Modifier& AddKindModifier(vur::ziz::GameObject& object, std::uint32_t kind);

} // namespace Karnwick::Testing
