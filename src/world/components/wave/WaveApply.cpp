// Adding the wave to vertex positions: per deformer over its vertex range, on a per-draw copy of the
// mesh's source positions.
#include "core/math/FastTrig.h"
#include "resources/GraphicObjects.h"
#include "world/components/framework/Modifier.h"
#include "world/components/wave/WaveDeformation.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>
#include <numbers>

namespace Engine::FX::WaveDeformation {
namespace {

// Displaces mesh vertices with sine waves, one deformer after another. ApplyToMesh takes the
// deformers from a snapshot or from the object's modifiers and passes each to ApplyToBoneRange,
// which copies the source positions once, finds the vertex range and calls Apply on it. The
// ApplyContext carries the output and its filled flag from one deformer to the next, so their
// offsets add up.
constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;
// Along, offset and second offset components of each axis mode.
constexpr int Axes[4][3] = {{0, 1, 2}, {0, 1, 2}, {1, 0, 2}, {2, 0, 1}};

// The deformer's vertex range within [0, vertexCount).
void RangeOf(const ApplyContext& c, const Deformer& d, std::uint32_t& start, std::uint32_t& end) {
    // The whole mesh is the fallback when the deformer names no range, the tables are empty or the
    // id is not found.
    start = 0;
    end = c.vertexCount;
    if (d.vertexRangeId == -1 || c.ranges.starts.empty() || c.ranges.entries.empty())
        return;
    const auto& entries = c.ranges.entries;
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const RangeEntry& e) { return e.id == d.vertexRangeId; });
    if (found == entries.end())
        return;
    if (found->index < c.ranges.starts.size())
        start = std::min<std::uint32_t>(c.vertexCount, c.ranges.starts[found->index]);
    // A range ends where the next entry in the table starts. With starts 0, 40 and 100, the entry
    // with index 1 covers 40 to 99 if index 2 follows it; the last entry runs to the vertex count.
    const auto next = found + 1;
    if (next != entries.end() && next->index < c.ranges.starts.size())
        end = std::min<std::uint32_t>(end, c.ranges.starts[next->index]);
}

} // namespace

void Apply(const Deformer& d, const Resource::MeshRecord* mesh, std::uint32_t first, std::uint32_t end,
           std::span<float> positions) {
    end = std::min<std::uint32_t>(end, static_cast<std::uint32_t>(positions.size() / 3));
    // Rejecting modes outside 1..3 also keeps the lookup in Axes within bounds.
    if (d.axisMode == 0 || d.axisMode > 3 || first >= end)
        return;
    const int i = Axes[d.axisMode][0];
    const int j = Axes[d.axisMode][1];
    const int k = Axes[d.axisMode][2];
    const float f = d.frequency;
    const float a = d.amplitude;
    const float ph = d.phase;
    // If the mesh has fewer colours than vertices, weighting is dropped and each vertex moves by
    // the full amplitude.
    const bool weighted = d.weightMode != 0 && mesh && mesh->colours.size() >= positions.size() / 3;
    const auto weight = [&](std::uint32_t v) {
        if (!weighted)
            return a;
        // An alpha of 64 gives 0.25 and, in mode 2, 0.75. Dividing by 256 means that alpha 255
        // stays just under the full amplitude.
        const float alpha = static_cast<float>(mesh->colours[v] >> 24) / 256.0f;
        return (d.weightMode == 2 ? 1.0f - alpha : alpha) * a;
    };
    float* p = positions.data() + static_cast<std::size_t>(first) * 3;
    if (!d.cross) {
        // The two sines are a quarter turn apart, so a vertex circles around its source position
        // as the phase advances. The coordinate along the wave is read but not changed.
        for (std::uint32_t v = first; v < end; ++v, p += 3) {
            const float w = weight(v);
            const float g = p[i] * f + ph;
            p[j] += Math::FastSin(g) * w;
            p[k] += Math::FastSin(g + HalfPi) * w;
        }
    } else if (weighted || d.axisMode != 3) {
        for (std::uint32_t v = first; v < end; ++v, p += 3)
            p[i] += (Math::FastSin(f * p[k] + ph) + Math::FastSin(f * p[j] + ph)) * weight(v);
    } else {
        // A standing wave over the XY plane.
        const float s = 2.0f * Math::FastSin(ph) * a;
        for (std::uint32_t v = first; v < end; ++v, p += 3)
            p[2] += (Math::FastSin(f * p[1]) + Math::FastSin(f * p[0])) * s;
    }
}

void ApplyToBoneRange(ApplyContext& c, const Deformer& d) {
    if (!c.output)
        return;
    const std::size_t floats = static_cast<std::size_t>(c.vertexCount) * 3;
    // The first deformer copies all vertices, not just its range, so those outside keep their
    // source positions. Copying again would erase the earlier deformers' offsets.
    if (!c.filled) {
        if (c.source && floats)
            std::memcpy(c.output, c.source, floats * sizeof(float));
        c.filled = true;
    }
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    RangeOf(c, d, start, end);
    Apply(d, c.mesh, start, end, std::span<float>(c.output, floats));
}

// Returns true once a deformer has been handled, even if it moved nothing. On false nothing has
// been written to out. A snapshot takes precedence, and the object is then not read.
bool ApplyToMesh(const vur::ziz::GameObject* object, const Resource::MeshRecord* mesh, const float* source,
                 std::uint32_t vertexCount, VertexRanges ranges, float* out, const Snapshot* snapshot) {
    if (!source || !out)
        return false;
    ApplyContext c{mesh, source, vertexCount, ranges, out, false};
    if (snapshot) {
        for (const Deformer& d : snapshot->deformers)
            ApplyToBoneRange(c, d);
        return c.filled;
    }
    if (!object)
        return false;
    for (const World::Components::Modifier* m : object->modifiers) {
        if (!m || m->kind != Kind || !m->payload || (m->flags & World::Components::ModifierStateGroup))
            continue;
        ApplyToBoneRange(c, *World::Components::PayloadAs<Deformer>(*m));
    }
    return c.filled;
}

} // namespace Engine::FX::WaveDeformation
