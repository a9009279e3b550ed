// What the motion kinds do when their object is re-bound or spawned from a template: the parent
// attachment binds its parent, a started oscillation puts its object back on its base, and a keyed curve
// takes its base again, restarts its sines and, on a spawned object, shares its template's handle.
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/motion/KeyedCurve.h"
#include "world/components/motion/MotionTestValues.h"
#include "world/components/motion/SimpleMotion.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

namespace C = Engine::World::Components;
using Engine::World::TransformValue;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using Karnwick::Testing::Motion::Step;
using vur::ziz::GameObject;

// The kind and owner are set before CreatePayload runs, because the payload is built from this
// record. The owner's list holds pointers, so the returned reference stays good when a second call
// grows the list. The check is an EXPECT because GoogleTest's ASSERT macros need a function that
// returns void.
C::Modifier& AddModifier(GameObject& owner, std::uint32_t kind) {
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = kind;
    m->owner = &owner;
    EXPECT_TRUE(C::CreatePayload(&owner, m));
    return *m;
}

TEST(MotionLifecycle, ReBindingBindsTheAttachmentParentAndPutsAStartedOscillationBack) {
    WorldBuilder world(1);
    GameObject& parent = world.Object(0x1000).Get();
    GameObject& child = world.Object(0x1000 | 0x2000).Parent(parent).Get();
    // The rest direction is read from the local z row. A turn of 0.6 about y gives that row an x
    // entry of size sin 0.6, about 0.565, whereas an unturned child would have 0 there and the
    // comparison below would prove little.
    child.localTransform = Placement({0, 1, 0}, 0.6f, {});
    C::Modifier& attachment = AddModifier(child, 13);
    C::Modifier& oscillation = AddModifier(child, 42);

    C::RebindModifier(&child, &attachment);
    const auto& info = *C::PayloadAs<C::AttachmentInfo>(attachment);
    EXPECT_EQ(info.parentToken, Engine::World::Objects::TokenOf(&parent));
    EXPECT_FLOAT_EQ(info.restDirection[0], child.localTransform.matrix.m[2][0]);

    auto& osc = *C::PayloadAs<C::Oscillation>(oscillation);
    osc.axes[0].on = 1;
    osc.axes[0].amplitude = 1.0f;
    osc.axes[0].speed = 1.0f;
    child.worldTransform = Placement({0, 0, 1}, 0.0f, {1, 2, 3});
    const TransformValue base = child.worldTransform;
    // The first step only captures the base; the second one turns the object. With speed 1 the
    // phase reaches pi/4 after 0.5 s, and amplitude 1 makes that a turn of sin(pi/4), about 0.707.
    C::StepOscillation(osc, child, Step(0.5f));
    C::StepOscillation(osc, child, Step(0.5f));
    // Proves the object really was turned. Without it, the comparison with the base after
    // re-binding could pass on an object that never moved.
    ASSERT_EQ(child.worldTransform.flags.hasRotation, 1);
    C::RebindModifier(&child, &oscillation);
    EXPECT_EQ(osc.started, 0);
    EXPECT_TRUE(SameMatrix(child.worldTransform, base));
    EXPECT_EQ(child.worldTransform.flags, base.flags) << "the flags go back with the matrix";
}

TEST(MotionLifecycle, ReleasingNoiseScaleFactorsClearsTheScaleAppliedByte) {
    WorldBuilder world(1);
    GameObject& o = world.Object(0x2000).Get();
    C::Modifier& m = AddModifier(o, 26);
    auto& scale = *C::PayloadAs<C::ScaleFactors>(m);
    // Equal limits pin the factor at 2 whatever the noise yields, well clear of the values near 1
    // or 0 that count as no scale.
    scale.minimum[0] = scale.maximum[0] = 2.0f;
    ASSERT_TRUE(C::StepNoiseScale(scale, o, Step(1.0f / 60)));
    C::StoreDisplayScale(o);
    ASSERT_EQ(o.displayScaleSet, 1);
    // Release has to undo two things: the modifier's payload pointer and the byte that
    // StoreDisplayScale set on the object. The scale reference must not be used from here on.
    C::ReleasePayload(&o, &m, 0.0f);
    EXPECT_EQ(m.payload, nullptr);
    EXPECT_EQ(o.displayScaleSet, 0);
}

TEST(MotionLifecycle, AKeyedCurveTakesItsBaseAgainAndRestartsItsSines) {
    WorldBuilder world(0);
    GameObject& leader = world.Object(0x2000).At(5, 0, 0).Get();
    GameObject& owner = world.Object(0x2000).At(1, 1, 1).Get();
    C::Modifier& m = AddModifier(owner, 45);
    auto& curve = *C::PayloadAs<C::KeyedCurve>(m);
    curve.follow = 1;
    curve.accumulate = 1;
    curve.offset[2] = 3.0f;
    curve.followed = std::make_shared<Engine::Resource::References::Handle>();
    curve.followed->object = &leader;
    curve.channels[5].enabled = 1;
    curve.channels[5].type = C::KeyedCurve::Sine;
    curve.channels[5].b = 4.0f;
    curve.channels[5].e = 2.5f;
    // Re-binding reads the followed object, the offset and the channel together, so all of them
    // are filled in first. The base becomes the leader's x of 5 with the offset's z of 3, not the
    // owner's own (1, 1, 1). On the sine channel, e drops from 2.5 to 0 and d becomes 2 for a b of
    // 4.
    C::RebindModifier(&owner, &m);
    EXPECT_EQ(curve.base.matrix.m[3][0], 5.0f) << "the followed object's transform";
    EXPECT_EQ(curve.base.matrix.m[3][2], 3.0f) << "with the offset";
    EXPECT_EQ(curve.channels[5].e, 0.0f);
    EXPECT_EQ(curve.channels[5].d, 2.0f);

    // A spawned copy shares the handle and starts from its own transform.
    GameObject& copy = world.Object(0x2000).At(9, 9, 9).Get();
    C::CopyModifiers(&copy, &owner, 0.0f);
    ASSERT_EQ(copy.modifiers.size(), 1u);
    const auto& copied = *C::PayloadAs<C::KeyedCurve>(*copy.modifiers[0]);
    // Comparing shared pointers compares addresses, so this demands the very same handle and not
    // an equal one. The base still comes out at x 9, the copy's own place, and not at the leader's
    // 5.
    EXPECT_EQ(copied.followed, curve.followed);
    EXPECT_EQ(copied.channels[5].d, 2.0f);
    EXPECT_EQ(copied.base.matrix.m[3][0], 9.0f);
}

} // namespace
