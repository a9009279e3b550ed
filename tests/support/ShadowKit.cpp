/*
 * Equips WorldBuilder objects as shadow casters and receivers, and makes the meshes and matrix
 * bytes that go with them. The modifier helpers check their wiring with expectations that don't
 * stop the test. ShadowField joins the pieces: each owner gets a controller and each tile a
 * ReceiverVisual. Those visuals write to the world's objects as they go, so the world must outlive
 * the field.
 */
#include "support/ShadowKit.h"

#include "render/scene/ShadowVolumes.h"
#include "support/WorldBuilder.h"
#include "support/EffectsPassKit.h"
#include "world/components/payloads/EffectPayloads.h"

#include <gtest/gtest.h>

namespace Karnwick::Testing {

namespace C = Engine::World::Components;

C::Modifier& AddShadowController(vur::ziz::GameObject& owner) {
    C::Modifier& m = AddEffectModifier(owner, 6);
    EXPECT_EQ(owner.shadowModifier, &m);
    return m;
}

C::Modifier& AddCloak(vur::ziz::GameObject& object) {
    C::Modifier& m = AddEffectModifier(object, 28);
    auto* fx = C::PayloadAs<C::FxController>(m);
    EXPECT_TRUE(fx && fx->a);
    // A failed EXPECT_TRUE only records the failure and carries on, so the pointers are tested
    // again before the write.
    if (fx && fx->a)
        fx->a->selector = Engine::Render::Shadows::CloakEffect;
    return m;
}

// Adding 0.0f turns -0 into +0, and the negation comes after it, so a zero in column 1 is written
// as -0 whatever its sign was. The order matters because the two zeros differ in their bytes.
void WriteMatrixRows(ByteWriter& w, const float (&m)[4][4], bool asShadowClip) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            w.F32(asShadowClip ? (c == 1 ? -(m[r][c] + 0.0f) : m[r][c] + 0.0f) : m[r][c]);
}

Engine::Resource::MeshRecord ShadowSquare(float z) {
    Engine::Resource::MeshRecord mesh;
    mesh.vertexCount = 4;
    mesh.positions = {-1, -1, z, 1, -1, z, 1, 1, z, -1, 1, z};
    mesh.positionIndices = {0, 1, 2, 0, 2, 3};
    mesh.elements = {{0, 0, 6}};
    return mesh;
}

Engine::Resource::MeshRecord ShadowStrip(int triangles, float z) {
    Engine::Resource::MeshRecord mesh;
    mesh.vertexCount = triangles + 2;
    const float half = static_cast<float>(triangles / 2 + 1) * 0.05f;
    for (int v = 0; v < triangles + 2; ++v)
        mesh.positions.insert(mesh.positions.end(),
                              {static_cast<float>(v / 2) * 0.1f - half, static_cast<float>(v % 2) - 0.5f, z});
    // Swapping b and c on odd steps keeps one winding: t = 0 gives 0, 1, 2 and t = 1 gives 1, 3,
    // 2.
    for (int t = 0; t < triangles; ++t) {
        const auto a = static_cast<std::uint16_t>(t);
        const auto b = static_cast<std::uint16_t>(t + 1);
        const auto c = static_cast<std::uint16_t>(t + 2);
        if (t % 2 == 0)
            mesh.positionIndices.insert(mesh.positionIndices.end(), {a, b, c});
        else
            mesh.positionIndices.insert(mesh.positionIndices.end(), {a, c, b});
    }
    mesh.elements = {{0, 0, static_cast<std::uint32_t>(triangles * 3)}};
    return mesh;
}

// The object points at visual_, which points at material_; both live in this guard, so it must
// outlast their use.
ReceiverVisual::ReceiverVisual(vur::ziz::GameObject& object, bool receives, std::uint32_t visualFlags)
    : object_(object) {
    material_.materialFlags = receives ? 0x80 : 0;
    visual_.materialTree = &material_;
    visual_.visualFlags = visualFlags;
    object_.visual = &visual_;
}

// Clears the pointer; a visual the object had before the guard is not put back.
ReceiverVisual::~ReceiverVisual() { object_.visual = nullptr; }

ShadowField::ShadowField(WorldBuilder& world, int ownerCount, int tileCount, int trianglesPerMesh)
    : casterMesh(ShadowStrip(trianglesPerMesh, 1)), tileMesh(ShadowStrip(trianglesPerMesh, 0)) {
    for (int i = 0; i < ownerCount; ++i) {
        vur::ziz::GameObject& o = world.Object()
                                      .At(static_cast<float>(i % 10) * 4.0f, static_cast<float>(i / 10) * 4.0f, 0)
                                      .Box({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 2})
                                      .Get();
        AddShadowController(o);
        owners.push_back(&o);
    }
    // Tile 25 falls in column 5 of row 1, at (10, 2).
    for (int i = 0; i < tileCount; ++i) {
        vur::ziz::GameObject& t = world.Object()
                                      .At(static_cast<float>(i % 20) * 2.0f, static_cast<float>(i / 20) * 2.0f, 0)
                                      .Box({-1, -1, -1}, {1, 1, 0})
                                      .Get();
        visuals.push_back(std::make_unique<ReceiverVisual>(t));
        tiles.push_back(&t);
    }
}

} // namespace Karnwick::Testing
