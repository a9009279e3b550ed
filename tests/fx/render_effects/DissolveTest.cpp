// The dissolve: its section by version and layout, sparks from bone to bone, the owned systems
// emitting at them, the final burst's force field, the glowing palettes and the first-game-only step.
#include "fx/render_effects/Dissolve.h"

#include "core/AppState.h"
#include "fx/Colors.h"
#include "fx/Particles.h"
#include "fx/particles/Runtime.h"
#include "resources/Requests.h"
#include "support/ModifierChainWriter.h"
#include "support/ParticleKit.h"
#include "support/RenderEffectSections.h"
#include "support/TestImage.h"
#include "support/TetherFixtures.h"
#include "support/TexturedObjectKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/Payloads.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace D = Engine::FX::Dissolve;
namespace P = Engine::FX::Particles;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;

// What one section read left behind. `consumed` is how far the cursor moved, so a test can tell a
// full read from a refused one that left the cursor where it was.
struct ReadResult {
    bool ok = false;
    std::size_t consumed = 0;
    std::uint32_t keys[4] = {};
};

// ReadSection takes the cursor by reference and advances it, so the distance from the start of the
// buffer is the number of bytes it used. The four keys come back beside the controller and not
// inside it, which is why they are part of the result.
ReadResult Read(D::Controller& c, std::uint32_t version, bool compact,
                const std::vector<std::uint8_t>& bytes) {
    ReadResult r;
    const std::uint8_t* at = bytes.data();
    r.ok = D::ReadSection(c, version, compact, at, bytes.data() + bytes.size(), r.keys);
    r.consumed = static_cast<std::size_t>(at - bytes.data());
    return r;
}

// Every value names its own link: start values run 10, 20 ... 70 and end values 100, 200 ... 700,
// so a reader that mixes up two links or the two arrays shows at once. A link byte of 255 means no
// link. Passing `{}` fills the links with 0, which is a link to bone 0 and not an absent one.
DissolveBoneFields BoneWith(float threshold, std::array<std::uint8_t, 7> links, std::uint8_t flags = 0) {
    DissolveBoneFields bone;
    bone.threshold = threshold;
    bone.links = links;
    bone.flagByte = flags;
    for (int i = 0; i < 7; ++i) {
        bone.startValues[i] = 10.0f * static_cast<float>(i + 1);
        bone.endValues[i] = 100.0f * static_cast<float>(i + 1);
    }
    return bone;
}

TEST(DissolveSection, FieldsAndBoneSizesFollowTheVersionAndLayout) {
    // The flags 0xB set bits 0, 1 and 3, and the three flag fields checked below must all read 1
    // in every version. The bone's flag byte 0x25 sets bits 0, 2 and 5: link flags 0 and 2, and
    // axis 1. One set of fields feeds all the cases, so the expected values differ only by what
    // each version stores.
    const DissolveFields f{.flags = 0xB,
                           .keys = {11, 12, 13, 14},
                           .secondPalette = 3,
                           .startBone = 2,
                           .bones = {BoneWith(5.0f, {1, 2, 3, 4, 5, 6, 7}, 0x25)},
                           .levelOffset = 8.0f};
    // One version and layout with what a reader must get from it. Keys the version does not store
    // are expected as 0, and a second palette it does not store as -1.
    struct Case {
        std::uint32_t version;
        bool compact;
        std::size_t bytes; // the whole part
        std::uint32_t keys[4];
        std::int32_t secondPalette, startBone;
        std::size_t bones;
    };
    // Sizes written as a sum are the header plus one bone. A bone takes 32 bytes at version 10, 33
    // at 13, 69 at 14 and 77 at 15. The 36 bytes gained at 14 fit four more links of nine bytes
    // each: the link byte, a start float and an end float.
    const Case cases[] = {
        {0, false, 12, {11, 0, 0, 0}, -1, 0, 0},         {3, false, 20, {11, 0, 13, 0}, -1, 0, 0},
        {4, false, 24, {11, 0, 13, 0}, -1, 0, 0},        {4, true, 20, {11, 0, 13, 0}, -1, 0, 0},
        {5, false, 28, {11, 12, 13, 0}, -1, 0, 0},       {10, true, 72 + 32, {11, 12, 13, 0}, -1, 0, 1},
        {13, false, 80 + 33, {11, 12, 13, 0}, -1, 2, 1}, {14, false, 80 + 69, {11, 12, 13, 0}, -1, 2, 1},
        {15, false, 80 + 77, {11, 12, 13, 0}, -1, 2, 1}, {17, false, 88 + 77, {11, 12, 13, 14}, 3, 2, 1},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> part = DissolvePart(c.version, c.compact, f);
        EXPECT_EQ(part.size(), c.bytes) << c.version;
        // A fresh controller for each case, so that a default such as -1 or 255 cannot be left
        // over from an earlier version's read.
        D::Controller d;
        const ReadResult r = Read(d, c.version, c.compact, part);
        ASSERT_TRUE(r.ok) << c.version;
        // The reader must end exactly where the writer did. A field read with the wrong width
        // could still give plausible values, but would leave the cursor off.
        EXPECT_EQ(r.consumed, part.size()) << c.version;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.keys[i], c.keys[i]) << c.version << " key " << i;
        EXPECT_EQ(d.noFinalBurst, 1);
        EXPECT_EQ(d.glowFirstPalette, 1);
        EXPECT_EQ(d.emitFlag, 1);
        EXPECT_EQ(d.secondPalette, c.secondPalette) << c.version;
        EXPECT_EQ(d.startBone, c.startBone) << c.version;
        EXPECT_EQ(d.bones ? d.bones->size() : 0u, c.bones) << c.version;
        // The list may be null when the version has no bones, so nothing below may touch it in
        // those cases.
        if (!c.bones)
            continue;
        const D::Bone& bone = d.bones->front();
        // From version 14 a bone carries seven links. Before that, the entries past the stored
        // ones keep their defaults: a start value of 0 and a link of 255.
        const bool seven = c.version >= 14;
        EXPECT_EQ(bone.startValues[2], 30.0f);
        EXPECT_EQ(bone.endValues[2], 300.0f);
        EXPECT_EQ(bone.startValues[5], seven ? 60.0f : 0.0f) << c.version;
        EXPECT_EQ(bone.links[2], 3);
        EXPECT_EQ(bone.links[6], seven ? 7 : 255) << c.version;
        EXPECT_EQ(bone.linkFlags[0], c.version >= 13 ? 1 : 0) << c.version;
        EXPECT_EQ(bone.linkFlags[2], c.version >= 13 ? 1 : 0) << c.version;
        EXPECT_EQ(bone.axis, c.version >= 13 ? 1u : 0u) << c.version;
    }
}

TEST(DissolveSection, ABoneCountTheBytesCannotHoldFailsWithNothingKept) {
    std::vector<DissolveBoneFields> two(2, BoneWith(1.0f, {255, 255, 255, 255, 255, 255, 255}));
    D::Controller d;
    // A good read first gives the controller a known state, a duration of 3 and two bones, against
    // which each failed read is compared.
    ASSERT_TRUE(Read(d, 15, false, DissolvePart(15, false, {.duration = 3.0f, .bones = two})).ok);
    const auto kept = d.bones;
    struct Case {
        std::uint32_t version;
        std::optional<std::uint32_t> count;
        float duration;
    };
    // Three bones are claimed where two are present; then come counts whose byte size passes 32
    // bits, such as 0x07FFFFFF x 33 = 4429184991, which a 32-bit product would wrap. The last case
    // has an honest count and is refused for its infinite duration alone.
    for (const Case c : {Case{15, 3u, 1.0f}, Case{15, 0xFFFFFFFFu, 1.0f}, Case{13, 0x07FFFFFFu, 1.0f},
                         Case{15, {}, std::numeric_limits<float>::infinity()}}) {
        const std::vector<std::uint8_t> part =
            DissolvePart(c.version, false, {.duration = c.duration, .bones = two, .boneCount = c.count});
        // The same controller goes through all the failures, so a field written before the refusal
        // would show here. The cursor must not move either.
        const ReadResult r = Read(d, c.version, false, part);
        EXPECT_FALSE(r.ok) << c.version;
        EXPECT_EQ(r.consumed, 0u);
        EXPECT_EQ(d.bones, kept);
        EXPECT_EQ(d.duration, 3.0f);
    }
}

TEST(DissolveSection, TheModifierFrameworkReadsItIntoRecordA) {
    WorldBuilder world(0);
    vur::ziz::GameObject& owner = world.Object(0x2000).Enter();
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = 28;
    m->owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    // Only the second key is set, so the checks below can tell which emitter slot it lands in and
    // that a key of 0 leaves its slot empty.
    const std::vector<std::uint8_t> bytes = ModifierSections::FxController(
        16, 9, 0, DissolvePart(16, true, {.keys = {0, 0x77, 0, 0}, .bones = {BoneWith(1.0f, {})}}));
    // The request queue is shared by the whole process, so the test compares against the count
    // taken before the read and not against a fixed number.
    const std::size_t queued = Engine::Resource::Requests::Count();
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    const C::SectionContext context{false, true, 0, &owner, bytes.data() + bytes.size()};
    EXPECT_EQ(C::ReadSection(in, *m, context), 0);
    EXPECT_EQ(in.At(), bytes.data() + bytes.size());
    auto* fx = C::PayloadAs<C::FxController>(*m);
    ASSERT_TRUE(fx->a && fx->a->dissolve);
    EXPECT_EQ(fx->a->selector, 9u);
    EXPECT_EQ(fx->a->dissolve->bones->size(), 1u);
    ASSERT_TRUE(fx->a->dissolve->emitters[1]);
    EXPECT_EQ(fx->a->dissolve->emitters[1]->key, 0x77);
    EXPECT_FALSE(fx->a->dissolve->emitters[0]);
    EXPECT_EQ(Engine::Resource::Requests::Count(), queued + 1) << "the key is queued";
    // The queue and the reference table outlive this test. The dissolve holds resource handles, so
    // it is dropped before the table is reset.
    Engine::Resource::Requests::Clear();
    fx->a->dissolve.reset();
    Engine::Resource::References::ResetAll();
}

// A parent with four bones along x, the dissolving object (the kit's) and three particle systems.
struct DissolveScene {
    explicit DissolveScene(int game = 0) : world(game), kit(6, PaletteRamp(0x40), PaletteRamp(0x90)) {
        // The bones stand one unit apart on x, so a spark's x position reads as bone index plus
        // the fraction travelled to the next one.
        GiveBones(kit.Parent(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        for (int i = 0; i < 3; ++i) {
            P::SpawnContext spawn =
                SpawnContextBuilder{game}.Shape(1, 0.1f, 0.1f).Timing({0, 0, 5, 5, 0, 0}).Build();
            definitions[i] = &DefinitionBuilder{64}.Rate(100).Spawn(spawn).Build();
            emitters[i] = &ShowParticles(world.Object(0x5000).Enter(), *definitions[i]);
            P::SyncRuntime(emitters[i]);
            // The controller reaches its emitters through counted handles, which the destructor
            // has to give back before it resets the table.
            controller.emitters[i] = Engine::Resource::References::AcquireByObject(emitters[i]);
        }
        // The z of 9 is the number the burst test later looks for in the force field's frame.
        target = &world.Object(0).At(0, 0, 9).Enter().Get();
        controller.burstTarget = Engine::Resource::References::AcquireByObject(target);
    }
    // Every handle goes before ResetAll: the controller's own, and those in the definitions, where
    // a step can set the force field's centre to the burst target.
    ~DissolveScene() {
        for (auto& handle : controller.emitters)
            handle.reset();
        controller.burstTarget.reset();
        for (P::Definition* d : definitions) {
            d->sourceHandle.reset();
            d->forceField.centre.reset();
        }
        Engine::Resource::References::ResetAll();
    }
    // Live particles summed over the instances of one emitter. A missing runtime or an empty
    // instance counts as 0, so a test can ask before anything was emitted.
    std::size_t Particles(int i) const {
        std::size_t count = 0;
        if (const auto runtime = P::GetRuntime(emitters[i]))
            for (const auto& instance : runtime->instances)
                count += instance ? instance->slots.count : 0;
        return count;
    }
    // The bones go through the real section reader at version 15, so all seven links and both
    // extra bone fields are read. The read also overwrites section fields such as the duration and
    // the flags, so a test must call this before it sets those. The keys are dropped, and the
    // emitter handles from the constructor stay.
    void Bones(std::vector<DissolveBoneFields> fields) {
        const std::vector<std::uint8_t> part = DissolvePart(15, false, {.bones = std::move(fields)});
        const std::uint8_t* at = part.data();
        std::uint32_t keys[4];
        ASSERT_TRUE(D::ReadSection(controller, 15, false, at, part.data() + part.size(), keys));
    }

    // Members are built in this order and destroyed in reverse, so the world is there before the
    // kit and the emitters, and the controller goes first. The fixed random seed makes the
    // particles repeat from run to run.
    WorldBuilder world;
    RandomStateScope seed{5};
    ParticlePoolScope pool;
    TexturedObjectKit kit;
    P::Definition* definitions[3] = {};
    vur::ziz::GameObject* emitters[3] = {};
    vur::ziz::GameObject* target = nullptr;
    D::Controller controller;
};

TEST(DissolveSparks, ASparkTakesItsLinksValueAndChannel) {
    DissolveScene s;
    // Only link 5 of bone 0 leads anywhere, to bone 2. The spark's value must then be that link's
    // start value, 10 x (5 + 1) = 60.
    s.Bones({BoneWith(0.0f, {255, 255, 255, 255, 255, 2, 255}), BoneWith(0, {}), BoneWith(50, {})});
    D::StartSpark(s.controller, &s.kit.Parent(), 0, 5);
    const D::Spark& spark = s.controller.sparks[0];
    EXPECT_EQ(spark.active, 1);
    EXPECT_EQ(spark.channel, 1) << "link 5 & 3";
    EXPECT_EQ(spark.nextBone, 2);
    EXPECT_EQ(spark.value, 60.0f);
    // Neither call may take the next free spark slot, so slot 1 stays inactive.
    D::StartSpark(s.controller, &s.kit.Parent(), 3, 0);
    D::StartSpark(s.controller, &s.kit.Parent(), 0, 7);
    EXPECT_EQ(s.controller.sparks[1].active, 0) << "bone 3 is not in the list; link 7 does not exist";
    // A bone the parent does not have is never read through.
    s.Bones({BoneWith(0, {}), BoneWith(0, {}), BoneWith(0, {}), BoneWith(0, {}), BoneWith(0, {})});
    // Bone 4 is in the list of five, but the parent only has bones 0 to 3.
    D::StartSpark(s.controller, &s.kit.Parent(), 4, 0);
    EXPECT_EQ(s.controller.sparks[1].active, 0);
}

TEST(DissolveSparks, ASparkWithoutNextBoneRunsAlongTheAxisUntilItsEndLevel) {
    DissolveScene s;
    DissolveBoneFields last = BoneWith(100.0f, {255, 255, 255, 255, 255, 255, 255}, 0x20); // axis 1
    // With no link to follow, the last bone's spark travels from its threshold of 100 to this end
    // level, over the axis length of 2.
    last.endLevel = 200.0f;
    last.axisLength = 2.0f;
    s.Bones({BoneWith(0.0f, {1, 255, 255, 255, 255, 255, 255}), last});
    D::StartSpark(s.controller, &s.kit.Parent(), 0, 0);
    D::Spark& spark = s.controller.sparks[0];
    // Level 50 is (50 - 0) / (100 - 0) = 0.5 of the way between the two thresholds, and the value
    // goes from start 10 to end 100 by the same fraction, giving 55.
    D::MoveSpark(s.controller, spark, &s.kit.Parent(), 50.0f);
    EXPECT_FLOAT_EQ(spark.position[0], 0.5f) << "half way to bone 1";
    EXPECT_FLOAT_EQ(spark.value, 10.0f + 90.0f * 0.5f);
    // Level 150 has passed bone 1's threshold, so the spark moves on to that bone. It is then (150
    // - 100) / (200 - 100) = 0.5 along the axis, and 0.5 x 2 = 1 on y.
    D::MoveSpark(s.controller, spark, &s.kit.Parent(), 150.0f);
    EXPECT_EQ(spark.bone, 1);
    EXPECT_EQ(spark.active, 1);
    EXPECT_FLOAT_EQ(spark.position[0], 1.0f);
    EXPECT_FLOAT_EQ(spark.position[1], 1.0f) << "half of the axis length along row 1";
    D::MoveSpark(s.controller, spark, &s.kit.Parent(), 201.0f);
    EXPECT_EQ(spark.active, 0) << "past the end level";
}

TEST(DissolveSparks, ABranchingBoneStartsSparksOnItsOtherLinks) {
    DissolveScene s;
    // Bone 1 branches (flag 1) toward bone 3 on link 2; its link 0 leads to bone 2, which branches too.
    s.Bones({BoneWith(0.0f, {1, 255, 255, 255, 255, 255, 255}),
             BoneWith(10.0f, {2, 255, 3, 255, 255, 255, 255}, 0x1),
             BoneWith(20.0f, {255, 255, 255, 255, 255, 255, 255}, 0x1), BoneWith(30.0f, {})});
    D::StartSpark(s.controller, &s.kit.Parent(), 0, 0);
    // Level 15 lies past bone 1's threshold of 10 and short of bone 2's 20. The first spark
    // carries on along link 0, and only link 2 is left to branch, since link 1 is 255. The new
    // spark's channel is 2 & 3 = 2.
    D::MoveSpark(s.controller, s.controller.sparks[0], &s.kit.Parent(), 15.0f);
    EXPECT_EQ(s.controller.sparks[0].bone, 1);
    ASSERT_EQ(s.controller.sparks[1].active, 1);
    EXPECT_EQ(s.controller.sparks[1].bone, 1);
    EXPECT_EQ(s.controller.sparks[1].nextBone, 3);
    EXPECT_EQ(s.controller.sparks[1].channel, 2);
    // With link mode 1 (flag entry 2) bone 1 does not branch.
    s.controller.linkMode = 1;
    // The sparks of the first run are cleared, or slot 1 would still be active and the check below
    // would prove nothing.
    for (D::Spark& spark : s.controller.sparks)
        spark = D::Spark{};
    // Bone 1's flag byte 0x1 sets entry 0 alone, so the entry used by this link mode is 0 and the
    // same move starts no second spark.
    D::StartSpark(s.controller, &s.kit.Parent(), 0, 0);
    D::MoveSpark(s.controller, s.controller.sparks[0], &s.kit.Parent(), 15.0f);
    EXPECT_EQ(s.controller.sparks[1].active, 0);
}

TEST(Dissolve, ARunFadesTheShadowRaisesTheElementsEmitsAndEndsInTheBurst) {
    DissolveScene s;
    // Thresholds of 100 and 200 lie inside the level's run from 0 to 255, so at half the duration
    // the level has passed bone 1 but not bone 2.
    s.Bones({BoneWith(0.0f, {1, 255, 255, 255, 255, 255, 255}),
             BoneWith(100.0f, {2, 255, 255, 255, 255, 255, 255}, 0x1),
             BoneWith(200.0f, {255, 255, 255, 255, 255, 255, 255}, 0x1)});
    s.controller.duration = 1.0f;
    s.controller.fadeOutDuration = 1.0f;
    s.controller.firstPalette = 0;
    s.controller.secondPalette = 5;
    // Only the alpha byte is set, to 200. The first step saves it and writes it to all four bytes,
    // which are then scaled together.
    s.kit.Shadow() = 0xC8000000u;
    s.controller.state = D::StartRequested;
    // The step that takes up the request does not advance the clock, so its 0.5 seconds do not
    // count toward the duration of 1.
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.5f);
    EXPECT_EQ(s.controller.state, D::Dissolving);
    EXPECT_EQ(s.controller.savedShadowAlpha, 200);
    EXPECT_EQ(s.kit.Shadow(), 0xC8C8C8C8u) << "the clock starts at 0";
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.5f);
    EXPECT_EQ(s.kit.Shadow(), 0x64646464u) << "every byte (1 - 0.5) x 200";
    // The four elements from the first palette on, and the one named by the second palette, are
    // raised to half of 255, cut to 127.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u}) {
        EXPECT_EQ(s.kit.Element(i).alpha, 127) << i;
        EXPECT_TRUE(s.kit.Element(i).layerFlags & 0x10) << i;
    }
    EXPECT_EQ(s.kit.Element(4).alpha, 0) << "beyond firstPalette + 4 and not the second palette";
    EXPECT_GT(s.Particles(0), 0u);
    EXPECT_GT(s.Particles(2), 0u);
    EXPECT_FALSE(s.definitions[2]->Flag(P::FlagByte::ForceFieldOn));

    // The clock reaches the full duration, so the burst and the move to the ending both happen
    // within this one call.
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.5f);
    EXPECT_TRUE(s.definitions[2]->Flag(P::FlagByte::ForceFieldOn)) << "the level reached 255";
    EXPECT_EQ(s.definitions[2]->forceField.type, 1);
    ASSERT_TRUE(s.definitions[2]->forceField.centre);
    EXPECT_EQ(s.definitions[2]->forceField.centre->object, s.target);
    EXPECT_EQ(s.definitions[2]->forceField.frame.m[3][2], 9.0f);
    EXPECT_EQ(s.controller.state, D::Ending) << "the ending began in the same step";
    EXPECT_EQ(s.kit.Element(0).alpha, 255);
    EXPECT_EQ(s.kit.Element(0).layerFlags & 0x810, 0x810u);
    // Once the ending begins, the emitter's definition is budget limited and has let go of its
    // source handle.
    EXPECT_TRUE(s.definitions[0]->Flag(P::FlagByte::BudgetLimited));
    EXPECT_FALSE(s.definitions[0]->sourceHandle);

    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.1f);
    EXPECT_FLOAT_EQ(s.definitions[2]->forceField.strength, 2.5f) << "e = 0.1: 0.1 x 25";
    EXPECT_FLOAT_EQ(s.definitions[2]->forceField.second, 1.5f);
    // The ending has now run 0.1 + 1.0 = 1.1 seconds, past the fade-out of 1, so the controller
    // goes idle and the force field is switched off again.
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 1.0f);
    EXPECT_EQ(s.controller.state, D::Idle);
    EXPECT_FALSE(s.definitions[2]->Flag(P::FlagByte::ForceFieldOn));
}

TEST(Dissolve, WithoutTheFinalBurstTheStrengthsArePinned) {
    DissolveScene s;
    s.Bones({BoneWith(0.0f, {})});
    // Set after Bones, because the section read writes this flag too.
    s.controller.noFinalBurst = 1;
    s.controller.duration = 0.5f;
    s.controller.state = D::StartRequested;
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 1.0f);
    EXPECT_FALSE(s.definitions[2]->Flag(P::FlagByte::ForceFieldOn)) << "no final burst";
    // The force field is switched on by hand with a strength of 7, so the -2 found afterwards can
    // only have been written by the next step.
    s.definitions[2]->SetFlag(P::FlagByte::ForceFieldOn, true);
    s.definitions[2]->forceField.strength = 7.0f;
    D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.01f);
    EXPECT_EQ(s.definitions[2]->forceField.strength, -2.0f);
    EXPECT_EQ(s.definitions[2]->forceField.second, -0.2f);
}

TEST(Dissolve, TheLaterGamesStepNothing) {
    // Each pass builds its own scene for one game. A start request stays pending there, and the
    // shadow, palette and particles must be exactly as they were.
    for (int game : {1, 2}) {
        DissolveScene s(game);
        s.Bones({BoneWith(0.0f, {})});
        s.controller.state = D::StartRequested;
        s.kit.Shadow() = 0xFF000000u;
        D::Step(s.controller, &s.kit.Object(), &s.kit.Parent(), 0.5f);
        EXPECT_EQ(s.controller.state, D::StartRequested) << game;
        EXPECT_EQ(s.kit.Shadow(), 0xFF000000u) << game;
        EXPECT_EQ(s.Particles(0), 0u) << game;
        EXPECT_EQ(s.kit.PaletteOf(0), PaletteRamp(0x40)) << game;
    }
}

TEST(DissolvePalettes, TheGlowBlendsTowardTheSwappedColourByBrightness) {
    // The glow colour is stored with its first and third bytes the other way round from the
    // palette's, so 0x112233 appears as 0x332211. Each entry keeps its own alpha, 0x80 and 0x40
    // here.
    D::Controller c;
    c.glowColor = 0x00112233u;
    c.glowBand = 0.0f;
    c.glowLevel = 1.0f; // x2 = 1: every entry fully the glow
    D::Palette saved{};
    saved[0] = 0x80FFFFFFu; // white: the glow colour itself
    saved[1] = 0x40000000u; // black: no glow
    const D::Palette glowing = D::GlowPalette(c, saved, false);
    EXPECT_EQ(glowing[0], 0x80332211u);
    EXPECT_EQ(glowing[1], 0x40000000u);
    // With the flag the alpha decides: with band 0.5 at level 0.5, d = 0.25; alpha 255 lies beyond the band.
    c.glowBand = 0.5f;
    c.glowLevel = 0.5f;
    // Both entries are white, so brightness cannot tell them apart and only alpha does. With t =
    // (alpha / 255 - d) / band, alpha 255 gives (1 - 0.25) / 0.5 = 1.5 and alpha 0 gives -0.5.
    saved[2] = 0xFFFFFFFFu;
    saved[3] = 0x00FFFFFFu;
    const D::Palette flagged = D::GlowPalette(c, saved, true);
    EXPECT_EQ(flagged[2], 0xFFFFFFFFu) << "t = 1.5: weight 0";
    EXPECT_EQ(flagged[3], 0x00332211u) << "t < 0: weight 1";
}

TEST(DissolvePalettes, AGlowRisesHoldsAndFallsInTheObjectsPalettes) {
    DissolveScene s;
    s.controller.firstPalette = 0;
    s.controller.secondPalette = 1;
    s.controller.glowColor = 0x000000FFu;
    s.controller.glowBand = 0.0f;
    // The steps below are sized to these times: 0.5 + 0.5 completes the rise, another 0.5 uses up
    // the hold, and the last 1.5 is more than enough for the fall.
    s.controller.glowRiseTime = 1.0f;
    s.controller.glowHoldTime = 0.5f;
    s.controller.glowFalloff = 1.0f;
    s.controller.glowPhase = D::PhaseStart;
    std::vector<std::uint32_t> pixels;
    // Adds eight rows of the palette to the picture, with red and blue swapped and alpha forced
    // opaque. Three calls give the 24 rows that the image size below expects.
    const auto strip = [&pixels](const PaletteColours& colours) {
        for (int row = 0; row < 8; ++row)
            for (std::uint32_t c : colours)
                pixels.push_back(0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
    };
    strip(s.kit.PaletteOf(0));
    D::FadePalettes(s.controller, &s.kit.Object(), 1.0f, 0.5f);
    EXPECT_EQ(s.controller.glowPhase, D::PhaseUp);
    strip(s.kit.PaletteOf(0));
    D::FadePalettes(s.controller, &s.kit.Object(), 1.0f, 0.5f);
    EXPECT_EQ(s.controller.glowPhase, D::PhaseHold);
    strip(s.kit.PaletteOf(0));
    TestImage(256, 24, pixels).Write("dissolve-glow-start-middle-end");
    // The glow colour 0xFF ends up in the third byte after the swap. The mask checks that the two
    // other colour bytes are 0 and alpha is still 255, and the next check that the third byte is
    // strong.
    const std::uint32_t glowing = s.kit.PaletteOf(0)[255];
    EXPECT_EQ(glowing & 0xFF00FFFFu, 0xFF000000u) << "toward the swapped colour, alpha kept";
    EXPECT_GE((glowing >> 16) & 0xFFu, 0xC0u);
    D::FadePalettes(s.controller, &s.kit.Object(), 1.0f, 0.5f);
    EXPECT_EQ(s.controller.glowPhase, D::PhaseBack);
    D::FadePalettes(s.controller, &s.kit.Object(), 1.0f, 1.5f);
    EXPECT_EQ(s.controller.glowPhase, D::PhaseOff);
    EXPECT_EQ(s.kit.PaletteOf(1), PaletteRamp(0x90)) << "back to the saved palette";
}

TEST(Dissolve, ACopySharesBonesAndHandlesAndDuplicatesThePalettes) {
    // Built for a later game, so that the copy must leave its owned emitter tokens at 0 while it
    // still shares the handles.
    DissolveScene s(1);
    s.Bones({BoneWith(0.0f, {})});
    s.controller.savedFirstPalette = std::make_unique<D::Palette>();
    (*s.controller.savedFirstPalette)[4] = 44;
    s.controller.duration = 2.0f;
    const std::shared_ptr<D::Controller> copy = D::Copy(s.controller);
    EXPECT_EQ(copy->bones, s.controller.bones);
    EXPECT_EQ(copy->emitters[1], s.controller.emitters[1]);
    ASSERT_TRUE(copy->savedFirstPalette);
    // A different address with equal content shows a real duplicate, so a change to one
    // controller's saved palette cannot reach the other.
    EXPECT_NE(copy->savedFirstPalette.get(), s.controller.savedFirstPalette.get());
    EXPECT_EQ((*copy->savedFirstPalette)[4], 44u);
    EXPECT_EQ(copy->duration, 2.0f);
    EXPECT_EQ(copy->ownedEmitterTokens[0], 0u) << "emitters are copied only in the first game";
    // The copy holds handles of its own, and the scene's destructor resets only those of the
    // original controller.
    for (auto& handle : copy->emitters)
        handle.reset();
    copy->burstTarget.reset();
}

} // namespace
