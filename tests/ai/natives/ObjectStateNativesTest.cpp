// The object natives on flag words, state flags, script flags, the status word and the dynamics body:
// the values the natives compute, the changes they leave, and the neutral answer for a selection that is
// missing, unregistered or dead.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/natives/Registration.h"
#include "resources/GraphicObjects.h"
#include "support/VectorExpect.h"
#include "world/objects/DynamicsState.h"

#include <cmath>

namespace {

namespace AI = Engine::AI;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GiveGravityBody;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Adds nothing to the shared fixture; TEST_F uses the class name as the suite name, so the class
// gives these tests a suite of their own.
class ObjectStateNativesTest : public Karnwick::Testing::ObjectNativesTest {};

TEST_F(ObjectStateNativesTest, StateFlagsChangeTheHighHalfOnly) {
    GameObject& o = Plain();
    // The value comes first and the mask second. The mask covers only the high half, so the 3 in
    // the low half of 0x00050003 is dropped and 0x00050000 is pushed.
    Completes(Int(0x00050003) + Int(static_cast<std::int32_t>(0xFFFF0000u)) + "lib 8115", &o);
    EXPECT_EQ(BitsAt(0), 0x00050000u);
    EXPECT_EQ(o.PackedStateFlags() & 0xFFFF0000u, 0x00050000u);
    Completes("lib 8116", &o);
    EXPECT_EQ(BitsAt(0), 0x00050000u);
    // The low half is compared with the object's own word and not with a constant, since this test
    // does not set those bits itself.
    Completes("lib 8117", &o);
    EXPECT_EQ(BitsAt(0), o.PackedStateFlags() & 0xFFFFu);

    // Disabling sets bit 21; asking for the state it already has changes nothing.
    Completes(Int(1) + "lib 8152", &o);
    EXPECT_EQ(o.state.hidden, 1);
    EXPECT_NE(o.PackedStateFlags() & (1u << 21), 0u);
    // The whole packed word is kept for comparison, so a repeated request that disturbed some
    // other bit would be noticed too.
    const std::uint32_t before = o.PackedStateFlags();
    Completes(Int(1) + "lib 8152", &o);
    EXPECT_EQ(o.PackedStateFlags(), before);
    Completes(Int(0) + "lib 8152", &o);
    EXPECT_EQ(o.state.hidden, 0);
}

TEST_F(ObjectStateNativesTest, AGroupIsDisabledThroughAnObjectWithAiThatHoldsIt) {
    GameObject& first = Plain();
    GameObject& second = Plain();
    // One member starts out disabled, so the group holds mixed states; after each call on the
    // holder both members must agree.
    second.state.hidden = 1;
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0));
    GameObject& holder = Scripted(script, Flags::PartsRecord);
    // The empty entry sits between the two objects: it has to be skipped without ending the walk,
    // or second would never be enabled again.
    holder.resourceSlots.partsRecord = &world->PartsRecordOf({&first, nullptr, &second});
    GameObject& withoutAi = Plain(Flags::Hierarchy | Flags::PartsRecord);
    // Both objects share one parts record, so the missing AI, not a missing group, is why the
    // first call changes nothing.
    withoutAi.resourceSlots.partsRecord = holder.resourceSlots.partsRecord;

    Completes(Int(1) + "lib 15300", &withoutAi);
    EXPECT_EQ(first.state.hidden, 0) << "an object without AI changes nothing";
    Completes(Int(1) + "lib 15300", &holder);
    EXPECT_EQ(first.state.hidden, 1);
    EXPECT_EQ(second.state.hidden, 1);
    Completes(Int(0) + "lib 15300", &holder);
    EXPECT_EQ(first.state.hidden, 0);
    EXPECT_EQ(second.state.hidden, 0);
}

TEST_F(ObjectStateNativesTest, ScriptFlagsStatusWordAndFlagWord) {
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0));
    GameObject& withAi = Scripted(script);
    GameObject& plain = Plain();
    // The rows hold only text and are run after the setters below, so they see the flags 0x5 and
    // the status word 0x2001. A test needs all the bits asked for: 0x5 passes, 0x7 fails because
    // 0x2 is not set. Mask 0 asks for nothing and so holds even without AI.
    const struct {
        const char* name;
        GameObject* on;
        std::string text;
        std::int32_t pushed;
    } cases[] = {
        {"mask 0 holds for an object without AI", &plain, Int(0) + "lib 15789", 1},
        {"without AI no flag is set", &plain, Int(1) + "lib 15789", 0},
        {"the flags set are all there", &withAi, Int(0x5) + "lib 15789", 1},
        {"a flag outside the value is not", &withAi, Int(0x7) + "lib 15789", 0},
        {"the status word keeps its value", &withAi, Int(0x2000) + "lib 8137", 1},
        {"bits outside it test 0", &withAi, Int(0x4000) + "lib 8137", 0},
        {"the flag word has the scripted bit", &withAi, Int(Flags::Scripted) + "lib 8142", 1},
        {"and not the light bit", &withAi, Int(Flags::Light) + "lib 8142", 0},
    };
    Completes(Int(0x5) + Int(0xF) + "lib 8167", &withAi);
    // The same change on an object without AI must leave no flag behind, which the second row
    // checks by asking for bit 0x1.
    Completes(Int(0x5) + Int(0xF) + "lib 8167", &plain);
    Completes(Int(0x2001) + Int(0xFFFF) + "lib 8133", &withAi);
    EXPECT_EQ(withAi.behaviour.packed, 0x2001);
    for (const auto& c : cases) {
        Completes(c.text, c.on);
        EXPECT_EQ(IntAt(0), c.pushed) << c.name;
    }

    // Value, then mask: with the bit in both it is set, and with value 0 under the same mask it is
    // cleared.
    Completes(Int(Flags::ExtraBounds) + Int(Flags::ExtraBounds) + "lib 8161", &plain);
    EXPECT_NE(plain.flagWord & Flags::ExtraBounds, 0u);
    Completes(Int(0) + Int(Flags::ExtraBounds) + "lib 8161", &plain);
    EXPECT_EQ(plain.flagWord & Flags::ExtraBounds, 0u);
}

TEST_F(ObjectStateNativesTest, TheLightFlagWordIsSetWholeOrByBit) {
    GameObject& lamp = Plain();
    // Going through ApplyFlagChange, and not writing flagWord directly, is what gives the lamp its
    // light node. The cast below relies on that node, so its presence and type are asserted before
    // any light flag is read.
    lamp.ApplyFlagChange(lamp.flagWord | Flags::Light, 0xFFFFFFFFu);
    auto* light = static_cast<Engine::Resource::LightNode*>(lamp.resourceSlots.graphicTree);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(light->type, Engine::Resource::GraphicLight);
    Completes(Int(0x5) + "lib 8501", &lamp);
    EXPECT_EQ(light->lightFlags, 0x5u);
    // The bit number comes first, then the new state. The number wraps at 32, so 33 means bit 1
    // and 0x5 becomes 0x7; clearing bit 0 afterwards leaves 0x6.
    Completes(Int(33) + Int(1) + "lib 8507", &lamp);
    EXPECT_EQ(light->lightFlags, 0x7u) << "bit 33 is bit 1";
    Completes(Int(0) + Int(0) + "lib 8507", &lamp);
    EXPECT_EQ(light->lightFlags, 0x6u);
    // An object without the light flag has no light record to change.
    GameObject& plain = Plain();
    Completes(Int(0x5) + "lib 8501", &plain);
    EXPECT_EQ(plain.resourceSlots.graphicTree, nullptr);
}

TEST_F(ObjectStateNativesTest, TheFirstGameHasNoResourceIdForObjects) {
    GameObject& o = Plain();
    InGame(0);
    Completes("lib 8485", &o);
    EXPECT_EQ(IntAt(0), -1);
}

TEST_F(ObjectStateNativesTest, AnObjectLeavesTheWorldListsAndComesBack) {
    // The object has to be entered in the world first, because leaving the lists can only be seen
    // on one that is listed. Excluded and listed must then change in opposite directions on each
    // call.
    GameObject& o = world->Object(Flags::Hierarchy).Enter();
    ASSERT_EQ(o.state.listed, 1);
    Completes("lib 8478", &o);
    EXPECT_EQ(o.state.excluded, 1);
    EXPECT_EQ(o.state.listed, 0);
    Completes("lib 8479", &o);
    EXPECT_EQ(o.state.excluded, 0);
    EXPECT_EQ(o.state.listed, 1);
}

TEST_F(ObjectStateNativesTest, AMissingOrUnregisteredSelectionChangesNothingAndGetsTheNeutralAnswer) {
    GameObject loose; // never registered
    // Neutral does not mean zero throughout. 8485 and 8068 answer -1, seen here as all bits set;
    // 15789 with mask 0 answers 1, as it does for an object without AI; and 10001, 10005 and 10010
    // answer 1 though there is no body to change.
    const struct {
        std::string text;
        std::uint32_t bits;
    } ints[] = {
        {Int(0x00050003) + Int(-1) + "lib 8115", 0},
        {"lib 8116", 0},
        {"lib 8117", 0},
        {Int(0) + "lib 15789", 1},
        {Int(-1) + "lib 8137", 0},
        {Int(-1) + "lib 8142", 0},
        {"lib 8485", 0xFFFFFFFFu},
        {Int(1) + "lib 8168", 0},
        {"lib 8160", 0},
        {"lib 8060", 0},
        {Int(1) + Int(-1) + "lib 8068", 0xFFFFFFFFu},
        {Int(1) + "lib 8156", 0},
        {"lib 8112", 0},
        {Vectors({{1, 2, 3}}) + "lib 10001", 1},
        {"lib 10005", 1},
        {Float(2) + "lib 10010", 1},
        {"lib 10011", 0},
    };
    // The cast gives both entries the type GameObject*, without which the braced list has no
    // single element type and does not compile.
    for (GameObject* on : {static_cast<GameObject*>(nullptr), &loose}) {
        for (const auto& c : ints) {
            Completes(c.text, on);
            EXPECT_EQ(BitsAt(0), c.bits) << c.text;
        }
        // The missing scale is {1, 1, 1} and not zero. Vector and float answers are checked apart
        // from the table because its rows compare one 32-bit value.
        Completes("lib 8127", on);
        ExpectNear(VecAt(0), {1, 1, 1}, "no object has scale 1");
        Completes(Vectors({{0, -5, 0}}) + Float(0.9f) + Float(10) + Int(0) + "lib 8165", on);
        EXPECT_EQ(FloatAt(0), 0.0f);
    }
    // The pushed answers alone would not show a write into the unregistered object, so its state
    // is looked at as well.
    EXPECT_EQ(loose.state.hidden, 0);
}

TEST_F(ObjectStateNativesTest, TheBodysVelocitySpeedSpinAndGravity) {
    GameObject& body = Plain(Flags::Hierarchy | Flags::Dynamics);
    GameObject& plain = Plain();
    GiveGravityBody(body, {0, 0, -9.8f});
    // An inverse mass of 0.5 is a mass of 2, which keeps momentum and velocity apart: velocity {1,
    // 0, 0} must be stored as momentum {2, 0, 0}, and reading it back must give {1, 0, 0} again.
    body.dynamics->inverseMass = 0.5f;

    Completes(Vectors({{1, 0, 0}}) + "lib 10001", &body);
    EXPECT_EQ(IntAt(0), 1);
    ExpectNear(body.dynamics->momentum, {2, 0, 0}, "momentum = velocity / inverse mass");
    Completes("lib 10002", &body);
    ExpectNear(VecAt(0), {1, 0, 0});

    // Momentum {6, 8, 0} at inverse mass 0.5 is velocity {3, 4, 0}, a speed of 5. Asking for 10
    // doubles it to {6, 8, 0} and keeps the direction.
    body.dynamics->momentum = {6, 8, 0};
    Completes(Float(10) + "lib 10012", &body);
    ExpectNear(body.dynamics->Velocity(), {6, 8, 0}, "speed 10 along the same direction");
    Completes("lib 10011", &body);
    EXPECT_NEAR(FloatAt(0), 10.0f, 1e-4f);
    // Without momentum there is no direction to scale, so the result must stay zero and not come
    // from a division by zero speed.
    body.dynamics->momentum = {};
    Completes(Float(10) + "lib 10012", &body);
    ExpectNear(body.dynamics->momentum, {}, "a body at rest stays at rest");

    Completes("lib 10057", &body);
    ExpectNear(VecAt(0), {0, 0, -9.8f});
    body.dynamics->forces->force2 = {1, 2, 3};
    Completes("lib 10020", &body);
    ExpectNear(VecAt(0), {1, 2, 3});

    // The flag is set through SetDynamicsFlags so that the rotation state exists afterwards; the
    // spin natives and the direct flag write below depend on it.
    body.SetDynamicsFlags(body.dynamics->recordFlags | Engine::World::Dynamics::Flags::RotationBlock);
    ASSERT_NE(body.dynamics->rotationState, nullptr);
    Completes(Vectors({{0, 0, 2}}) + "lib 10027", &body);
    Completes("lib 10028", &body);
    ExpectNear(VecAt(0), {0, 0, 2});
    body.dynamics->rotationState->flags = 0xF0;
    // Here the value is not limited to the mask: 0xF0 without 0x30 is 0xC0, and adding 0x1 gives
    // 0xC1, although 0x1 lies outside the mask.
    Completes(Int(0x1) + Int(0x30) + "lib 10058", &body);
    EXPECT_EQ(body.dynamics->rotationState->flags, 0xC1u);

    // The first value of the forces block, which bit 0x4 of the record's flags selects; ints are widened.
    const struct {
        std::string argument;
        bool selected;
        float x;
    } parameters[] = {
        {Float(2.5f), true, 2.5f},
        {Int(3), true, 3.0f},
        {Float(7), false, 3.0f},
    };
    for (const auto& p : parameters) {
        // The bit is cleared in the field itself and not through SetDynamicsFlags, so the forces
        // pointer stays as it is and can still be read below.
        if (!p.selected)
            body.dynamics->recordFlags &= ~Engine::World::Dynamics::Flags::ForcesBlock;
        Completes(p.argument + "lib 10010", &body);
        EXPECT_EQ(IntAt(0), 1) << p.argument;
        EXPECT_EQ(body.dynamics->forces->gravity.x, p.x) << p.argument;
        ExpectNear({0, body.dynamics->forces->gravity.y, body.dynamics->forces->gravity.z}, {0, 0, -9.8f},
                   "only the first value changes");
    }
    // Puts back the bit that the last row cleared, so the body has its forces block selected
    // again.
    body.dynamics->recordFlags |= Engine::World::Dynamics::Flags::ForcesBlock;

    // The top bit is set by hand so that 10005 has something to clear; only this bit is checked.
    body.dynamics->recordFlags |= 0x80000000u;
    Completes("lib 10005", &body);
    EXPECT_EQ(body.dynamics->recordFlags & 0x80000000u, 0u);

    // An object that is present but has no body answers these vector reads with zero.
    for (const char* text : {"lib 10002", "lib 10028", "lib 10057", "lib 10020"}) {
        Completes(text, &plain);
        ExpectNear(VecAt(0), {}, text);
    }
}

} // namespace
