// Reading kind-47 sections into effect-set controllers: the layouts by game, version and pad, the
// linking of timeline keys, and bad sections that leave the controller as it was.
#include "fx/effectsets/Controller.h"

#include "core/AppState.h"
#include "resources/Handles.h"
#include "support/ByteWriter.h"
#include "support/EffectSetSection.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace ES = Engine::FX::EffectSets;

// Writes effect-set sections as bytes from fixtures, reads them into a controller and checks the
// entries, linked keys and lengths that result. The layout depends on a global game index, so each
// test sets the game before it writes or reads, and passes the same game, version and full flag to
// both sides. Good reads must consume the expected bytes. Failed reads must leave the read cursor
// and a text summary of the controller unchanged, which is why one controller is loaded first and
// then given the bad sections.
class EffectSetReading : public ::testing::Test {
protected:
    // The game index is global to the process, so it is saved here and put back in TearDown, which
    // also runs after a failed ASSERT. Without this, the last game set would leak into later
    // tests.
    void SetUp() override { savedGame_ = Engine::Core::App().gameIndex; }
    void TearDown() override { Engine::Core::App().gameIndex = savedGame_; }
    void SetGame(int game) { Engine::Core::App().gameIndex = game; }

    // Reads bytes into the controller; the bytes consumed, or -1 on failure.
    static long Read(ES::Controller& c, const std::vector<std::uint8_t>& bytes, bool full) {
        const std::uint8_t* at = bytes.data();
        // ReadSection takes the compact flag, the opposite of full. A failed read that moved the
        // cursor gives -2, so tests expecting -1 also check that the cursor stayed at the start.
        if (!c.ReadSection(nullptr, !full, at, bytes.data() + bytes.size()))
            return at == bytes.data() ? -1 : -2;
        return static_cast<long>(at - bytes.data());
    }

private:
    int savedGame_ = 0;
};

// One of each entry and a timeline with one key per track.
EffectSetFixture OneOfEach() {
    EffectSetFixture set;
    // The ids 3, 4 and 5 are what the timeline keys below name, so changing one here unlinks its
    // key and changes the expected results.
    set.emitters.push_back({.id = 3, .targetSlot = 2, .flags = 1, .offset = {1, 2, 3}, .angles = {0, 90, 0}});
    // The flags 0x2C set bits 2, 3 and 5 and leave bit 0 clear; after reading, three element flags
    // are expected on and disabled off. The end alpha of 300 does not fit in a byte, so a narrowed
    // field would show.
    set.elements.push_back({.id = 4,
                            .listIndex = 1,
                            .elementIndex = 2,
                            .flags = 0x2C,
                            .startAlpha = 10,
                            .endAlpha = 300,
                            .duration = 0.5f});
    set.spawns.push_back({.id = 5, .flags = 0x10, .fadeEnabled = 1, .fadeIn = 1, .hold = 2, .fadeOut = 3});
    // Emitter and spawn keys are id, start and length; an element key is id and start. Flags 3 set
    // two bits, read back as active and disabled.
    set.timelines.push_back({.id = 9,
                             .flags = 3,
                             .emitterKeys = {{3, 1.0f, 2.0f}},
                             .elementKeys = {{4, 4.0f}},
                             .spawnKeys = {{5, 0.5f, 1.0f}}});
    return set;
}

// What a read can change, as text, to compare a controller before and after.
std::string Summary(const ES::Controller& c) {
    std::string s;
    for (const auto& e : c.emitters)
        s += "E" + std::to_string(e.id);
    for (const auto& e : c.elements)
        s += "L" + std::to_string(e.id);
    for (const auto& e : c.spawns)
        s += "S" + std::to_string(e.id);
    for (const auto& t : c.timelines)
        s += "T" + std::to_string(t.id) + "/" + std::to_string(t.length) + "/" +
             std::to_string(t.tracks[0].size() + t.tracks[1].size() + t.tracks[2].size());
    return s;
}

TEST_F(EffectSetReading, EveryGameVersionAndLayoutReadsItsEntriesAndKeys) {
    for (int game : {0, 1, 2})
        for (std::uint32_t version : {0u, 1u, 2u})
            for (bool full : {true, false}) {
                SCOPED_TRACE("game " + std::to_string(game) + " version " + std::to_string(version) +
                             (full ? " full" : " compact"));
                SetGame(game);
                const std::vector<std::uint8_t> bytes = WriteEffectSet(OneOfEach(), version, full, game);
                const bool spawns = EffectSetHasSpawns(version, game);
                const std::size_t pad = full ? 128 : 0;
                // The terms are header, emitter, element, then spawn, timeline and spawn key or
                // just the timeline, then emitter key and element key. Spawns add a fourth count
                // to the header and to the timeline, 4 bytes each. Compact with spawns and version
                // 2 gives 20+40+28+53+20+12+12+8 = 193; full adds four pads of 128, making 705.
                EXPECT_EQ(bytes.size(), (spawns ? 20u : 16u) + 40 + pad + 28 + pad +
                                            (spawns ? 53 + pad + 20 + pad + 12 : 16 + pad) +
                                            (version ? 12u : 8u) + 8);
                auto c = std::make_shared<ES::Controller>();
                // Consuming exactly the written size shows that no field or pad was skipped or
                // read twice. ASSERT guards the indexing below.
                ASSERT_EQ(Read(*c, bytes, full), static_cast<long>(bytes.size()));
                ASSERT_EQ(c->emitters.size(), 1u);
                const ES::EmitterEntry& e = c->emitters[0];
                EXPECT_EQ(e.targetSlot, 2u);
                EXPECT_EQ(e.disabled, 1);
                EXPECT_EQ(e.offset.z, 3.0f);
                EXPECT_EQ(e.angles.y, 90.0f);
                EXPECT_EQ(e.emissionId, -1);
                EXPECT_EQ(e.source, nullptr) << "key 0 gives no handle";
                const ES::ElementEntry& l = c->elements.at(0);
                EXPECT_EQ(l.listIndex, 1);
                EXPECT_EQ(l.endAlpha, 300);
                EXPECT_EQ(l.disabled, 0);
                EXPECT_EQ(l.flagAtRestBackward, 1);
                EXPECT_EQ(l.flagAtEndForward, 1);
                EXPECT_EQ(l.valueCaptured, 1);
                ASSERT_EQ(c->spawns.size(), spawns ? 1u : 0u);
                if (spawns) {
                    EXPECT_EQ(c->spawns[0].fadePhase, ES::FadeHold);
                    EXPECT_EQ(c->spawns[0].fadeOut, 3.0f);
                    EXPECT_EQ(c->spawns[0].fadeEnabled, 1);
                }
                const ES::Timeline& t = c->timelines.at(0);
                EXPECT_EQ(t.active, 1);
                EXPECT_EQ(t.disabled, 1);
                EXPECT_EQ(t.playDuration, -1.0f);
                // Track 0 holds emitter keys, track 1 element keys and track 2 spawn keys.
                ASSERT_EQ(t.tracks[0].size(), 1u);
                EXPECT_EQ(t.tracks[0][0].length, version ? 2.0f : 0.0f) << "version 0 keys carry no length";
                EXPECT_EQ(t.tracks[0][0].linked, 1);
                EXPECT_EQ(t.tracks[2].size(), spawns ? 1u : 0u);
                // The emitter key with its 20 s tail decides the length: 1 + 2 + 20, or 1 + 20 in version 0.
                EXPECT_EQ(t.length, version ? 23.0f : 21.0f);
            }
}

TEST_F(EffectSetReading, KeysLinkToTheFirstEntryWithTheirIdAndUnlinkedKeysAddNothing) {
    SetGame(1);
    EffectSetFixture set;
    set.emitters.push_back({.id = 1});
    set.emitters.push_back({.id = 1});
    set.elements.push_back({.id = 2, .duration = 3.0f});
    // Key 2 ends at 4 + 3 = 7. Key 8 names no element, so its start of 100 must not stretch the
    // timeline.
    set.timelines.push_back({.id = 1, .elementKeys = {{2, 4.0f}, {8, 100.0f}}});
    set.timelines.push_back({.id = 2, .emitterKeys = {{7, 1.0f, 2.0f}}});
    set.timelines.push_back({.id = 3, .emitterKeys = {{1, 5.0f, 1.0f}}});
    auto c = std::make_shared<ES::Controller>();
    ASSERT_GT(Read(*c, WriteEffectSet(set, 1, false, 1), false), 0);
    EXPECT_EQ(c->timelines[0].length, 7.0f) << "an element key adds its duration and no tail";
    EXPECT_EQ(c->timelines[0].tracks[1][1].linked, 0);
    EXPECT_EQ(c->timelines[1].length, 0.0f) << "keys that name no entry";
    // Both emitters have id 1, and index 0 is the earlier one. The length is 5 + 1 plus the 20 s
    // tail.
    EXPECT_EQ(c->timelines[2].tracks[0][0].entryIndex, 0u);
    EXPECT_EQ(c->timelines[2].length, 26.0f);

    // A key whose end passes the float range fails the link.
    c->timelines[2].tracks[0][0].start = std::numeric_limits<float>::max();
    c->timelines[2].tracks[0][0].length = std::numeric_limits<float>::max();
    EXPECT_FALSE(c->LinkTimelines());
}

TEST_F(EffectSetReading, BadSectionsFailAndLeaveTheControllerAsItWas) {
    SetGame(2);
    auto c = std::make_shared<ES::Controller>();
    EffectSetFixture first;
    first.emitters.push_back({.id = 77});
    first.timelines.push_back({.id = 5, .emitterKeys = {{77, 0.0f, 1.0f}}});
    ASSERT_GT(Read(*c, WriteEffectSet(first, 2, true, 2), true), 0);
    const std::string before = Summary(*c);

    for (bool full : {true, false}) {
        const std::vector<std::uint8_t> bytes = WriteEffectSet(OneOfEach(), 2, full, 2);
        // Tries each proper prefix, from no bytes to one short of the whole, so the cut falls
        // inside every field and pad in both layouts.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            // The prefix gets its own buffer, so the bytes past the cut are not sitting there for
            // a read that runs too far.
            const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            ASSERT_EQ(Read(*c, part, full), -1) << "cut at " << cut;
            ASSERT_EQ(Summary(*c), before) << "cut at " << cut;
        }
    }

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // Each float case spoils one value in an otherwise good section. The fade and key come after
    // the emitters and elements, so the read fails with earlier entries already parsed, and those
    // must not reach the controller.
    EffectSetFixture infiniteOffset = OneOfEach();
    infiniteOffset.emitters[0].offset[1] = inf;
    EffectSetFixture nanFade = OneOfEach();
    nanFade.spawns[0].hold = nan;
    EffectSetFixture nanKey = OneOfEach();
    nanKey.timelines[0].elementKeys[0].start = nan;
    const Case cases[] = {
        {"infinite offset", WriteEffectSet(infiniteOffset, 2, false, 2)},
        {"NaN fade", WriteEffectSet(nanFade, 2, false, 2)},
        {"NaN key", WriteEffectSet(nanKey, 2, false, 2)},
        // Counts far beyond the section are refused before anything is made.
        {"huge emitter count", ByteWriter().U32(2).I32(0x7FFFFFFF).I32(0).I32(0).I32(0).Fill(64).Take()},
        {"huge spawn count", ByteWriter().U32(2).I32(0).I32(0).I32(0x7FFFFFFF).I32(0).Fill(64).Take()},
        {"huge key count", ByteWriter()
                               .U32(2)
                               .I32(0)
                               .I32(0)
                               .I32(0)
                               .I32(1)
                               .U32(1)
                               .I32(0x7FFFFFFF)
                               .I32(0)
                               .I32(0)
                               .U32(0)
                               .Fill(64)
                               .Take()},
        {"header cut", ByteWriter().U32(2).I32(0).I32(0).I32(0).Take()},
    };
    for (const Case& bad : cases) {
        EXPECT_EQ(Read(*c, bad.bytes, false), -1) << bad.name;
        EXPECT_EQ(Summary(*c), before) << bad.name;
    }
    // The cursor is a named variable because ReadSection advances it by reference. A null, empty
    // range must fail without being dereferenced.
    const std::uint8_t* nothing = nullptr;
    EXPECT_FALSE(c->ReadSection(nullptr, true, nothing, nullptr));
}

TEST_F(EffectSetReading, NegativeCountsReadAsNoneAndKeysBecomeHandles) {
    SetGame(1);
    auto c = std::make_shared<ES::Controller>();
    // With game 1 and version 1 the header is the version and three counts, 16 bytes. Negative
    // counts succeed as empty lists and must not move the cursor back or become huge unsigned
    // sizes.
    const std::vector<std::uint8_t> empty = ByteWriter().U32(1).I32(-5).I32(-1).I32(-9).Take();
    ASSERT_EQ(Read(*c, empty, true), 16);
    EXPECT_TRUE(c->emitters.empty() && c->elements.empty() && c->timelines.empty());

    EffectSetFixture keyed;
    keyed.emitters.push_back({.id = 1, .sourceKey = 0x00ABCDEFu});
    // All bits set means no source, just as key 0 does, so this emitter gets no handle at all,
    // unlike the first one, whose handle exists but is empty.
    keyed.emitters.push_back({.id = 2, .sourceKey = 0xFFFFFFFFu});
    ASSERT_GT(Read(*c, WriteEffectSet(keyed, 1, false, 1), false), 0);
    ASSERT_NE(c->emitters[0].source, nullptr);
    EXPECT_EQ(c->emitters[0].source->key, 0x00ABCDEF);
    EXPECT_EQ(c->emitters[0].source->object, nullptr) << "a key naming no object leaves an empty handle";
    EXPECT_EQ(c->emitters[0].SourceObject(), nullptr);
    EXPECT_EQ(c->emitters[1].source, nullptr);
    c->Destroy();
    EXPECT_TRUE(c->emitters.empty());
}

} // namespace
