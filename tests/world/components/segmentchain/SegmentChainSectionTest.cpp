// Reading kind-48 sections, creating and binding segment chains.
#include "resources/GraphicObjects.h"
#include "resources/Requests.h"
#include "support/SegmentChainKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace S = Engine::World::SegmentChain;
using namespace Karnwick::Testing;

// What one read produced: its verdict, the graphic key it wrote, and how far the cursor moved,
// which the refusal cases expect to be 0.
struct Read {
    bool ok;
    std::uint32_t key;
    std::size_t consumed;
};

// Writes the section out as bytes and reads them into the chain. The key starts at a value that no
// case expects, so a read that succeeds without setting it is noticed.
Read ReadInto(S::Controller& chain, const SegmentChainSection& section) {
    const std::vector<std::uint8_t> bytes = SegmentChainSectionBytes(section);
    const std::uint8_t* cursor = bytes.data();
    std::uint32_t key = 0x12345678u;
    const bool ok = S::ReadSection(chain, cursor, bytes.data() + bytes.size(), key);
    return {ok, key, static_cast<std::size_t>(cursor - bytes.data())};
}

// Gives the version-dependent fields values unlike their defaults: 7 passes against 10, 12 rings
// against 4, orientation 6 against 4. A version that ignores a field then shows the default in its
// place.
SegmentChainSection Section(std::uint32_t version, std::uint32_t segments) {
    SegmentChainSection s;
    s.version = version;
    s.entries = SegmentEntries(segments);
    s.lengthWindow = 0;
    s.iterations = 7;
    s.rings = 12;
    s.graphicKey = 0x00A10042u;
    s.trailFlag = 1;
    s.textureOrientation = 6;
    return s;
}

TEST(SegmentChainSection, VersionsGateTheLaterFields) {
    struct Case {
        const char* name;
        std::uint32_t version;
        std::uint32_t iterations;
        std::uint8_t window;
        std::uint32_t rings;
        std::uint32_t key;
        std::uint32_t orientation;
        std::uint8_t trailWanted;
    };
    const Case cases[] = {
        {"version 8: ten passes, length window", 8, 10, 1, 4, S::NoGraphicKey, 4, 0},
        {"version 9: own passes and window, no trail", 9, 7, 0, 4, S::NoGraphicKey, 4, 0},
        {"version 10: trail and key, orientation 4", 10, 7, 0, 12, 0x00A10042u, 4, 1},
        {"version 11: texture orientation", 11, 7, 0, 12, 0x00A10042u, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S::Controller chain;
        // Nine segments are enough for a trail, while eight with a trail are refused, so the
        // versions with a trail can be read here.
        const SegmentChainSection section = Section(c.version, 9);
        const Read read = ReadInto(chain, section);
        ASSERT_TRUE(read.ok);
        // The size is the same for the four versions, 96 + 12 * 9 = 204 bytes: an older version
        // passes over the fields it does not use instead of having a shorter header.
        EXPECT_EQ(read.consumed, 96u + 12u * 9u);
        EXPECT_EQ(read.key, c.key);
        EXPECT_EQ(chain.solverIterations, c.iterations);
        EXPECT_EQ(chain.lengthWindow, c.window);
        EXPECT_EQ(chain.trailRings, c.rings);
        EXPECT_EQ(chain.textureOrientation, c.orientation);
        EXPECT_EQ(chain.trailWanted, c.trailWanted);
        EXPECT_EQ(chain.state.trailAllocated, c.trailWanted);
        // Ring storage is sized during the read: 12 * 8 = 96 points when a trail is wanted, none
        // otherwise.
        EXPECT_EQ(chain.ringPoints.size(), c.trailWanted ? 12u * 8u : 0u);
        ASSERT_EQ(chain.segments.size(), 9u);
        EXPECT_EQ(chain.segments[3].childIndex, 3u);
    }
}

TEST(SegmentChainSection, RefusalsLeaveTheControllerAsItWas) {
    struct Case {
        const char* name;
        SegmentChainSection section;
    };
    SegmentChainSection trailOnEight = Section(10, 8);
    SegmentChainSection tooManyPasses = Section(9, 4);
    // One past the limit; 4096 is accepted further down.
    tooManyPasses.iterations = 4097;
    SegmentChainSection tooFewRings = Section(10, 9);
    tooFewRings.rings = 3;
    SegmentChainSection tooManyRings = Section(10, 9);
    tooManyRings.rings = 8192;
    SegmentChainSection countTooLarge = Section(11, 4);
    // The count says 5 while bytes follow for 4 entries, so it has to be compared with the bytes
    // left before entries are read.
    countTooLarge.countOverride = 5;
    SegmentChainSection badWeight = Section(11, 4);
    badWeight.entries[2].second = std::numeric_limits<float>::infinity();
    SegmentChainSection badGravity = Section(11, 4);
    badGravity.gravity[2] = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"a version-10 trail on 8 segments", trailOnEight},
        {"4,097 iterations", tooManyPasses},
        {"3 rings", tooFewRings},
        {"8,192 rings", tooManyRings},
        {"more entries than bytes", countTooLarge},
        {"a weight that is not finite", badWeight},
        {"gravity that is not finite", badGravity},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S::Controller chain;
        // Gives the controller values that the section would replace. A reader that stored fields
        // as it went would lose one of them before reaching the bad field, so the section has to
        // be checked as a whole first.
        chain.restLength = 4.0f;
        chain.segments.resize(2);
        chain.state.trailOn = 1;
        const Read read = ReadInto(chain, c.section);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.consumed, 0u);
        EXPECT_FLOAT_EQ(chain.restLength, 4.0f);
        EXPECT_EQ(chain.segments.size(), 2u);
        EXPECT_EQ(chain.state.trailOn, 1);
    }
    // The same sizes pass where their gates are open.
    S::Controller chain;
    // Eight segments were refused on account of the trail alone, so the same section passes once
    // its flag is off.
    trailOnEight.trailFlag = 0;
    const Read quiet = ReadInto(chain, trailOnEight);
    EXPECT_TRUE(quiet.ok);
    EXPECT_EQ(quiet.key, 0x00A10042u); // the graphic object is still named
    EXPECT_EQ(chain.trailWanted, 0);
    EXPECT_EQ(chain.state.trailAllocated, 0);
    tooManyPasses.iterations = 4096;
    EXPECT_TRUE(ReadInto(chain, tooManyPasses).ok);
    tooManyPasses.version = 8;
    // Version 8 does not use the stored pass count, so even 100,000 gives no cause to refuse and
    // the solver gets its fixed 10.
    tooManyPasses.iterations = 100000;
    EXPECT_TRUE(ReadInto(chain, tooManyPasses).ok);
    EXPECT_EQ(chain.solverIterations, 10u);
}

TEST(SegmentChainSection, ShortHeaderIsRefused) {
    const std::vector<std::uint8_t> bytes = SegmentChainSectionBytes(Section(11, 0));
    // Without entries a section is just its 96-byte header, and 95 is one byte short of that.
    for (std::size_t size : {std::size_t{0}, std::size_t{4}, std::size_t{95}}) {
        S::Controller chain;
        const std::uint8_t* cursor = bytes.data();
        std::uint32_t key = 0;
        EXPECT_FALSE(S::ReadSection(chain, cursor, bytes.data() + size, key)) << size;
        EXPECT_EQ(cursor, bytes.data());
    }
}

TEST(SegmentChainSection, ReadingClearsStateFlagsAndMakesTheOwnerTheAnchorAgain) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(3);
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    // Anchor and flags are moved away from their initial values first, or the read would have
    // nothing to undo.
    chain.anchor = Engine::World::Objects::SharedFromPointer(&kit.Child(2));
    chain.state.SetWord(S::StateFlags::WordMask);
    EXPECT_EQ(chain.state.Word(), S::StateFlags::WordMask);
    section.restLength = 2.5f;
    ASSERT_TRUE(ReadInto(chain, section).ok);
    EXPECT_EQ(chain.state.Word(), 0u);
    EXPECT_EQ(chain.anchor.get(), &kit.Owner());
    EXPECT_FLOAT_EQ(chain.restLength, 2.5f);
}

TEST(SegmentChainSection, BindingResolvesLiveChildrenOnly) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = {{0, 0.0f}, {1, 0.5f}, {2, 1.0f}};
    SegmentChainKit kit(world, section);
    S::Controller& chain = kit.Chain();
    ASSERT_TRUE(chain.AllObjectsLive());
    EXPECT_EQ(chain.segments[1].object.get(), &kit.Child(1));
    EXPECT_FLOAT_EQ(chain.segments[1].weight, 0.5f);
    EXPECT_EQ(chain.state.velocityReset, 1);
    // A child index past the children array leaves its segment without an object.
    chain.segments[2].childIndex = 7;
    chain.Bind(kit.Record());
    EXPECT_FALSE(chain.segments[2].object);
    EXPECT_FALSE(chain.AllObjectsLive());
}

TEST(SegmentChainSection, OnlyOwnersWithChildObjectsAndAVisualTakeTheKind) {
    WorldBuilder world(2);
    namespace F = vur::ziz::ObjectFlags;
    // The object has a visual but lacks the hierarchy flag, so creating the payload fails and the
    // record stays empty.
    vur::ziz::GameObject& plain = world.Object(F::Behaviour | F::Visual).Get();
    Engine::World::Components::Modifier* m = Engine::World::Components::NewModifier();
    m->kind = S::Kind;
    EXPECT_FALSE(Engine::World::Components::CreatePayload(&plain, m));
    EXPECT_FALSE(m->payload);
    // The record was made by hand and is not in the object's list, so the test destroys it itself.
    Engine::World::Components::DestroyModifierRecord(m);
}

TEST(SegmentChainSection, TheGraphicObjectIsRequestedEvenWithoutATrail) {
    namespace Requests = Engine::Resource::Requests;
    WorldBuilder world(2);
    // The request list is shared, so the count is compared with what was there before and not with
    // 0.
    const std::uint32_t before = Requests::Count();
    SegmentChainSection section = Section(10, 8);
    section.trailFlag = 0;
    {
        SegmentChainKit kit(world, section);
        EXPECT_EQ(Requests::Count(), before + 1);
        EXPECT_EQ(kit.Chain().trailWanted, 0);
        EXPECT_EQ(kit.Record().flags, 0u);
        EXPECT_TRUE(kit.Record().rawBytes.empty());
    }
    // Empties the shared list so that the request does not reach later tests.
    Requests::Clear();
}

TEST(SegmentChainSection, SpawnedCopiesStartFromTheDefaults) {
    WorldBuilder world(2);
    SegmentChainSection section;
    section.entries = SegmentEntries(2);
    // Rest length and gravity differ from the defaults of 1.5 and -25, so a copy that took over
    // the source's values would be seen.
    section.restLength = 3.0f;
    section.gravity = {0.0f, 0.0f, -9.0f};
    SegmentChainKit kit(world, section);
    namespace F = vur::ziz::ObjectFlags;
    vur::ziz::GameObject& copy = world.Object(F::Animated | F::Behaviour | F::Visual | F::Hierarchy).Get();
    // Three children, where the source chain has two segments, and starting with Child(1): the
    // copy has to build its segments from its own children, not from the source's entries.
    copy.childObjects = {&kit.Child(1), &kit.Child(0), &kit.Child(1)};
    Engine::World::Components::CopyModifiers(&copy, &kit.Owner(), 0.0f);
    ASSERT_EQ(copy.modifiers.size(), 1u);
    const S::Controller* chain = S::FindController(&copy);
    ASSERT_NE(chain, nullptr);
    EXPECT_NE(chain, &kit.Chain());
    EXPECT_FLOAT_EQ(chain->gravity.z, -25.0f);
    EXPECT_FLOAT_EQ(chain->restLength, 1.5f);
    EXPECT_EQ(chain->state.trailAllocated, 0);
    EXPECT_EQ(chain->graphic, nullptr);
    EXPECT_EQ(chain->owner.get(), &copy);
    ASSERT_EQ(chain->segments.size(), 3u);
    EXPECT_EQ(chain->segments[0].object.get(), &kit.Child(1));
}

TEST(SegmentChainSection, TheGraphicObjectIsUsedOnceFromWorldAddOrFirstStepUntilTheEnd) {
    // Declared outside the inner block so that it outlives the chain, which lowers the use count
    // through its pointer when it ends.
    Engine::Resource::GraphicObject graphic;
    {
        WorldBuilder world(2);
        SegmentChainSection section;
        section.entries = SegmentEntries(2);
        SegmentChainKit kit(world, section);
        S::Controller& chain = kit.Chain();
        chain.graphic = &graphic;
        // Entering a world takes the use and sets graphicHeld, so the step below must not raise
        // the count again.
        world.OtherWorld().AddObject(&kit.Owner(), true);
        EXPECT_EQ(chain.graphicHeld, 1);
        EXPECT_EQ(graphic.useCount, 1);
        kit.Step(); // the first set-up takes no second use
        EXPECT_EQ(graphic.useCount, 1);
        EXPECT_EQ(chain.state.rewindRegistered, 1);
    }
    EXPECT_EQ(graphic.useCount, 0) << "the chain's end gives its use back";
    // A controller without an owner is enough here. Two takes count once and the second release
    // has no effect, so the count ends at 0 and not at -1.
    auto chain = S::CreateController(nullptr);
    chain->graphic = &graphic;
    chain->TakeGraphicUse();
    chain->TakeGraphicUse();
    EXPECT_EQ(graphic.useCount, 1);
    chain->ReleaseGraphicUse();
    chain->ReleaseGraphicUse();
    EXPECT_EQ(graphic.useCount, 0);
}

TEST(SegmentChainSection, FlagWordMapsTheSeventeenBytes) {
    S::StateFlags flags;
    // Offers all 32 bits; the ones without a flag behind them are lost, and reading the word back
    // gives exactly the mask.
    flags.SetWord(0xFFFFFFFFu);
    EXPECT_EQ(flags.Word(), S::StateFlags::WordMask);
    flags.Clear();
    flags.castOptionB = 1;
    flags.collisions = 1;
    // The bits match the ones the script function for the flag word takes, so moving a flag to
    // another bit would change what scripts set.
    EXPECT_EQ(flags.Word(), (1u << 22) | (1u << 8));
}

} // namespace
