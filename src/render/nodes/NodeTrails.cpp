/*
 * Keeps world-space trail points on an object's modifiers and turns them into ribbon geometry.
 * UpdateObjectTrails sizes each usable trail's ring and pushes the attach point's world position
 * into it. BuildTrailGeometry later reads that ring, brings the points into the owner's space and
 * widens them into a strip turned to the camera, pointed at both ends. Until an update has sized
 * and filled the ring, the build returns empty geometry.
 */
#include "core/AppState.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/PackedColor.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>

namespace vur::ziz {
namespace {

using Engine::Math::Vec3;
using Engine::Math::Transform::Flags;
using Engine::Math::Transform::Value;

constexpr std::uint32_t TrailOwnerFlag = 0x2000;
constexpr std::uint32_t TrailOffFlags = 0xF000000;
constexpr std::uint32_t TrailFrozenFlag = 0x10000000;
// Compared with a sum of squared distances, so a single gap passes it at 0.1 units, not 0.01.
constexpr float TrailSpacing = 0.01f;
constexpr std::uint32_t PartTrailKind = 46;

Value InverseOf(const Value& value) {
    Value copy = value;
    Flags flags;
    Engine::Math::Transform::Classify(flags, copy);
    Value out;
    Flags outFlags;
    Engine::Math::Transform::Invert(copy, flags, out, outFlags);
    return out;
}

Vec3 Place(const Value& value, const Vec3& p) {
    Value copy = value;
    Flags flags;
    Engine::Math::Transform::Classify(flags, copy);
    Vec3 out;
    Engine::Math::Transform::TransformPoint(out, copy, flags, p);
    return out;
}

struct TrailLook {
    float halfWidth;
    std::uint32_t colour;
};

// Blends start to middle up to middleIndex, then middle to end. With capacity 32 and middleIndex
// 8, age 20 is 12 / 24, halfway through the second part. age must stay below capacity, which also
// keeps the second divisor above 0; the end look itself is approached but not reached.
TrailLook LookAt(const PartTrail& t, std::uint32_t age) {
    if (age == 0)
        return {t.startHalfWidth, t.startColour};
    if (age <= t.middleIndex) {
        const float f = static_cast<float>(age) / static_cast<float>(t.middleIndex);
        return {t.startHalfWidth + (t.middleHalfWidth - t.startHalfWidth) * f,
                Engine::Render::BlendPackedColor(t.startColour, t.middleColour, f)};
    }
    const float f = static_cast<float>(age - t.middleIndex) / static_cast<float>(t.capacity - t.middleIndex);
    return {t.middleHalfWidth + (t.endHalfWidth - t.middleHalfWidth) * f,
            Engine::Render::BlendPackedColor(t.middleColour, t.endColour, f)};
}

void AdvanceTrail(PartTrail& t, const Vec3& tip) {
    // On an empty trail the loop below doesn't run and n stays capacity + 1, so the pushes fill
    // every slot with the tip.
    std::uint32_t n = t.capacity - t.count + 1;
    float sum = 0.0f;
    Vec3 previous = tip;
    for (std::uint32_t i = 0; i < t.count; ++i) {
        const Vec3 d = previous - t.Point(i);
        sum += Engine::Math::Dot(d, d);
        if (sum > TrailSpacing) {
            n = t.count - i;
            break;
        }
        previous = t.Point(i);
    }
    for (std::uint32_t k = 0; k < n; ++k) {
        // The ring grows backwards, so head is the slot written last. Once count reaches capacity,
        // each push overwrites an old point.
        t.head = t.head == 0 ? t.capacity - 1 : t.head - 1;
        if (t.count < t.capacity)
            ++t.count;
        t.points[t.head] = tip;
    }
}

} // namespace

// Six (u, v) pairs, with entry k at 2k and 2k + 1. Entries 0 to 3 serve the sides of the strip, 4
// and 5 its pointed ends.
const std::array<float, 12>& RenderManagerNode::TrailUvTable() {
    static const std::array<float, 12> table{0.25f, 0.0f, 0.75f, 0.0f, 0.25f, 1.0f, 0.75f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f};
    return table;
}

bool RenderManagerNode::ObjectHasTrails(const GameObject* object) {
    if (!object)
        return false;
    for (const Engine::World::Components::Modifier* m : object->modifiers)
        if (PartTrailOf(m))
            return true;
    return false;
}

void RenderManagerNode::UpdateObjectTrails(GameObject* object) {
    if (!object || !Engine::Core::App().mainLoopRunning || object->state.excluded || !object->partTrails ||
        !(object->flagWord & TrailOwnerFlag))
        return;
    // The part flags of a trail are its modifier's flag word.
    for (Engine::World::Components::Modifier* m : object->modifiers) {
        PartTrail* trail = PartTrailOf(m);
        if (!trail || (m->flags & TrailOffFlags) || !trail->Usable())
            continue;
        PartTrail& t = *trail;
        // Done before the frozen test, so a frozen trail still gets its buffer but stays empty
        // after a reset. A trail that is switched off keeps its reset pending.
        if (t.reset || t.points.size() != t.capacity) {
            t.points.assign(t.capacity, Vec3{});
            t.head = 0;
            t.count = 0;
            t.reset = 0;
        }
        if (m->flags & TrailFrozenFlag)
            continue;
        AdvanceTrail(t, Place(object->worldTransform.matrix, t.attachPoint));
    }
}

PartTrail* RenderManagerNode::PartTrailOf(const Engine::World::Components::Modifier* modifier) {
    if (!modifier || modifier->kind != PartTrailKind)
        return nullptr;
    auto* payload = Engine::World::Components::PayloadAs<Engine::World::Components::TrailRenderFx>(*modifier);
    return payload ? &payload->trail : nullptr;
}

std::uint16_t RenderManagerNode::AppendTrailVertex(std::vector<Vec3>& positions, std::vector<std::uint32_t>& colours,
                                                   const Vec3& base, const Vec3& direction, float distance,
                                                   std::uint32_t colour) {
    positions.push_back(base + direction * distance);
    colours.push_back(colour);
    return static_cast<std::uint16_t>(positions.size() - 1);
}

NodeGeometry& RenderManagerNode::BuildTrailGeometry(Geometry& out, const PartTrail& t, const Value& objectWorld,
                                                    const Value& camera) {
    Geometry::Clear(out);
    if (!t.Usable() || t.count == 0 || t.points.size() != t.capacity)
        return out;
    // 1: the camera's axes and the way back into the owner's space.
    const Value view = InverseOf(camera);
    const Vec3 a0 = Engine::Math::Normalize3(view.Axis(0));
    const Vec3 a1 = Engine::Math::Normalize3(view.Axis(1));
    const Vec3 a2 = Engine::Math::Normalize3(view.Axis(2));
    const Value toObject = InverseOf(objectWorld);
    // 2: samples far enough apart and not seen edge-on.
    std::array<TrailSample, PartTrail::MostPoints> samples;
    std::size_t used = 1;
    samples[0] = {Place(toObject, t.Point(0)), {}, {}, 0};
    const std::uint32_t count = std::min(t.count, t.capacity);
    for (std::uint32_t i = 1; i < count; ++i) {
        const Vec3 p = Place(toObject, t.Point(i));
        TrailSample& last = samples[used - 1];
        const Vec3 d = last.position - p;
        // Measured from the last kept sample, not the previous point, so slow movement adds up
        // until it passes about 0.03 units.
        if (Engine::Math::Dot(d, d) < 0.001f)
            continue;
        const Vec3 e = Engine::Math::Normalize3(d);
        // Drops the part of e along a2. As e has length 1, a squared rest below 0.001 means the
        // segment runs within about 2 degrees of that axis and has no usable direction across the
        // view.
        Vec3 q = a0 * Engine::Math::Dot(e, a0) + a1 * Engine::Math::Dot(e, a1);
        if (Engine::Math::Dot(q, q) < 0.001f)
            continue;
        q = Engine::Math::Normalize3(q);
        // The earlier sample gets the sum of the directions on both its sides, so its edge is
        // angled evenly between the two segments.
        last.direction = last.direction + q;
        // Keeps the point's own index i as its age, so skipped points don't shift the fade.
        samples[used++] = {p, q, {}, i};
    }
    // 3: the sides.
    for (std::size_t s = 0; s < used; ++s) {
        TrailSample& sample = samples[s];
        // A lone sample has no direction, and two opposite ones cancel out; both take the camera's
        // axes instead of normalising a near-zero vector.
        if (Engine::Math::Dot(sample.direction, sample.direction) > 0.00001f) {
            sample.direction = Engine::Math::Normalize3(sample.direction);
            sample.side = Engine::Math::Cross(a2, sample.direction);
        } else {
            sample.direction = a0;
            sample.side = a1;
        }
    }
    // 5: the triangles as (vertex, UV entry) corners over a small vertex list.
    // At most 2 * 32 + 2 vertices: kept from build to build, so a frame allocates nothing for them.
    static std::vector<Vec3> positions;
    static std::vector<std::uint32_t> colours;
    positions.clear();
    colours.clear();
    positions.reserve(2 * PartTrail::MostPoints + 2);
    colours.reserve(2 * PartTrail::MostPoints + 2);
    const auto vertex = [&](const Vec3& base, const Vec3& direction, float distance, std::uint32_t colour) {
        return static_cast<std::size_t>(AppendTrailVertex(positions, colours, base, direction, distance, colour));
    };
    struct Corner {
        std::size_t vertex;
        std::uint8_t uv;
    };
    // Room for the worst case: one triangle at each end and two per segment make 2 * used. Three
    // samples give 6 triangles and 18 corners.
    std::array<Corner, 3 * (2 * PartTrail::MostPoints)> corners;
    std::size_t cornerCount = 0;
    const auto triangle = [&](Corner a, Corner b, Corner c) {
        corners[cornerCount++] = a;
        corners[cornerCount++] = b;
        corners[cornerCount++] = c;
    };
    const TrailSample& first = samples[0];
    const std::size_t tip = vertex(first.position, first.direction, t.headLength, t.startColour);
    Corner upper{vertex(first.position, first.side, t.startHalfWidth, t.startColour), 0};
    Corner lower{vertex(first.position, first.side, -t.startHalfWidth, t.startColour), 2};
    triangle({tip, 5}, upper, lower);
    for (std::size_t s = 1; s < used; ++s) {
        const TrailSample& sample = samples[s];
        const TrailLook look = LookAt(t, sample.age);
        // Alternating the entries runs u from 0.25 to 0.75 and back, so neighbouring segments
        // mirror the texture and meet without a jump.
        const Corner nextUpper{vertex(sample.position, sample.side, look.halfWidth, look.colour),
                               static_cast<std::uint8_t>(upper.uv == 0 ? 1 : 0)};
        const Corner nextLower{vertex(sample.position, sample.side, -look.halfWidth, look.colour),
                               static_cast<std::uint8_t>(lower.uv == 2 ? 3 : 2)};
        // Both triangles of a segment turn the same way as the two end triangles; a changed corner
        // order would flip some of them.
        triangle(upper, nextUpper, lower);
        triangle(nextUpper, nextLower, lower);
        upper = nextUpper;
        lower = nextLower;
    }
    const TrailSample& last = samples[used - 1];
    // A single sample uses headLength and the start colour at both ends, which makes a diamond.
    const bool single = used == 1;
    const std::size_t tail = vertex(last.position, last.direction, -(single ? t.headLength : t.tailLength),
                                    single ? t.startColour : t.endColour);
    // Continues u outwards: from 0.75 it goes on to 1 with entry 4, from 0.25 to 0 with entry 5.
    triangle(lower, upper, {tail, static_cast<std::uint8_t>(upper.uv == 1 ? 4 : 5)});
    // 6: every corner its own vertex.
    const std::array<float, 12>& table = TrailUvTable();
    out.positions.reserve(cornerCount * 3);
    out.uvs.reserve(cornerCount * 2);
    out.colours.reserve(cornerCount);
    out.indices.reserve(cornerCount);
    for (std::size_t k = 0; k < cornerCount; ++k) {
        const Vec3& p = positions[corners[k].vertex];
        out.positions.insert(out.positions.end(), {p.x, p.y, p.z});
        out.uvs.insert(out.uvs.end(), {table[corners[k].uv * 2u], table[corners[k].uv * 2u + 1]});
        out.colours.push_back(colours[corners[k].vertex]);
        out.indices.push_back(static_cast<std::uint16_t>(k));
    }
    return out;
}

} // namespace vur::ziz
