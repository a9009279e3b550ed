// The third game's sound slots: streamed sounds on the channels by the slot's channel mode, the hold
// time, the music's duck under a dialogue, one-shots, the object release, the reset, and streamed events
// played at objects going to the slots.
#include "audio/session/Session.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/EventGraphKit.h"
#include "support/GameSoundChannels.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <utility>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

constexpr std::int32_t StreamOne = 0xA01, StreamTwo = 0xA02, StreamThree = 0xA03, StreamFour = 0xA04,
                       ResidentHold = 0xA10;

// Looping 16-bit tones read from "sound/s<n>.raw" (streamed), one event each, and an event that holds
// until stopped without a voice.
AudioBankWriter StreamedBank() {
    AudioBankWriter bank(2);
    const std::int32_t streams[] = {StreamOne, StreamTwo, StreamThree, StreamFour};
    for (std::size_t i = 0; i < 4; ++i)
        AddStreamedTone(bank, static_cast<std::uint32_t>(streams[i]), static_cast<std::uint32_t>(i),
                        "s" + std::to_string(i + 1) + ".raw");
    bank.Event(HoldSwitch(ResidentHold, 5)).Event(KeyLevelNode(0xAFF, 0.0f));
    return bank;
}

struct ExtendedSession {
    ExtendedSession() : kit(2) {
        kit.Project().BankSet("all", {"str"});
        kit.Folder().Sound("sound/str.sb0", StreamedBank().Build().bytes);
        for (int i = 1; i <= 4; ++i)
            kit.Folder().Sound("sound/s" + std::to_string(i) + ".raw",
                               PcmTone(440.0 * i, 44000, StreamedToneFrames));
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
    }
    static Session::GameSoundState& State() { return *Session::GameSoundState::Current(); }
    static SoundStack Stack(std::size_t c) { return ChannelStack(c); }
    static bool TopSounds(std::size_t c) {
        const auto& entries = State().channels[c].entries;
        return !entries.empty() && Session::IsSoundActive(entries.back().instance);
    }

    AudioSessionKit kit;
    bool ready = false;
};

using Stack = SoundStack;

TEST(AudioExtendedSlotsThreaded, AMusicTypeTwiceWithinASecondIsIgnored) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    ASSERT_TRUE(Session::IsStreamedEvent(StreamOne));
    EXPECT_EQ(Session::PlayOnSlot(7, StreamOne, -1, nullptr), 1); // type 9, its own channel 2
    EXPECT_EQ(ExtendedSession::Stack(2), (Stack{{9, StreamOne}}));
    EXPECT_TRUE(ExtendedSession::TopSounds(2));
    EXPECT_EQ(ExtendedSession::State().channels[2].Top().key, (Session::SoundKey{3, 0}))
        << "music entries take the music key";
    Session::PlayOnSlot(7, StreamTwo, -1, nullptr);
    EXPECT_EQ(ExtendedSession::Stack(2), (Stack{{9, StreamOne}})) << "held for 1 s";
    Session::StepGameSound(1.1f);
    Session::PlayOnSlot(7, StreamTwo, -1, nullptr);
    EXPECT_EQ(ExtendedSession::Stack(2), (Stack{{9, StreamTwo}})) << "then replaced (operation 4)";
    EXPECT_TRUE(ExtendedSession::TopSounds(2));
}

TEST(AudioExtendedSlotsThreaded, ADialogueDucksTheMusicOnceAndRestoresItsLevel) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::SetCategoryVolumeDb(0, -2.0f, true);
    Session::PlayOnSlot(15, StreamOne, -1, nullptr); // type 3 dialogue on channel 1
    EXPECT_EQ(ExtendedSession::Stack(1), (Stack{{3, StreamOne}}));
    EXPECT_FLOAT_EQ(Session::CategoryVolumeDb(0), -6.0f);
    EXPECT_EQ((*Session::CategoryVolumes())[0].decibels, -2.0f) << "the configured copy stays";
    Session::StepGameSound(1.1f);                    // past the hold time
    Session::PlayOnSlot(15, StreamTwo, -1, nullptr); // another dialogue goes to the bottom (operation 5)
    EXPECT_EQ(ExtendedSession::Stack(1), (Stack{{3, StreamTwo}, {3, StreamOne}}));
    EXPECT_FLOAT_EQ(Session::CategoryVolumeDb(0), -6.0f) << "ducked once";
    Session::SetCategoryVolumeDb(0, -10.0f, true);
    Session::PlayOnSlot(16, -1, -1, nullptr); // stop the dialogue type
    EXPECT_FLOAT_EQ(Session::CategoryVolumeDb(0), -2.0f) << "the saved level comes back";
    EXPECT_FALSE(ExtendedSession::State().ducked);
}

TEST(AudioExtendedSlotsThreaded, ResidentSoundsPlayAsOneShotsAndLastSoundsAreRemembered) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    EXPECT_EQ(Session::PlayOnSlot(2, ResidentHold, 3, nullptr), 1); // type 11: a resident one-shot
    const std::int32_t id = ExtendedSession::State().lastStarted;
    EXPECT_TRUE(Session::IsSoundActive(id));
    for (std::size_t c = 0; c < 5; ++c)
        EXPECT_TRUE(ExtendedSession::Stack(c).empty()) << c;
    EXPECT_EQ(Session::PlayOnSlot(8, StreamThree, -1, nullptr), 1); // remember for type 9
    EXPECT_EQ(ExtendedSession::State().lastSound[9], StreamThree);
    EXPECT_EQ(Session::PlayOnSlot(7, 0x0FFFFFFF, -1, nullptr), 1) << "no sound: the remembered one";
    EXPECT_EQ(ExtendedSession::Stack(2), (Stack{{9, StreamThree}}));
    EXPECT_EQ(Session::PlayOnSlot(0, 1, -1, nullptr), 1);
    EXPECT_EQ(Session::PlayOnSlot(35, 1, -1, nullptr), 0);
}

// The third game's transition table as written down for its sound slots: row the type of the channel's
// top (0 for an empty channel), column the type of the new entry.
constexpr std::int32_t ThirdGameTransitions[14][14] = {
    {1, 1, 2, 2, 2, 2, 0, 2, 0, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},
    {1, 1, 5, 2, 4, 4, 0, 4, 0, 4, 4, 4, 4, 0}, {1, 1, 5, 5, 4, 4, 0, 4, 0, 5, 4, 5, 0, 0},
    {1, 1, 5, 0, 4, 5, 0, 5, 0, 5, 0, 5, 0, 0}, {1, 1, 0, 2, 4, 0, 4, 0, 0, 5, 4, 5, 0, 0},
    {1, 1, 5, 5, 4, 4, 1, 5, 0, 5, 4, 5, 0, 0}, {1, 1, 0, 2, 4, 4, 0, 1, 4, 5, 4, 5, 0, 0},
    {1, 1, 5, 5, 4, 4, 0, 4, 1, 5, 4, 5, 0, 0}, {1, 1, 2, 2, 4, 4, 0, 4, 0, 4, 4, 2, 2, 0},
    {1, 1, 5, 0, 0, 0, 0, 0, 0, 5, 1, 0, 0, 0}, {1, 1, 2, 2, 2, 2, 0, 2, 0, 1, 4, 4, 2, 0},
    {1, 1, 2, 2, 2, 2, 0, 2, 0, 1, 4, 5, 2, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
};

// Every pair of the table is the operation's; for every new type whose play slot acts on its own channel
// (types 3 to 13), a one-entry stack of the top type (a streamed sound playing; none for top 0) on that
// channel meets a streamed sound of the new type, and the operation decides the stack and whether the new
// sound starts.
TEST(AudioExtendedSlotsThreaded, EveryTransitionPairShapesAOneEntryStack) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const auto types = Session::SoundTypes(2);
    const auto slots = Session::SlotDefinitions(2);
    for (std::int32_t top = 0; top < 14; ++top)
        for (std::int32_t type = 0; type < 14; ++type) {
            const std::int32_t operation = ThirdGameTransitions[top][type];
            EXPECT_EQ(Session::TransitionOperation(2, top, type), operation) << top << " " << type;
            std::int32_t slot = 0;
            while (slot < 35 && (slots[static_cast<std::size_t>(slot)].type != type ||
                                 slots[static_cast<std::size_t>(slot)].action != 1 ||
                                 slots[static_cast<std::size_t>(slot)].channelMode != 3))
                ++slot;
            if (slot == 35)
                continue; // types 0 to 2 play on no channel or on the weakest one
            Session::StopAllSounds();
            Session::UpdateRequests(2.0);
            Session::UpdateRequests(0.0);
            ASSERT_TRUE(Session::CreateGameSoundTables());
            const auto channel = static_cast<std::size_t>(types[static_cast<std::size_t>(type)].channel);
            Stack stack;
            if (top != 0) {
                const std::int32_t playing = Session::PlayChannelEntry(top, StreamOne, -1, {});
                ASSERT_GE(playing, 1);
                ExtendedSession::State().channels[channel].entries = {{top, StreamOne, -1, {}, playing}};
                stack = {{top, StreamOne}};
            }
            std::set<std::int32_t> earlier;
            for (const auto& [id, entry] : Session::Sounds())
                earlier.insert(id);
            Session::PlayOnSlot(slot, StreamTwo, -1, nullptr);
            std::size_t started = 0;
            for (const auto& [id, entry] : Session::Sounds())
                started += earlier.count(id) == 0 ? 1 : 0;

            std::size_t starts = 0;
            if (operation == 2) {
                stack.push_back({type, StreamTwo});
                starts = 1;
            } else if (operation == 3) {
                stack.clear();
            } else if (operation == 4) {
                stack = {{type, StreamTwo}};
                starts = 1;
            } else if (operation == 5) {
                stack.insert(stack.begin(), {type, StreamTwo});
            }
            EXPECT_EQ(ExtendedSession::Stack(channel), stack)
                << "top " << top << ", new " << type << ", operation " << operation;
            EXPECT_EQ(started, starts) << "top " << top << ", new " << type << ", operation " << operation;
            if (!stack.empty())
                EXPECT_TRUE(ExtendedSession::TopSounds(channel)) << "top " << top << ", new " << type;
        }
}

// AMBIGUOUS: a resident sound played as a one-shot takes its type's release time as its fade override,
// where a channel entry takes the type's fade-in time; which of the two the one-shot should take is not
// settled. Type 9 fades in over 1.5 s and releases over 3 s.
TEST(AudioExtendedSlotsThreaded, AOneShotTakesItsTypesReleaseTimeAsItsFadeAmbiguous) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const Session::SoundType& type = Session::SoundTypes(2)[9];
    ASSERT_NE(type.fadeIn, type.release);
    EXPECT_EQ(Session::PlayOnSlot(7, ResidentHold, -1, nullptr), 1);
    const std::int32_t id = ExtendedSession::State().lastStarted;
    bool found = false;
    for (const auto& [sound, entry] : Session::Sounds())
        if (sound == id) {
            found = true;
            EXPECT_EQ(entry.fadeOverride, type.release);
        }
    EXPECT_TRUE(found);
    EXPECT_TRUE(ExtendedSession::Stack(2).empty()) << "a one-shot takes no channel entry";
}

TEST(AudioExtendedSlotsThreaded, TheResetEmptiesEveryChannelAndTheObjectReleaseItsEntries) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::PlayOnSlot(3, StreamOne, 2, nullptr); // type 2 on the weakest channel: channel 0
    EXPECT_EQ(ExtendedSession::Stack(0), (Stack{{2, StreamOne}}));
    Session::SoundChannel& zero = ExtendedSession::State().channels[0];
    zero.entries.back().key = {1, 77};
    ExtendedSession::State().snapshots.push_back({{zero.entries}, {}, false, 0});
    EXPECT_EQ(Session::PlayOnSlotExtended(29, -1, -1, {1, 77}), 1);
    EXPECT_EQ(ExtendedSession::Stack(0), (Stack{{0, -1}})) << "the object's entry is emptied";
    EXPECT_EQ(ExtendedSession::State().snapshots[0].stacks[0][0].sound, -1);

    Session::PlayOnSlot(7, StreamTwo, -1, nullptr);
    EXPECT_EQ(Session::PlayOnSlot(31, 2, -1, nullptr), 1);
    EXPECT_EQ(ExtendedSession::State().ambienceBlocks, 2);
    EXPECT_EQ(Session::PlayOnSlot(4, -1, -1, nullptr), 1); // reset
    for (std::size_t c = 0; c < 5; ++c)
        EXPECT_TRUE(ExtendedSession::Stack(c).empty()) << c;
    EXPECT_EQ(ExtendedSession::State().ambienceBlocks, 0);
    EXPECT_TRUE(ExtendedSession::State().snapshots.empty());
    EXPECT_EQ(ExtendedSession::State().lastSound[9], -1);
}

// A streamed event played at an object goes to slots 29 (release) and 28 (play on the weakest channel).
TEST(AudioExtendedSlotsThreaded, AStreamedEventPlayedAtAnObjectGoesToTheSlots) {
    ExtendedSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::int32_t id = Session::PlayEventAt(nullptr, 2, StreamFour, false);
    ASSERT_GE(id, 1);
    EXPECT_TRUE(Session::IsSoundActive(id));
    EXPECT_EQ(ExtendedSession::Stack(0), (Stack{{2, StreamFour}}));
}

} // namespace
