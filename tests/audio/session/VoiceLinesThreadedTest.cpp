// The voice queue: declared messages and their bank sets, lines queued by mode and delay, played one
// after another, full lists, and the take-back after a rewind.
#include "audio/session/Session.h"
#include "core/Clock.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/EventGraphKit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

// VoiceTone is in the tone bank and ends its pass after a known time, while the two hold events
// stay active until a test fades them. A test can therefore choose when a held line ends.
constexpr std::uint32_t VoiceTone = 0x900, VoiceHold = 0x901, VoiceOtherHold = 0x902;

// A session of the game with a 0.1 s looping tone, two events that hold until stopped, and the voice
// message 7's bank set; the game clock at 10 s, put back at the end.
struct VoiceSession {
    // The clock is copied in the initializer list, before SetTime in the body moves it. The
    // destructor can then put back the values from before the session.
    explicit VoiceSession(int game) : kit(game), savedClock(Engine::Core::Clock::Data()) {
        AudioBankWriter hold(game);
        hold.Event(HoldSwitch(VoiceHold, 1))
            .Event(KeyLevelNode(0x9ff, 0.0f))
            .Event(HoldSwitch(VoiceOtherHold, 1));
        // Only "all" is loaded below. VM_00007 is declared but left unloaded, so a test can watch
        // message 7 bring in its own set, whose name is the message number padded to five digits.
        kit.Project().BankSet("all", {"ton", "hld"}).BankSet("VM_00007", {"v07"});
        // 4400 samples at 44000 per second give the tone its 0.1 s, the length the rewind test
        // measures against.
        kit.Folder()
            .Sound("sound/ton.sb0", ToneBank(game, VoiceTone, 440.0, 44000, 4400).Build().bytes)
            .Sound("sound/hld.sb0", hold.Build().bytes)
            .Sound("sound/v07.sb0", ToneBank(game, 0x907).Build().bytes);
        // The sets are loaded only if the kit initialized. A constructor cannot use ASSERT, so
        // each test checks this flag first and prints the kit's error.
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
        SetTime(10.0);
    }
    ~VoiceSession() { Engine::Core::Clock::Data() = savedClock; }

    // The clock holds the game time twice, as float seconds and as whole microseconds. Both are
    // set together so that they cannot disagree.
    static void SetTime(double seconds) {
        Engine::Core::Clock::Data().gameSeconds = static_cast<float>(seconds);
        Engine::Core::Clock::Data().gameMicros = static_cast<std::int64_t>(seconds * 1e6);
    }
    // Current() is null in the second game, so this may be called only in sessions of the first
    // and third games.
    static Session::VoiceQueue& Queue() { return *Session::VoiceQueue::Current(); }
    // Gives the sound ids in list order. Lines that have already played are included until they
    // are pruned, so the current line need not be the first.
    static std::vector<std::uint32_t> Sounds() {
        std::vector<std::uint32_t> sounds;
        for (const Session::VoiceLine& line : Queue().lines)
            sounds.push_back(line.sound);
        return sounds;
    }

    AudioSessionKit kit;
    Engine::Core::Clock::State savedClock;
    bool ready = false;
};

TEST(AudioVoiceLinesThreaded, MessagesLoadTheirBankSetsAndAFullListDropsTheNext) {
    VoiceSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // Messages are numbered from 1, so number 7 sits at index 6, and it alone gets true as its
    // last argument.
    const std::uint32_t ids[] = {0x907, 0};
    for (std::uint32_t n = 0; n < 20; ++n)
        Session::QueueVoiceMessage(n + 1, ids, 2, n == 6);
    ASSERT_EQ(VoiceSession::Queue().messages.size(), 19u) << "the twentieth is dropped";
    Session::QueueVoiceMessage(99, nullptr, 1, false);
    EXPECT_EQ(VoiceSession::Queue().messages.size(), 19u) << "ids missing";

    Session::VoiceMessage& seven = VoiceSession::Queue().messages[6];
    EXPECT_EQ(seven.state, 1) << "mode 1 in the first game: banks unloaded";
    EXPECT_FALSE(Session::IsVoiceMessageUsable(7));
    // Play moves the message from state 1 to 2 and records its bank set. A non-zero bankSet means
    // a set was found; message 8 below gets 0.
    seven.Play(true, false);
    EXPECT_EQ(seven.state, 2);
    EXPECT_EQ(seven.bankSet, 2u);
    // State 4 takes both steps: the banks have to finish loading, and the next StepVoiceLines then
    // moves the message on.
    ASSERT_TRUE(s.kit.SettleBanks());
    Session::StepVoiceLines();
    EXPECT_EQ(VoiceSession::Queue().messages[6].state, 4);
    EXPECT_TRUE(Session::IsVoiceMessageUsable(7));
    EXPECT_TRUE(Session::KnowsEvent(0x907));

    Session::VoiceMessage& eight = VoiceSession::Queue().messages[7];
    eight.Play(true, false);
    EXPECT_EQ(eight.bankSet, 0u) << "the project has no set VM_00008";
    Session::StepVoiceLines();
    EXPECT_EQ(VoiceSession::Queue().messages[7].state, 2) << "and so never loads";

    // Removal does not keep the order: 19, the last one accepted, moves to index 0. After a
    // cancel, an index no longer follows from the message number.
    Session::CancelVoiceMessage(1);
    EXPECT_EQ(VoiceSession::Queue().messages.size(), 18u);
    EXPECT_EQ(VoiceSession::Queue().messages[0].number, 19u) << "the last takes the cancelled one's place";
}

TEST(AudioVoiceLinesThreaded, LinesPlayOneAfterAnotherByModeAndDelay) {
    VoiceSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // Queued at 10.0 s with no delay, the line starts at 10.0. The clock has to go past that, so
    // it waits in state 3 until the step at 10.1 puts it in state 1.
    Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
    EXPECT_EQ(Session::CurrentVoiceLineState(), 3) << "waits until the game time passes its start";
    VoiceSession::SetTime(10.1);
    Session::StepVoiceLines();
    ASSERT_EQ(Session::CurrentVoiceLineState(), 1);
    const std::int32_t first = VoiceSession::Queue().lines[0].instance;
    EXPECT_TRUE(Session::FirstGameMusic::Current()->voiceLinePlaying);

    // Mode 0 appends and waits its own delay; queued lines keep their start times.
    Session::OnVoiceMessageEvent(nullptr, VoiceOtherHold, 0, 2.0f);
    // 10.1 s now plus the delay of 2 s gives 12.1.
    EXPECT_FLOAT_EQ(VoiceSession::Queue().lines[1].start, 12.1f);
    // Mode 1 fades the playing line and goes next, pulling the later lines' start to now.
    Session::OnVoiceMessageEvent(nullptr, VoiceTone, 1, 0.0f);
    EXPECT_EQ(VoiceSession::Sounds(), (std::vector<std::uint32_t>{VoiceHold, VoiceTone, VoiceOtherHold}));
    EXPECT_FLOAT_EQ(VoiceSession::Queue().lines[2].start, 10.1f);
    // 0.05 s is longer than the 0.03 s fade, so the held sound ends here and the next step can
    // move on to the line after it.
    Session::UpdateRequests(0.05);
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(first)) << "faded out over 0.03 s";

    Session::StepVoiceLines();
    EXPECT_EQ(VoiceSession::Queue().current, 1u);
    EXPECT_EQ(Session::CurrentVoiceLineState(), 3) << "the next line waits its delay (0 s) from now";
    VoiceSession::SetTime(10.2);
    Session::StepVoiceLines();
    EXPECT_EQ(Session::CurrentVoiceLineState(), 1);

    // Mode 2 interrupts: the playing line fades and every queued line goes.
    Session::OnVoiceMessageEvent(nullptr, VoiceOtherHold, 2, 0.0f);
    // The ids read the same as before, but the last line is a new one: the old VoiceOtherHold at
    // index 2 was removed and this one was added behind the playing VoiceTone. The delay checked
    // next tells them apart, since the old line was queued with 2 s and this one with 0. VoiceHold
    // has finished but is still in the list.
    EXPECT_EQ(VoiceSession::Sounds(), (std::vector<std::uint32_t>{VoiceHold, VoiceTone, VoiceOtherHold}));
    EXPECT_FLOAT_EQ(VoiceSession::Queue().lines[2].delay, 0.0f);
    EXPECT_FALSE(Session::NoVoiceLinePending());

    // A full list (10 lines in the first game) drops the next line.
    Session::ResizeVoiceLines(10);
    Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
    EXPECT_EQ(VoiceSession::Queue().lines.size(), 10u);
}

TEST(AudioVoiceLinesThreaded, FinishedLinesArePrunedAfterTheirSpan) {
    VoiceSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
    VoiceSession::SetTime(10.1);
    Session::StepVoiceLines();
    // A fade of 0 s and an update of 0 s end the sound without moving any time, so the clock stays
    // at 10.1 for the step.
    Session::FadeOutSound(VoiceSession::Queue().lines[0].instance, 0.0f);
    Session::UpdateRequests(0.0);
    Session::StepVoiceLines();
    // The finished line stays in the list while current moves past it. With current equal to the
    // number of lines, nothing is pending.
    EXPECT_EQ(VoiceSession::Queue().current, 1u);
    EXPECT_FALSE(Session::FirstGameMusic::Current()->voiceLinePlaying);
    EXPECT_TRUE(Session::NoVoiceLinePending());
    // Queued at 10.0 s, the line is kept until 23.0, so 22.9 and 23.1 lie on either side of the
    // limit.
    VoiceSession::SetTime(22.9);
    Session::StepVoiceLines();
    EXPECT_EQ(VoiceSession::Queue().lines.size(), 1u) << "kept for 13 s after it was queued";
    VoiceSession::SetTime(23.1);
    Session::StepVoiceLines();
    EXPECT_TRUE(VoiceSession::Queue().lines.empty());
    // Current has to go back along with the removed line, or it would point past the end of the
    // emptied list.
    EXPECT_EQ(VoiceSession::Queue().current, 0u);
}

// After a rewind in the first game, a line queued later goes and a line heard for less than 80 % of its
// 0.1 s starts again.
TEST(AudioVoiceLinesThreaded, ARewindRestartsALineCutShort) {
    VoiceSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::OnVoiceMessageEvent(nullptr, VoiceTone, 0, 0.0f);
    VoiceSession::SetTime(10.01);
    Session::StepVoiceLines();
    const std::int32_t first = VoiceSession::Queue().lines[0].instance;
    // A started sound has an instance of at least 1. Without this check, the later comparison
    // could pass although the line had never played.
    ASSERT_GE(first, 1);
    VoiceSession::SetTime(10.2);
    Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
    // Going back to 10.05 leaves VoiceHold, queued at 10.2, in the future, so it is dropped.
    // VoiceTone started at 10.01 and has now been heard for 0.04 s of its 0.1 s, which is 40 % and
    // below the 80 % limit, so it starts again as a new instance.
    VoiceSession::SetTime(10.05);
    Session::RewindVoiceLines();
    EXPECT_EQ(VoiceSession::Sounds(), std::vector<std::uint32_t>{VoiceTone});
    EXPECT_EQ(VoiceSession::Queue().current, 0u);
    EXPECT_NE(VoiceSession::Queue().lines[0].instance, first) << "started again";
    EXPECT_GE(VoiceSession::Queue().lines[0].instance, 1);
}

TEST(AudioVoiceLinesThreaded, TheSecondGameHasNoQueueAndTheThirdKeepsTwentyLines) {
    {
        // The inner block ends this session, and puts the clock back, before the third game's
        // session is built.
        VoiceSession s(1);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        EXPECT_EQ(Session::VoiceQueue::Current(), nullptr);
        Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
        EXPECT_TRUE(Session::NoVoiceLinePending());
    }
    VoiceSession s(2);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // The limit is 20 lines here against 10 in the first game, so the twenty-first call adds
    // nothing.
    for (int i = 0; i < 21; ++i)
        Session::OnVoiceMessageEvent(nullptr, VoiceHold, 0, 0.0f);
    EXPECT_EQ(VoiceSession::Queue().lines.size(), 20u);
    const std::uint32_t ids[] = {1};
    Session::QueueVoiceMessage(3, ids, 1, true);
    EXPECT_EQ(VoiceSession::Queue().messages[0].state, 0) << "only the first game's messages start unloaded";
}

} // namespace
