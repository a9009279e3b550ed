// The sections of the follow chain and the pendulum kinds read through the modifier section reader: the
// layouts per game and per loader layout, and what a short or refused section leaves behind.
#include "support/PendulumSections.h"
#include "core/AppState.h"
#include "resources/Requests.h"
#include "support/ThrownMessage.h"
#include "support/WorldBuilder.h"
#include "world/components/followchain/ObjectGroup.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/pendulum/PendulumKinds.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace S = Karnwick::Testing::ModifierSections;

// Fixture for one owner object whose modifiers are built by Make and then filled by Read. The
// tests change the game through the global gameIndex, so one fixture covers the layouts of several
// games.
class PendulumSections : public ::testing::Test {
protected:
    // The requests are reached through a static call and not through a member, so the fixture's
    // destruction alone would not drop them before the next test.
    void TearDown() override { Engine::Resource::Requests::Clear(); }

    // Kind and owner are set before CreatePayload, which is handed the modifier and decides by
    // kind and game whether a payload exists. A refusal gives null, but the modifier stays in the
    // owner's list.
    C::Modifier* Make(std::uint32_t kind) {
        C::Modifier* m = C::NewModifier();
        owner_->modifiers.push_back(m);
        m->kind = kind;
        m->owner = owner_;
        return C::CreatePayload(owner_, m) ? m : nullptr;
    }
    // The reader's result and the bytes it consumed.
    std::pair<int, std::size_t> Read(C::Modifier& m, const std::vector<std::uint8_t>& bytes, bool full) {
        // The cursor and the context get the same end, so a section that asks for more than the
        // vector holds meets the end of the data.
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        // The two layout flags are always opposites here. The game index is sampled at each call,
        // so a test can read the same bytes again as another game.
        C::SectionContext context{full, !full, Engine::Core::App().gameIndex, owner_,
                                  bytes.data() + bytes.size()};
        const int result = C::ReadSection(in, m, context);
        return {result, static_cast<std::size_t>(in.At() - bytes.data())};
    }
    // Works on its own copy of the bytes. The drop must not exceed the size, because the unsigned
    // subtraction would wrap to a huge length.
    static std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    }

    // Must stay declared before owner_, since members are initialised in declaration order and
    // owner_ points at an object made through this world.
    WorldBuilder world_{0};
    vur::ziz::GameObject* owner_ = &world_.Object(0x2000).Enter().Get();
};

TEST_F(PendulumSections, PendulumRecordReadsItsFlagsAndLimitsInBothLayouts) {
    PendulumRecord record{
        .version = 1,
        .flags = 0x1 | 0x4 | 0x10 | 0x100,
        .inertia = 0.5f,
        .stepScale = 0.75f,
        .gravity = {0, -3, -9},
        .limits = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 1, 0}},
        .windFactor = 6.0f};
    // The builder's first argument is the opposite of the reader's full flag for kinds 22, 33 and
    // 34, while ObjectGroup takes the flag as it is.
    for (bool full : {true, false}) {
        C::Modifier* m = Make(22);
        ASSERT_NE(m, nullptr);
        const auto bytes = S::PendulumAttachment(!full, record);
        // A 32-byte head, two limits and a four-byte wind factor: 32 + 136 + 4 = 172 bytes when
        // full, 32 + 96 + 4 = 132 otherwise. The 48 bytes are twelve floats; the full layout adds
        // 20 per limit.
        EXPECT_EQ(bytes.size(), 32u + 2 * (full ? 68u : 48u) + 4u);
        EXPECT_EQ(Read(*m, bytes, full), std::make_pair(0, bytes.size()));
        const auto& p = *C::PayloadAs<C::PendulumAttachment>(*m);
        EXPECT_EQ(p.constraint.aimAway, 1);
        EXPECT_EQ(p.constraint.aimAxis, 1);
        EXPECT_EQ(p.constraint.gravityInAnchorFrame, 1);
        EXPECT_EQ(p.skipNextStep, 1);
        EXPECT_FLOAT_EQ(p.constraint.inertia, 0.5f);
        EXPECT_FLOAT_EQ(p.constraint.stepScale, 0.75f);
        EXPECT_FLOAT_EQ(p.constraint.gravity.y, -3.0f);
        EXPECT_FLOAT_EQ(p.constraint.windFactor, 6.0f);
        ASSERT_EQ(p.constraint.limits.size(), 2u);
        // The last of the twelve values lands in d.z, and the ninth value of the second limit in
        // c.z, so a skipped or shifted float in either layout would show.
        EXPECT_FLOAT_EQ(p.constraint.limits[0].d.z, 12.0f);
        EXPECT_FLOAT_EQ(p.constraint.limits[1].c.z, 1.0f);
    }
    // Bit 1 wins over bit 2; neither gives Z. A version other than 1 carries no wind factor.
    C::Modifier* m = Make(22);
    // Flags 0x6 set both axis bits at once, and the expected axis is 0. With no limits and no wind
    // factor the section is just its 32-byte head.
    const auto bytes = S::PendulumAttachment(false, {.version = 0, .flags = 0x6});
    EXPECT_EQ(Read(*m, bytes, false), std::make_pair(0, std::size_t{32}));
    EXPECT_EQ(C::PayloadAs<C::PendulumAttachment>(*m)->constraint.aimAxis, 0);
    EXPECT_FLOAT_EQ(C::PayloadAs<C::PendulumAttachment>(*m)->constraint.windFactor, 2.0f);
}

// Each case plants a recognisable value in the payload, expects -1 from the reader and then looks
// for that value again. A reader that stored fields before the whole section had proved good would
// overwrite it.
TEST_F(PendulumSections, ShortSectionsFailAndLeaveThePayloadAsItWas) {
    const PendulumRecord one{.limits = {{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}}};
    struct Case {
        const char* name;
        std::uint32_t kind;
        std::vector<std::uint8_t> bytes;
    };
    // The full kind 22 section with one limit is 32 + 68 + 4 = 104 bytes. Dropping 8 leaves 96 and
    // ends inside the limit; dropping 4 leaves 100, a whole limit with nothing after it. The last
    // two cases lose no bytes and are refused for their values alone.
    const Case cases[] = {
        {"kind 22 below 32 bytes", 22, std::vector<std::uint8_t>(28)},
        {"kind 22 limits cut", 22, Cut(S::PendulumAttachment(false, one), 8)},
        {"kind 22 without its wind factor", 22, Cut(S::PendulumAttachment(false, one), 4)},
        {"kind 33 elements cut", 33, Cut(S::BonePendulums(false, {{.pendulum = one}}), 4)},
        {"kind 34 elements cut", 34, Cut(S::SwingSet(false, {.elements = {{.pendulum = one}}}), 4)},
        {"kind 14 short", 14, Cut(S::ObjectGroup(true, 0, {.count = 3}), 1)},
        {"kind 14 count 21", 14, S::ObjectGroup(true, 0, {.count = 21})},
        {"kind 14 rate not finite", 14,
         S::ObjectGroup(true, 0, {.count = 2, .lengthRate = std::numeric_limits<float>::infinity()})},
    };
    for (const Case& c : cases) {
        C::Modifier* m = Make(c.kind);
        ASSERT_NE(m, nullptr) << c.name;
        if (c.kind == 22)
            C::PayloadAs<C::PendulumAttachment>(*m)->constraint.inertia = 7.0f;
        if (c.kind == 33)
            C::PayloadAs<std::vector<C::BonePendulum>>(*m)->resize(1);
        if (c.kind == 34)
            C::PayloadAs<C::SwingSet>(*m)->pushFactor = 7.0f;
        if (c.kind == 14)
            C::PayloadAs<C::ObjectGroup>(*m)->count = 7;
        EXPECT_EQ(Read(*m, c.bytes, true).first, -1) << c.name;
        if (c.kind == 22)
            EXPECT_FLOAT_EQ(C::PayloadAs<C::PendulumAttachment>(*m)->constraint.inertia, 7.0f) << c.name;
        if (c.kind == 33)
            EXPECT_EQ(C::PayloadAs<std::vector<C::BonePendulum>>(*m)->size(), 1u) << c.name;
        if (c.kind == 34)
            EXPECT_FLOAT_EQ(C::PayloadAs<C::SwingSet>(*m)->pushFactor, 7.0f) << c.name;
        if (c.kind == 14)
            EXPECT_EQ(C::PayloadAs<C::ObjectGroup>(*m)->count, 7u) << c.name;
    }
}

TEST_F(PendulumSections, BonePendulumsReplaceTheirElementsOnlyFromVersionOne) {
    C::Modifier* m = Make(33);
    ASSERT_NE(m, nullptr) << "the first game accepts kind 33";
    const PendulumRecord anchored{.flags = 0x10};
    const auto bytes = S::BonePendulums(true, {{.boneIndex = 3, .pendulum = anchored}, {.boneIndex = 5}});
    EXPECT_EQ(Read(*m, bytes, false), std::make_pair(0, bytes.size()));
    // The reference is to the payload's vector itself, so it also shows the state after the second
    // read below.
    const auto& elements = *C::PayloadAs<std::vector<C::BonePendulum>>(*m);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].boneIndex, 3u);
    EXPECT_EQ(elements[0].constraint.gravityInAnchorFrame, 0) << "forced off after reading";
    EXPECT_EQ(elements[1].boneIndex, 5u);

    // Another version is four bytes of nothing, and the elements stay.
    const auto other = S::BonePendulums(true, {}, 2);
    // A version the reader does not take is a success, not a failure: the result is 0 and only the
    // version word is consumed.
    EXPECT_EQ(Read(*m, other, false), std::make_pair(0, std::size_t{4}));
    EXPECT_EQ(elements.size(), 2u);

    Engine::Core::App().gameIndex = 1;
    C::Modifier* later = C::NewModifier();
    owner_->modifiers.push_back(later);
    later->kind = 33;
    EXPECT_FALSE(C::CreatePayload(owner_, later)) << "the later games refuse kind 33";
}

// One record is written under five versions. The sound id counts from version 2, while orientation
// and the child appear only in version 3. Version 4 still succeeds and keeps the sound id, but
// yields a push factor of 2 instead of the record's 3, and no elements.
TEST_F(PendulumSections, SwingSetFieldsFollowTheVersion) {
    const SwingElementRecord element{.childKey = 0x1234, .flags = 1, .pendulum = {.version = 0}};
    struct Case {
        std::uint32_t version;
        std::uint32_t soundId; // expected
        float pushFactor;      // expected
        std::size_t elements;  // expected
        bool orients;
    };
    const Case cases[] = {
        {0, 0xFFFFFFFFu, 3.0f, 1, false}, {1, 0xFFFFFFFFu, 3.0f, 1, false}, {2, 0x77u, 3.0f, 1, false},
        {3, 0x77u, 3.0f, 1, true},        {4, 0x77u, 2.0f, 0, false},
    };
    for (const Case& c : cases) {
        C::Modifier* m = Make(34);
        const auto bytes = S::SwingSet(
            false, {.version = c.version, .soundId = 0x77, .pushFactor = 3.0f, .elements = {element}});
        EXPECT_EQ(Read(*m, bytes, true), std::make_pair(0, bytes.size())) << c.version;
        const auto& set = *C::PayloadAs<C::SwingSet>(*m);
        EXPECT_EQ(set.soundId, c.soundId) << c.version;
        EXPECT_FLOAT_EQ(set.pushFactor, c.pushFactor) << c.version;
        ASSERT_EQ(set.elements.size(), c.elements) << c.version;
        if (c.elements) {
            EXPECT_EQ(set.elements[0].orientWithOwner != 0, c.orients) << c.version;
            EXPECT_EQ(set.elements[0].child != nullptr, c.version == 3) << c.version;
            // Kind 22 shows 2 in the same situation, so the value left without a wind factor
            // depends on the kind.
            EXPECT_FLOAT_EQ(set.elements[0].constraint.windFactor, 0.0f) << "no wind without version 1";
        }
    }
}

TEST_F(PendulumSections, SwingSetRefusesAnUnsupportedTransformAndKeepsItsPayload) {
    C::Modifier* m = Make(34);
    C::PayloadAs<C::SwingSet>(*m)->pushFactor = 7.0f;
    auto bytes = S::SwingSet(false, {.version = 3, .elements = {{}}});
    // The offset adds up to byte 92 and must follow any change to the section layout, or the test
    // would spoil some other field.
    bytes[4 + 8 + 16 + 64] = 0x10; // the rest transform's classification word
    // This refusal is an exception rather than a -1 result, so callers of the reader have two ways
    // of failing to handle.
    EXPECT_EQ(ThrownMessage([&] { Read(*m, bytes, true); }), "Unsupported transform classification");
    EXPECT_FLOAT_EQ(C::PayloadAs<C::SwingSet>(*m)->pushFactor, 7.0f);
}

// The base is 96 bytes; the full layout adds four and the third game another four, so the third
// game's full section is 96 + 4 + 4 = 104.
TEST_F(PendulumSections, FollowChainSectionSizeFollowsTheGameAndTheLayout) {
    struct Case {
        int game;
        bool full;
        std::size_t size;
    };
    const Case cases[] = {{0, false, 96}, {1, false, 96}, {1, true, 100}, {2, false, 100}, {2, true, 104}};
    for (const Case& c : cases) {
        // Set before Make and Read, because both payload creation and the section layout depend on
        // the current game.
        Engine::Core::App().gameIndex = c.game;
        C::Modifier* m = Make(14);
        // A count of 20 is accepted where 21 is refused in the short-section test, and index 19
        // marks the last slot in use.
        ObjectGroupRecord record{.count = 20, .turnRate = 2, .lengthRate = 3, .turnRateStep = -1, .flags = 1};
        record.indices[19] = 9;
        const auto bytes = S::ObjectGroup(c.full, c.game, record);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(Read(*m, bytes, c.full), std::make_pair(0, c.size)) << c.game << c.full;
        const auto& group = *C::PayloadAs<C::ObjectGroup>(*m);
        EXPECT_EQ(group.count, 20u);
        EXPECT_FLOAT_EQ(group.turnRateStep, -1.0f);
        EXPECT_EQ(group.indices[19], 9u);
        // The record carries the same flags for every game, yet only the third game takes a mode
        // from it.
        EXPECT_EQ(group.thirdRowMode, c.game == 2 ? 1 : 0);
        EXPECT_EQ(group.ready, 0);
        // The third game's section is four bytes longer.
        if (c.game != 2) {
            // The same bytes are now four short: 96 where 100 are needed, or 100 where the full
            // layout needs 104.
            Engine::Core::App().gameIndex = 2;
            EXPECT_EQ(Read(*m, bytes, c.full).first, -1);
        }
    }
}

} // namespace
