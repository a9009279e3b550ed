// Modifier sections read on their own: which kinds each game accepts, how many bytes each inline layout
// consumes, and the values the readers reject.
#include "core/AppState.h"
#include "fx/effectsets/Controller.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "support/ChainDeformationSection.h"
#include "support/EffectSetSection.h"
#include "support/HangingChainKit.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/SessionSounds.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/Burst.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RoomPortalPayload.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <memory>
#include <string>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace S = Karnwick::Testing::ModifierSections;

// A version-1 chain section, which reads the same in every game.
ChainSection ChainWithPoints(std::uint32_t count) {
    ChainSection s;
    s.version = 1;
    s.points = FreePoints(count);
    return s;
}

// An effect set of one emitter and a timeline that starts it at 1 s for 1 s.
EffectSetFixture EffectSetWithTimeline() {
    EffectSetFixture set;
    set.emitters.push_back({.id = 1});
    // The key's leading 1 refers to the emitter pushed above, so the two ids have to stay equal;
    // the timeline's own id, 2, is separate.
    set.timelines.push_back({.id = 2, .emitterKeys = {{1, 1.0f, 1.0f}}});
    return set;
}

// A test picks a game, builds a modifier with Make and feeds it bytes through Read. The game index
// is process-wide and decides which kinds are accepted, so the fixture puts the old value back
// afterwards. A test that does not call SetGame runs with whatever index it finds.
class ModifierSections : public ::testing::Test {
protected:
    void SetUp() override { savedGame_ = Engine::Core::App().gameIndex; }
    // Reading some kinds queues resource requests. Clearing them here matters because later tests
    // compare the queue with exact counts, such as 1 for a resource item and 0 for an object link.
    void TearDown() override {
        Engine::Core::App().gameIndex = savedGame_;
        Engine::Resource::Requests::Clear();
    }

    // The index is 0, 1 or 2 for the first, second and third game. Set it before Make and Read,
    // since creation and the section context both depend on it.
    void SetGame(int game) { Engine::Core::App().gameIndex = game; }

    // Creates the kind's payload on a fresh modifier of the owner; null when creation refuses it.
    C::Modifier* Make(vur::ziz::GameObject& owner, std::uint32_t kind) {
        C::Modifier* m = C::NewModifier();
        // The modifier joins the owner's list before creation is tried, so a refused kind still
        // leaves an entry behind. Tests that expect a refusal should therefore use an owner they
        // throw away.
        owner.modifiers.push_back(m);
        // Kind and owner must be set before CreatePayload, which is given nothing but the object
        // and the modifier and so has to take the kind from there.
        m->kind = kind;
        m->owner = &owner;
        return C::CreatePayload(&owner, m) ? m : nullptr;
    }

    // Reads the bytes as the section of m: the result and the bytes consumed.
    std::pair<int, std::size_t> Read(C::Modifier& m, const std::vector<std::uint8_t>& bytes, bool full,
                                     vur::ziz::GameObject* owner = nullptr) {
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        // The two layout flags are opposites here, so a section is read as either full or compact.
        // The context's owner is null unless the caller passes one, even though the modifier
        // itself already has an owner. The end pointer is the same as the cursor's.
        C::SectionContext context{full, !full, Engine::Core::App().gameIndex, owner,
                                  bytes.data() + bytes.size()};
        const int result = C::ReadSection(in, m, context);
        // The count is taken from where the cursor stopped, so it is filled in for a failed read
        // too. It then says how far the reader got, and the tests here do not compare it in that
        // case.
        return {result, static_cast<std::size_t>(in.At() - bytes.data())};
    }

private:
    int savedGame_ = 0;
};

// Every row runs in all three games and in both layouts. Creation must succeed exactly where the
// row says so; an accepted kind must then use up its section to the last byte, and must fail when
// that byte is missing. A layout change in a reader or in a section writer shows up here as a
// difference in consumed bytes.
TEST_F(ModifierSections, EachGameAcceptsItsKindsAndEachLayoutConsumesItsBytes) {
    struct Case {
        std::uint32_t kind;
        // The position of a letter in "HVC" is the game index, so "H" is index 0 and "C" is index
        // 2. An empty string means that no game accepts the kind.
        const char* games; // the games that accept the kind: "HVC" etc.
        // An empty full section ends the case once creation has been checked. An empty compact
        // section is still read, and just the missing-byte check is left out for it.
        std::vector<std::uint8_t> full, compact;
    };
    // The second section of a row often differs from the first in more than the layout: many rows
    // use it to cover another version, count or type as well. Kind 28 has two rows for the same
    // reason. Kind 29 belongs to the first game alone, and kinds 49 and 50 to the third.
    const std::vector<Case> cases = {
        {0, "", {}, {}},
        {2, "", {}, {}},
        {8, "", {}, {}},
        {17, "", {}, {}},
        {51, "", {}, {}},
        {5, "HVC", S::Follower(true), S::Follower(false)},
        {7, "HVC", S::ObjectLink(29, 0), S::ObjectLink(28, 0)},
        {6, "HVC", S::Shadow(true, 0x40000, 0, 5), S::Shadow(false, 0, 0xFFFFFFFFu, 5)},
        {13, "HVC", S::Attachment(true, 1, 2, 3), S::Attachment(false, 1, 2, 3)},
        {15, "HVC", S::SpatialSound(0, {1, 2}, {3}), S::SpatialSoundSkip(7, 12, 12)},
        {16, "HVC", S::Kind16(true, 256), S::Kind16(false, 256)},
        {19, "HVC", S::Spring(1), S::Spring(3)},
        {20, "HVC", HangingChainSection(ChainWithPoints(3), 1), HangingChainSection(ChainWithPoints(0), 0)},
        {23, "HVC", S::Surface(true, 0), S::Surface(false, 2, 0, 7)},
        {25, "HVC", S::ThreeLink(1.0f), S::ThreeLink(2.0f)},
        {26, "HVC", S::ScaleFactors(1.0f), S::ScaleFactors(1.0f)},
        {28, "HVC", S::FxController(9, 1, 1, S::BurstPart(9, 0, 1.0f)),
         S::FxController(8, 1, 3, WordList({1, 2}))},
        {28, "HVC", S::FxController(30, 1, 7), S::FxController(30, 1, 99)},
        {29, "H",
         S::ChainDeform(
             true, ChainDeformationSection{.points = StraightChain(3, 1.0f), .meshBinding = {{1, 0.5f}}}),
         S::ChainDeform(false, ChainDeformationSection{.collisionBinding = {{0, 0.25f}}})},
        {32, "HVC", S::Halo(1, 0xFFFFFFFFu), S::Halo(3, 0xFFFFFFFFu)},
        {35, "HVC", S::VoiceSet(4, {1, 2, 3}), S::VoiceSet(4, {})},
        {36, "HVC", S::ResourceItem(1, 1, 0), S::ResourceItem(2, 1, 0)},
        {37, "HVC", S::MaterialPass(1, true), S::MaterialPass(9, false)},
        {38, "HVC", S::HandleBinding(0), S::HandleBinding(0xFFFFFFFFu)},
        {40, "HVC", S::Boundary(7), S::Boundary(1)},
        {42, "HVC", S::Oscillation(0x5), S::Oscillation(0x8)},
        {43, "HVC", S::HandleBinding(0), S::HandleBinding(0)},
        {44, "HVC", S::ParticleSource(0), S::ParticleSource(0)},
        {46, "HVC", S::TrailRender(1, 0), S::TrailRender(2, 0)},
        {47, "HVC", WriteEffectSet(EffectSetWithTimeline(), 1, true, 1), WriteEffectSet({}, 0, false, 1)},
        {49, "C", S::Ellipsoid(1.0f), S::Ellipsoid(2.0f)},
        {50, "C", S::Placeholder(true), S::Placeholder(false)},
    };
    for (int game = 0; game < 3; ++game) {
        SetGame(game);
        for (const Case& c : cases) {
            // For example, in game 1 the letter looked for is V: a row with "HVC" is accepted,
            // while a row with "H" is not and must be refused by Make.
            const bool accepted = std::string(c.games).find("HVC"[game]) != std::string::npos;
            for (bool full : {true, false}) {
                // A new owner for each layout keeps the compact read from landing on a payload
                // that the full read has already filled.
                vur::ziz::GameObject owner;
                C::Modifier* m = Make(owner, c.kind);
                const std::string label = "kind " + std::to_string(c.kind) + " game " + std::to_string(game) +
                                          (full ? " full" : " compact");
                // This fails in both directions, for a kind that is wrongly refused and for one
                // that is wrongly accepted. It has to stop the test, because the read below needs
                // a modifier.
                ASSERT_EQ(m != nullptr, accepted) << label;
                if (!m || c.full.empty())
                    continue;
                const std::vector<std::uint8_t>& bytes = full ? c.full : c.compact;
                const auto [result, consumed] = Read(*m, bytes, full);
                // Success is any result from 0 up, not 0 alone: kind 5 returns 4 in the full
                // layout.
                EXPECT_GE(result, 0) << label;
                // A reader that stops early would still report success, so the exact count is what
                // ties the reader to the layout. Without it, whatever follows the section in a
                // resource would be read from the wrong place.
                EXPECT_EQ(consumed, bytes.size()) << label;
                // One byte short fails the section.
                if (!bytes.empty()) {
                    // The shortened section goes to a second object, so nothing left by the
                    // successful read can influence the result. Make is not checked again, since
                    // the same kind was accepted in the same game just above.
                    vur::ziz::GameObject other;
                    C::Modifier* again = Make(other, c.kind);
                    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
                    EXPECT_LT(Read(*again, cut, full).first, 0) << label << " cut";
                }
                // Requests queued by this case are dropped here so that they do not pile up over
                // the whole table.
                Engine::Resource::Requests::Clear();
            }
        }
    }
}

TEST_F(ModifierSections, NonFiniteFloatsAndHugeCountsFailTheSection) {
    // The third game is chosen because kind 49 is accepted there and nowhere else; the other kinds
    // in this table exist in every game.
    SetGame(2);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint32_t kind;
        std::vector<std::uint8_t> bytes;
    };
    // The two huge counts are picked so that a wrapped size would look valid. For kind 35,
    // 0x40000001 times 4 is 0x100000004, which becomes 4 in 32 bits, and exactly one word follows
    // the count. For kind 15, 0x20000001 times 8 becomes 8, and exactly two words follow. The last
    // row claims 13 bytes where 12 are present; the same section with 12 is accepted in the table
    // of the previous test.
    const std::vector<Case> cases = {
        {13, S::Attachment(true, 1, inf, 3)},
        {25, S::ThreeLink(nan)},
        {26, S::ScaleFactors(-inf)},
        {42, S::Oscillation(0x2, nan)},
        {49, S::Ellipsoid(inf)},
        {37, S::MaterialPass(3, false, nan)},
        {28, S::FxController(10, 1, 1, S::BurstPart(10, 0, 1.0f, inf))},
        // Counts whose byte size would wrap a 32-bit multiplication.
        {35, ByteWriter().U32(0).U32(1).U32(0x40000001u).U32(5).Take()},
        {15, ByteWriter().U32(0).U32(3).U32(0).U32(0x20000001u).U32(1).U32(2).Take()},
        // An unknown kind-15 type whose length passes the end.
        {15, S::SpatialSoundSkip(7, 13, 12)},
    };
    for (const Case& c : cases) {
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner, c.kind);
        // A refused kind must stop the test here, otherwise it could not be told apart from a
        // section that was refused.
        ASSERT_NE(m, nullptr) << c.kind;
        // The sign alone is checked, so a reader may return any negative code for a bad section.
        EXPECT_LT(Read(*m, c.bytes, true).first, 0) << "kind " << c.kind;
    }
}

// Sub-kinds are read differently from game to game, so the same bytes can have two valid lengths.
// What a reader does not recognise is skipped without an error and leaves the selector at 1.
TEST_F(ModifierSections, FxControllerSubKindsReadByGameAndVersion) {
    struct Case {
        int game;
        std::vector<std::uint8_t> bytes;
        int result; // 0 read, -1 refused
        // Not compared for a refused row, so the last row's 12 and its selector are placeholders.
        std::size_t consumed;
        std::uint32_t selector;
    };
    // Three header words make 12 bytes, and each listed word adds 4. Version 21 with sub-kind 6
    // takes its two words in the second game, 12 + 8 = 20, but none in the first, where 12 of the
    // 20 bytes are used. Version 20 has no such words even in the second game, yet still selects
    // 79. Sub-kind 2 at version 25 takes seven words in the second game, 12 + 28 = 40, and four in
    // the first, 12 + 16 = 28.
    const std::vector<Case> cases = {
        {0, S::FxController(30, 1, 4), 0, 12, 1},                   // above 3 in the first game
        {1, S::FxController(30, 1, 7), 0, 12, 1},                   // above 6 in the later games
        {0, S::FxController(21, 1, 6, WordList({5, 1})), 0, 12, 1}, // sub-kind 6 is above 3 there
        {1, S::FxController(21, 1, 6, WordList({5, 1})), 0, 20, 79},
        {1, S::FxController(20, 1, 6), 0, 12, 79},
        {1, S::FxController(25, 1, 2, WordList({1, 2, 3, 4, 5, 6, 1})), 0, 40, 1},
        {0, S::FxController(25, 1, 2, WordList({1, 2, 3, 4})), 0, 28, 1},
        {1, S::FxController(30, 1, 0), -1, 12, 1}, // a dissolve section cut short
    };
    for (const Case& c : cases) {
        SetGame(c.game);
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner, 28);
        const auto [result, consumed] = Read(*m, c.bytes, true);
        EXPECT_EQ(result, c.result) << c.game << " " << c.bytes.size();
        // After a refusal neither the position nor the payload is specified, so the row ends here.
        if (result < 0)
            continue;
        EXPECT_EQ(consumed, c.consumed) << c.game << " " << c.bytes.size();
        const auto* fx = C::PayloadAs<C::FxController>(*m);
        // This has to be an ASSERT because the next line reads through the pointer.
        ASSERT_TRUE(fx->a);
        EXPECT_EQ(fx->a->selector, c.selector);
    }
}

// The use count of the texture slot is followed through reading, copying and releasing. Copying
// must add a use of its own; if it did not, releasing the copy would take away the use that the
// source still relies on.
TEST_F(ModifierSections, ShadowSectionsKeepOneUseOfTheirTextureSlotPerController) {
    // The registry is shared by the whole process, so it is emptied before the test and again at
    // its end. Slots taken elsewhere then cannot affect the counts, and this test leaves none
    // behind.
    Engine::Resource::Textures::ResetRegistry();
    SetGame(2);
    vur::ziz::GameObject source, target;
    source.flagWord = target.flagWord = vur::ziz::ObjectFlags::Behaviour;
    C::Modifier* m = Make(source, 6);
    const auto bytes = S::Shadow(true, 0x40200, 0x0B000001u, 7, 2);
    ASSERT_EQ(Read(*m, bytes, true), std::make_pair(0, bytes.size()));
    const auto* controller = C::PayloadAs<Engine::Render::ShadowControllers::Controller>(*m);
    EXPECT_EQ(controller->shadowParameter, 0x34343434u) << "the third game's fixed word";
    EXPECT_EQ(controller->flag, 1u);
    // The index is copied out so that the counter below depends on the registry alone and not on
    // the controller.
    const std::uint16_t slot = controller->slot->textureSlot;
    ASSERT_NE(slot, Engine::Render::ShadowControllers::NoTextureSlot);
    // The slot is looked up afresh on each call, and a slot that has gone counts as 0. Losing the
    // texture too early therefore appears as a wrong count and not as a read through a null
    // pointer.
    const auto uses = [slot] {
        const auto* s = Engine::Resource::Textures::SlotByIndex(slot);
        return s ? Engine::Resource::Textures::ReferenceCount(s->state) : 0u;
    };
    // The starting count is taken as it is; what the test fixes is the change, one more after the
    // copy and back to this value after the release.
    const std::uint32_t one = uses();
    C::CopyModifiers(&target, &source, 0.0f);
    EXPECT_EQ(uses(), one + 1);
    // The copy must point at its own modifier. Keeping the source's pointer would tie the target
    // to a payload that belongs to another object.
    EXPECT_EQ(target.shadowModifier, target.modifiers[0]);
    C::ReleasePayload(&target, target.modifiers[0], 0.0f);
    EXPECT_EQ(uses(), one);
    Engine::Resource::Textures::ResetRegistry();
}

TEST_F(ModifierSections, MeshParticlesReadNoVertexListWithoutAMesh) {
    vur::ziz::GameObject owner;
    C::Modifier* m = Make(owner, 30);
    // Source mode 1 with option bit 1: one ignored byte, then (no mesh) straight to the key.
    const auto bytes = ByteWriter().U32(1).U32(9).U32(2).U8(0).U32(0xFFFFFFFFu).Take();
    // The owner is passed in the context here, and it has no mesh. Three words, one byte and one
    // more word make 17 bytes, all of which must be used; treating the last word as a vertex count
    // would give 0xFFFFFFFF vertices.
    ASSERT_EQ(Read(*m, bytes, true, &owner), std::make_pair(0, bytes.size()));
    const auto* p = C::PayloadAs<C::MeshParticleController>(*m);
    EXPECT_EQ(p->vertices, nullptr);
    EXPECT_EQ(p->parameter, 9u);
    EXPECT_EQ(p->optionBits, 2u);
}

TEST_F(ModifierSections, SoundVolumesAndTheSecondVolumeRule) {
    SetGame(1);
    struct Case {
        std::uint32_t mode;
        std::vector<std::uint32_t> second;
        bool ownSecondVolume;
    };
    // The rows marked false leave the section as built, and the second volume must then end in the
    // same value as the first. This covers an empty second id list as well as mode 0x10 with a
    // list present.
    const std::vector<Case> cases = {{0, {5}, true}, {0, {}, false}, {0x10, {5}, false}};
    for (const Case& c : cases) {
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner, 15);
        auto bytes = S::SpatialSound(c.mode, {1}, c.second);
        if (c.ownSecondVolume)
            bytes[bytes.size() - 4] = 0x41; // the second box's last float differs from the first's
        ASSERT_EQ(Read(*m, bytes, true), std::make_pair(0, bytes.size())) << c.mode << " " << c.second.size();
        const auto* sound = C::PayloadAs<C::SpatialSoundController>(*m);
        EXPECT_EQ(sound->firstVolume.shape, 1u);
        EXPECT_EQ(sound->firstVolume.values[5], 5.0f);
        // Two booleans are compared, so the line fails both when a separate volume is lost and
        // when one appears that should not.
        EXPECT_EQ(sound->secondVolume.values[5] != 5.0f, c.ownSecondVolume);
        // The id in the section is 1. With no session running it cannot be looked up, so it is
        // stored with 0xF0000000 added, the same mark that TranslateSoundId gives in the
        // translation test below.
        EXPECT_EQ(sound->firstIds, std::vector<std::uint32_t>{0xF0000001u})
            << "marked while the session is absent";
    }
}

TEST_F(ModifierSections, ResourceItemQueuesItsObjectListWithoutCaching) {
    SetGame(1);
    vur::ziz::GameObject owner;
    C::Modifier* m = Make(owner, 36);
    const auto bytes = S::ResourceItem(2, 0, 0x0C000001u);
    ASSERT_EQ(Read(*m, bytes, true), std::make_pair(0, bytes.size()));
    const auto* item = C::PayloadAs<C::RoomPortalPayload>(*m);
    EXPECT_EQ(item->mode, 0u);
    EXPECT_EQ(item->key, 0x0C000001u);
    // The key is carried over unchanged as the resource index, with no lookup in between.
    EXPECT_EQ(item->resourceIndex, 0x0C000001);
    EXPECT_EQ(item->flags, 0x33u);
    EXPECT_EQ(item->version, 2u);
    // An exact count works because the queue was cleared after the previous test of this fixture.
    EXPECT_EQ(Engine::Resource::Requests::Count(), 1u);
    // The two flags are checked separately: the item takes part in the world pass without being
    // active, unlike kind 5, which becomes active on reading.
    EXPECT_TRUE(m->flags & C::ModifierWorldPass);
    EXPECT_FALSE(m->flags & C::ModifierActive);
}

TEST_F(ModifierSections, KindFiveConsumesFourBytesOnlyInTheFullLayoutAndSetsActive) {
    for (bool full : {true, false}) {
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner, 5);
        const auto bytes = S::Follower(full);
        // The result itself is the byte count for this kind, which is why other tests accept any
        // result that is not negative.
        EXPECT_EQ(Read(*m, bytes, full).first, full ? 4 : 0);
        // Equality, not a bit test: no other flag may be set along with Active.
        EXPECT_EQ(m->flags, C::ModifierActive);
        EXPECT_TRUE(m->rawBytes.empty());
        EXPECT_EQ(m->mask, 31u);
    }
}

TEST_F(ModifierSections, SoundAndVoiceIdsAreTranslatedBySessionPackAndGameThreaded) {
    struct Case {
        int game;
        bool ready;
        bool pack;
        std::uint32_t id;
        std::uint32_t sound;
        std::uint32_t voice;
    };
    // Three things decide the outcome. Without a ready session a sound id is marked with
    // 0xF0000000 and a voice id passes unchanged. With the pack flag set, even an unknown id is
    // kept. Otherwise an unknown sound id becomes 0, while an unknown voice id becomes 0 in the
    // second game alone. 0xFFFFFFFF gets no special treatment and counts as unknown.
    const std::vector<Case> cases = {
        {1, false, false, 0x123, 0xF0000123u, 0x123},
        {1, true, true, 0x999, 0x999, 0x999},
        {1, true, false, 0x123, 0x123, 0x123}, // known
        {1, true, false, 0x999, 0, 0},         // unknown
        {1, true, false, 0xFFFFFFFFu, 0, 0},
        {2, true, false, 0x999, 0, 0x999}, // the third game keeps unknown voice ids
        {0, true, false, 0x999, 0, 0x999}, // the first game keeps every voice id
    };
    // One session knowing the single id 0x123 serves all rows, because TranslateVoiceId takes the
    // game as an argument and TranslateSoundId takes none.
    SessionSounds sound(1, {0x123});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    sound.ByReadiness(cases, [](const Case& c) {
        EXPECT_EQ(C::TranslateSoundId(c.id, c.pack), c.sound) << c.game << c.ready << c.pack << c.id;
        EXPECT_EQ(C::TranslateVoiceId(c.id, c.game, c.pack), c.voice) << c.game << c.ready << c.pack << c.id;
    });
}

// The first game declares the message with its banks unloaded, the third ready without banks; the
// second game keeps no voice queue.
TEST_F(ModifierSections, VoiceSetQueuesItsMessageOnlyWhileTheSessionIsReadyThreaded) {
    const struct {
        int game;
        std::int32_t state;
    } cases[] = {{0, 1}, {2, 0}};
    for (const auto& c : cases) {
        SetGame(c.game);
        SessionSounds sound(c.game, {});
        ASSERT_TRUE(sound.Ready()) << sound.Error();
        // The closed session comes first, so the queue is seen empty before anything is added. In
        // the open pass the one message found can then only come from that pass's own section.
        for (bool ready : {false, true}) {
            if (!ready)
                sound.Close();
            else
                ASSERT_TRUE(sound.Open()) << sound.Error();
            vur::ziz::GameObject owner;
            C::Modifier* m = Make(owner, 35);
            ASSERT_GE(Read(*m, S::VoiceSet(9, {0x55, 0x66}), true).first, 0);
            const Engine::Audio::Session::VoiceQueue* queue = Engine::Audio::Session::VoiceQueue::Current();
            // The queue must exist even while the session is closed; otherwise an empty message
            // list would prove nothing.
            ASSERT_NE(queue, nullptr) << c.game;
            if (!ready) {
                EXPECT_TRUE(queue->messages.empty()) << c.game;
                continue;
            }
            ASSERT_EQ(queue->messages.size(), 1u) << c.game;
            EXPECT_EQ(queue->messages[0].number, 9u);
            // The session was given no known sounds, yet both ids arrive unchanged. This agrees
            // with the translation rows above, where the first and third games keep unknown voice
            // ids.
            EXPECT_EQ(queue->messages[0].ids, (std::vector<std::int32_t>{0x55, 0x66})) << c.game;
            EXPECT_EQ(queue->messages[0].state, c.state) << c.game;
        }
    }
}

TEST_F(ModifierSections, InlineKindsFillTheirPayloads) {
    SetGame(1);
    // All the blocks add their modifiers to this one object, but each block checks the modifier it
    // has just made. The request count in the object-link block covers the blocks before it too.
    vur::ziz::GameObject owner;
    {
        C::Modifier* m = Make(owner, 46);
        ASSERT_GE(Read(*m, S::TrailRender(1, 0), true).first, 0);
        const auto* t = C::PayloadAs<C::TrailRenderFx>(*m);
        EXPECT_EQ(t->field11, 0u);
        // A version 1 section has no middle values of its own, so the three start values stand in
        // for them.
        EXPECT_EQ(t->field12, t->field8);
        EXPECT_EQ(t->field13, t->field9);
        EXPECT_EQ(t->field14, t->field10);
    }
    {
        C::Modifier* m = Make(owner, 23);
        ASSERT_GE(Read(*m, S::Surface(true, 2, 0, 77), true).first, 0);
        const auto* s = C::PayloadAs<C::GeneratedSurfaceController>(*m);
        // Parameters 13 to 15 (the section's words 13, 14 and 15) are the colours, halved below version 4.
        EXPECT_EQ(s->colours[0], 13u >> 1);
        // With the shift, the words 13, 14 and 15 become 6, 7 and 7.
        EXPECT_EQ(s->colours[1], 14u >> 1);
        EXPECT_EQ(s->colours[2], 15u >> 1);
        EXPECT_EQ(s->parameters[1], 11u) << "type 0: value A";
        EXPECT_EQ(s->parameters[2], 12u) << "type 0: value B";
        EXPECT_EQ(s->controllerId, 77u);
        EXPECT_TRUE(m->rawBytes.empty());
    }
    {
        C::Modifier* m = Make(owner, 7);
        ASSERT_GE(Read(*m, S::ObjectLink(28, 0x1234, 5), true).first, 0);
        EXPECT_EQ(C::PayloadAs<C::ObjectLink>(*m)->childSlot, -1);
        EXPECT_EQ(Engine::Resource::Requests::Count(), 0u) << "a link by id queues nothing";
        EXPECT_EQ(m->rawBytes.size(), 28u);
    }
    {
        C::Modifier* m = Make(owner, 37);
        ASSERT_GE(Read(*m, S::MaterialPass(0, false, 2.0f), true).first, 0);
        const auto* v = C::PayloadAs<C::ValueAnimator>(*m);
        EXPECT_EQ(v->mode, 1u);
        EXPECT_EQ(v->value, 9u);
        EXPECT_EQ(v->outputAEnabled, 1u);
        EXPECT_EQ(v->outputBEnabled, 1u);
        EXPECT_EQ(m->flags & C::ModifierActive, 0u);
    }
    {
        C::Modifier* m = Make(owner, 13);
        ASSERT_GE(Read(*m, S::Attachment(true, 1, 2, 3), true).first, 0);
        EXPECT_EQ(m->rawBytes.size(), 20u) << "kept from offset 4 in the full layout";
    }
}

TEST_F(ModifierSections, AnEffectSetSectionFillsItsControllerOrFailsTheObject) {
    SetGame(1);
    vur::ziz::GameObject owner;
    C::Modifier* m = Make(owner, 47);
    ASSERT_NE(m, nullptr);
    // An arbitrary extra bit is set beforehand. It must be gone after the read, which shows that
    // the section replaces the flags instead of adding to them.
    m->flags |= 0x2000000u;
    const std::vector<std::uint8_t> bytes = WriteEffectSet(EffectSetWithTimeline(), 1, false, 1);
    ASSERT_EQ(Read(*m, bytes, false), std::make_pair(0, bytes.size()));
    EXPECT_EQ(m->flags, C::ModifierActive) << "exactly active after an effect-set section";
    const auto* set = C::PayloadAs<Engine::FX::EffectSets::Controller>(*m);
    ASSERT_EQ(set->timelines.size(), 1u);
    EXPECT_EQ(set->timelines[0].length, 22.0f);

    const std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    // The shortened section is read into the same modifier on purpose. The controller fetched
    // above must still hold its one timeline, neither emptied nor doubled by the failed read.
    EXPECT_EQ(Read(*m, cut, false).first, -1);
    EXPECT_EQ(set->timelines.size(), 1u);
}

TEST(ModifierBurstRecord, PartSizesFollowTheVersion) {
    for (std::uint32_t version : {8u, 9u, 10u}) {
        const std::vector<std::uint8_t> bytes = S::BurstPart(version, 1, 0.5f, 2.0f);
        // Each version extends the one before it: version 9 adds 36 bytes to the 16 of version 8,
        // and version 10 adds 16 more.
        EXPECT_EQ(bytes.size(), version == 8 ? 16u : version == 9 ? 52u : 68u);
        auto record = Engine::FX::Burst::Create(3);
        // The reader moves this pointer forward itself, so on success it must end up exactly at
        // the end of the part.
        const std::uint8_t* at = bytes.data();
        std::uint32_t keys[4] = {};
        ASSERT_TRUE(Engine::FX::Burst::ReadSection(record, version, at, bytes.data() + bytes.size(), keys));
        EXPECT_EQ(at, bytes.data() + bytes.size());
        // The 2.0 given to the writer reaches point 0 from version 9 and point 3 from version 10.
        // In older versions those points keep the 0 they were created with.
        EXPECT_EQ(record.points[0][0], version >= 9 ? 2.0f : 0.0f);
        EXPECT_EQ(record.points[3][0], version >= 10 ? 2.0f : 0.0f);
        // Short by one byte: nothing moves.
        const std::uint8_t* start = bytes.data();
        auto untouched = Engine::FX::Burst::Create(3);
        EXPECT_FALSE(
            Engine::FX::Burst::ReadSection(untouched, version, start, bytes.data() + bytes.size() - 1, keys));
        EXPECT_EQ(start, bytes.data());
        // A duration still at 0 shows that the length is checked before anything is stored, so a
        // short part leaves no half-filled record.
        EXPECT_EQ(untouched.duration, 0.0f);
    }
}

} // namespace

namespace {

// A kind-46 section fills the part trail the payload carries, field by field: 2 to 4 the attach point, 5
// the capacity, 8 the head length, 9 and 10 the start, 11 the middle index, 13 and 14 the middle, 15 the
// tail length, 16 and 17 the end; a fresh trail has no ring (reset set). Version 1 repeats 8 to 10 as
// 12 to 14 and leaves the middle index 0. The object carries a trail from then on.
TEST_F(ModifierSections, ATrailSectionFillsThePartTrailFieldByField) {
    SetGame(1);
    // The section's words hold their own position as a plain integer, so an expected value tells
    // which word a field came from. Float fields receive the same bits: word 2 reads as about
    // 2.8e-45, so the comparison has to go through a bit cast.
    const auto bits = [](std::uint32_t w) { return std::bit_cast<float>(w); };
    for (const std::uint32_t version : {2u, 1u}) {
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner, 46);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(owner.partTrails, 1) << "the trail byte is set with the payload";
        // Words 1 to 12 (then 13 to 15 from version 2) in the section's order.
        ASSERT_GE(Read(*m, S::TrailRender(version, 0), true).first, 0) << version;
        // The numbers below are word positions and not the field numbers listed above. The tail
        // length, for instance, is field 15 but comes from word 8.
        const vur::ziz::PartTrail& t = C::PayloadAs<C::TrailRenderFx>(*m)->trail;
        EXPECT_EQ(t.attachPoint.x, bits(2)) << version;
        EXPECT_EQ(t.attachPoint.y, bits(3)) << version;
        EXPECT_EQ(t.attachPoint.z, bits(4)) << version;
        EXPECT_EQ(t.capacity, 5u) << version;
        EXPECT_EQ(t.headLength, bits(6)) << version;
        EXPECT_EQ(t.startHalfWidth, bits(7)) << version;
        EXPECT_EQ(t.tailLength, bits(8)) << version;
        EXPECT_EQ(t.endHalfWidth, bits(9)) << version;
        EXPECT_EQ(t.startColour, 10u) << version;
        EXPECT_EQ(t.endColour, 11u) << version;
        EXPECT_EQ(t.middleIndex, version == 1 ? 0u : 12u) << version;
        // Version 1 reuses the start's word 7 here and its word 10 for the colour; version 2 has
        // words 14 and 15 for them.
        EXPECT_EQ(t.middleHalfWidth, version == 1 ? bits(7) : bits(14)) << version;
        EXPECT_EQ(t.middleColour, version == 1 ? 10u : 15u) << version;
        EXPECT_EQ(t.head, 0u) << version;
        EXPECT_EQ(t.count, 0u) << version;
        EXPECT_TRUE(t.points.empty()) << version;
        EXPECT_EQ(t.reset, 1) << version;
    }
}

// A copy for a spawned object keeps the trail's fields and starts from an empty ring.
TEST_F(ModifierSections, ACopiedTrailStartsFromAnEmptyRing) {
    SetGame(1);
    vur::ziz::GameObject source;
    C::Modifier* m = Make(source, 46);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(Read(*m, S::TrailRender(2, 0), true).first, 0);
    vur::ziz::PartTrail& t = C::PayloadAs<C::TrailRenderFx>(*m)->trail;
    // The ring is put in the state of a trail in use: full at its capacity of 5, with the head
    // moved on and the reset mark cleared. A copy that took over any of this would differ from the
    // fresh values expected below.
    t.points.assign(5, {1, 2, 3});
    t.head = 2;
    t.count = 5;
    t.reset = 0;
    vur::ziz::GameObject copy;
    C::CopyModifiers(&copy, &source, 0.0f);
    // Checked with ASSERT because the next line indexes the list.
    ASSERT_EQ(copy.modifiers.size(), 1u);
    const vur::ziz::PartTrail& c = C::PayloadAs<C::TrailRenderFx>(*copy.modifiers[0])->trail;
    EXPECT_EQ(c.capacity, 5u);
    EXPECT_EQ(c.startColour, 10u);
    EXPECT_TRUE(c.points.empty());
    EXPECT_EQ(c.head, 0u);
    EXPECT_EQ(c.count, 0u);
    EXPECT_EQ(c.reset, 1);
    // The object's trail byte must be set on the copying path too, not just when a payload is
    // created for a section.
    EXPECT_EQ(copy.partTrails, 1);
}

} // namespace
