/*
 * Turns an object's bounds into a test volume, filters the world lights against it and weighs the
 * survivors by colour and distance falloff. SelectLights runs the whole chain: CollectCandidates
 * gathers, PickStrongestLights ranks, and the picks are copied to the block and the object
 * pointers. Candidates and picks point into the caller's span of lights, so that span has to stay
 * in place until they have been read.
 */
#include "render/scene/LightQuery.h"

#include "core/math/FastTrig.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Render {
namespace {

enum class QueryShape { None, Box, Sphere, Cylinder };

struct QueryVolume {
    QueryShape shape = QueryShape::None;
    QueryShape loadedShape = QueryShape::None; // the shape as stored, before a round one became a box
    float box[12] = {};                        // the box (or centre, radius, height), then the loaded box
};

// The sixth word is compared as bits because both markers are NaN patterns, which no float
// comparison would match.
QueryShape ShapeOf(const float working[6]) {
    const std::uint32_t marker = std::bit_cast<std::uint32_t>(working[5]);
    if (marker == 0xFFFFFFFFu)
        return QueryShape::Sphere;
    if (marker == 0xFFFFFFFEu)
        return QueryShape::Cylinder;
    return QueryShape::Box;
}

QueryVolume VolumeOf(const LightQuery& query) {
    QueryVolume v;
    if (!query.volume)
        return v;
    v.shape = v.loadedShape = ShapeOf(query.volume->working);
    std::copy_n(query.volume->working, 6, v.box);
    std::copy_n(query.volume->loaded, 6, v.box + 6);
    // A round volume stays round only in mode 0 of a game other than 0; otherwise its enclosing
    // box replaces it. Centre (0, 0, 5), radius 2 and height 3 give (-2, -2, 2) to (2, 2, 8), so
    // the height reaches that far both up and down from the centre. The inputs are copied first
    // because the box overwrites their slots.
    if (v.shape != QueryShape::Box && (query.mode != 0 || query.game == 0)) {
        const float r = v.box[3];
        const float h = v.shape == QueryShape::Cylinder ? v.box[4] : r;
        const Math::Vec3 c{v.box[0], v.box[1], v.box[2]};
        v.box[0] = c.x - r;
        v.box[1] = c.y - r;
        v.box[2] = c.z - h;
        v.box[3] = c.x + r;
        v.box[4] = c.y + r;
        v.box[5] = c.z + h;
        v.shape = QueryShape::Box;
    }
    return v;
}

float HalfDiagonal(const float* box) {
    return 0.5f * Math::Length3(box[3] - box[0], box[4] - box[1], box[5] - box[2]);
}

// The radius of the stored volume (sphere radius, cylinder radius and height, or the half-diagonal of
// the given box).
float RoundRadius(const LightQuery& query, QueryShape shape, const float* box) {
    // Reads the stored words, since the query volume's copy may already have become a box. A
    // cylinder yields the radius of the sphere around it: radius 3 and height 4 give 5. The query
    // must have a volume.
    const float* w = query.volume->working;
    if (shape == QueryShape::Sphere)
        return w[3];
    if (shape == QueryShape::Cylinder)
        return std::sqrt(w[3] * w[3] + w[4] * w[4]);
    return HalfDiagonal(box);
}

// The top byte is ignored: 0xFF804020 gives 32 + 64 + 128 = 224.
float ChannelSum(std::uint32_t colour) {
    return static_cast<float>((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF));
}

// Here d is the light's position relative to the object's translation. The box is grown by reach
// on each side without rounding its corners, so a light off a corner can pass from slightly beyond
// its reach. A light exactly at the limit passes for a box but not for a sphere, and a cylinder is
// not tested at all.
bool PointReachesVolume(const QueryVolume& v, const Math::Vec3& d, float reach) {
    if (v.shape == QueryShape::Box) {
        // One combined test: most lights of a frame miss most objects, and branches on each axis mispredict.
        const bool outside = (d.x < v.box[0] - reach) | (d.x > v.box[3] + reach) | (d.y < v.box[1] - reach) |
                             (d.y > v.box[4] + reach) | (d.z < v.box[2] - reach) | (d.z > v.box[5] + reach);
        return !outside;
    }
    if (v.shape == QueryShape::Sphere) {
        const Math::Vec3 toCentre = Math::Vec3{v.box[0], v.box[1], v.box[2]} - d;
        const float limit = v.box[3] + reach;
        return limit * limit > Math::Dot(toCentre, toCentre);
    }
    return true;
}

} // namespace

// Tests a sphere of radius rho around the object's translation against the cone. Moving the apex
// back along the axis by rho / s pushes the cone's sides out by rho, so a point test on q stands
// in for the sphere test; a sine of 0.5 and a rho of 2 move it back by 4.
bool SpotReachesVolume(const float box[12], const LightQuery& query, const WorldLight& light) {
    const Math::Vec3 a = -light.entry.transform.Axis(1);
    const Math::Vec3 p = query.transform->Translation() - light.entry.position;
    const Math::Vec3 corner{box[0], box[1], box[2]};
    const Math::Vec3 offset = query.game != 0 ? Math::Vec3{light.extents[0], light.extents[1], light.extents[2]}
                                              : Math::Vec3{box[9], box[10], box[11]};
    const float rho = Math::Length3(corner - offset);
    const float s = Math::FastSin(light.entry.outerAngle);
    const float c = Math::FastCos(light.entry.outerAngle);
    const Math::Vec3 q = p + a * (rho / s);
    // The sign check has to accompany the squared comparison, because squaring would also accept
    // the mirrored cone behind the apex.
    const float qa = Math::Dot(q, a);
    if (!(qa > 0.0f) || !(Math::Dot(q, q) * c * c <= qa * qa))
        return false;
    // The widened cone also covers space behind the real apex. Where the apex is the cone's
    // nearest point, the sphere has to contain it, hence the last comparison with rho squared.
    const float t = -Math::Dot(p, a);
    const float p2 = Math::Dot(p, p);
    return t <= 0.0f || t * t < p2 * s * s || p2 <= rho * rho;
}

LightCandidates LightQuery::CollectCandidates(std::span<const WorldLight> lights) const {
    LightCandidates out;
    const QueryVolume v = VolumeOf(*this);
    const Math::Vec3 translation = transform->Translation();
    Math::Vec3 centre = translation;
    float radius = 0.0f;
    if (v.shape != QueryShape::None) {
        // Mode 2 measures distance from the volume's middle, added to the translation without
        // rotation. Other modes measure from the translation itself, less a radius taken from the
        // loaded box or the round shape; in game 0 that radius stays zero.
        if (mode == 2) {
            const Math::Vec3 middle = v.loadedShape == QueryShape::Box
                                          ? Math::Vec3{(v.box[0] + v.box[3]) * 0.5f, (v.box[1] + v.box[4]) * 0.5f,
                                                       (v.box[2] + v.box[5]) * 0.5f}
                                          : Math::Vec3{volume->working[0], volume->working[1], volume->working[2]};
            centre = centre + middle;
            radius = RoundRadius(*this, v.loadedShape, v.box);
        } else if (game != 0) {
            radius = RoundRadius(*this, v.loadedShape, v.box + 6);
        }
    }
    // Skips the filters only: the weight is still computed, so a light out of range enters with
    // weight 0.
    const bool acceptEvery = game == 2 && acceptAll;
    const bool hasVolume = v.shape != QueryShape::None;
    const bool testPoints = hasVolume && (game == 0 || v.shape == QueryShape::Box || v.shape == QueryShape::Sphere);
    for (const WorldLight& light : lights) {
        // Lights after the 32nd accepted one are not looked at, however bright, so the order of
        // the span matters.
        if (out.count >= MaxLightCandidates)
            break;
        const LightDescriptor d = DescribeLight(light.entry.flags);
        if (!acceptEvery) {
            // The point-light reach first: it rejects most lights of a frame for most objects.
            if (d.lightClass == 0 && testPoints &&
                !PointReachesVolume(v, light.entry.position - translation, light.entry.rangeEnd))
                continue;
            if (d.groupBit & exclude)
                continue;
            if (d.lightClass == 2 && hasVolume && !SpotReachesVolume(v.box, *this, light))
                continue;
            if (d.directional && selector == 1 && !d.restricted)
                continue;
        }
        // Lights of the other classes keep full weight at any distance.
        float s = 1.0f;
        if (d.lightClass == 0 || d.lightClass == 2) {
            // Distance is taken from the volume's surface and clamped at zero inside it. With a
            // range of 10 to 20, a radius of 2 and a distance of 17, m is 15 and s is 0.5. The
            // division is reached only when rangeStart < m <= rangeEnd, so its divisor is above
            // zero.
            const float m = std::max(0.0f, Math::Length3(light.entry.position - centre) - radius);
            if (m > light.entry.rangeEnd)
                s = 0.0f;
            else if (m > light.entry.rangeStart)
                s = (light.entry.rangeEnd - m) / (light.entry.rangeEnd - light.entry.rangeStart);
        }
        out.items[out.count++] = {&light, ChannelSum(light.entry.colour) * s};
    }
    return out;
}

LightPicks PickStrongestLights(const LightCandidates& candidates, bool fourLightMode, std::uint32_t limit) {
    LightPicks out;
    LightCandidates left = candidates;
    const std::uint32_t wanted = std::min<std::uint32_t>(fourLightMode ? 4 : 3, limit);
    while (out.count < wanted) {
        // Starting below zero lets candidates of weight 0 be picked when nothing stronger is left.
        float best = -1.0f;
        std::int32_t at = -1;
        for (std::uint32_t i = 0; i < left.count; ++i) {
            if (fourLightMode && DescribeLight(left.items[i].light->entry.flags).special)
                continue;
            if (left.items[i].weight > best) {
                best = left.items[i].weight;
                at = static_cast<std::int32_t>(i);
            }
        }
        if (at < 0)
            break;
        out.items[out.count++] = left.items[at];
        // Closing the gap by shifting keeps the remaining candidates in order, which together with
        // the strict comparison lets the earliest of equal weights win.
        std::copy(left.items + at + 1, left.items + left.count, left.items + at);
        --left.count;
    }
    return out;
}

std::uint32_t LightQuery::SelectLights(std::span<const WorldLight> lights, LightBlock* block, std::uint32_t limit,
                                       vur::ziz::GameObject** objects) const {
    if (block) {
        block->count = 0;
        std::fill(std::begin(block->lights), std::end(block->lights), LightEntry{});
    }
    // The array needs room for four pointers even when limit is smaller, because all four are
    // cleared.
    if (objects)
        std::fill_n(objects, MaxLightPicks, nullptr);
    const LightPicks picks = PickStrongestLights(CollectCandidates(lights), game != 0, limit);
    for (std::uint32_t i = 0; i < picks.count; ++i) {
        if (objects)
            objects[i] = picks.items[i].light->object;
        if (block)
            block->lights[i] = picks.items[i].light->entry;
    }
    if (block)
        block->count = picks.count;
    return picks.count;
}

} // namespace Engine::Render
