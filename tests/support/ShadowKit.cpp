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

} // namespace Karnwick::Testing
