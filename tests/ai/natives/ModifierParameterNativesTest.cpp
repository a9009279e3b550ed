// The modifier parameter natives: switching modifiers of a kind, script values of the effect modifiers,
// floaters and emitters, shadow and wind parameters, and the turn and mirror of a hanging chain's swing.
#include "ai/natives/ObjectNativesFixture.h"

#include "fx/effectsets/Controller.h"
#include "support/HangingChainKit.h"
#include "support/WaveTrailKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/hangingchain/ConstraintScript.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/water/Water.h"
#include "world/components/wind/Wind.h"

#include <limits>
#include <numbers>

namespace {

namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using Karnwick::Testing::AddKindModifier;
using vur::ziz::GameObject;

// Fixture for the tests below. Each test writes a small script as text, runs it with Completes on
// a chosen selected object, and then reads the modifier payload or the script stack directly.
class ModifierParameterNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // The pending grab sound is reached through a free function and not through the world, so it
    // outlives a test. It is cleared before the base class tears down, or a grab in the chain test
    // could be seen by a later test.
    void TearDown() override {
        C::ChainGrabSoundPending() = 0;
        ObjectNativesTest::TearDown();
    }
    // The natives that set script values change nothing on an object whose aiEnabled is 0, so
    // tests that expect a change start from this object and not from Plain().
    GameObject& Scripted() {
        GameObject& o = Plain();
        o.animation.aiEnabled = 1;
        return o;
    }
};

// With -1 first, the second argument is the kind and the third suspends (1) or resumes (0). Game 0
// accepts the same call without failing but leaves both modifiers alone.
TEST_F(ModifierParameterNativesTest, KindMinusOneSwitchesEveryModifierOfTheKindOnlyInTheLaterGames) {
    const struct {
        int game;
        bool switched;
    } cases[] = {{0, false}, {1, true}, {2, true}};
    for (const auto& c : cases) {
        InGame(c.game);
        GameObject& o = Plain();
        C::Modifier& first = AddKindModifier(o, 26);
        C::Modifier& second = AddKindModifier(o, 26);
        Completes(Int(-1) + Int(26) + Int(1) + "lib 8173", &o);
        for (const C::Modifier* m : {&first, &second})
            EXPECT_EQ((m->flags & C::ModifierSuspended) != 0, c.switched) << c.game;
        // Here the kind comes first and -1 second. In games 1 and 2 the previous call has
        // suspended the second modifier, so a clear flag shows that this call resumed it.
        Completes(Int(26) + Int(-1) + Int(0) + "lib 8173", &o);
        EXPECT_EQ(second.flags & C::ModifierSuspended, 0u) << c.game;
    }
}

TEST_F(ModifierParameterNativesTest, ScriptValuesGoToTheLastModifierOfTheirKind) {
    InGame(2);
    GameObject& o = Scripted();
    C::Modifier& early = AddKindModifier(o, 24);
    C::Modifier& late = AddKindModifier(o, 24);
    C::Modifier& sets = AddKindModifier(o, 47);
    auto* controller = C::PayloadAs<Engine::FX::EffectSets::Controller>(sets);
    ASSERT_NE(controller, nullptr);
    // Id 9 stands twice on purpose: a request for it must start entry 1 and leave entry 2
    // untouched.
    controller->emitters.resize(3);
    controller->emitters[0].id = 4;
    controller->emitters[1].id = 9;
    controller->emitters[2].id = 9;

    Completes(Int(37) + "lib 19005", &o);
    Completes(Int(9) + "lib 15871", &o);
    EXPECT_EQ(C::PayloadAs<Engine::FX::Water::Floater>(late)->pendingSplash, 37);
    EXPECT_EQ(C::PayloadAs<Engine::FX::Water::Floater>(early)->pendingSplash, 0);
    EXPECT_EQ(controller->emitters[1].startRequested, 1);
    EXPECT_EQ(controller->emitters[1].rate, 1.0f);
    EXPECT_EQ(controller->emitters[2].startRequested, 0) << "the first entry with the id";

    // The same native with a new value, 5, must leave the 37 from the earlier call in place once
    // the object has no script enabled.
    o.animation.aiEnabled = 0;
    Completes(Int(5) + "lib 19005", &o);
    EXPECT_EQ(C::PayloadAs<Engine::FX::Water::Floater>(late)->pendingSplash, 37) << "no script, no change";
}

TEST_F(ModifierParameterNativesTest, ShadowLevelsFillEveryByteAndWindParametersSkipTwo) {
    InGame(2);
    GameObject& o = Scripted();
    C::Modifier& shadow = AddKindModifier(o, 6);
    C::Modifier& wind = AddKindModifier(o, 27);
    auto* s = C::PayloadAs<Engine::Render::ShadowControllers::Controller>(shadow);
    auto* w = C::PayloadAs<Engine::FX::Wind::Controller>(wind);
    ASSERT_EQ(s->shadowParameter, Engine::Render::ShadowControllers::CaldrethShadowParameter);

    // The level becomes one byte repeated four times. 0.5 of 255 is 127.5, cut to 127 or 0x7F; a
    // whole 1 gives 0xFF; infinity ends as 0 and not as a full level.
    const struct {
        std::string text;
        std::uint32_t shadow;
    } shadows[] = {
        {Int(6) + Int(0) + Int(0) + Float(0.5f) + "lib 8195", 0x7F7F7F7Fu},
        {Int(6) + Int(0) + Int(0) + Int(1) + "lib 8196", 0xFFFFFFFFu},
        {Int(6) + Int(0) + Int(0) + Float(std::numeric_limits<float>::infinity()) + "lib 8195", 0},
    };
    for (const auto& c : shadows) {
        Completes(c.text, &o);
        EXPECT_EQ(s->shadowParameter, c.shadow) << c.text;
    }

    // Taken before the loop, because parameter 2 must leave gustVariance at whatever value the
    // controller started with.
    const float before[] = {w->minimumStrength, w->gustVariance};
    // Each parameter p is given the value 7 + p, so every field shows which number reached it: 0
    // gives minimumStrength 7, 3 gives gustBias 10, and the 9 sent to parameter 2 must turn up
    // nowhere.
    for (int parameter : {0, 1, 2, 3, 4, 5})
        Completes(Int(27) + Int(0) + Int(parameter) + Float(7.0f + parameter) + "lib 8195", &o);
    EXPECT_EQ(w->minimumStrength, 7.0f);
    EXPECT_EQ(w->maximumStrength, 8.0f);
    EXPECT_EQ(w->gustVariance, before[1]) << "parameter 2 sets nothing";
    EXPECT_EQ(w->gustBias, 10.0f);
    EXPECT_EQ(w->gustJitter, 11.0f);
    EXPECT_EQ(w->gustFrequency, 12.0f);
    (void)before[0];
}

TEST_F(ModifierParameterNativesTest, TheSwingIsMirroredAtTheGrabAndTurnsTowardsANewAxis) {
    Karnwick::Testing::ChainSection section;
    section.points = Karnwick::Testing::FreePoints(5);
    Karnwick::Testing::ChainOwnerKit kit(*world, section);
    GameObject& rider = kit.AttachRider(3);
    C::ConstraintController& chain = kit.Chain();
    chain.ApplyCommand(&rider, {1, 0, 0});
    constexpr float Pi = std::numbers::pi_v<float>;

    // A grab turns phase p into Pi - p, so 0.1 becomes Pi - 0.1. The two ends are exceptions: 0
    // and Pi stay as they are and do not change places.
    const struct {
        float phase;
        float mirrored;
    } mirrors[] = {{0.0f, 0.0f}, {Pi, Pi}, {0.1f, Pi - 0.1f}};
    // The phase is set anew for each case because the native overwrites it. The swing is still
    // held from the case before, so the last row also shows that a repeated grab mirrors again.
    for (const auto& m : mirrors) {
        chain.swing.phase = m.phase;
        Completes(Token(&rider) + Int(1) + "lib 15732", nullptr);
        EXPECT_NEAR(chain.swing.phase, m.mirrored, 1e-6f) << m.phase;
        EXPECT_EQ(chain.swingHeld, 1);
    }
    Completes(Token(&rider) + Int(0) + "lib 15732", nullptr);
    EXPECT_EQ(chain.swingHeld, 0);

    // A NaN in one component is enough to refuse the whole direction. The 0 read back by 15714
    // means that no turn was begun, against 16 after the valid call below.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Completes(Token(&rider) + Vectors({{nan, 1, 0}}) + Float(2.0f) + Float(1.0f) + "lib 15711\n " +
                  Token(&rider) + "lib 15714",
              nullptr);
    EXPECT_EQ(IntAt(0), 0) << "a direction that is not finite does nothing";
    // Three natives run in one script, so their results share the stack: 15714 leaves its value at
    // index 0 and 15733 leaves the time at index 1. Nothing advances the chain in between, hence
    // time 0.
    Completes(Token(&rider) + Vectors({{0, 1, 0}}) + Float(2.0f) + Float(1.0f) + "lib 15711\n " +
                  Token(&rider) + "lib 15714\n " + Token(&rider) + "lib 15733",
              nullptr);
    EXPECT_EQ(IntAt(0), 16);
    EXPECT_EQ(FloatAt(1), 0.0f) << "the turn starts at time 0";
    EXPECT_EQ(chain.twistScale, 1.0f);
}

} // namespace
