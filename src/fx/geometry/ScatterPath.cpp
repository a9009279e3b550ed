/*
 * Derives heights from a polyline walked through a navigation network. BuildPathPolyline follows
 * first links from the network's root and stores the points with one direction per segment;
 * PathHeightAt reads both to replace a point's z; ApplyPathWave sets a triangle to that height
 * plus a cosine wave. The polyline has to be built first, since otherwise PathHeightAt leaves z as
 * it was.
 */
#include "core/math/FastTrig.h"
#include "fx/geometry/Scatter.h"
#include "navigation/Network.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"

#include <cmath>

namespace Engine::FX::EffectGeometry {
namespace {

using Math::Vec3;

constexpr std::uint32_t PathBuiltBit = 1;

// The first link of the node's entry for the network, or null.
vur::ziz::GameObject* NextPathNode(const vur::ziz::GameObject& node, const Navigation::Network* network) {
    const Navigation::LinkSet* links = Navigation::LinkSetOf(node);
    if (!links)
        return nullptr;
    for (const Navigation::LinkEntry& entry : links->entries)
        if (entry.network == network)
            return entry.links.empty() ? nullptr : entry.links.front().target;
    return nullptr;
}

} // namespace

void BuildPathPolyline(EffectShape::Parameters& p) {
    if (p.runWord & PathBuiltBit)
        return;
    // The bit is set before the lookup, so a missing network counts as built too and is not
    // searched for again while the bit stays set.
    p.runWord |= PathBuiltBit;
    auto& points = p.pathPoints.emplace();
    p.pathDirections.clear();
    const Navigation::Network* network = Navigation::FindNetwork(p.pathNetworkKey);
    const vur::ziz::GameObject* node = network ? network->root : nullptr;
    // The point limit also ends the walk when the links form a loop.
    while (node && points.size() < MaxPathPoints) {
        points.push_back(Navigation::ObjectPosition(*node));
        node = NextPathNode(*node, network);
    }
    // One point makes no segment, so it is dropped and heights stay unchanged.
    if (points.size() == 1)
        points.clear();
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const Vec3 d = (points[k + 1] - points[k]);
        const float length = std::sqrt(Math::Dot(d, d));
        // Coincident points store a zero direction instead of dividing by zero, which keeps
        // pathDirections[k] paired with points[k].
        p.pathDirections.push_back(length > 0.0f ? Vec3{d.x / length, d.y / length, d.z / length} : Vec3{});
    }
}

void PathHeightAt(const EffectShape::Parameters& p, Vec3& x) {
    if (!(p.runWord & PathBuiltBit) || !p.pathPoints || p.pathPoints->empty())
        return;
    const std::vector<Vec3>& points = *p.pathPoints;
    float sum = 0.0f;
    int count = 0;
    for (std::size_t k = 0; k < p.pathDirections.size() && k + 1 < points.size(); ++k) {
        const Vec3& a = points[k];
        const Vec3& d = p.pathDirections[k];
        const float along = Math::Dot((x - a), d);
        const Vec3 q{a.x + along * d.x, a.y + along * d.y, a.z + along * d.z};
        // The product is negative once q lies outside the segment. On a length of 10, along = 4
        // gives 6 * 4 = 24 and counts, while along = 12 gives -2 * 12 = -24 and does not.
        if (Math::Dot((points[k + 1] - q), (q - a)) >= 0.0f) {
            sum += q.z;
            ++count;
        }
    }
    if (count > 0) {
        x.z = sum / static_cast<float>(count);
        return;
    }
    // The point projects onto no segment, so the closest vertex supplies the height.
    const Vec3* nearest = &points.front();
    float best = Math::Dot((x - *nearest), (x - *nearest));
    for (const Vec3& point : points) {
        const float d = Math::Dot((x - point), (x - point));
        if (d < best) {
            best = d;
            nearest = &point;
        }
    }
    x.z = nearest->z;
}

void ApplyPathWave(const EffectShape::Parameters& p, Vec3 (&corners)[3],
                   const Math::Transform::Value& objectTransform, const Math::Transform::Flags& objectFlags) {
    if (!p.pathMode)
        return;
    Vec3 world[3];
    for (int i = 0; i < 3; ++i)
        Math::Transform::TransformPoint(world[i], objectTransform, objectFlags, corners[i]);
    const float third = 0.33333334f;
    Vec3 centre{(world[0].x + world[1].x + world[2].x) * third,
                (world[0].y + world[1].y + world[2].y) * third,
                (world[0].z + world[1].z + world[2].z) * third};
    PathHeightAt(p, centre);
    for (int i = 0; i < 3; ++i) {
        // All three corners share the centre's path height, so only the wave, which runs along
        // world y, makes their heights differ.
        world[i].z = centre.z + p.shellOffset +
                     Math::FastCos(p.waveFrequency * world[i].y + p.wavePhase) * p.waveAmplitude;
        Math::Transform::InverseTransformPoint(corners[i], objectTransform, objectFlags, world[i]);
    }
}

} // namespace Engine::FX::EffectGeometry
