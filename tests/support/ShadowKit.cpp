#include "support/ShadowKit.h"

#include "render/scene/ShadowVolumes.h"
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
    if (fx && fx->a)
        fx->a->selector = Engine::Render::Shadows::CloakEffect;
    return m;
}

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

ReceiverVisual::ReceiverVisual(vur::ziz::GameObject& object, bool receives) : object_(object) {
    material_.materialFlags = receives ? 0x80 : 0;
    visual_.materialTree = &material_;
    object_.visual = &visual_;
}

ReceiverVisual::~ReceiverVisual() { object_.visual = nullptr; }

} // namespace Karnwick::Testing
