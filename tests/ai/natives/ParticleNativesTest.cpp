// The particle natives through the real dispatch: emitter instances, a single particle, restarts, the
// packed flag words, numbered parameters, source and sub-emitter bindings and the emitter transform; and
// the effect-set timeline natives.
#include "ai/natives/ObjectNativesFixture.h"

#include "fx/DefinitionParameters.h"
#include "fx/effectsets/Controller.h"
#include "fx/particles/DefinitionCopies.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/VectorExpect.h"
#include "support/WaveTrailKit.h"
#include "world/components/framework/Modifier.h"

#include <limits>

namespace {

namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;
using Karnwick::Testing::DefinitionBuilder;
using Karnwick::Testing::ExpectNear;
using vur::ziz::GameObject;

// Each test drives one object whose visual is a particle system. Script text goes through
// Completes, and the effects are read from the definition that Running hands back through its
// reference parameter.
class ParticleNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // A live object running a particle system of 8 particles per instance.
    GameObject& Running(P::Definition*& d, std::uint32_t primary = 0) {
        // d is set before the object starts to run, so the caller can both seed fields afterwards
        // and see what the natives write.
        d = &DefinitionBuilder{8}.Flags(primary).Build();
        return Karnwick::Testing::RunParticles(Plain(), *d);
    }

    // Both scopes are members so that they cover the whole test body. They are destroyed after it
    // in reverse order, ids before pool, and both before the base fixture goes.
    Karnwick::Testing::ParticlePoolScope pool;
    Karnwick::Testing::InstanceIdScope ids;
};

TEST_F(ParticleNativesTest, ParametersGoToTheirFieldsByNumberAndTheTypeByteIsTruncated) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    // No integer type can hold this value, and converting it or -1.0f straight to an unsigned byte
    // is undefined in C++. The expected results 0 and 255 therefore depend on how the native
    // converts: -1 keeps its low byte, 0xFF.
    const float huge = std::numeric_limits<float>::max();
    const struct {
        int index;
        float value;
        float P::Definition::*field; // null: read through the type byte
        float expected;
    } cases[] = {
        {31, 12.5f, &P::Definition::baseRate, 12.5f},
        {18, 0.25f, &P::Definition::growFactor, 0.25f},
        {32, 2.7f, nullptr, 2.0f},
        {32, -1.0f, nullptr, 255.0f},
        {32, huge, nullptr, 0.0f},
    };
    for (const auto& c : cases) {
        // The index is pushed before the value, and the native number comes last.
        Completes(Int(c.index) + Float(c.value) + "lib 8408", &o);
        const float got = c.field ? d->*c.field : static_cast<float>(d->forceField.type);
        EXPECT_EQ(got, c.expected) << c.index << " " << c.value;
    }
    // These pointers lead into the live definition, so the table can only be built once Running
    // has set d.
    const struct {
        int index;
        const float* field;
    } named[] = {
        {0, &d->shape.offset.y},
        {3, &d->shape.extentC},
        {5, &d->shape.speedMax},
        {11, &d->shape.radiusMax},
        {13, &d->timing.lifeMax},
        {16, &d->timing.fadeInMin},
        {21, &d->motion.gravity.z},
        {26, &d->motion.ceilingRestitution},
        {30, &d->motion.rotations[0].spinMax},
        {33, &d->forceField.strength},
        {34, &d->forceField.second},
    };
    // Every index writes its own value, 100 plus the index, so 21 must leave 121 in gravity.z. A
    // write that lands in a neighbouring field shows up as a wrong number.
    for (const auto& n : named) {
        Completes(Int(n.index) + Float(100.0f + n.index) + "lib 8408", &o);
        EXPECT_EQ(*n.field, 100.0f + n.index) << n.index;
    }
    // Copies are taken after the writes above, so the two calls with unknown numbers are compared
    // with known, non-default contents.
    const P::ShapeRecord shape = d->shape;
    const float rate = d->baseRate;
    Completes(Int(35) + Float(9.0f) + "lib 8408", &o);
    Completes(Int(-1) + Float(9.0f) + "lib 8408", &o);
    EXPECT_EQ(std::memcmp(&shape, &d->shape, sizeof shape), 0) << "35 and -1 name no field";
    EXPECT_EQ(d->baseRate, rate);
    // The native consumes both arguments and pushes nothing, also for a number without a field.
    EXPECT_EQ(Values(), 0);
}

TEST_F(ParticleNativesTest, TheFlagWordsRoundTripThroughTheirBytes) {
    P::Definition* d = nullptr;
    // The word mixes both sorts of flag: bits 6 and 25 have a byte of their own, while bits 0 and
    // 31 stay in the word.
    GameObject& o = Running(d, 0x1u | (1u << 6) | (1u << 25) | (1u << 31));
    // The same word is source and remainder here: the byte bits move to stateBytes and the others
    // stay in flagsA. The natives work on this split form, so it has to be set up before the first
    // call.
    Engine::FX::UnpackEffectFlags(d->flagsA, d->stateBytes, d->flagsA);
    const std::uint32_t packed = 0x1u | (1u << 6) | (1u << 25) | (1u << 31);
    // Seeded so that the 0 expected after 8406 proves that even an empty change clears it.
    o.effectFinished = 1;

    Completes("lib 8407", &o);
    EXPECT_EQ(BitsAt(0), packed);
    Completes(Int(0) + Int(0) + "lib 8406", &o);
    EXPECT_EQ(Engine::FX::PackEffectFlags(d->stateBytes, d->flagsA), packed)
        << "set 0, clear 0 changes nothing";
    EXPECT_EQ(o.effectFinished, 0);

    // The bits to set come first and the bits to clear second. Bit 7 is the Paused byte and bit 6
    // the Emitting byte, which started at 1.
    Completes(Int(1 << 7) + Int(1 << 6) + "lib 8406", &o);
    EXPECT_EQ(d->stateBytes[static_cast<int>(P::FlagByte::Paused)], 1);
    EXPECT_EQ(d->stateBytes[static_cast<int>(P::FlagByte::Emitting)], 0);
    EXPECT_EQ(d->flagsA & 0x02D500C0u, 0u) << "the byte bits stay out of the word";

    // 0x148 splits three ways: bit 3 goes to byte 0, bit 6 to byte 1, and 0x100 has no byte and
    // stays in flagsB.
    Completes(Int(0x48 | 0x100) + Int(0) + "lib 8460", &o);
    EXPECT_EQ(d->flagBytesB[0], 1);
    EXPECT_EQ(d->flagBytesB[1], 1);
    EXPECT_EQ(d->flagsB, 0x100u);
    Completes(Int(0) + Int(0x8) + "lib 8460", &o);
    EXPECT_EQ(d->flagBytesB[0], 0);

    // This object does have a visual, so the 0 can't come from a mere null check; the kind of
    // visual has to be tested before flags are read from it.
    GameObject& mesh = Plain(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual);
    Completes("lib 8407", &mesh);
    EXPECT_EQ(IntAt(0), 0) << "a visual that is no particle system";
}

// The definition counts restarts and the runtime holds the count it last caught up with. Mode -1
// raises only the definition's count, whereas mode 0 also brings the runtime level within the
// call.
TEST_F(ParticleNativesTest, ARestartBumpsTheGenerationAndResetsTheRuntimeUnlessModeIsMinusOne) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    const auto runtime = P::GetRuntime(&o);
    ASSERT_TRUE(runtime);
    const std::int32_t generation = runtime->generation;
    o.effectFinished = 1;

    Completes(Int(-1) + "lib 8403", &o);
    EXPECT_EQ(d->restartGeneration, 1u);
    EXPECT_EQ(runtime->generation, generation) << "the runtime resets at its next SyncCount";
    EXPECT_EQ(o.effectFinished, 0);

    Completes(Int(0) + "lib 8403", &o);
    EXPECT_EQ(d->restartGeneration, 2u);
    // The runtime takes over the definition's count, 2, and it is the same runtime object as
    // before, reset in place.
    EXPECT_EQ(runtime->generation, 2);
}

TEST_F(ParticleNativesTest, SubEmittersAndTheSourceTakeHandlesOfTheirObjects) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    GameObject& emitter = Plain();
    const struct {
        int index;
        int reference;
    } cases[] = {{0, 3}, {1, 4}, {2, 5}};
    // The three sub-emitter numbers map to references 3 to 5, that is, the index plus 3.
    for (const auto& c : cases) {
        Completes(Int(c.index) + Token(&emitter) + "lib 8459", &o);
        ASSERT_TRUE(d->references[c.reference].handle) << c.index;
        EXPECT_EQ(d->references[c.reference].handle->object, &emitter) << c.index;
    }
    // Reference 5 is emptied first, so that an index 3 wrongly treated as 2 would fill it again
    // and be noticed by the next check.
    Completes(Int(2) + Int(0) + "lib 8459", &o);
    EXPECT_FALSE(d->references[5].handle) << "a null object empties the phase-end reference";
    Completes(Int(3) + Token(&emitter) + "lib 8459", &o);
    EXPECT_FALSE(d->references[5].handle) << "index 3 names none";

    emitter.worldTransform.matrix.SetTranslation({4, 5, 6});
    emitter.worldTransform.flags.hasTranslation = 1;
    // Binding also copies the position: no update runs between this call and the check of the
    // frame.
    Completes(Token(&emitter) + "lib 8453", &o);
    ASSERT_TRUE(d->sourceHandle);
    EXPECT_EQ(d->sourceHandle->object, &emitter);
    ExpectNear(d->forceField.frame.Translation(), {4, 5, 6}, "the emitter transform follows the source");
    Completes(Int(0) + "lib 8453", &o);
    EXPECT_FALSE(d->sourceHandle);
}

TEST_F(ParticleNativesTest, TheEmitterTransformIsClassified) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    // The arguments are the position and then three axis rows. These rows are a quarter turn about
    // z with unit lengths, so the axes are needed but no scaling is.
    Completes(Vectors({{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}) + "lib 8457", &o);
    ExpectNear(d->forceField.frame.Translation(), {1, 2, 3});
    EXPECT_EQ(d->forceField.useAxes, 1) << "a rotation";
    EXPECT_EQ(d->forceField.scaleAxes, 0);
    EXPECT_EQ(d->forceField.frame.m[0][3], 0.0f);
    // The same object is used again, so useAxes must fall from 1 back to 0: each call classifies
    // its rows afresh.
    Completes(Vectors({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + "lib 8457", &o);
    EXPECT_EQ(d->forceField.useAxes, 0) << "the identity rows";
    EXPECT_EQ(d->forceField.scaleAxes, 0);
}

TEST_F(ParticleNativesTest, ASpawnedParticleTakesItsPhaseAndBytesFromTheFlags) {
    Karnwick::Testing::RandomStateScope seed{77};
    P::Definition* d = nullptr;
    GameObject& o = Running(d, 0x4);
    // With equal ends the size range can give only 3, whatever the random state, which allows
    // exact comparisons below.
    d->shape.sizeMin = d->shape.sizeMax = 3.0f;
    d->timing = {0, 0, 1, 1, 0, 0};
    P::Instance& first = *P::GetRuntime(&o)->instances.front();
    const struct {
        int flags;
        std::uint8_t phase;
        std::uint8_t skipLife;
    } cases[] = {
        {1, P::PhaseFadeIn, 0},
        {1 | 2, P::PhaseFadeIn, 1},
        {2, P::PhaseFadeOut, 0},
        {0, P::PhaseLife, 0},
    };
    // Bit 0 selects the fade-in and bit 1 leaves out the life phase. With bit 1 alone the particle
    // starts fading out, and with neither it starts in its life.
    for (const auto& c : cases) {
        const std::uint16_t before = first.slots.count;
        // The fields are packed by position: variant from bit 4, frozen colour at bit 6, sprite
        // frame from bit 8, ticks from bit 16. With case flags 1 the word is 0x90561.
        const int flags = c.flags | (2 << 4) | (1 << 6) | (5 << 8) | (9 << 16);
        Completes(Vectors({{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + Int(flags) + "lib 8402", &o);
        // Fatal on purpose, because the next line reads the slot at the old count, which exists
        // only if a particle was appended.
        ASSERT_EQ(first.slots.count, before + 1) << c.flags;
        const P::Particle& p = first.slots.At(before);
        EXPECT_EQ(p.phase, c.phase) << c.flags;
        EXPECT_EQ(p.skipLife, c.skipLife) << c.flags;
        EXPECT_EQ(p.variant, 2);
        EXPECT_EQ(p.colorFrozen, 1);
        EXPECT_EQ(p.spriteFrame, 5);
        EXPECT_EQ(p.spriteTicks, 9);
        EXPECT_EQ(p.held, 1);
        ExpectNear(p.position, {1, 2, 3});
        EXPECT_EQ(p.drawSize, 3.0f);
        EXPECT_EQ(p.radius, 3.0f) << "one size for both";
        EXPECT_FLOAT_EQ(p.orientation[3], 1.0f);
    }
}

TEST_F(ParticleNativesTest, TriggeredInstancesAreCountedAndStoppedById) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    // Raised so that the triggered instance fits beside the one already running.
    d->instanceLimit = 4;
    Completes(Vectors({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}) + Int(0) + "lib 8400", &o);
    const std::int32_t id = IntAt(0);
    EXPECT_GE(id, 2);
    const auto runtime = P::GetRuntime(&o);
    // Counted after the trigger, so stopping by id must remove exactly one instance.
    const std::size_t count = runtime->instances.size();
    Completes(Int(id) + "lib 8401", &o);
    EXPECT_EQ(runtime->instances.size(), count - 1);

    GameObject& plain = Plain();
    Completes(Vectors({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}) + Int(0) + "lib 8400", &plain);
    EXPECT_EQ(IntAt(0), 0) << "no particle system";
    EXPECT_EQ(Values(), 1) << "every argument taken";
}

TEST_F(ParticleNativesTest, ForceFieldSwitchesOnAndUniqueCopiesAreTaken) {
    P::Definition* d = nullptr;
    GameObject& o = Running(d);
    Completes("lib 8456", &o);
    EXPECT_TRUE(d->Flag(P::FlagByte::ForceFieldOn));
    // From here on the object draws a different definition and d still names the old one, so the
    // flag had to be checked through d before this call.
    Completes("lib 8454", &o);
    EXPECT_NE(o.visual->graphicTree, static_cast<Engine::Resource::GraphicObject*>(d)) << "a private copy";
    EXPECT_EQ(o.visual->graphicPrivate, 1);
}

class EffectTimelineNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // Puts a kind-47 modifier on the object and gives its controller two timelines with the same
    // id, so that a lookup has to choose between them.
    Engine::FX::EffectSets::Controller& ControllerOn(GameObject& o) {
        auto* c = Engine::World::Components::PayloadAs<Engine::FX::EffectSets::Controller>(
            Karnwick::Testing::AddKindModifier(o, 47));
        c->timelines.resize(2);
        c->timelines[0].id = 4;
        c->timelines[1].id = 4;
        return *c;
    }
};

TEST_F(EffectTimelineNativesTest, TimelinesOfTheOwnLastControllerPlayStopAndReport) {
    GameObject& o = Plain();
    o.animation.aiEnabled = 1;
    Engine::FX::EffectSets::Controller& c = ControllerOn(o);

    Completes(Int(4) + "lib 15869", &o);
    EXPECT_EQ(c.timelines[0].startRequested, 1);
    EXPECT_EQ(c.timelines[0].playDuration, -1.0f);
    EXPECT_EQ(c.timelines[1].startRequested, 0) << "the first timeline with the id";

    // Play only leaves a request and nothing here advances the controller, so the playing state is
    // set by hand for the query and the stop.
    c.timelines[0].active = c.timelines[0].running = 1;
    const struct {
        int id;
        int playing;
    } cases[] = {{4, 1}, {9, 0}};
    for (const auto& k : cases) {
        Completes(Int(k.id) + "lib 15874", &o);
        EXPECT_EQ(IntAt(0), k.playing) << k.id;
    }
    Completes(Int(4) + "lib 15873", &o);
    EXPECT_EQ(c.timelines[0].running, 0);
    EXPECT_EQ(c.timelines[0].active, 0);

    o.animation.aiEnabled = 0;
    Completes(Int(4) + "lib 15869", &o);
    // A request from the earlier play may still be set, so it is cleared before the call whose
    // result is checked.
    c.timelines[0].startRequested = 0;
    Completes(Int(4) + "lib 15869", &o);
    EXPECT_EQ(c.timelines[0].startRequested, 0) << "no script, no play";

    GameObject& bare = Plain();
    // AI is enabled here, which leaves the missing modifier as the reason for the refusal. Both
    // natives must still complete without a controller.
    bare.animation.aiEnabled = 1;
    Completes(Int(4) + "lib 15869", &bare);
    Completes(Int(4) + "lib 15874", &bare);
    EXPECT_EQ(IntAt(0), 0) << "no kind-47 modifier";
}

} // namespace
