/*
 * Builds the inputs for wave and trail modifier tests. WaveSection and TrailSection serialise a
 * spec into bytes whose fields depend on its version, WaveMesh and WaveGrid make vertices to
 * deform, and AddKindModifier attaches a modifier with its payload to an object. The section
 * writers keep a fixed field order, because the bytes carry no field names.
 */
#include "support/WaveTrailKit.h"

#include "support/ByteWriter.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

std::vector<std::uint8_t> WaveSection(const WaveSectionSpec& spec, int game) {
    ByteWriter w;
    w.U32(spec.version).U32(spec.flags).F32(spec.phase);
    for (const auto& p : spec.parameters) {
        // Version 25 writes 3 + 3 + 1 = 7 values in all, version 26 writes 3 + 12 + 1 = 16.
        if (spec.version < 26)
            w.F32(p[0]);
        else
            w.F32(p[0]).F32(p[1]).F32(p[2]).F32(p[3]);
    }
    w.I32(spec.rangeId);
    // The two trailing fields need both game index 2 and a newer version: 27 adds the speed limit,
    // 28 the smoothing as well.
    if (game == 2 && spec.version > 26)
        w.F32(spec.speedLimit);
    if (game == 2 && spec.version > 27)
        w.F32(spec.smoothing);
    return w.Take();
}

std::vector<std::uint8_t> TrailSection(const TrailSectionSpec& spec) {
    ByteWriter w;
    w.U32(spec.version).U32(spec.flags).U32(static_cast<std::uint32_t>(spec.bones.size()));
    for (const auto& [bone, width] : spec.bones)
        w.I32(bone).F32(width);
    w.U32(spec.graphicKey);
    // Each version keeps the fields of the earlier ones, so version 2 ends after the segment
    // interval.
    if (spec.version >= 1)
        w.U32(spec.mode);
    if (spec.version >= 2)
        w.F32(spec.segmentInterval);
    if (spec.version >= 3)
        w.I32(spec.trailId);
    if (spec.version >= 4)
        w.F32(spec.pointOffset.x).F32(spec.pointOffset.y).F32(spec.pointOffset.z);
    return w.Take();
}

WaveMesh::WaveMesh(const std::vector<Engine::Math::Vec3>& vertices, std::uint8_t alpha) {
    mesh.vertexCount = static_cast<std::int32_t>(vertices.size());
    for (const Engine::Math::Vec3& v : vertices)
        mesh.positions.insert(mesh.positions.end(), {v.x, v.y, v.z});
    // An alpha of 128 gives 0x80808080: the alpha on top, mid grey below. The range tables stay
    // empty until a test fills them.
    mesh.colours.assign(vertices.size(), (static_cast<std::uint32_t>(alpha) << 24) | 0x808080u);
}

WaveMesh WaveGrid(std::uint32_t columns, std::uint32_t rows) {
    std::vector<Engine::Math::Vec3> vertices;
    // Widening before the multiplication keeps the product from wrapping at 32 bits.
    vertices.reserve(static_cast<std::size_t>(columns) * rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        for (std::uint32_t c = 0; c < columns; ++c)
            vertices.push_back({static_cast<float>(c), 0.0f, static_cast<float>(r)});
    return WaveMesh(vertices);
}

Engine::World::Components::Modifier& AddKindModifier(vur::ziz::GameObject& object, std::uint32_t kind) {
    namespace C = Engine::World::Components;
    object.flagWord |= vur::ziz::ObjectFlags::Behaviour;
    object.animation.aiEnabled = 1;
    C::Modifier* m = C::NewModifier();
    object.modifiers.push_back(m);
    m->kind = kind;
    m->owner = &object;
    // CreatePayload receives just the object and the modifier, so kind and owner are stored first.
    // A failure marks the test as failed but does not stop it, and the modifier is still returned.
    EXPECT_TRUE(C::CreatePayload(&object, m));
    return *m;
}

} // namespace Karnwick::Testing
