// The tether section, copying, the kind-49 payload and the look-ups.
#include "core/AppState.h"
#include "resources/Requests.h"
#include "support/TetherFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

namespace C = Engine::World::Components;
using namespace Karnwick::Testing;

// The base section that the tests below alter. Point 0 has flag 1 and comes out pinned, point 1 is
// free, a link of rest length 1 joins them, and there is one plane and one collider. The refusal
// cases write into points[1], links[0] and planes[0], so those entries must exist, and later
// checks expect collider slot 3.
TetherSection TwoPoints() {
    TetherSection s;
    s.points = {{1u, 0u, 0.1f, 0.2f}, {0u, 1u, 0.3f, 0.4f}};
    s.links = {{0, 1, 1.0f}};
    s.planes = {{0.0f, 0.0f, 1.0f, 0.0f}};
    s.colliders = {3u};
    return s;
}

// `consumed` is how far the reader moved the cursor, which tells a whole read from one that
// stopped early.
struct Read {
    bool ok = false;
    std::size_t consumed = 0;
    std::uint32_t key = 0;
};

Read ReadInto(C::Tether& t, const std::vector<std::uint8_t>& bytes, bool compact = false) {
    const std::uint8_t* at = bytes.data();
    Read r;
    // A seed no test expects back, so a key of 0 afterwards shows that the reader wrote it.
    r.key = 0xDEADu;
    r.ok = C::ReadTetherSection(t, at, bytes.data() + bytes.size(), r.key, compact);
    r.consumed = static_cast<std::size_t>(at - bytes.data());
    return r;
}

TEST(TetherSection, FullSectionFillsThePayloadAndEndsAtItsLastByte) {
    WorldBuilder world(2);
    TetherSection s = TwoPoints();
    s.flags = 0x7; // reset velocities, no parent carry, no object collisions
    s.followSpeed[0] = 4.0f;
    s.followSmoothing = 0.25f;
    // The second argument puts the leading word in front, the third picks the game's layout; the
    // latter must agree with the game given to WorldBuilder.
    const auto bytes = TetherSectionBytes(s, true, 2);
    C::Tether t;
    const Read r = ReadInto(t, bytes);
    ASSERT_TRUE(r.ok);
    // A record read one field short or long could still fill the lists, but the cursor would then
    // end at another byte.
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(r.key, 0u);
    ASSERT_EQ(t.points.size(), 2u);
    EXPECT_EQ(t.points[0].pinned, 1);
    EXPECT_EQ(t.points[1].index, 1u);
    EXPECT_FLOAT_EQ(t.points[1].noiseV, 0.4f);
    ASSERT_EQ(t.links.size(), 1u);
    ASSERT_EQ(t.planes.size(), 1u);
    EXPECT_FLOAT_EQ(t.planes[0].normal.z, 1.0f);
    ASSERT_EQ(t.colliders.size(), 1u);
    EXPECT_EQ(t.colliders[0].slot, 3u);
    EXPECT_EQ(t.resetVelocities, 1);
    EXPECT_EQ(t.noParentCarry, 1);
    EXPECT_EQ(t.collideWithObjects, 0);
    EXPECT_FLOAT_EQ(t.followSpeedRange, 4.0f);
    EXPECT_FLOAT_EQ(t.followSmoothing, 0.25f);
    EXPECT_FLOAT_EQ(t.followCurrent, 1.0f); // the follow base
    EXPECT_FALSE(t.anchorHandle);
}

TEST(TetherSection, VersionZeroKeepsTheValuesButEmptiesCollidersAndPartnerFlag) {
    WorldBuilder world(1);
    C::Tether t;
    // Stale values that separate what a version 0 section leaves alone (iterations) from what it
    // resets (colliders and the partner flag).
    t.iterations = 7;
    t.colliders.resize(2);
    t.hasPartnerIndices = 1;
    TetherSection s;
    s.version = 0;
    const auto bytes = TetherSectionBytes(s, true, 1);
    const Read r = ReadInto(t, bytes);
    ASSERT_TRUE(r.ok);
    // The four bytes of the leading word and four more; nothing after them is read.
    EXPECT_EQ(r.consumed, 8u);
    EXPECT_EQ(t.iterations, 7u);
    EXPECT_TRUE(t.colliders.empty());
    EXPECT_EQ(t.hasPartnerIndices, 0);
}

TEST(TetherSection, RefusedSectionsLeaveThePayloadAndCursorAlone) {
    WorldBuilder world(2);
    struct Case {
        const char* name;
        std::function<void(TetherSection&)> change;
        std::size_t cut = 0;
    };
    // Each case breaks one rule of an otherwise valid section. With two points the valid indices
    // are 0 and 1, so a partner or link end of 2 is just past the end. The count 0x40000000 times
    // a record size that is a multiple of 4 gives 0 in 32 bits, so a size check done in 32 bits
    // would let it through.
    const Case cases[] = {
        {"partner equal to the point count",
         [](TetherSection& s) {
             s.points[1] = {2u, 1u, 0.0f, 0.0f, 2u};
         }},
        {"link index equal to the point count", [](TetherSection& s) { s.links[0].second = 2; }},
        {"non-finite gravity",
         [](TetherSection& s) { s.gravity.z = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite plane distance",
         [](TetherSection& s) { s.planes[0][3] = std::numeric_limits<float>::infinity(); }},
        {"one byte short", [](TetherSection&) {}, 1},
        {"point count that would wrap the size check", [](TetherSection& s) { s.pointCount = 0x40000000u; }},
        {"huge link count", [](TetherSection& s) { s.linkCount = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TetherSection s = TwoPoints();
        c.change(s);
        // The bytes are built after the change, so altered counts and values reach the reader; the
        // cut then comes off the end.
        auto bytes = TetherSectionBytes(s, true, 2);
        bytes.resize(bytes.size() - c.cut);
        C::Tether t;
        // Marks that differ from the section's two points. A reader that filled the payload while
        // parsing and failed late would overwrite them, so the whole section has to be checked
        // before anything is stored.
        t.iterations = 7;
        t.points.resize(5);
        const std::uint8_t* at = bytes.data();
        std::uint32_t key = 0;
        EXPECT_FALSE(C::ReadTetherSection(t, at, bytes.data() + bytes.size(), key, false));
        EXPECT_EQ(at, bytes.data());
        EXPECT_EQ(t.iterations, 7u);
        EXPECT_EQ(t.points.size(), 5u);
    }
}

TEST(TetherSection, PartnersPairInPointOrderAndTheLaterNamerWins) {
    WorldBuilder world(1);
    TetherSection s;
    // Points 0 and 1 both name point 2, which names nobody. Point 0 first pairs 0 with 2, then
    // point 1 pairs 1 with 2 and overwrites the partner of 2. Point 0 still refers to 2, so
    // pairing need not be mutual.
    s.points = {{2u, 0u, 0, 0, 2u}, {2u, 1u, 0, 0, 2u}, {0u, 2u}};
    C::Tether t;
    ASSERT_TRUE(ReadInto(t, TetherSectionBytes(s, true, 1)).ok);
    EXPECT_EQ(t.hasPartnerIndices, 1);
    EXPECT_EQ(t.points[0].partner, 2);
    EXPECT_EQ(t.points[1].partner, 2);
    EXPECT_EQ(t.points[2].partner, 1);
}

TEST(TetherSection, VersionFiveRestoresTheSwingDefaults) {
    WorldBuilder world(1);
    TetherSection s = TwoPoints();
    s.version = 5;
    C::Tether t;
    // Values unlike the defaults, so the checks show that a version 5 section sets 1.5, 6 and 1.5
    // itself and does not keep what an earlier read left.
    t.swingReach = 9.0f;
    t.swingLength = 2.0f;
    t.startSpeed = 0.0f;
    ASSERT_TRUE(ReadInto(t, TetherSectionBytes(s, true, 1)).ok);
    EXPECT_FLOAT_EQ(t.swingReach, 1.5f);
    EXPECT_FLOAT_EQ(t.swingLength, 6.0f);
    EXPECT_FLOAT_EQ(t.startSpeed, 1.5f);
}

TEST(TetherSection, OnlyTheThirdGameReadsCollidersAndSpeedFollowing) {
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        WorldBuilder world(game);
        TetherSection s = TwoPoints();
        s.followSmoothing = 0.25f;
        const auto bytes = TetherSectionBytes(s, true, game);
        C::Tether t;
        const Read r = ReadInto(t, bytes);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.consumed, bytes.size());
        // The same TwoPoints collider goes into the builder for all three games, yet it reaches
        // the payload in game 2 alone. In games 0 and 1 the smoothing stays at 1 although the
        // section asks for 0.25.
        EXPECT_EQ(t.colliders.size(), game == 2 ? 1u : 0u);
        EXPECT_FLOAT_EQ(t.followSmoothing, game == 2 ? 0.25f : 1.0f);
    }
}

TEST(TetherSection, CompactLayoutHasNoLeadingWord) {
    WorldBuilder world(1);
    // The builder's false and the reader's true belong together: a reader expecting the leading
    // word would take the first four bytes of the content for it.
    const auto bytes = TetherSectionBytes(TwoPoints(), false, 1);
    C::Tether t;
    const Read r = ReadInto(t, bytes, true);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.consumed, bytes.size());
    EXPECT_EQ(t.points.size(), 2u);
}

TEST(TetherSection, AnchorKeyFromVersionSixTakesAHandleAndEmptiesTheAnchor) {
    WorldBuilder world(1);
    vur::ziz::GameObject& other = world.Object(0x2000).Get();
    for (std::uint32_t version : {5u, 6u}) {
        SCOPED_TRACE(version);
        TetherSection s = TwoPoints();
        s.version = version;
        // Set for both versions, yet version 5 reports key 0.
        s.anchorKey = 0x5150u;
        C::Tether t;
        // An anchor from before the read. Version 6 replaces it with a handle for the key; version
        // 5 has no key to offer and keeps it.
        t.anchor = Engine::World::Objects::SharedFromPointer(&other);
        const Read r = ReadInto(t, TetherSectionBytes(s, true, 1));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.key, version == 6 ? 0x5150u : 0u);
        EXPECT_EQ(t.anchorHandle != nullptr, version == 6);
        EXPECT_EQ(t.anchor != nullptr, version == 5);
    }
}

TEST(TetherSection, LoaderKeepsTheBytesAfterTheLeadingWord) {
    WorldBuilder world(1);
    vur::ziz::GameObject& owner = world.Object(0x2000).Get();
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = 18;
    // Kind and owner are filled in before the payload is created, since CreatePayload gets nothing
    // but the object and the modifier to work from.
    m->owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    EXPECT_EQ(m->flags, C::ModifierActive);
    const auto bytes = TetherSectionBytes(TwoPoints(), true, 1);
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    C::SectionContext context{true, false, 1, &owner, bytes.data() + bytes.size()};
    ASSERT_EQ(C::ReadSection(in, *m, context), 0);
    EXPECT_EQ(in.At(), bytes.data() + bytes.size());
    // The copy starts at byte 4, past the leading word, and runs to the end of the section.
    EXPECT_EQ(m->rawBytes, std::vector<std::uint8_t>(bytes.begin() + 4, bytes.end()));
    EXPECT_EQ(C::PayloadAs<C::Tether>(*m)->points.size(), 2u);
    // Requests are reached through a free function and not through `world`, so they are cleared
    // here to keep them out of the next test.
    Engine::Resource::Requests::Clear();
}

TEST(TetherPayload, CopyStartsFreshWhateverTheSourceHeld) {
    WorldBuilder world(2);
    vur::ziz::GameObject& owner = world.Object(0x2000).Get();
    vur::ziz::GameObject& spawned = world.Object(0x2000).Get();
    // Both objects get the same two bones, so the copied points can be bound on the spawned object
    // as well.
    GiveBones(owner, {{0, 0, 2}, {0, 0, 1}});
    GiveBones(spawned, {{0, 0, 2}, {0, 0, 1}});
    C::Tether& source = AddTether(owner, TwoPoints());
    // These fields are set to the opposite of what a fresh payload holds, so each one copied by
    // mistake fails its check. Iterations and followBase are real settings and must survive.
    source.resetVelocities = 0;
    source.noParentCarry = 1;
    source.collideWithObjects = 0;
    source.hasPartnerIndices = 1;
    source.swingMode = 2;
    source.iterations = 5;
    source.followBase = 0.75f;
    source.followCurrent = 3.0f;
    source.colliders[0].object = Engine::World::Objects::SharedFromPointer(&owner);
    C::Modifier target;
    target.kind = 18;
    const auto copy = C::CopyTether(source, &spawned, target);
    EXPECT_EQ(copy->owner.get(), &spawned);
    EXPECT_EQ(copy->resetVelocities, 1);
    EXPECT_EQ(copy->noParentCarry, 0);
    EXPECT_EQ(copy->collideWithObjects, 1);
    EXPECT_EQ(copy->hasPartnerIndices, 0);
    EXPECT_EQ(copy->swingMode, 1u);
    EXPECT_EQ(copy->iterations, 5u);
    // Taken from the copied base of 0.75, not from the source's current value of 3.
    EXPECT_FLOAT_EQ(copy->followCurrent, 0.75f);
    ASSERT_EQ(copy->colliders.size(), 1u);
    EXPECT_EQ(copy->colliders[0].slot, 3u);
    // The slot is a setting and is copied; the object found for it belongs to the source and is
    // dropped.
    EXPECT_FALSE(copy->colliders[0].object);
    EXPECT_TRUE(C::TetherPointsResolved(*copy)); // bound to the spawned object's bones
    // Compares addresses, not values: both objects have equal bones, so equal positions would not
    // show whose bone the point is bound to.
    EXPECT_EQ(C::TetherPointPosition(copy->points[0]), &spawned.childTransforms[0].matrix.m[3][0]);
}

TEST(TetherPayload, EllipsoidPayloadExistsOnlyInTheThirdGame) {
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        WorldBuilder world(game);
        C::EllipsoidCollider source;
        source.values[4] = 2.0f;
        C::Modifier m;
        m.kind = 49;
        // Starts as held, so the active flag checked below must come from creating the payload.
        m.flags = C::ModifierHeld;
        EXPECT_EQ(C::CreateKind49Payload(m, &source), game == 2);
        if (game == 2) {
            EXPECT_EQ(m.flags, C::ModifierActive);
            EXPECT_FLOAT_EQ(C::PayloadAs<C::EllipsoidCollider>(m)->values[4], 2.0f);
        }
    }
}

TEST(TetherPayload, FindTetherNeedsALiveObjectThatCarriesModifiers) {
    WorldBuilder world(1);
    vur::ziz::GameObject& owner = world.Object(0x2000).Get();
    C::Tether& t = AddTether(owner, TwoPoints());
    EXPECT_EQ(C::FindTether(&owner), &t);
    // The tether is still in the modifier list; clearing the bit the object was made with is
    // enough to hide it from the look-up.
    owner.flagWord &= ~0x2000u;
    EXPECT_EQ(C::FindTether(&owner), nullptr);
    EXPECT_EQ(C::FindTether(nullptr), nullptr);
}

} // namespace

namespace {

TEST(TetherPayload, EllipsoidSectionReplacesTheSixFloatsOrFailsWhole) {
    WorldBuilder world(2);
    vur::ziz::GameObject& carrier = world.Object(0x2000).Get();
    // Nines occur in neither section below, so a value left over from here is easy to tell from
    // one that was read.
    AddEllipsoid(carrier, {9, 9, 9}, {9, 9, 9});
    C::Modifier& m = *carrier.modifiers.back();
    auto read = [&](const std::vector<std::uint8_t>& bytes) {
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        C::SectionContext context{true, false, 2, &carrier, bytes.data() + bytes.size()};
        return C::ReadSection(in, m, context);
    };
    auto bytes = EllipsoidSectionBytes({1, 2, 3}, {4, 5, 6});
    // One byte short, so the first five floats could still be read. The first value staying at 9
    // shows that nothing is stored before all six are there.
    bytes.pop_back();
    EXPECT_EQ(read(bytes), -1);
    EXPECT_FLOAT_EQ(C::PayloadAs<C::EllipsoidCollider>(m)->values[0], 9.0f);
    EXPECT_EQ(read(EllipsoidSectionBytes({1, 2, 3}, {4, 5, 6})), 0);
    const float* values = C::PayloadAs<C::EllipsoidCollider>(m)->values;
    EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

} // namespace
