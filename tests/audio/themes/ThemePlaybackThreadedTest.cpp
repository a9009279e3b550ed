// Theme playback over the playback service on the loopback output: gapless parts, hand-overs between
// themes of one music identity (after the terminal part, or synchronized), a new input after the old one
// ended, pausing, and the layer fade-out of a synchronized change.
#include "audio/playback/Aliases.h"
#include "audio/requests/Scheduler.h"
#include "audio/themes/ThemePlayback.h"
#include "support/PlaybackKit.h"
#include "support/RequestKit.h"
#include "support/ToneAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Audio;
using namespace Engine::Audio::Requests;
using namespace Karnwick::Testing;

constexpr std::size_t FrameSamples = 800; // 1/60 s at 48 kHz
constexpr double Rate = 48000.0;

// The item of every part the playback queues, in order, while frames run.
struct PartLog {
    std::vector<std::uint64_t> parts;
    std::vector<std::uint64_t> positions;
    std::uint64_t lastSerial = 0;

    // Takes the entries whose serial is above the last one seen, so calling it again after each
    // frame adds no duplicates. It relies on submitted being ordered by rising serial. Presetting
    // lastSerial makes it ignore parts that were queued earlier.
    void Note(const Themes::ThemePlayback& playback) {
        for (const auto& [serial, part] : playback.submitted)
            if (serial > lastSerial) {
                parts.push_back(part.step.part);
                positions.push_back(part.step.position);
                lastSerial = serial;
            }
    }
};

TEST(ThemePlaybackThreaded, PartsFollowEachOtherWithoutAGapOrAClick) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    // In 0.1 s the tones complete 50, 70 and 90 whole cycles, so each ends at the phase it began
    // with. Parts joined sample to sample therefore form a continuous wave, and a jump at a seam
    // comes from the playback.
    const auto a = builder.Tone(500.0, 0.1), b = builder.Tone(700.0, 0.1), c = builder.Tone(900.0, 0.1);
    const auto theme = builder.Theme({{a, 1, 0, 2}, {b, 0, 1, 0}, {c, 0, 0, 0}}, {.loopIndex = 2, .loopCount = 3});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, theme), 0);
    std::vector<float> out;
    // 120 frames are 2 s, ample for 0.7 s of parts; the loop normally stops earlier, when the
    // request loses its root.
    for (int i = 0; i < 120 && request.root; ++i) {
        kit.Frame();
        const std::vector<float> rendered = playback.Render(FrameSamples);
        out.insert(out.end(), rendered.begin(), rendered.end());
    }
    EXPECT_FALSE(request.root) << "the theme ends after its last part";
    const std::vector<float> left = ChannelOf(out, LeftChannel);
    // The output starts with some silence before the first part is heard, so positions are counted
    // from the first audible sample.
    const auto onset = static_cast<std::size_t>(
        std::find_if(left.begin(), left.end(), [](float v) { return std::fabs(v) > 1e-4f; }) - left.begin());
    // Seven parts of 4800 samples each must follow the onset, or the windows below would read past
    // the end.
    ASSERT_LT(onset + 7 * 4800, left.size());
    const std::vector<double> expected{500.0, 700.0, 500.0, 700.0, 900.0, 900.0, 900.0};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        // Each window leaves out 200 samples at both ends of its part, so a slightly late onset
        // doesn't mix two neighbouring tones.
        const std::span<const float> window(left.data() + onset + 4800 * k + 200, 4400);
        double best = 0.0, loudest = 0.0;
        // The strongest of the three candidate tones names the part that was playing in this
        // window.
        for (const double f : {500.0, 700.0, 900.0})
            if (const double level = ToneAmplitude(window, Rate, f); level > loudest) {
                loudest = level;
                best = f;
            }
        EXPECT_EQ(best, expected[k]);
    }
    const std::span<const float> whole(left.data() + onset, 7 * 4800 - 10);
    const double amplitude = ToneAmplitude(whole.subspan(0, 4800), Rate, 500.0);
    EXPECT_GT(amplitude, 0.1);
    // 900 Hz is the steepest of the tones, so its largest step between samples bounds the others
    // too. The amplitude gets 2 % of slack; a gap or click would add a larger step.
    EXPECT_LT(StepExcess(whole, Rate, 900.0, amplitude * 1.02), 0.002);
}

// A theme's sequence holds the request's settings from the start, through the advance and the refresh:
// the theme item's volume is not folded into them (its part inputs add it), so they do not change from
// step to step.
TEST(ThemePlaybackThreaded, ThemeVolumeHoldsThroughAdvanceAndRefresh) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    const auto a = builder.Tone(500.0, 0.1);
    // The volume is in 16.16 decibels, so this is -6 dB. Folded into the settings it would turn
    // the request's -3 dB into -9 dB. Loop count 0 keeps the theme alive for all the frames below.
    const auto theme = builder.Theme({{a, 0, 0, 0}}, {.loopIndex = 0, .loopCount = 0, .volume = -6 * 65536});
    RequestKit kit(builder.Build());
    Request& request = kit.Add(1);
    request.level = -3.0f;
    ASSERT_EQ(kit.Start(request, theme), 0);
    ASSERT_TRUE(request.root && request.root->themeSequence);
    const auto& sequence = *request.root->themeSequence;
    EXPECT_FLOAT_EQ(sequence.settings.volume, -3.0f);
    Scheduler& s = kit.Scheduler();
    std::vector<std::uint64_t> path;
    // Advance and refresh are called directly instead of through kit.Frame, so the settings can be
    // checked after each of the two.
    for (int i = 0; i < 4; ++i) {
        std::uint64_t budget = 64;
        ASSERT_TRUE(s.AdvanceNode(request, *request.root, s.BuildVoiceSettings(request), {}, false, path, budget)
                        .alive);
        EXPECT_FLOAT_EQ(sequence.settings.volume, -3.0f) << "after the advance of frame " << i;
        ASSERT_TRUE(s.RefreshNode(request, *request.root, s.BuildVoiceSettings(request)));
        EXPECT_FLOAT_EQ(sequence.settings.volume, -3.0f) << "after the refresh of frame " << i;
        playback.Render(FrameSamples);
    }
}

// The setup shared by the hand-over tests. Each test declares its RequestKit after this object, so
// the kit is destroyed first, while the playback still exists.
struct Handover {
    PlaybackKit playback;
    RequestBankBuilder builder{1};
    std::vector<std::uint32_t> tones;

    Handover() {
        // Twelve tones from 300 to 850 Hz, each 0.03 s or 1440 samples long, which is less than
        // two frames. Each is an item of its own, so the log can tell parts apart by number
        // instead of by sound.
        for (int i = 0; i < 12; ++i)
            tones.push_back(builder.Tone(300.0 + 50.0 * i, 0.03));
    }
};

// The first theme is endless and leaves its loop only because a second theme waits. The terminal
// part has to come between the last looped part and the first part of the new theme.
TEST(ThemePlaybackThreaded, PendingThemeFollowsTheTerminalPartInMode0) {
    Handover h;
    ASSERT_TRUE(h.playback.Started()) << h.playback.Error();
    const auto first = h.builder.Theme({{h.tones[0], 0, 0, 0}, {h.tones[1], 0, 0, 0}},
                                       {.loopIndex = 0, .loopCount = 0, .terminalPart = h.tones[2]});
    const auto second = h.builder.Theme({{h.tones[3], 0, 0, 0}}, {.loopIndex = 0, .loopCount = 1});
    const auto firstEvent = h.builder.Event(first, true), secondEvent = h.builder.Event(second, true);
    RequestKit kit(h.builder.Build());
    Request& one = kit.Add(1, firstEvent, {42, 0});
    ASSERT_EQ(kit.Start(one, first), 0);
    ASSERT_NE(one.themeKey, 0u);
    // A separate owner, so that the log can still read the playback after both requests have lost
    // their roots.
    std::shared_ptr<Themes::ThemePlayback> shared = one.root->themePlayback;
    PartLog log;
    for (int i = 0; i < 10; ++i) {
        kit.Frame();
        log.Note(*shared);
        h.playback.Render(FrameSamples);
    }
    Request& two = kit.Add(2, secondEvent, {42, 0});
    ASSERT_EQ(kit.Start(two, second), 0);
    EXPECT_EQ(two.themeKey, one.themeKey);
    EXPECT_EQ(two.root->themePlayback, shared);
    // The new theme only waits at this point; the first one keeps playing until its terminal part
    // is done. Both requests already share one playback and one root serial.
    EXPECT_EQ(shared->pending, two.root->themeSequence);
    EXPECT_EQ(two.root->serial, one.root->serial);
    for (int i = 0; i < 80 && two.root; ++i) {
        kit.Frame();
        log.Note(*shared);
        h.playback.Render(FrameSamples);
    }
    EXPECT_FALSE(two.root);
    EXPECT_FALSE(one.root) << "the first theme ended with its terminal part";
    // The number of looped parts depends on timing, so only the end of the log is fixed: the
    // terminal part, then the new theme's single part. The size is checked first because the next
    // line counts back from the end.
    ASSERT_GE(log.parts.size(), 3u);
    EXPECT_EQ(log.parts[log.parts.size() - 2], h.tones[2]);
    EXPECT_EQ(log.parts.back(), h.tones[3]);
}

TEST(ThemePlaybackThreaded, SynchronizedChangeContinuesAtTheNextPosition) {
    Handover h;
    ASSERT_TRUE(h.playback.Started()) << h.playback.Error();
    std::vector<ThemeEntry> ten, other;
    for (int i = 0; i < 10; ++i) {
        ten.push_back({h.tones[0], 0, 0, 0});
        other.push_back({h.tones[1], 0, 0, 0});
    }
    const auto first = h.builder.Theme(ten, {.loopIndex = 0, .loopCount = 0, .terminalPart = h.tones[2]});
    const auto second = h.builder.Theme(other, {.loopIndex = 0, .loopCount = 1});
    const auto firstEvent = h.builder.Event(first, true), secondEvent = h.builder.Event(second, true);
    // The built bank is copied into one that can be changed, because the transition mode is set
    // directly on the item. This must happen before the kit takes the bank.
    auto bank = std::make_shared<Assets::Bank>(*h.builder.Build());
    bank->items[first].kind5Byte = 3; // transition mode: synchronized
    RequestKit kit(bank);
    Request& one = kit.Add(1, firstEvent, {42, 0});
    ASSERT_EQ(kit.Start(one, first), 0);
    std::shared_ptr<Themes::ThemePlayback> shared = one.root->themePlayback;
    // A part lasts 1440 samples against 800 per frame, so each position spans more than one poll.
    // One pass takes 0.3 s, and 200 frames allow about eleven passes to catch position 7.
    for (int i = 0; i < 200 && shared->currentStep.position != 7; ++i) {
        kit.Frame();
        h.playback.Render(FrameSamples);
    }
    ASSERT_EQ(shared->currentStep.position, 7u);
    Request& two = kit.Add(2, secondEvent, {42, 0});
    ASSERT_EQ(kit.Start(two, second), 0);
    PartLog log;
    // Parts of the first theme are already queued; starting from the current serial leaves them
    // out, so the first logged entry is the first one queued after the change.
    log.lastSerial = shared->partSerial;
    for (int i = 0; i < 40 && log.parts.empty(); ++i) {
        kit.Frame();
        log.Note(*shared);
        h.playback.Render(FrameSamples);
    }
    ASSERT_FALSE(log.parts.empty());
    // The new theme enters at position 8, right after 7, instead of at its own beginning, and the
    // first theme's terminal part is left out.
    EXPECT_EQ(log.parts[0], h.tones[1]);
    EXPECT_EQ(log.positions[0], 8u);
    EXPECT_EQ(shared->current, two.root->themeSequence);
}

// An input whose last part was submitted and played can't take further parts. The second theme
// therefore keeps the shared playback but needs a fresh input, and the old one has to be released.
TEST(ThemePlaybackThreaded, HandoverAfterTheEndOpensANewInput) {
    Handover h;
    ASSERT_TRUE(h.playback.Started()) << h.playback.Error();
    const auto first = h.builder.Theme({{h.tones[0], 0, 0, 0}}, {.loopIndex = 0, .loopCount = 1});
    const auto second = h.builder.Theme({{h.tones[1], 0, 0, 0}}, {.loopIndex = 0, .loopCount = 1});
    const auto firstEvent = h.builder.Event(first, true), secondEvent = h.builder.Event(second, true);
    RequestKit kit(h.builder.Build());
    Request& one = kit.Add(1, firstEvent, {42, 0});
    ASSERT_EQ(kit.Start(one, first), 0);
    std::shared_ptr<Themes::ThemePlayback> shared = one.root->themePlayback;
    kit.Frame();
    // A theme with one part and loop count 1 has nothing left to queue after its first frame, so
    // the end is submitted along with it.
    EXPECT_TRUE(shared->endSubmitted);
    const std::uint64_t firstInput = shared->inputKey;
    // The input ends while something still holds the playback.
    for (int i = 0; i < 60 && Playback::QueryResidentInput(firstInput).state != Playback::State::Finished; ++i) {
        h.playback.Render(FrameSamples);
        kit.Frame();
    }
    ASSERT_EQ(Playback::QueryResidentInput(firstInput).state, Playback::State::Finished);
    Request& two = kit.Add(2, secondEvent, {42, 0});
    ASSERT_EQ(kit.Start(two, second), 0);
    ASSERT_EQ(two.root->themePlayback, shared);
    bool heardSecond = false;
    for (int i = 0; i < 60 && two.root; ++i) {
        kit.Frame();
        // The root is tested again because the frame just run may have ended the request. All
        // conditions must hold in the same frame: a new input, the second theme as the current
        // one, and the service reporting that input as playing.
        if (two.root && shared->inputKey != firstInput && shared->current == two.root->themeSequence &&
            Playback::QueryResidentInput(shared->inputKey).state == Playback::State::Playing)
            heardSecond = true;
        h.playback.Render(FrameSamples);
    }
    EXPECT_TRUE(heardSecond);
    EXPECT_NE(shared->inputKey, firstInput);
    // A state of 0 is what the service reports here for a key it no longer holds.
    EXPECT_EQ(Playback::QueryResidentInput(firstInput).state, 0) << "the ended input was released";
}

// The hold is visible in two places: the playback's own state changes with the next frame, while
// the input follows later on the service's side and has to be waited for. In both, 4 stands for
// playing and 5 for paused.
TEST(ThemePlaybackThreaded, PausedRequestPausesTheInputOnceAndResumesIt) {
    Handover h;
    ASSERT_TRUE(h.playback.Started()) << h.playback.Error();
    const auto theme = h.builder.Theme({{h.tones[0], 0, 0, 0}, {h.tones[1], 0, 0, 0}}, {.loopIndex = 0});
    RequestKit kit(h.builder.Build());
    Request& request = kit.Add(1);
    ASSERT_EQ(kit.Start(request, theme), 0);
    Themes::ThemePlayback& playback = *request.root->themePlayback;
    kit.Frame();
    EXPECT_EQ(playback.state, 4u);
    // Pausing takes both steps, the request's pause count and the hold on its theme node; resuming
    // undoes both.
    request.pauseCount = 1;
    Scheduler::SetThemeHeld(*request.root, true);
    kit.Frame();
    EXPECT_EQ(playback.state, 5u);
    ASSERT_TRUE(h.playback.PassUntil([&] { return Playback::QueryResidentInput(playback.inputKey).state == 5; }));
    // Read only after the input has paused, so parts queued up to that point don't count.
    const std::uint64_t serial = playback.partSerial;
    // 20 frames are a third of a second, while both tones together last 0.06 s. A theme that was
    // still running would have queued new parts by then.
    for (int i = 0; i < 20; ++i) {
        h.playback.Render(FrameSamples);
        kit.Frame();
    }
    EXPECT_EQ(playback.partSerial, serial) << "nothing is queued while held";
    request.pauseCount = 0;
    Scheduler::SetThemeHeld(*request.root, false);
    kit.Frame();
    EXPECT_EQ(playback.state, 4u);
    ASSERT_TRUE(h.playback.PassUntil([&] { return Playback::QueryResidentInput(playback.inputKey).state == 4; }));
}

TEST(ThemePlaybackThreaded, SynchronizedChangeFadesTheMaskedLayersOverTheLastSeconds) {
    PlaybackKit playback;
    ASSERT_TRUE(playback.Started()) << playback.Error();
    RequestBankBuilder builder(1);
    // The part lasts 11 s so that, after one second of playing, far more than the 4 s transition
    // time remains and the fade has to wait.
    const auto layers = builder.ToneMultichannel({500.0, 700.0}, 11.0, 9);
    const auto next = builder.Tone(900.0, 0.05);
    const auto first = builder.Theme({{layers, 0, 0, 0}}, {.loopIndex = 0, .loopCount = 0});
    const auto second = builder.Theme({{next, 0, 0, 0}}, {.loopIndex = 0, .loopCount = 1});
    const auto firstEvent = builder.Event(first, true), secondEvent = builder.Event(second, true);
    auto bank = std::make_shared<Assets::Bank>(*builder.Build());
    bank->items[first].kind5Byte = 3;
    bank->items[first].kind5Values[3] = 0b10;                     // layer mask: part 1
    bank->items[first].kind5FadeTime = static_cast<std::uint32_t>(4 * 65536); // transition time 4 s
    RequestKit kit(bank);
    Request& one = kit.Add(1, firstEvent, {5, 0});
    ASSERT_EQ(kit.Start(one, first), 0);
    std::shared_ptr<Themes::ThemePlayback> shared = one.root->themePlayback;
    for (int i = 0; i < 60; ++i) { // 1 s: 10 s of the part remain
        kit.Frame();
        playback.Render(FrameSamples);
    }
    Request& two = kit.Add(2, secondEvent, {5, 0});
    ASSERT_EQ(kit.Start(two, second), 0);
    // Starting the second theme only schedules the fade. The loop below finds the frame in which
    // it really begins.
    EXPECT_TRUE(shared->fadeOutPending);
    const auto linkedLevel = [&] {
        // The linked fades may not exist yet, so a default status stands in until layer 1 has one.
        return shared->linkedFades.size() > 1 ? shared->linkedFades[1].QueryLinked() : LevelFade::Status{};
    };
    double fadeStartedAt = -1.0;
    // About 10 s remain and the fade is due at 4 s, so it should begin after some 6 s or 360
    // frames; 480 leave a margin.
    for (int i = 0; i < 480 && fadeStartedAt < 0.0; ++i) {
        kit.Frame();
        // -96 dB is the level the masked layer fades to, so seeing it as the target means the fade
        // has begun. The remaining time is read before the next render moves the playback on.
        if (linkedLevel().target == -96.0f)
            fadeStartedAt = shared->RemainingTime();
        playback.Render(FrameSamples);
    }
    // The start value of -1 survives if no fade was seen, so this fails before the fade list is
    // indexed.
    ASSERT_GE(fadeStartedAt, 0.0);
    EXPECT_NEAR(fadeStartedAt, 4.0, 0.1);
    // Over the seconds that remain: the test reads the remaining time after the frame that started the
    // fade, and the playback thread may have published the next frame's position in between, so the fade
    // may be longer by up to two frames, never shorter.
    EXPECT_GE(shared->linkedFades[1].length, fadeStartedAt - 1e-6);
    EXPECT_LE(shared->linkedFades[1].length, fadeStartedAt + 2.0 / 60.0 + 1e-6);
    EXPECT_EQ(shared->linkedFades[0].QueryLinked().target, 0.0f) << "part 0 is not in the mask";
}

} // namespace
