// Sounds played through the audio session: heard on the loopback output, stopped, queried, suspended
// and resumed, refused with their log line, journaled; the volumes and the scheduler's callbacks.
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "audio/session/SessionRecord.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/DemoFolder.h"
#include "support/EventGraphKit.h"
#include "support/ToneAnalysis.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;

namespace {

// Event ids of the fixture's banks: Tone is in the "ton" bank, the two Hold events in "hld". The
// log test matches the last two as eight hex digits, so changing a value here means changing the
// expected log text as well.
constexpr std::uint32_t Tone = 0x600, Hold = 0x700, OtherHold = 0x701;

// A session whose banks hold a 440 Hz looping tone and two events that keep their requests alive
// without sounding (live switches) until stopped.
struct PlayingSession {
    // Builds a small project in the kit's folder, then starts the session on it. Failures don't
    // throw. They leave `ready` false, so each test has to assert it before it plays anything.
    explicit PlayingSession(int game) : kit(game) {
        AudioBankWriter hold(game);
        hold.Event(HoldSwitch(Hold, 1)).Event(KeyLevelNode(0x7ff, 0.0f)).Event(HoldSwitch(OtherHold, 1));
        // Three-character bank names, which every format takes.
        kit.Project().BankSet("all", {"ton", "hld"});
        // The file names must match the names in the bank set above, and the files must be in the
        // folder before Initialize and LoadBankSets run.
        kit.Folder()
            .Sound("sound/ton.sb0", ToneBank(game, Tone).Build().bytes)
            .Sound("sound/hld.sb0", hold.Build().bytes);
        // The `&&` keeps the bank sets from being loaded into a session that failed to initialize.
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
    }

    // Searches the session's sounds and returns a copy of the entry, or nullopt once the sound has
    // ended. The copy doesn't follow later changes, so callers ask again after each suspend or
    // resume.
    static std::optional<Session::SoundEntry> Entry(std::int32_t id) {
        for (const auto& [sound, entry] : Session::Sounds())
            if (sound == id)
                return entry;
        return std::nullopt;
    }
    // Goes from the sound id to the scheduler's request through the entry's handle. A missing
    // sound or request gives 0xFFFFFFFF rather than 0, so a test that expects 0 pauses can't pass
    // on a sound that has already gone.
    static std::uint32_t PauseCount(std::int32_t id) {
        const std::optional<Session::SoundEntry> entry = Entry(id);
        const auto description =
            entry ? Requests::Scheduler::Current()->DescribeRequest(entry->handle) : std::nullopt;
        return description ? description->pauseCount : 0xFFFFFFFFu;
    }
    // Starts an event through PlayEvent with a chosen category and key. The result is the sound
    // id, at least 1, or -1 when nothing started. An empty key makes the sound global, which
    // several tests below depend on.
    std::int32_t Play(std::uint32_t event, std::int32_t category, Session::SoundKey key = {}) {
        Session::PlayRequest request;
        request.eventId = event;
        request.category = category;
        request.key = key;
        return Session::PlayEvent(request);
    }

    AudioSessionKit kit;
    bool ready = false;
};

// Frames of 1/60 s: the session's requests step, then the output mixes the frame.
std::vector<float> HearFrames(AudioSessionKit& kit, int frames) {
    // Gathers the rendered samples of all frames in one buffer, from which ChannelOf later takes a
    // single channel.
    std::vector<float> heard;
    for (int frame = 0; frame < frames; ++frame) {
        // The step comes before the render so that starts, stops and fades of this frame are
        // already in the samples it produces. 800 samples at 48000 Hz are exactly 1/60 s, which
        // keeps request time and audio time equal.
        Session::UpdateRequests(1.0 / 60.0);
        const std::vector<float> part = kit.Services().Render(800);
        heard.insert(heard.end(), part.begin(), part.end());
    }
    return heard;
}

// Follows one sound through its whole life: started, measured on the output, listed as a voice,
// stopped, and gone from the session once the scheduler has reported its end.
TEST(AudioSoundControlThreaded, APlayedEventIsHeardAndStaysActiveUntilTheUpdateAfterItsStop) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::int32_t id = Session::PlayEventAt(nullptr, 2, Tone, false);
    ASSERT_GE(id, 1);
    const std::optional<Session::SoundEntry> entry = PlayingSession::Entry(id);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->key, (Session::SoundKey{2, 0})) << "a sound without an owner is global";
    EXPECT_EQ(entry->category, 2);
    EXPECT_FALSE(entry->paused);

    // 60 frames give 48000 samples for the channel. The last quarter is 12000 samples, or 110 full
    // periods of 440 Hz, so the measurement isn't skewed by a cut period.
    const std::vector<float> left = ChannelOf(HearFrames(s.kit, 60), LeftChannel);
    // The project's fade-in (0.5 s) is over in the last quarter second. On a busy machine the device thread
    // may start the stream late: the test hears on, a quarter second at a time for at most three seconds.
    double amplitude = ToneAmplitude(std::span<const float>(left).last(left.size() / 4), 48000.0, 440.0);
    for (int more = 0; more < 12 && amplitude <= 0.2; ++more)
        amplitude = ToneAmplitude(ChannelOf(HearFrames(s.kit, 15), LeftChannel), 48000.0, 440.0);
    EXPECT_GT(amplitude, 0.2);
    // A position above 0 shows that the voice really advanced, which the amplitude of the mixed
    // output alone doesn't tie to this event.
    const std::vector<Session::PlayingSound> voices = Session::ListVoicePositions();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].soundId, Tone);
    EXPECT_GT(voices[0].position, 0.0);
    EXPECT_FALSE(voices[0].held);

    Session::StopAllSounds();
    EXPECT_TRUE(Session::IsSoundActive(id)) << "until the scheduler reports the request ended";
    // The stop takes effect over some updates, so the loop polls. The limit of 100 frames, about
    // 1.7 s, turns a stop that doesn't finish into a failed expectation instead of an endless
    // loop.
    for (int frame = 0; frame < 100 && Session::IsSoundActive(id); ++frame) {
        Session::UpdateRequests(1.0 / 60.0);
        s.kit.Services().Render(800);
    }
    EXPECT_FALSE(Session::IsSoundActive(id));
    // An ended sound answers like an id the session has no sound for, -2, and not like a sound
    // without a position, -1.
    EXPECT_EQ(Session::QuerySoundProgress(id), -2.0f);
}

// Two fallbacks are told apart: -1 for the invalid id -1 and for a live sound that has no play
// position, -2 for an id that belongs to no active sound. The first three checks run before the
// fixture exists, so the queries must also work with no session.
TEST(AudioSoundControlThreaded, ProgressQueriesAnswerTheirFallbacks) {
    EXPECT_EQ(Session::QuerySoundProgress(-1), -1.0f) << "without a session";
    EXPECT_EQ(Session::QuerySoundProgress(5), -2.0f);
    EXPECT_FALSE(Session::IsSoundActive(5));
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::int32_t id = s.Play(Hold, 2);
    ASSERT_GE(id, 1);
    EXPECT_EQ(Session::QuerySoundProgress(-1), -1.0f);
    EXPECT_EQ(Session::QuerySoundProgress(id + 1000), -2.0f);
    EXPECT_EQ(Session::QuerySoundProgress(id), -1.0f) << "a request without a play position";
    // Play returns -1 for an event in neither bank, and that -1 goes straight into the query.
    // Callers can thus pass on a failed start without checking it first.
    EXPECT_EQ(Session::QuerySoundProgress(s.Play(0x12345, 2)), -1.0f) << "an unknown event starts nothing";
}

// Uses one sound in category 2 and one in category 1, so each step shows both what is paused and
// what must stay untouched. The parts build on each other: every part has to leave both sounds
// running for the next.
TEST(AudioSoundControlThreaded, SuspensionsNestByKindAndCategory) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::int32_t effect = s.Play(Hold, 2);
    const std::int32_t voice = s.Play(Hold, 1);
    ASSERT_GE(effect, 1);
    ASSERT_GE(voice, 1);
    // Fetches the entry anew on each call because Entry returns a copy. The id must belong to an
    // active sound, as the optional is dereferenced directly.
    const auto paused = [](std::int32_t id) { return PlayingSession::Entry(id)->paused; };

    // Two suspends raise the session's own count to 2, but only the change from running to paused
    // reaches the scheduler, so its pause count is 1. The first resume brings the session to 1 and
    // the sound stays paused; the second reaches 0 and releases the request.
    Session::SuspendSounds(0, 2);
    Session::SuspendSounds(0, 2);
    EXPECT_TRUE(paused(effect));
    EXPECT_FALSE(paused(voice));
    EXPECT_EQ(PlayingSession::PauseCount(effect), 1u) << "the scheduler is told once";
    Session::ResumeSounds(0, 2, 0.5f);
    EXPECT_TRUE(paused(effect)) << "two suspends need two resumes";
    Session::ResumeSounds(0, 2, 0.5f);
    EXPECT_FALSE(paused(effect));
    EXPECT_EQ(PlayingSession::PauseCount(effect), 0u);

    // The debug pause outlasts a focus change.
    Session::SuspendSounds(1);
    // Losing and regaining focus suspends and resumes under its own kind, so it can't lift the
    // suspension of kind 1. Both sounds run again only after kind 1 is resumed, here for every
    // category because none is named.
    Session::SetApplicationActive(false);
    Session::SetApplicationActive(true);
    EXPECT_TRUE(paused(effect));
    EXPECT_TRUE(paused(voice));
    Session::ResumeSounds(1, std::nullopt, 0.0f);
    EXPECT_FALSE(paused(effect));
    EXPECT_FALSE(paused(voice));

    // Movies pause everything once and resume it with a fade.
    Session::SuspendKind(2);
    // The second call must have no effect: the single resume below has to be enough, whereas kind
    // 0 above would need two.
    Session::SuspendKind(2);
    EXPECT_TRUE(paused(effect));
    EXPECT_TRUE(paused(voice));
    Session::ResumeAfterMovie(0.5f);
    EXPECT_FALSE(paused(effect)) << "kind 2 does not nest";
    EXPECT_FALSE(paused(voice));

    // Other kinds count per category only.
    Session::SuspendSounds(3);
    // Kind 3 raises the counters of categories 0 to 2 without pausing the playing sounds, so code
    // that needs such a suspension has to read the counter.
    EXPECT_FALSE(paused(effect));
    for (std::int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(Session::CategorySuspendCount(c), 1u) << c;
    // One suspend is followed by two resumes: the counter goes from 1 to 0 and stays there. Being
    // unsigned, it would otherwise wrap to a huge value and the category would look suspended from
    // then on.
    Session::ResumeSounds(3, std::nullopt, 0.0f);
    Session::ResumeSounds(3, std::nullopt, 0.0f);
    EXPECT_EQ(Session::CategorySuspendCount(2), 0u) << "counters stop at 0";

    // A sound started while the window is unfocused starts paused and resumes with the focus.
    Session::SetApplicationActive(false);
    // The suspension already in force has to be applied at the start itself. The pause count of 1
    // shows that the scheduler's request was paused too, and not just the session's entry.
    const std::int32_t late = s.Play(Hold, 2);
    EXPECT_TRUE(paused(late));
    EXPECT_EQ(PlayingSession::PauseCount(late), 1u);
    Session::SetApplicationActive(true);
    EXPECT_FALSE(paused(late));
}

// Two sounds of the same event differ in key, so the result can only come from the key and not
// from the event id.
TEST(AudioSoundControlThreaded, StoppingByKeyStopsThatOwnersSoundsOnly) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const std::int32_t global = s.Play(Hold, 2);
    const std::int32_t music = s.Play(Hold, 0, {3, 7});
    Session::StopSoundsForKey({});
    // A step of 0 s lets the scheduler report ended requests without moving time on. Sounds stay
    // active until that report, so the checks below would still see them without it.
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(global)) << "kind 0 stands for the global key (2, 0)";
    EXPECT_TRUE(Session::IsSoundActive(music));
    // A fade of 0 s is an immediate stop: the next zero-length update already ends the sound.
    Session::FadeOutSound(music, 0.0f);
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(music));
}

// The 1025th request is refused with status 5; repeats within a second are counted, and the count goes
// out with the next line.
TEST(AudioSoundControlThreaded, RefusedStartsLogTheirEventOnceASecond) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // Fills the scheduler to its limit. Each start must succeed, otherwise the refusals below
    // would come from something other than the full table.
    for (std::size_t i = 0; i < Requests::Scheduler::MostRequests; ++i)
        ASSERT_GE(s.Play(Hold, 2), 1) << i;
    // The first refusal writes its line at once, the next two are only counted. The refusal of the
    // other event then writes out the waiting count before its own line, which gives the order
    // expected below. The calls must follow within one second for the counting to apply.
    EXPECT_EQ(s.Play(Hold, 2), -1);
    EXPECT_EQ(s.Play(Hold, 2), -1);
    EXPECT_EQ(s.Play(Hold, 2), -1);
    EXPECT_EQ(s.Play(OtherHold, 2), -1);
    const std::string log = s.kit.TakeLog();
    EXPECT_NE(log.find("[warn] Audio event 0x00000700 rejected (5)\n"
                       "[warn] Audio event 0x00000700 rejected (5) 2 more times within a second\n"
                       "[warn] Audio event 0x00000701 rejected (5)\n"),
              std::string::npos)
        << log;
}

// Ids are handed out upwards and aren't reused on overflow. Once the largest 32-bit signed value
// has been given out, further starts are refused.
TEST(AudioSoundControlThreaded, SoundIdsStopAtTheLargestInt) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // A reference to the live counter, so the assignment below changes the next id. It is 64 bits
    // wide so that it can hold 0x80000000, one past the last id, without overflowing.
    std::int64_t& next = SessionDetail::NextSoundId();
    const std::int64_t saved = next;
    next = 0x7fffffff;
    EXPECT_EQ(s.Play(Hold, 2), 0x7fffffff);
    EXPECT_EQ(s.Play(Hold, 2), -1);
    // The refused start leaves the counter where it is, so it can't creep on with repeated
    // attempts.
    EXPECT_EQ(next, 0x80000000);
    // While the counter stands at 0x80000000 every start returns -1, so the old value has to go
    // back before anything else plays.
    next = saved;
    const std::string log = s.kit.TakeLog();
    EXPECT_EQ(log.find("rejected"), std::string::npos) << "refused without a line: " << log;
}

// The columns are the game, the journal's length before the start and the length after it. With
// 499 entries, game 2 clears the journal and doesn't keep the new start either (0), while game 1
// stays at 499. With room left the start is appended: 10 becomes 11, 3 becomes 4. The sound itself
// plays in all these cases, as the id shows.
TEST(AudioSoundControlThreaded, AFullJournalEmptiesInTheThirdGameAndDropsTheStartInTheOthers) {
    const struct {
        int game;
        std::size_t before;
        std::size_t after;
    } cases[] = {{2, 499, 0}, {2, 10, 11}, {1, 499, 499}, {0, 3, 4}};
    for (const auto& c : cases) {
        PlayingSession s(c.game);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        Session::GameSoundState& state = *Session::GameSoundState::Current();
        // Empty entries are enough, since only the number of entries decides what happens to the
        // new one.
        state.journal.assign(c.before, {});
        const std::int32_t id = Session::PlayEventAt(nullptr, 2, Hold, false);
        EXPECT_GE(id, 1);
        EXPECT_EQ(state.journal.size(), c.after) << c.game << " " << c.before;
        // The last entry is only looked at when the journal grew; in the emptied case there is
        // none, and in the full case it is one of the fillers.
        if (c.after > c.before)
            EXPECT_EQ(state.journal.back().soundId, id);
        // The last argument forces the start. The expected size is still the one from above, so
        // the forced start neither adds an entry nor clears the journal.
        Session::PlayEventAt(nullptr, 2, Hold, true);
        EXPECT_EQ(state.journal.size(), c.after) << "a forced start is not journaled";
    }
}

// Levels are decibels in fixed point with 16 fraction bits. Volume 0 is the floor of -96 dB, and
// -96 * 65536 = -6291456. Volume 0.5 is about -6.0206 dB, giving -394566. The tolerance of 2 units
// covers rounding of the float calculation.
TEST(AudioSoundControlThreaded, VolumesBecomeCategoryLevels) {
    const struct {
        float volume;
        std::int32_t level;
    } cases[] = {
        {0.0f, -6291456}, {1.0f, 0}, {0.5f, static_cast<std::int32_t>(20.0 * std::log10(0.5) * 65536.0)}};
    for (const int game : {1, 2})
        for (const auto& c : cases) {
            PlayingSession s(game);
            ASSERT_TRUE(s.ready) << s.kit.Error();
            Engine::Config::CurrentSettings().sound.effectsVolume = c.volume;
            Engine::Config::CurrentSettings().sound.musicVolume = 1.0f;
            // The settings have no effect on the levels until this call turns them into category
            // volumes, so it must follow both assignments.
            Session::ApplyVolumes();
            const auto& levels = *Session::CategoryVolumes();
            EXPECT_NEAR(levels[2].level, c.level, 2) << c.volume;
            EXPECT_EQ(levels[0].level, 0);
            // Category 2 follows the effects volume and category 0 the music volume. In game 2
            // category 3 follows the effects as well; in game 1 it keeps level 0, whatever the
            // effects volume is.
            EXPECT_EQ(levels[3].level, game == 2 ? levels[2].level : 0) << "the third game's fourth category";
            EXPECT_NEAR(Session::CategoryVolumeDb(2), c.level / 65536.0f, 1e-4f);
        }
}

TEST(AudioSoundControlThreaded, LayerInputsOfTheThirdGameReadTheTimeScale) {
    PlayingSession s(2);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    // The callback answers with real values only for keys that a sound was started under. This
    // start, with the empty key, makes the global key (2, 0) known.
    ASSERT_GE(s.Play(Hold, 2), 1);
    const float savedScale = Engine::Core::App().timeScale;
    Engine::Core::App().timeScale = 0.5f;
    // The test calls the callback directly, in the scheduler's place, so no bank with such layers
    // is needed.
    const auto& input = Requests::Scheduler::Current()->Callbacks().layerInput;
    const Requests::Identity known{Session::SoundKey{2, 0}.OwnerKey(), 2, 0};
    const Requests::Identity unknown{Session::SoundKey{3, 9}.OwnerKey(), 2, 0};
    // The time scale is passed as a whole percentage: 0.5 becomes 50. Input 2 also reports its
    // flag as 1, while input 32 answers 0 even for the known key.
    EXPECT_EQ(input(known, 2, Requests::LayerInput::Value), 50);
    EXPECT_EQ(input(known, 2, Requests::LayerInput::Flag), 1);
    EXPECT_EQ(input(known, 32, Requests::LayerInput::Value), 0);
    EXPECT_EQ(input(unknown, 2, Requests::LayerInput::Value), 0) << "a key no sound was started under";
    // The time scale belongs to the application, not to the session. The checks above are EXPECTs,
    // so a failed one still gets here and restores it.
    Engine::Core::App().timeScale = savedScale;
}

// The result is 20 * log10(volume) held between -96 and 0 dB. 0.001 gives -60, 1e-6 would give
// -120 and is raised to -96, and 2.0 would give about +6 and is cut to 0. Negative values and NaN,
// which have no usable logarithm, also give -96.
TEST(AudioSession, LinearVolumesBecomeDecibels) {
    const struct {
        float linear;
        float decibels;
    } cases[] = {{-1.0f, -96.0f},  {0.0f, -96.0f}, {1e-6f, -96.0f}, {0.001f, -60.0f},
                 {0.5f, -6.0206f}, {1.0f, 0.0f},   {2.0f, 0.0f},    {std::nanf(""), -96.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Session::LinearToDecibels(c.linear), c.decibels, 1e-3f) << c.linear;
}

// The demo folder's sound: its world packs' bank sets load without a warning and its tone event sounds.
TEST(AudioSoundControlThreaded, TheDemoToneIsHeardAfterItsPackLoads) {
    AudioSessionKit kit(DemoGame);
    // Must be set before Start, so that the demo folder's own files are used and not a project
    // written by the kit.
    kit.writeProject = false;
    WriteDemoSound(kit.Path());
    ASSERT_TRUE(kit.Start()) << kit.Error();
    // The tone's bank comes with the packs' bank sets, so both are loaded before the event is
    // played.
    Session::LoadContentBankSet(DemoFirstPackKey, true);
    Session::LoadContentBankSet(DemoSecondPackKey, true);
    const std::int32_t id = Session::PlayEventAt(nullptr, 2, DemoToneEventId, false);
    ASSERT_GE(id, 1);
    const std::vector<float> left = ChannelOf(HearFrames(kit, 60), LeftChannel);
    EXPECT_GT(ToneAmplitude(std::span<const float>(left).last(left.size() / 4), 48000.0, 440.0), 0.2);
    const std::string log = kit.TakeLog();
    EXPECT_EQ(log.find("[warn"), std::string::npos) << log;
}

} // namespace

namespace {

// A sound played at an object is placed at it, follows it at each update, and ends with it.
TEST(AudioSoundControlThreaded, ASoundFollowsItsObjectAndEndsWithIt) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    WorldBuilder builder(1);
    vur::ziz::GameObject& object = builder.BoxAt(3.0f, 4.0f, 5.0f, 1.0f);
    const std::int32_t id = Session::PlayEventAt(&object, 1, Hold, false);
    ASSERT_GE(id, 1);
    // The handle is kept because the lambda below looks the request up directly in the scheduler,
    // where sound ids aren't the key.
    const std::uint64_t handle = PlayingSession::Entry(id)->handle;
    // Reads the placement afresh on each call, so the same lambda shows the position before and
    // after an update.
    const auto placed = [handle] {
        return Requests::Scheduler::Current()->requests.at(handle).parameters.placement;
    };
    EXPECT_TRUE(placed().positional);
    EXPECT_EQ(placed().position, (Requests::Vector{3.0f, 4.0f, 5.0f}));

    // Moving the object doesn't touch the request; the following Session::Update copies the new
    // position over.
    object.worldTransform.matrix.SetTranslation({6.0f, 7.0f, 8.0f});
    Session::Update();
    EXPECT_EQ(placed().position, (Requests::Vector{6.0f, 7.0f, 8.0f}));

    // The sound ends in the first update after the object is destroyed. No separate request step
    // is needed, unlike after a fade.
    Engine::World::DestroyObject(&object, 0);
    Session::Update();
    EXPECT_FALSE(Session::IsSoundActive(id));
}

// The anchor lies at the origin and the limits are given squared: 4 and 25 stand for distances 2
// and 5. A listener at 10 is pulled in to 5, one at 1 is pushed out to 2, one at 3 stays. At 0
// there is no direction to push in, so the position is kept. With the switch off, 10 stays 10.
TEST(AudioSoundControlThreaded, TheListenerKeepsBetweenItsAnchorDistances) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    WorldBuilder builder(1);
    vur::ziz::GameObject& anchor = builder.BoxAt(0.0f, 0.0f, 0.0f, 1.0f);
    vur::ziz::GameObject& listener = builder.BoxAt(0.0f, 0.0f, 0.0f, 1.0f);
    // The binding is shared state reached through Current(), so the test keeps a copy and puts it
    // back after the loop.
    const Session::ListenerBinding saved = Session::ListenerBinding::Current();
    const struct {
        float x;
        std::uint8_t anchorSwitch;
        float expected;
    } cases[] = {{10.0f, 1, 5.0f}, {1.0f, 1, 2.0f}, {3.0f, 1, 3.0f}, {0.0f, 1, 0.0f}, {10.0f, 0, 10.0f}};
    for (const auto& c : cases) {
        listener.worldTransform.matrix.SetTranslation({c.x, 0.0f, 0.0f});
        Session::ListenerBinding::Current() = {Engine::World::Objects::TokenOf(&listener),
                                               Engine::World::Objects::TokenOf(&listener),
                                               Engine::World::Objects::TokenOf(&anchor),
                                               4.0f,
                                               25.0f,
                                               c.anchorSwitch,
                                               1};
        const std::optional<Engine::Math::Vec3> position = Session::ListenerPosition();
        ASSERT_TRUE(position);
        EXPECT_FLOAT_EQ(position->x, c.expected) << c.x;
        // The listener is moved along the line to the anchor, here the x axis, so the other
        // coordinates must stay 0.
        EXPECT_EQ(position->y, 0.0f);
    }
    Session::ListenerBinding::Current() = saved;
}

// A rewind that sets the game time back 2 s fades out exactly the journaled sounds of those 2 s.
TEST(AudioSoundControlThreaded, ARewindTakesBackTheSoundsStartedAfterTheRewoundTime) {
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const Engine::Core::Clock::State savedClock = Engine::Core::Clock::Data();
    std::vector<std::int32_t> ids;
    for (const std::int64_t at : {10'000'000, 11'000'000, 12'000'000}) {
        // The journal stamps each start with the game time, so the clock is set before the play
        // call. The starts aren't forced, since forced ones would leave no entry to take back.
        Engine::Core::Clock::Data().gameMicros = at;
        ids.push_back(Session::PlayEventAt(nullptr, 2, Hold, false));
        ASSERT_GE(ids.back(), 1);
    }
    // At 10.5 s the sound from 10 s has already been started, while those from 11 s and 12 s lie
    // in the rewound future.
    Engine::Core::Clock::Data().gameMicros = 10'500'000;
    Session::OnWorldRewound();
    // Ten steps of 0.25 s make 2.5 s of request time, enough for the fade-outs to finish and be
    // reported.
    for (int frame = 0; frame < 10; ++frame)
        Session::UpdateRequests(0.25);
    EXPECT_TRUE(Session::IsSoundActive(ids[0]));
    EXPECT_FALSE(Session::IsSoundActive(ids[1]));
    EXPECT_FALSE(Session::IsSoundActive(ids[2]));
    // The rewound starts leave the journal too, so another rewind can't treat them a second time.
    ASSERT_EQ(Session::GameSoundState::Current()->journal.size(), 1u);
    EXPECT_EQ(Session::GameSoundState::Current()->journal.front().soundId, ids[0]);
    Engine::Core::Clock::Data() = savedClock;
}

// At 15 s the entries are 15, 10, 8 and 6 s old. Game 0 keeps those of 8 and 6 s, the other games
// only the one of 6 s. The span thus lies between 8 and 10 s in the first case and between 6 and 8
// s in the others.
TEST(AudioSoundControlThreaded, TheStartJournalKeepsTheRewindSpan) {
    const struct {
        int game;
        std::vector<std::int64_t> kept;
    } cases[] = {{0, {7'000'000, 9'000'000}}, {1, {9'000'000}}, {2, {9'000'000}}};
    for (const auto& c : cases) {
        PlayingSession s(c.game);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        auto& journal = Session::GameSoundState::Current()->journal;
        // Entries are added oldest first, the order in which a running game would journal them.
        for (const std::int64_t at : {0, 5'000'000, 7'000'000, 9'000'000})
            journal.push_back({1, at});
        Session::TrimStartJournal(15'000'000);
        std::vector<std::int64_t> kept;
        for (const auto& entry : journal)
            kept.push_back(entry.gameMicros);
        EXPECT_EQ(kept, c.kept) << c.game;
    }
}

} // namespace

namespace {

// Sound-list entries: the object and its volume's centre (turned by the object's rotation) place the
// sound, by the list's category and the attachment kind.
TEST(AudioSoundControlThreaded, SoundListEntriesArePlacedAtTheirVolume) {
    namespace Components = Engine::World::Components;
    // Expected positions are the object's (10, 0, 0) plus the volume's centre. The turned case
    // maps the centre (1, 1, 1) through the rotation's rows: (0, 1, 0) + (-1, 0, 0) + (0, 0, 1) =
    // (-1, 1, 1), hence (9, 1, 1). Attachment -1 or list category 0 leaves the sound unplaced, and
    // list category 7 ends up as category 2.
    PlayingSession s(1);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    WorldBuilder builder(1);
    const struct {
        std::uint8_t shape;
        bool turned;
        std::int32_t attachment;
        std::int32_t listCategory;
        std::optional<Requests::Vector> position; // none: not placed at the object
        std::int32_t category;
    } cases[] = {
        {1, false, 1, 2, Requests::Vector{11.0f, 1.0f, 1.0f}, 2},
        {2, false, 1, 2, Requests::Vector{10.0f, 3.0f, 0.0f}, 2},
        {1, true, 1, 1, Requests::Vector{9.0f, 1.0f, 1.0f}, 1},
        {1, false, -1, 2, std::nullopt, 2},
        {1, false, 1, 0, std::nullopt, 0},
        {1, false, 1, 7, Requests::Vector{11.0f, 1.0f, 1.0f}, 2},
    };
    for (const auto& c : cases) {
        auto object = builder.Object().At(10.0f, 0.0f, 0.0f);
        if (c.turned)
            object.Rotation({{{0.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}});
        vur::ziz::GameObject& o = object.Enter();
        auto sounds = std::make_shared<Components::SpatialSoundController>();
        sounds->firstVolume.shape = c.shape;
        if (c.shape == 1) {
            // Two opposite corners, (2, 2, 2) and (0, 0, 0), with the centre (1, 1, 1) between
            // them. An off-centre box is needed to show that the rotation is applied to the
            // centre.
            const float box[6] = {2.0f, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f};
            std::copy(std::begin(box), std::end(box), sounds->firstVolume.values);
        } else {
            // For shape 2 the values begin with the centre itself, so this sets its y to 3 and
            // leads to the expected (10, 3, 0).
            sounds->firstVolume.values[1] = 3.0f;
        }
        Components::Modifier list;
        list.kind = 15;
        list.payload = sounds;
        // The object stores a plain pointer to this local modifier. It is valid only for this pass
        // of the loop, which is why the list is cleared at the end.
        o.modifiers.push_back(&list);

        const std::int32_t id = Session::PlayListEntry(&o, c.attachment, c.listCategory, Hold, false);
        ASSERT_GE(id, 1);
        const Session::SoundEntry entry = *PlayingSession::Entry(id);
        EXPECT_EQ(entry.category, c.category);
        const Requests::Placement placement =
            Requests::Scheduler::Current()->requests.at(entry.handle).parameters.placement;
        EXPECT_EQ(placement.positional, c.position.has_value());
        if (c.position)
            EXPECT_EQ(placement.position, *c.position) << int(c.shape) << " " << c.turned;
        // A placed sound is keyed to its object with kind 1, so it can end with it; one that isn't
        // placed gets the global kind 2.
        EXPECT_EQ(entry.key.kind, c.position ? 1u : 2u);
        // Must come before `list` goes out of scope, because the object lives on in the builder
        // and would keep a dangling pointer.
        o.modifiers.clear();
    }
    EXPECT_EQ(Session::PlayListEntry(nullptr, -1, 2, 0x12345, false), -1) << "an event the catalog lacks";
}

} // namespace

namespace {

// The third game's level markers fade out a category over the number / 10 s at the end of the update
// that finds them; an unknown letter does nothing, and the other games keep no markers.
TEST(AudioSoundControlThreaded, LevelMarkersFadeOutTheirCategory) {
    // "KM25" names the music category and 25 / 10 = 2.5 s. The letter's case matters, so "Km25"
    // does nothing, and neither do the other two markers.
    const struct {
        const char* marker;
        bool musicEnds;
    } cases[] = {{"VUR3_KM25", true}, {"VUR3_Km25", false}, {"VUR3_KE", false}, {"VUR3_X", false}};
    for (const auto& c : cases) {
        PlayingSession s(2);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        const std::int32_t music = s.Play(Hold, 0);
        const std::int32_t voice = s.Play(Hold, 1);
        ASSERT_GE(music, 1);
        const Requests::Identity emitter{Session::SoundKey{2, 0}.OwnerKey(), 2, 0};
        // The callback only stores the marker, whether or not it has a meaning, so the batch holds
        // one entry in each case. It is interpreted later, in Session::Update.
        Requests::Scheduler::Current()->Callbacks().text(emitter, c.marker);
        ASSERT_EQ(Session::MarkerBatches::Current()->current[2].size(), 1u);
        Session::Update();
        EXPECT_TRUE(Session::MarkerBatches::Current()->queued.empty());
        // After 2 s the 2.5 s fade is still running, so the music is active for each marker. One
        // more second passes its end, and the zero step lets the session learn of it. The voice
        // sound, in another category, has to survive throughout.
        Session::UpdateRequests(2.0);
        EXPECT_TRUE(Session::IsSoundActive(music)) << c.marker << ": still fading after 2 s";
        Session::UpdateRequests(1.0);
        Session::UpdateRequests(0.0);
        EXPECT_EQ(Session::IsSoundActive(music), !c.musicEnds) << c.marker;
        EXPECT_TRUE(Session::IsSoundActive(voice)) << c.marker;
    }
    PlayingSession first(0);
    ASSERT_TRUE(first.ready) << first.kit.Error();
    EXPECT_EQ(Session::MarkerBatches::Current(), nullptr);
}

} // namespace

namespace {

// Ends a sound as a finished one does: stopped, then gone after the next update.
void EndSound(std::int32_t id) {
    Session::FadeOutSound(id, 0.0f);
    Session::UpdateRequests(0.0);
}

// Index 0 is base music, 3 a situation and 6 a cue. Base and cue make two playing layers.
// Selecting situation 3 now returns -1 and only notes the 3 as deferred. When the cue is over, the
// next step makes the situation current and moves the base music to `previous`.
TEST(AudioFirstGameMusicThreaded, ASituationSelectedUnderACueWaitsForTheCueToEnd) {
    PlayingSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::FirstGameMusic& music = *Session::FirstGameMusic::Current();
    const std::int32_t base = Session::PlayMusicCue(0, Hold);
    ASSERT_GE(base, 1) << "the first base music starts at once";
    EXPECT_EQ(Session::PlayMusicCue(3, OtherHold), -1) << "a situation's sound is only recorded";
    const std::int32_t cue = Session::PlayMusicCue(6, Hold);
    ASSERT_GE(cue, 1);
    EXPECT_EQ(Session::PlayingMusicLayers(), 2u);
    EXPECT_EQ(Session::SelectMusic(3), -1);
    EXPECT_EQ(music.deferred, 3u);

    EndSound(cue);
    // Ending the cue's sound changes nothing in the music state by itself; this step notices it,
    // clears the cue and starts the deferred situation. The deferred value 7 then means that
    // nothing is waiting.
    Session::StepGameSound(1.0f / 60.0f);
    EXPECT_EQ(music.cue, Session::MusicLayer{});
    EXPECT_EQ(music.deferred, 7u);
    EXPECT_EQ(music.current.index, 3u);
    EXPECT_EQ(music.current.sound, OtherHold);
    EXPECT_TRUE(music.current.IsPlaying());
    EXPECT_EQ(music.previous, (Session::MusicLayer{0, Hold, base}));
}

TEST(AudioFirstGameMusicThreaded, UnderAVoiceLineTheNewBaseMusicWaitsForTheOldToFade) {
    PlayingSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::FirstGameMusic& music = *Session::FirstGameMusic::Current();
    const std::int32_t old = Session::PlayMusicCue(0, Hold);
    ASSERT_GE(old, 1);
    // Set by hand in place of a real voice line. It stays set to the end, so what the new music
    // waits for is the old music's fade and not the end of the line.
    music.voiceLinePlaying = true;
    EXPECT_EQ(Session::PlayMusicCue(0, OtherHold), -1);
    EXPECT_TRUE(music.pending);
    // The new layer is already current, but with instance -1 as nothing plays for it yet;
    // `pending` tells the step to start it later.
    EXPECT_EQ(music.current, (Session::MusicLayer{0, OtherHold, -1}));
    Session::StepGameSound(1.0f / 60.0f);
    EXPECT_EQ(music.current.instance, -1) << "the old music still fades";
    Session::UpdateRequests(0.5);
    EXPECT_TRUE(Session::IsSoundActive(old)) << "a 1 s fade";
    // 0.5 + 0.75 = 1.25 s is past the 1 s fade. The zero step then reports the end, which the
    // following StepGameSound needs to see before it starts the waiting music.
    Session::UpdateRequests(0.75);
    Session::UpdateRequests(0.0);
    EXPECT_FALSE(Session::IsSoundActive(old));
    Session::StepGameSound(1.0f / 60.0f);
    EXPECT_FALSE(music.pending);
    EXPECT_TRUE(music.current.IsPlaying());
    EXPECT_EQ(music.previous.instance, -1) << "a silent history layer forgets its instance";
}

TEST(AudioFirstGameMusicThreaded, RefreshingRestartsTheMusicOnceForANewSound) {
    PlayingSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::FirstGameMusic& music = *Session::FirstGameMusic::Current();
    // For index 1 this only records the sound; SelectMusic starts it.
    Session::PlayMusicCue(1, Hold);
    const std::int32_t first = Session::SelectMusic(1);
    ASSERT_GE(first, 1);
    EXPECT_EQ(Session::SelectMusic(1), -1) << "the same sound plays already";
    // Recording another sound for the current index doesn't disturb what is playing. The change
    // takes effect at the next RefreshMusic.
    Session::PlayMusicCue(1, OtherHold);
    EXPECT_EQ(music.current.instance, first);
    Session::RefreshMusic();
    EXPECT_EQ(music.current.sound, OtherHold);
    EXPECT_NE(music.current.instance, first);
    // No request update runs between the two counts, so no sound can end in between and an equal
    // count means that none was started.
    const std::size_t sounds = Session::Sounds().size();
    Session::RefreshMusic();
    EXPECT_EQ(Session::Sounds().size(), sounds) << "nothing new to restart";
}

TEST(AudioFirstGameMusicThreaded, ARewindStartsTheBaseMusicAgain) {
    PlayingSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    Session::FirstGameMusic& music = *Session::FirstGameMusic::Current();
    const std::int32_t base = Session::PlayMusicCue(0, Hold);
    // The base music is ended first, so the music found playing after the rewind must be a new
    // instance.
    EndSound(base);
    Session::OnWorldRewound();
    EXPECT_TRUE(music.current.IsPlaying());
    EXPECT_NE(music.current.instance, base);
}

// In the other games there is no music state, and the music calls must still be harmless to make:
// they return -1 and count 0 layers.
TEST(AudioFirstGameMusicThreaded, OnlyTheFirstGameHasTheMusicState) {
    for (const int game : {1, 2}) {
        PlayingSession s(game);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        EXPECT_EQ(Session::FirstGameMusic::Current(), nullptr);
        EXPECT_EQ(Session::PlayMusicCue(0, Hold), -1);
        EXPECT_EQ(Session::SelectMusic(0), -1);
        EXPECT_EQ(Session::PlayingMusicLayers(), 0u);
    }
}

} // namespace
