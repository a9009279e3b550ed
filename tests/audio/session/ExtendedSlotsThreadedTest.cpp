// The third game's sound slots: streamed sounds on the channels by the slot's channel mode, the hold
// time, the music's duck under a dialogue, one-shots, the object release, the reset, and streamed events
// played at objects going to the slots.
#include "audio/session/Session.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/EventGraphKit.h"

#include <gtest/gtest.h>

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
    for (std::size_t i = 0; i < 4; ++i) {
        Vusk::Event play;
        play.eventId = static_cast<std::uint32_t>(streams[i]);
        play.nodeType = 1;
        play.index = static_cast<std::uint32_t>(i);
        play.basePitch = 0x10000;
        play.distance = {-2, -2, -2, -2};
        bank.Event(play);
        Vusk::Item tone;
        tone.itemId = play.eventId;
        tone.kind = 1;
        tone.namedFile = true;
        tone.fileName = "s" + std::to_string(i + 1) + ".raw";
        tone.hasLoopRegion = true;
        tone.loopFrames = 4400;
        tone.loopBytes = 8800;
        tone.sampleRate = 44000;
        tone.bitsPerSample = 16;
        tone.channels = 1;
        tone.codecId = 1;
        tone.sampleValue = 0xFFFFFFFFu;
        bank.Item(tone);
    }
    bank.Event(HoldSwitch(ResidentHold, 5)).Event(KeyLevelNode(0xAFF, 0.0f));
    return bank;
}

struct ExtendedSession {
    ExtendedSession() : kit(2) {
        kit.Project().BankSet("all", {"str"});
        kit.Folder().Sound("sound/str.sb0", StreamedBank().Build().bytes);
        for (int i = 1; i <= 4; ++i)
            kit.Folder().Sound("sound/s" + std::to_string(i) + ".raw", PcmTone(440.0 * i, 44000, 4400));
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
    }
    static Session::GameSoundState& State() { return *Session::GameSoundState::Current(); }
    static std::vector<std::pair<std::int32_t, std::int32_t>> Stack(std::size_t c) {
        std::vector<std::pair<std::int32_t, std::int32_t>> stack;
        for (const Session::ChannelEntry& e : State().channels[c].entries)
            stack.push_back({e.type, e.sound});
        return stack;
    }
    static bool TopSounds(std::size_t c) {
        const auto& entries = State().channels[c].entries;
        return !entries.empty() && Session::IsSoundActive(entries.back().instance);
    }

    AudioSessionKit kit;
    bool ready = false;
};

using Stack = std::vector<std::pair<std::int32_t, std::int32_t>>;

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
