// What scripts do with hanging chains: lookups, grabs, swinging, letting go, sliding and the state record.
#include "world/components/hangingchain/ConstraintScript.h"
#include "audio/session/Session.h"
#include "support/GameSoundChannels.h"
#include "support/HangingChainKit.h"
#include "support/SessionSounds.h"
#include "support/VectorExpect.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/ValueRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
using Engine::Math::Vec3;

// Collects the type of every point in chain order, so that a whole chain can be compared at once.
// In the expected lists below, 2 marks the grabbed point, 18 a point linked above it and 0 a free
// point.
std::vector<std::uint32_t> TypesOf(const C::ConstraintController& chain) {
    std::vector<std::uint32_t> types;
    for (const C::ConstraintPoint& p : chain.points)
        types.push_back(p.type);
    return types;
}

class HangingChainScript : public ::testing::Test {
protected:
    // The pending grab sound is global and outlives the chains. Clearing it here also covers a
    // test that stopped early at a failed assertion.
    void TearDown() override { C::ChainGrabSoundPending() = 0; }
};

TEST_F(HangingChainScript, RidersFindTheChainOfTheObjectTheyAreAttachedTo) {
    WorldBuilder world(1);
    ChainSection s;
    s.segmentLength = 0.5f;
    s.points = {
        {C::ChainFreePoint, 0}, {C::ChainFreePoint, 1}, {C::ChainPinnedPoint, 2}, {C::ChainFreePoint, 3}};
    ChainOwnerKit kit(world, s);
    vur::ziz::GameObject& loose = kit.Child(0);
    EXPECT_EQ(C::ConstraintControllerOf(&loose), nullptr) << "not attached";
    // Two lookups are compared: FindConstraintController takes the object that carries the chain,
    // while ConstraintControllerOf goes from a rider to the chain it is attached to and gives null
    // for a loose object.
    EXPECT_EQ(C::FindConstraintController(&kit.Owner()), &kit.Chain());
    vur::ziz::GameObject& rider = kit.AttachRider(1);
    EXPECT_EQ(C::ConstraintControllerOf(&rider), &kit.Chain());
    // Four points at a segment length of 0.5 make 2.0.
    EXPECT_FLOAT_EQ(C::ChainScript::ChainLength(&rider), 2.0f);
    EXPECT_FLOAT_EQ(C::ChainScript::ChainLength(&kit.Owner()), 2.0f) << "the owner's own chain";
    EXPECT_EQ(C::ChainScript::PinnedBelow(&rider), 3);
    EXPECT_EQ(C::ChainScript::PinnedBelow(&kit.AttachRider(3)), 1);
    EXPECT_EQ(C::ChainScript::HolderOfRiderPoint(&rider), Engine::World::Objects::TokenOf(&kit.Owner()));
    C::ChainScript::PushRiderPoint(&rider, {1, 2, 3});
    // The rider is attached to point 1, and the push ends up on that same point.
    ExpectNear(kit.Chain().points[1].force, {1, 2, 3}, "pushed point");
    // Both calls must leave the period at 0.75. NaN needs its own case because every ordering
    // comparison with it is false, so a plain test for a negative value would let it through.
    C::ChainScript::SetSwingPeriod(&rider, -1.0f);
    C::ChainScript::SetSwingPeriod(&rider, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(kit.Chain().swing.period, 0.75f) << "refused periods";

    // An inactive owner makes the lookup return null, and the script functions must then answer 0
    // for a rider that is still attached, without using the missing chain.
    kit.Owner().state.active = 0;
    EXPECT_EQ(C::FindConstraintController(&kit.Owner()), nullptr) << "the owner is out of the update";
    EXPECT_EQ(C::ChainScript::MaximumSwingAngle(&rider), 0.0f);
    EXPECT_EQ(C::ChainScript::PinnedBelow(&rider), 0);
}

TEST_F(HangingChainScript, GrabbingLinksThePointsAboveAndFreesAnEarlierGrab) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(4);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    vur::ziz::GameObject& first = kit.AttachRider(3);
    // The direction decides the plane of the swing: along y it swings about x, and along x, as in
    // the second grab, about y.
    chain.ApplyCommand(&first, {0, 1, 0});
    // The rider holds the last of the four points, so the three above it are linked and none is
    // left free.
    EXPECT_EQ(TypesOf(chain), (std::vector<std::uint32_t>{18, 18, 18, 2}));
    EXPECT_TRUE(chain.swingAboutX);
    ExpectNear(chain.pivot, {0, 0, 10}, "pivot at the holder");
    EXPECT_EQ(chain.swing.angle, 0.0f) << "hanging straight down";

    vur::ziz::GameObject& second = kit.AttachRider(1);
    chain.ApplyCommand(&second, {-1, 0, 0});
    // The grab moves from point 3 to point 1. Points 2 and 3 must go back to 0, since a leftover 2
    // would mean two grabs on one chain.
    EXPECT_EQ(TypesOf(chain), (std::vector<std::uint32_t>{18, 2, 0, 0}));
    EXPECT_TRUE(chain.swingAboutY);
    // The second direction points along negative x, and this flag records that reversal.
    EXPECT_TRUE(chain.swingSign);

    // A rider bound to no point sets the plane and frees the grab, but grabs nothing.
    vur::ziz::GameObject& stranger = world.Object(0x1000).Get();
    // Set to 0 first, so that the 1 expected below can only have been written by the command.
    chain.twistScale = 0.0f;
    chain.ApplyCommand(&stranger, {0, 1, 0});
    EXPECT_EQ(TypesOf(chain), (std::vector<std::uint32_t>{0, 0, 0, 0}));
    // An index equal to the number of points, here 4, stands for no grab. Code that uses
    // GrabbedIndex must check for this before indexing the points.
    EXPECT_EQ(chain.GrabbedIndex(), 4u);
    EXPECT_TRUE(chain.swingAboutX);
    EXPECT_EQ(chain.twistScale, 1.0f);
}

TEST_F(HangingChainScript, SlidingMovesTheGrabAlongTheChain) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(5);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    chain.ApplyCommand(&kit.AttachRider(1), {1, 0, 0});
    // With segments of length 1, a distance of 3.5 falls on point 3. That point hangs four
    // segments below the holder at height 10, hence the height of 6.
    chain.SlideGrab(3.5f);
    // Sliding links just the point directly above the new grab. This differs from ApplyCommand,
    // which links every point above it, and the old grab at point 1 is freed.
    EXPECT_EQ(TypesOf(chain), (std::vector<std::uint32_t>{0, 0, 18, 2, 0}));
    ExpectNear(kit.Position(3), {0, 0, 6}, "the new grab, four segments down");
    EXPECT_EQ(chain.grabDistance, 3.5f);
    chain.SlideGrab(9.0f); // past the end
    // A distance beyond the five points is refused as a whole: the earlier 3.5 stays and is not
    // clamped to the end of the chain.
    EXPECT_EQ(chain.grabDistance, 3.5f);
}

TEST_F(HangingChainScript, SwingingAndLettingGoPlayTheGameSoundsThreaded) {
    struct Case {
        int game;
        std::uint32_t grab, release;
    };
    const Case cases[] = {
        {0, C::ChainGrabEvent, C::ChainReleaseEvent},
        {1, C::ChainGrabEvent, C::ChainReleaseEvent},
        {2, C::ChainGrabEventThirdGame, C::ChainReleaseEventThirdGame},
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        SessionSounds sounds(c.game, {c.grab, c.release});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        ChainSection s;
        s.points = FreePoints(3);
        ChainOwnerKit kit(world, s);
        C::ConstraintController& chain = kit.Chain();
        chain.ApplyCommand(&kit.AttachRider(2), {1, 0, 0});
        // The last argument asks for a backward start. The chain remembers the amplitude 0.25 and
        // the ramp time 2, which are checked below.
        chain.StartSwinging(0.5f, 0.25f, 2.0f, -1.0f);
        EXPECT_FALSE(chain.swing.stopped);
        EXPECT_EQ(chain.swing.amplitude, 0.25f);
        EXPECT_EQ(chain.swing.rampTime, 2.0f);
        EXPECT_EQ(chain.swing.phase, 0.0f) << "backwards on a reversed swing: from the start" << c.game;
        ASSERT_EQ(sounds.Events(), std::vector<std::uint32_t>{c.grab}) << c.game;
        EXPECT_EQ(chain.swingSound, sounds.Played()[0].id);
        // In the third game the start leaves a note that a grab sound has been played; the release
        // sound further down uses it up. The other two games do not count.
        EXPECT_EQ(C::ChainGrabSoundPending(), c.game == 2 ? 1 : 0);
        // A chain tracks one sound at a time, and the release sound is not played while an id is
        // stored. Resetting it to -1 stands for the grab sound having ended.
        chain.swingSound = -1;
        chain.LetGo();
        EXPECT_TRUE(chain.freeHanging);
        ASSERT_EQ(sounds.Events().size(), 2u) << c.game;
        EXPECT_EQ(sounds.Events()[1], c.release) << c.game;
        EXPECT_EQ(chain.swingSound, sounds.Played()[1].id);
        // The third game's release sound waits for a grab sound.
        chain.swingSound = -1;
        chain.LetGo();
        // The first release used up the third game's pending grab, so its count stays at 2. The
        // other games play the release again and reach 3.
        EXPECT_EQ(sounds.Events().size(), c.game == 2 ? 2u : 3u) << c.game;
        C::ChainGrabSoundPending() = 0;
    }
}

// Whether an entry of any game sound channel holds the event.
bool ChannelsHold(std::uint32_t event) {
    const auto entries = AllChannelEntries();
    return std::any_of(entries.begin(), entries.end(),
                       [event](const Engine::Audio::Session::ChannelEntry& e) {
                           // Channel entries store the sound as a signed number, so the event is
                           // cast to match before comparing.
                           return e.sound == static_cast<std::int32_t>(event);
                       });
}

TEST_F(HangingChainScript, StreamedSwingSoundsOfTheLaterGamesPlayOnTheSoundSlotsThreaded) {
    namespace A = Engine::Audio;
    // Event means the sound is played directly at the chain, Slots that it goes through the game's
    // sound slots, and Nothing that no sound is started at all.
    enum class Heard { Event, Slots, Nothing };
    struct Case {
        const char* name;
        int game;
        bool streamed;
        bool blocked; // a channel entry is being started
        bool enabled; // the game sound lets sounds start
        bool refused; // the slots start nothing
        Heard heard;
    };
    // The slots are used when the event is streamed, the game is the second or third, and no
    // channel entry is being started; otherwise the event is played directly. Held-back sounds
    // override both ways. The row whose slots start nothing still counts as Slots, because there
    // is no fallback to direct playing when the slots refuse.
    const Case cases[] = {
        {"first game, streamed", 0, true, false, true, false, Heard::Event},
        {"second game", 1, false, false, true, false, Heard::Event},
        {"second game, streamed", 1, true, false, true, false, Heard::Slots},
        {"second game, streamed, blocked", 1, true, true, true, false, Heard::Event},
        {"second game, streamed, slots start nothing", 1, true, false, true, true, Heard::Slots},
        {"second game, sounds held back", 1, true, false, false, false, Heard::Nothing},
        {"third game", 2, false, false, true, false, Heard::Event},
        {"third game, streamed", 2, true, false, true, false, Heard::Slots},
        {"third game, streamed, blocked", 2, true, true, true, false, Heard::Event},
        {"first game, sounds held back", 0, false, false, false, false, Heard::Nothing},
    };
    // A resident sound that holds until stopped: the second game's refusing channel top.
    constexpr std::uint32_t Holder = 0x123;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(c.game);
        const std::uint32_t grab = c.game == 2 ? C::ChainGrabEventThirdGame : C::ChainGrabEvent;
        const std::uint32_t release = c.game == 2 ? C::ChainReleaseEventThirdGame : C::ChainReleaseEvent;
        SessionSounds sounds(c.game, {grab, release, Holder},
                             c.streamed ? std::vector<std::uint32_t>{grab, release}
                                        : std::vector<std::uint32_t>{});
        ASSERT_TRUE(sounds.Ready()) << sounds.Error();
        // Confirms the setup itself: if the events were not registered as the row says, the checks
        // below would be testing another case.
        ASSERT_EQ(A::Session::IsStreamedEvent(grab), c.streamed);
        ASSERT_EQ(A::Session::IsStreamedEvent(release), c.streamed);
        A::Session::GameSoundState& state = *A::Session::GameSoundState::Current();
        // The second game's slot 28 plays type 10 on channel 2; the third game's streamed play goes to the
        // weakest channel, channel 0 while all are idle, as type 2.
        const std::size_t slotChannel = c.game == 2 ? 0 : 2;
        const std::int32_t slotType = c.game == 2 ? 2 : 10;
        if (c.refused) {
            // A type-9 sound on channel 2 refuses every type-10 entry after it.
            ASSERT_EQ(A::Session::PlayOnSlot(13, static_cast<std::int32_t>(Holder), -1, nullptr), 1);
            ASSERT_EQ(ChannelStack(2), (SoundStack{{9, static_cast<std::int32_t>(Holder)}}));
        }
        // The shared sound state is written directly, because these two flags are what the chain's
        // choice between the ways of playing is meant to depend on.
        state.startingChannel = c.blocked;
        state.soundsEnabled = c.enabled;
        ChainSection s;
        s.points = FreePoints(3);
        ChainOwnerKit kit(world, s);
        C::ConstraintController& chain = kit.Chain();
        chain.ApplyCommand(&kit.AttachRider(2), {1, 0, 0});
        const std::uint32_t owner = Engine::World::Objects::TokenOf(&kit.Owner());

        // The swing start, then the release (the third game's is due after the start).
        const auto expectHeard = [&](std::uint32_t event, std::size_t before) {
            const std::vector<SessionSounds::Started> played = sounds.Played();
            const std::vector<SessionSounds::Started> started(
                played.begin() + static_cast<std::ptrdiff_t>(before), played.end());
            switch (c.heard) {
            case Heard::Event:
                ASSERT_EQ(started.size(), 1u);
                EXPECT_EQ(started[0].eventId, event);
                EXPECT_EQ(started[0].token, owner) << "played at the chain's owner";
                EXPECT_EQ(chain.swingSound, started[0].id);
                EXPECT_FALSE(ChannelsHold(event)) << "no slot took it";
                // The last sound remembered for type 10 shows whether the slot was asked. This
                // record is checked for the second game alone, since the third game does not use
                // that slot here.
                if (c.game == 1)
                    EXPECT_NE(state.lastSound[10], static_cast<std::int32_t>(event));
                break;
            case Heard::Slots: {
                if (c.game == 1)
                    EXPECT_EQ(state.lastSound[10], static_cast<std::int32_t>(event)) << "slot 28 was asked";
                // The slots were asked but the holder kept the channel. Nothing starts, the stack
                // is unchanged and the chain ends up with no tracked sound.
                if (c.refused) {
                    EXPECT_TRUE(started.empty());
                    EXPECT_EQ(chain.swingSound, -1) << "the id the slots left";
                    EXPECT_EQ(ChannelStack(2), (SoundStack{{9, static_cast<std::int32_t>(Holder)}}));
                    break;
                }
                ASSERT_EQ(started.size(), 1u);
                EXPECT_EQ(started[0].eventId, event);
                EXPECT_EQ(chain.swingSound, started[0].id) << "the id the slots left";
                EXPECT_EQ(state.lastStarted, started[0].id);
                // Only this sound's entry: slot 29 took an earlier chain sound off before slot 28 played.
                EXPECT_EQ(ChannelStack(slotChannel),
                          (SoundStack{{slotType, static_cast<std::int32_t>(event)}}));
                // The entry on top must carry the same instance id as the chain, so that both
                // refer to one playing sound.
                const A::Session::ChannelEntry top = state.channels[slotChannel].Top();
                EXPECT_EQ(top.instance, started[0].id);
                EXPECT_EQ(top.parameter, -1);
                if (c.game == 2)
                    EXPECT_EQ(top.key, A::Session::SoundKey::Object(owner)) << "the chain's owner";
                break;
            }
            case Heard::Nothing:
                EXPECT_TRUE(started.empty());
                EXPECT_EQ(chain.swingSound, -1);
                EXPECT_FALSE(ChannelsHold(event));
                break;
            }
        };
        // A made-up id. In the rows where nothing starts, the -1 expected afterwards shows that
        // StartSwinging overwrote it and did not leave an old id in place.
        chain.swingSound = 7;
        std::size_t before = sounds.Played().size();
        chain.StartSwinging(0.5f, 0.25f, 2.0f, -1.0f);
        expectHeard(grab, before);
        // Needed before letting go, since the release sound is held back while the chain still
        // tracks a sound.
        chain.swingSound = -1;
        before = sounds.Played().size();
        chain.LetGo();
        expectHeard(release, before);
        // Done per row because TearDown runs just once, after the whole table; a grab left pending
        // would otherwise carry over into the next row.
        C::ChainGrabSoundPending() = 0;
    }
}

TEST_F(HangingChainScript, TheReleaseSoundWaitsWhileAnInstanceNumberedLikeItPlaysThreaded) {
    WorldBuilder world(1);
    SessionSounds sounds(1, {0x123, C::ChainReleaseEvent});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    ChainSection s;
    s.points = FreePoints(2);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    // Starts a sound whose instance id equals the number of the release event. PlayReleaseSound is
    // held back by an instance with that number, even though the event behind it is 0x123 and has
    // nothing to do with the chain.
    const std::int32_t alike = sounds.PlayAs(static_cast<std::int32_t>(C::ChainReleaseEvent));
    ASSERT_EQ(alike, static_cast<std::int32_t>(C::ChainReleaseEvent));
    EXPECT_FALSE(chain.PlayReleaseSound());
    sounds.End(alike);
    // The chain was given no new command in between; ending the other instance is enough to let
    // the sound through.
    EXPECT_TRUE(chain.PlayReleaseSound());
    EXPECT_FALSE(chain.PlayReleaseSound()) << "one sound tracked at a time";
    // Two events in total: the refused attempts before and after started nothing.
    EXPECT_EQ(sounds.Events(), (std::vector<std::uint32_t>{0x123, C::ChainReleaseEvent}));
}

TEST_F(HangingChainScript, StateRecordsRoundTripAndBadOnesChangeNothing) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(3);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    chain.ApplyCommand(&kit.AttachRider(2), {1, 0, 0});
    // These values differ from those of a newly built chain, so a field that is missing from the
    // record cannot pass by chance.
    chain.twistSpeed = 1.5f;
    chain.twistScale = 0.5f;
    chain.grabDistance = 2.5f;
    chain.swing.rampTime = -3.0f;
    chain.otherFlags = 0x10000;
    // The record is a fixed header followed by 4 bytes per point, here 12. The filler 0xEE makes
    // it visible which bytes the writer leaves alone.
    std::vector<std::uint8_t> record(C::ConstraintController::StateRecordHeader + 4 * 3, 0xEE);
    chain.WriteStateRecord(record.data(), record.size());
    EXPECT_EQ(record[0], 0xEE) << "the recorder's own bytes stay";

    // This chain hangs at x = 5, so a pivot equal to the first chain's can only have come from the
    // record and not from its own holder.
    ChainOwnerKit other(world, s, {5, 0, 10});
    C::ConstraintController& target = other.Chain();
    ASSERT_TRUE(target.ApplyStateRecord(record.data(), record.size()));
    EXPECT_EQ(TypesOf(target), (std::vector<std::uint32_t>{18, 18, 2}));
    EXPECT_EQ(target.PackedFlags(), chain.PackedFlags());
    EXPECT_EQ(target.twistSpeed, 1.5f);
    EXPECT_EQ(target.twistScale, 0.5f);
    EXPECT_EQ(target.grabDistance, 2.5f);
    EXPECT_EQ(target.swing.rampTime, -3.0f);
    ExpectNear(target.pivot, chain.pivot, "pivot");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Bad {
        const char* what;
        std::size_t size;
        std::size_t offset;
        std::uint32_t bits;
    };
    // The bits are copied with memcpy so that the table can hold the NaN as an integer next to the
    // point type.
    std::uint32_t nanBits;
    std::memcpy(&nanBits, &nan, 4);
    // An offset of 0 means that no byte is changed. The first two rows shorten just the size
    // passed to the reader, while the buffer behind it stays complete.
    const Bad bad[] = {
        {"too short for the current point count", record.size() - 1, 0, 0},
        {"only the header", C::ConstraintController::StateRecordHeader, 0, 0},
        {"NaN twist angle", record.size(), 16, nanBits},
        {"NaN grab distance", record.size(), 48, nanBits},
        {"point type 5", record.size(), 56, 5},
    };
    for (const Bad& b : bad) {
        std::vector<std::uint8_t> broken = record;
        if (b.offset)
            std::memcpy(broken.data() + b.offset, &b.bits, 4);
        // Each row gets a new chain, so that a partial write caused by one bad record cannot hide
        // or cause a failure in the next.
        ChainOwnerKit fresh(world, s, {9, 0, 10});
        C::ConstraintController& untouched = fresh.Chain();
        const std::uint32_t flags = untouched.PackedFlags();
        EXPECT_FALSE(untouched.ApplyStateRecord(broken.data(), b.size)) << b.what;
        EXPECT_EQ(TypesOf(untouched), (std::vector<std::uint32_t>{0, 0, 0})) << b.what;
        EXPECT_EQ(untouched.PackedFlags(), flags) << b.what;
        // The record holds 0.5 here and a new chain 0. Together with the types and flags this
        // shows that the whole record is checked before the first field is stored.
        EXPECT_EQ(untouched.twistScale, 0.0f) << b.what;
    }
}

TEST_F(HangingChainScript, TheRecorderKeepsTheStateRecordOfAChainThatFitsIt) {
    WorldBuilder world(1);
    ChainSection s;
    s.points = FreePoints(3);
    ChainOwnerKit kit(world, s);
    C::ConstraintController& chain = kit.Chain();
    chain.ApplyCommand(&kit.AttachRider(1), {1, 0, 0});
    chain.grabDistance = 4.0f;
    namespace R = Engine::World::Rewind;
    R::ValueRecord key;
    R::SnapshotEntry entry;
    // The recorder writes into a buffer that must already have its size, so the entry is set to
    // the room for this kind of value before capturing.
    entry.bytes.assign(R::KindValueBytes(5, 1), 0);
    ASSERT_TRUE(R::CaptureObject(key, entry, 5, &kit.Owner(), nullptr, 0.0f));
    // Grab and distance are wiped on the same chain, so what is checked below must come from the
    // captured bytes.
    chain.ReleaseAll();
    chain.grabDistance = 0.0f;
    // The size passed is that of the recorder's whole entry, so the restore must work from this
    // buffer as well as from one cut exactly to the record's length.
    ASSERT_TRUE(chain.ApplyStateRecord(entry.bytes.data(), entry.bytes.size()));
    EXPECT_EQ(TypesOf(chain), (std::vector<std::uint32_t>{18, 2, 0}));
    EXPECT_EQ(chain.grabDistance, 4.0f);
}

} // namespace
