// Kind 1: a mesh that waves. Each deformer moves vertex positions by sine offsets that travel along one
// axis; its phase advances in fixed 1/30 s ticks from the per-world effects pass, and the draw adds the
// wave to a per-draw copy of the mesh's positions, so the mesh itself never changes. Particle effects that
// emit copies of a mesh object keep their own deformer copies (a Snapshot) per emitted copy.
#pragma once

#include "core/math/Vector.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct MeshRecord;
}

namespace Engine::FX::WaveDeformation {

// One animated value: noise between a minimum and a maximum.
struct Parameter {
    float minimum = 1.0f;
    float maximum = 1.0f;
    float noiseAmplitude = 1.0f;
    float noiseFrequency = 1.0f;
};

struct Deformer {
    std::uint32_t axisMode = 0; // 0 off; 1 along X, 2 along Y, 3 along Z
    std::uint32_t cross = 0;
    std::uint32_t weightMode = 0; // 0 none, 1 vertex alpha, 2 one minus vertex alpha
    std::uint8_t animated = 0;
    Parameter amplitudeParameter;
    Parameter frequencyParameter;
    Parameter speedParameter{0.1f, 0.1f, 0.1f, 0.1f};
    std::int32_t vertexRangeId = -1; // -1: the whole mesh
    float speedLimit = 0.0f;         // 0: the speed response is off
    float smoothing = 1.0f;
    float phase = 0.0f; // radians in [0, 2 pi]
    float amplitude = 1.0f;
    float frequency = 1.0f;
    float speed = 0.1f;
    double accumulator = 0.0; // seconds not yet consumed by ticks
    float baseAmplitude = 1.0f;
    float smoothedAmplitude = 1.0f;
    Math::Vec3 previousPosition{};
};
static_assert(sizeof(Deformer) == 128);

// The deformer copies taken for one emitted copy of a mesh object; drawn instead of the object's own.
struct Snapshot {
    std::vector<Deformer> deformers;
};

// The vertex ranges of a mesh: a start vertex per range index, and the ranges by id.
struct RangeEntry {
    std::int32_t id = 0;
    std::uint32_t index = 0;
};
struct VertexRanges {
    std::span<const std::uint16_t> starts;
    std::span<const RangeEntry> entries;
};

// One draw's deformation: the source positions, the output they are copied to on the first deformer, and
// whether that copy has been made.
struct ApplyContext {
    const Resource::MeshRecord* mesh = nullptr;
    const float* source = nullptr;
    std::uint32_t vertexCount = 0;
    VertexRanges ranges;
    float* output = nullptr;
    bool filled = false;
};

inline constexpr std::uint32_t Kind = 1;
inline constexpr double Tick = 1.0 / 30.0;

// Reads a kind-1 section into the deformer (unchanged on failure); the cursor moves past the last field
// read. The speed limit and the smoothing exist only in the third game's later versions.
bool ReadSection(Deformer& deformer, const std::uint8_t*& cursor, const std::uint8_t* end);
// Puts the run-time state back to the parameters' minima; the phase stays.
void Rebind(Deformer& deformer);

bool HasDeformer(const vur::ziz::GameObject* object);
float EvaluateParameter(const Parameter& parameter, double t, double offset);
// The per-step advance of the object's switched-on deformers.
void StepDeformers(vur::ziz::GameObject* object, double stepSeconds, double gameTime);
// Advances the object's deformers for an emitted copy at the position and appends a copy of each to out
// (emptied first).
void StepAndCopy(vur::ziz::GameObject* object, const Math::Vec3& position, double stepSeconds,
                 double gameTime, std::vector<Deformer>& out);
// Calms the wave while its owner moves faster than the speed limit allows.
void ApplySpeedResponse(Deformer& deformer, const Math::Vec3& position, double stepSeconds);

// Adds the wave to the vertices [first, end) of a position array (three floats per vertex).
void Apply(const Deformer& deformer, const Resource::MeshRecord* mesh, std::uint32_t first, std::uint32_t end,
           std::span<float> positions);
// One deformer inside ApplyToMesh: copies the source on the first call, then waves the deformer's range.
void ApplyToBoneRange(ApplyContext& context, const Deformer& deformer);
// The object's switched-on deformers (or the snapshot's, in order) applied to a copy of the source
// positions in out (vertexCount x 3 floats); true when out was filled.
bool ApplyToMesh(const vur::ziz::GameObject* object, const Resource::MeshRecord* mesh, const float* source,
                 std::uint32_t vertexCount, VertexRanges ranges, float* out, const Snapshot* snapshot);

} // namespace Engine::FX::WaveDeformation
