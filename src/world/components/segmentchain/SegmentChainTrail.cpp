// The trail: a history of rings of segment 1 to 8 positions, newest first, with rings filled in by cubic
// Hermite interpolation when segment 8 moved far in one step; and the ribbon the renderers draw from it.
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentObjects.h"

#include <algorithm>
#include <cmath>

namespace Engine::World::SegmentChain {

using Math::Vec3;

namespace {

// The weights give exactly from at t = 0 and to at t = 1, so the filled-in rings join their
// neighbours. At t = 0.5 the result is half of each point plus 0.125 of fromTangent minus 0.125 of
// toTangent.
Vec3 Hermite(const Vec3& from, const Vec3& fromTangent, const Vec3& to, const Vec3& toTangent, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return from * (2.0f * t3 - 3.0f * t2 + 1.0f) + fromTangent * (t3 - 2.0f * t2 + t) +
           to * (3.0f * t2 - 2.0f * t3) + toTangent * (t3 - t2);
}

// Orientations 0 to 3 keep u on s and differ in which axis is flipped; 4 to 7 swap the axes, and
// values above 7 act as 7. With 5, u = 0 and v = 1 give s = 0, t = 0.
void TextureCoordinates(std::uint32_t orientation, float u, float v, float& s, float& t) {
    switch (orientation) {
    case 0:
        s = u, t = v;
        break;
    case 1:
        s = u, t = 1.0f - v;
        break;
    case 2:
        s = 1.0f - u, t = v;
        break;
    case 3:
        s = 1.0f - u, t = 1.0f - v;
        break;
    case 4:
        s = v, t = u;
        break;
    case 5:
        s = 1.0f - v, t = u;
        break;
    case 6:
        s = v, t = 1.0f - u;
        break;
    default:
        s = 1.0f - v, t = 1.0f - u;
        break;
    }
}

// The ring tests come before the point test, so the first and the last three rings have one colour
// across their width, while in the others point 0 gets zero. With 10 rings, rings 7, 8 and 9 step
// down through 0x64, 0x4B and 0x19.
std::uint32_t RingColour(std::size_t ring, std::size_t rings, std::size_t point) {
    if (ring == 0 || ring + 1 == rings)
        return 0x19191919u;
    if (ring + 3 == rings)
        return 0x64646464u;
    if (ring + 2 == rings)
        return 0x4B4B4B4Bu;
    return point == 0 ? 0u : 0xAFAFAFAFu;
}

} // namespace

void Controller::UpdateTrail(bool advance) {
    const std::size_t r = trailRings;
    // These size checks keep the unchecked indexing below within segments, ringPoints and
    // ringMarks.
    if (!trailWanted || !state.trailAllocated || !AllObjectsLive() || segments.size() < TrailSegments ||
        ringPoints.size() != r * RingPoints || ringMarks.size() != r)
        return;
    auto current = [&](std::size_t k) { return Objects::Position(segments[k + 1]); };
    // Without an advance the whole history collapses onto the current positions, so the next
    // advance starts without a streak from an old place.
    if (!advance) {
        for (std::size_t i = 0; i < r; ++i)
            for (std::size_t k = 0; k < RingPoints; ++k)
                ringPoints[i * RingPoints + k] = current(k);
        std::fill(ringMarks.begin(), ringMarks.end(), false);
        fadeLevel = 0;
        return;
    }
    if (!state.trailOn || state.replayed || mode == ModeRest || r < MinTrailRings)
        return;
    std::size_t c = 0;
    if (ringSpacing > 0.0f) {
        const float moved = Math::Length3(current(7) - ringPoints[7]) / ringSpacing;
        // The cap of r - 3 leaves room for the new ring, the previous newest and one older ring,
        // which the tangent below needs. With a spacing of 2 and a move of 7, 3.5 is cut to c = 3
        // extra rings.
        const float capped = std::min(static_cast<float>(r - 3), moved);
        c = std::isfinite(capped) && capped > 0.0f ? static_cast<std::size_t>(capped) : 0;
    }
    const std::size_t shift = c + 1;
    // Going from the oldest ring down, each source is read before it is overwritten. As shift is
    // at least 1, the unsigned counter cannot wrap.
    for (std::size_t i = r - 1; i >= shift; --i) {
        std::copy_n(ringPoints.begin() + static_cast<std::ptrdiff_t>((i - shift) * RingPoints), RingPoints,
                    ringPoints.begin() + static_cast<std::ptrdiff_t>(i * RingPoints));
        ringMarks[i] = ringMarks[i - shift];
    }
    if (c > 0) {
        // The previous newest ring now sits at c + 1, so the search for an older one starts at c +
        // 2. It passes over marked rings, so the tangent comes from recorded positions where there
        // are any; at the last ring it stops, marked or not.
        std::size_t j = c + 2;
        while (j < r - 1 && ringMarks[j])
            ++j;
        // One filled-in ring gives a scale of 0.5, and each further one adds 0.125, so five give
        // 1.0: longer gaps get stronger tangents.
        const float scale = static_cast<float>(c - 1) * 0.125f + 0.5f;
        for (std::size_t k = 0; k < RingPoints; ++k) {
            const Vec3 n = current(k);
            const Vec3 o = ringPoints[shift * RingPoints + k];
            const Vec3 t = (n - ringPoints[j * RingPoints + k]) * scale;
            const Vec3 q = Math::Normalize3(n - o);
            // Mirrors the start tangent about the straight line from o to n, which makes the curve
            // bend evenly at both ends. With q = (1, 0, 0), t = (3, 1, 0) becomes (3, -1, 0).
            const Vec3 tEnd = q * (2.0f * Math::Dot(t, q)) - t;
            // Steps run from the old ring towards the new one while ring numbers fall. For c = 3,
            // rings 3, 2 and 1 get t = 0.25, 0.5 and 0.75.
            for (std::size_t l = 1; l <= c; ++l)
                ringPoints[(shift - l) * RingPoints + k] =
                    Hermite(o, t, n, tEnd, static_cast<float>(l) / static_cast<float>(shift));
        }
        for (std::size_t l = 1; l <= c; ++l)
            ringMarks[l] = true;
    }
    for (std::size_t k = 0; k < RingPoints; ++k)
        ringPoints[k] = current(k);
    ringMarks[0] = false;
}

// The checks come before the record is cleared, so on false it keeps its former contents. On
// success the arrays are sized first and then filled through raw pointers, so the sizes and the
// loops must change together.
bool Controller::BuildRenderData(TrailDrawRecord& record) const {
    const std::size_t r = trailRings;
    if (!trailWanted || !state.trailAllocated || !state.trailOn || state.replayed || mode == ModeRest ||
        !graphic || !AllObjectsLive() || r < MinTrailRings || ringPoints.size() != r * RingPoints)
        return false;
    const std::size_t vertices = r * RingPoints;
    record.positions.clear();
    record.textureCoordinates.clear();
    record.indices.clear();
    record.colours.clear();
    record.positions.resize(vertices * 3);
    record.textureCoordinates.resize(vertices * 2);
    record.colours.resize(vertices);
    record.indices.resize((r - 1) * (RingPoints - 1) * 6);
    record.graphic = graphic;
    record.fade = static_cast<std::uint8_t>(std::min<std::uint16_t>(fadeLevel, 255));
    float* position = record.positions.data();
    float* coordinate = record.textureCoordinates.data();
    std::uint32_t* colour = record.colours.data();
    std::uint16_t* index = record.indices.data();
    for (std::size_t i = 0; i < r; ++i) {
        const float u = static_cast<float>(i) / static_cast<float>(r - 1);
        for (std::size_t j = 0; j < RingPoints; ++j) {
            const Vec3& p = ringPoints[i * RingPoints + j];
            *position++ = p.x;
            *position++ = p.y;
            *position++ = p.z;
            TextureCoordinates(textureOrientation, u, static_cast<float>(j) / 7.0f, coordinate[0],
                               coordinate[1]);
            coordinate += 2;
            *colour++ = RingColour(i, r, j);
            if (i + 1 < r && j + 1 < RingPoints) {
                const auto l = static_cast<std::uint16_t>(i * RingPoints + j);
                // Two triangles with the same winding share the edge from l + 8 to l + 1; the
                // first quad is 0, 8, 1 and 8, 9, 1. The offsets 8 and 9, like the division by 7
                // above, rely on eight points per ring.
                index[0] = l;
                index[1] = static_cast<std::uint16_t>(l + 8);
                index[2] = static_cast<std::uint16_t>(l + 1);
                index[3] = static_cast<std::uint16_t>(l + 8);
                index[4] = static_cast<std::uint16_t>(l + 9);
                index[5] = static_cast<std::uint16_t>(l + 1);
                index += 6;
            }
        }
    }
    return true;
}

} // namespace Engine::World::SegmentChain
