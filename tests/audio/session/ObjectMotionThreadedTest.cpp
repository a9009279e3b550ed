// Object motion in the game sound: a sound on a moving body and a listener on a moving body carry their
// velocities, so the output's Doppler shift moves the heard tone; the speed and model-instance layer
// inputs read the owner's dynamics record and its kind-31 instance list.
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "audio/vusk/Item.h"
#include "support/AudioSessionKit.h"
#include "support/AudioThemeKit.h"
#include "support/ChildTestRun.h"
#include "support/EventGraphKit.h"
#include "support/TempFolder.h"
#include "support/ToneAnalysis.h"
#include "support/WaveFiles.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GameObject.h"
#include "world/objects/MotionRecord.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

using namespace Engine::Audio;
using namespace Karnwick::Testing;
using Engine::Math::Vec3;

namespace {

constexpr std::uint32_t HeldSilence = 0x700, Positional = 0x800, Switching = 0x801;
// OpenAL's speed of sound and Doppler factor, which the output leaves at their defaults.
constexpr double SpeedOfSound = 343.3;
constexpr double Towards = 34.33; // a tenth of the speed of sound
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// A bank of looping 440 Hz and 660 Hz tones: a held silent event, a positional tone event whose voices
// take the game's position and velocity, and an event whose layered item plays the 440 Hz tone while the
// owner's speed (layer value 1) is at most 5 and the 660 Hz tone above 6.
std::vector<std::uint8_t> MotionBank(int game) {
    ThemeBankBuilder bank(game);
    // 4800 frames at 48 kHz hold whole cycles of both tones, so the loops have no seam.
    const std::uint32_t low = bank.ToneSample(440.0, 1, 48000, 4800, true);
    const std::uint32_t high = bank.ToneSample(660.0, 1, 48000, 4800, true);
    const auto curve = [](std::int32_t below, std::int32_t above) {
        return Vusk::Curve{Vusk::Curve::LevelMode, 1, {{0, below}, {5, below}, {6, above}}};
    };
    Vusk::Item layered;
    layered.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Layered);
    layered.children = {{.itemIndex = low, .curves = {curve(0, Vusk::SilentLevel)}},
                        {.itemIndex = high, .curves = {curve(Vusk::SilentLevel, 0)}}};
    layered.count = 2;
    const std::uint32_t switched = bank.Item(layered);

    Vusk::Event positional;
    positional.eventId = Positional;
    positional.nodeType = static_cast<std::uint32_t>(Vusk::NodeType::Play);
    positional.index = low;
    positional.basePitch = 0x10000;
    positional.distance = {-2, -2, -2, -2}; // the project's: minimum 1, maximum 100
    positional.allowsPlayFlag0 = true;
    positional.allowsPlayFlag2 = true;
    Vusk::Event layers = positional;
    layers.eventId = Switching;
    layers.index = switched;
    layers.allowsPlayFlag0 = false;
    layers.liveParameters = true;
    layers.layerValueMask = 1u << 1;
    bank.Writer().Event(HoldSwitch(HeldSilence, 1)).Event(KeyLevelNode(0x7ff, 0.0f)).Event(positional).Event(layers);
    return bank.Bytes();
}

struct MotionSession {
    explicit MotionSession(int game = 1, bool deviceOutput = false) : kit(game), world(game) {
        if (deviceOutput)
            kit.outputSettings = {};
        kit.Project().BankSet("all", {"mot"});
        kit.Folder().Sound("sound/mot.sb0", MotionBank(game));
        ready = kit.Initialize() && kit.LoadBankSets({"all"});
        Session::ListenerBinding::Current().positionToken = 0;
        Session::ListenerBinding::Current().orientationToken = 0;
        Session::ListenerBinding::Current().anchorSwitch = 0;
    }
    ~MotionSession() { Session::ListenerBinding::Current() = savedListener; }

    // A body with a dynamics record (flag 0x4) at the position.
    vur::ziz::GameObject& Body(const Vec3& at, const Vec3& momentum, float inverseMass = 1.0f) {
        vur::ziz::GameObject& body = world.Object(0x1000 | vur::ziz::ObjectFlags::Dynamics).At(at.x, at.y, at.z).Enter();
        body.dynamics->momentum = momentum;
        body.dynamics->inverseMass = inverseMass;
        return body;
    }
    std::int32_t Play(std::uint32_t event, std::int32_t category, const vur::ziz::GameObject* owner) {
        Session::PlayRequest request;
        request.eventId = event;
        request.category = category;
        if (owner)
            request.key = {1, Engine::World::Objects::TokenOf(owner)};
        return Session::PlayEvent(request);
    }
    // Game frames of 1/60 s, each followed by its 800 frames of mixed output, until the tone of the
    // frequency sounds (a start or a switch may take a few passes of the service threads on a busy
    // machine); then, after five frames for a change of parameters to arrive, the left channel of fifteen
    // frames (a quarter second).
    std::vector<float> Hear(double hertz) {
        const auto frame = [this] {
            Session::Update();
            return ChannelOf(kit.Services().Render(800), LeftChannel);
        };
        for (int waited = 0; waited < 600 && ToneAmplitude(frame(), 48000.0, hertz) < 0.02; ++waited) {
        }
        for (int skipped = 0; skipped < 5; ++skipped)
            frame();
        std::vector<float> heard;
        for (int measured = 0; measured < 15; ++measured) {
            const std::vector<float> part = frame();
            heard.insert(heard.end(), part.begin(), part.end());
        }
        return heard;
    }

    // Stops every sound and updates until the session has forgotten them.
    void EndSounds() {
        Session::StopAllSounds();
        for (int frame = 0; frame < 600 && !Session::Sounds().empty(); ++frame) {
            Session::Update();
            kit.Services().Render(800);
        }
        ASSERT_TRUE(Session::Sounds().empty());
    }

    AudioSessionKit kit;
    WorldBuilder world;
    Session::ListenerBinding savedListener = Session::ListenerBinding::Current();
    bool ready = false;
};

double AmplitudeAt(const std::vector<float>& left, double hertz) {
    return ToneAmplitude(left, 48000.0, hertz);
}

// The tone is heard at the frequency and not at the other.
void ExpectHeardAt(const std::vector<float>& left, double hertz, double not_, const std::string& what) {
    EXPECT_GT(AmplitudeAt(left, hertz), 0.05) << what << ": nothing at " << hertz << " Hz";
    EXPECT_LT(AmplitudeAt(left, not_), 0.2 * AmplitudeAt(left, hertz)) << what << ": still at " << not_ << " Hz";
}

TEST(AudioObjectMotionThreaded, TheMotionRecordIsTheDynamicsRecord) {
    WorldBuilder world(1);
    vur::ziz::GameObject& body = world.Object(0x1000 | vur::ziz::ObjectFlags::Dynamics).Enter();
    body.dynamics->momentum = {3.0f, 4.0f, 0.0f};
    body.dynamics->inverseMass = 2.0f;
    const std::optional<Engine::World::Objects::Motion> motion = Engine::World::Objects::MotionRecord(&body);
    ASSERT_TRUE(motion);
    EXPECT_EQ(motion->Velocity().x, 6.0f);
    EXPECT_EQ(motion->Velocity().y, 8.0f);
    EXPECT_EQ(motion->Speed(), 10.0f);
    EXPECT_FALSE(Engine::World::Objects::MotionRecord(&world.Object(0x1000).Enter().Get())) << "no flag 0x4";
    body.flagWord &= ~vur::ziz::ObjectFlags::Dynamics;
    EXPECT_FALSE(Engine::World::Objects::MotionRecord(&body)) << "a record without the flag is not read";
    body.flagWord |= vur::ziz::ObjectFlags::Dynamics;
    EXPECT_FALSE(Engine::World::Objects::MotionRecord(nullptr));
}

// A body 2 units ahead of the listener: approaching at a tenth of the speed of sound the tone rises to
// 440 x c / (c - v), going away it falls to 440 x c / (c + v); without a motion record, or for a category
// that is not placed, it stays at 440 Hz.
TEST(AudioObjectMotionThreaded, ASoundOnAMovingBodyIsShiftedByItsVelocity) {
    const struct {
        const char* name;
        bool record;
        Vec3 momentum;
        float inverseMass;
        std::int32_t category;
        double hertz;
    } cases[] = {
        {"coming at the listener", true, {0.0f, -34.33f, 0.0f}, 1.0f, 2, 440.0 * SpeedOfSound / (SpeedOfSound - Towards)},
        {"momentum times the inverse mass", true, {0.0f, -17.165f, 0.0f}, 2.0f, 1, 440.0 * SpeedOfSound / (SpeedOfSound - Towards)},
        {"going away", true, {0.0f, 34.33f, 0.0f}, 1.0f, 2, 440.0 * SpeedOfSound / (SpeedOfSound + Towards)},
        {"no dynamics record", false, {}, 1.0f, 2, 440.0},
        {"a category without position", true, {0.0f, -34.33f, 0.0f}, 1.0f, 0, 440.0},
        {"a momentum that is not a number", true, {0.0f, NaN, 0.0f}, 1.0f, 2, 440.0},
        {"an infinite inverse mass", true, {0.0f, -34.33f, 0.0f}, Infinity, 2, 440.0},
    };
    MotionSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    for (const auto& c : cases) {
        vur::ziz::GameObject& body = c.record ? s.Body({0.0f, 2.0f, 0.0f}, c.momentum, c.inverseMass)
                                              : s.world.BoxAt(0.0f, 2.0f, 0.0f, 1.0f);
        const std::int32_t id = s.Play(Positional, c.category, &body);
        ASSERT_GE(id, 1) << c.name;
        const std::vector<float> left = s.Hear(c.hertz);
        ExpectHeardAt(left, c.hertz, c.hertz == 440.0 ? 488.9 : 440.0, c.name);
        s.EndSounds();
    }
}

// The same shift, heard end to end through OpenAL's wave driver: a child process plays the tone of a body
// coming at the listener in real time, stepping the game sound every 1/60 s, and the parent reads back
// the file the driver wrote. (Its own suite: a real-time output has no place in the sanitizer run of the
// threaded suites, which the loopback cases above cover.)
TEST(AudioObjectMotionWave, TheShiftIsHeardInTheWaveOutput) {
    if (std::getenv("KARNWICK_MOTION_WAVE_CHILD")) {
        MotionSession s(1, true);
        ASSERT_TRUE(s.ready) << s.kit.Error();
        vur::ziz::GameObject& body = s.Body({0.0f, 2.0f, 0.0f}, {0.0f, static_cast<float>(-Towards), 0.0f});
        ASSERT_GE(s.Play(Positional, 2, &body), 1);
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 1; frame <= 48; ++frame) {
            Session::Update();
            std::this_thread::sleep_until(start + frame * std::chrono::microseconds(16667));
        }
        return;
    }
    TempFolder folder(false);
    const std::filesystem::path wave = folder / "out.wav";
    const std::filesystem::path configuration =
        folder.Write("openal.conf", "[general]\nhrtf = false\n[wave]\nfile = " + wave.string() + "\n");
    const std::filesystem::path output = folder / "child.txt";
    ASSERT_EQ(RunTestInChild("AudioObjectMotionWave.TheShiftIsHeardInTheWaveOutput",
                             {"KARNWICK_MOTION_WAVE_CHILD=1", "ALSOFT_DRIVERS=wave",
                              "ALSOFT_CONF=" + configuration.string()},
                             output),
              0)
        << ReadFileBytes(output);
    const std::optional<WaveSamples> samples = ReadWaveFile(wave);
    ASSERT_TRUE(samples);
    ASSERT_GT(samples->Frames(), samples->rate / 2);
    const std::vector<float> left = samples->Channel(0);
    // The loudest quarter second of the last half: a real-time output on a busy machine may drop a
    // buffer now and then, and the file may end before the child's last frames.
    const double rising = 440.0 * SpeedOfSound / (SpeedOfSound - Towards);
    const std::size_t window = samples->rate / 4;
    double best = 0.0, atBest440 = 0.0;
    const std::size_t half = samples->rate / 2;
    const std::size_t first = std::max(window, left.size() > half ? left.size() - half : 0);
    for (std::size_t end = left.size(); end >= first; end -= window / 4) {
        const std::span<const float> part = std::span<const float>(left).subspan(end - window, window);
        const double amplitude = ToneAmplitude(part, samples->rate, rising);
        if (amplitude > best) {
            best = amplitude;
            atBest440 = ToneAmplitude(part, samples->rate, 440.0);
        }
    }
    EXPECT_GT(best, 0.05) << samples->Frames() << " frames";
    EXPECT_LT(atBest440, 0.2 * best);
}

// The per-frame resend carries the body's velocity as it changes: still, then approaching, then a
// velocity that is not finite, sent as none.
TEST(AudioObjectMotionThreaded, ASoundsVelocityFollowsItsBodyFromStepToStep) {
    MotionSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    vur::ziz::GameObject& body = s.Body({0.0f, 2.0f, 0.0f}, {});
    const std::int32_t id = s.Play(Positional, 2, &body);
    ASSERT_GE(id, 1);
    const double rising = 440.0 * SpeedOfSound / (SpeedOfSound - Towards);
    ExpectHeardAt(s.Hear(440.0), 440.0, rising, "still");
    body.dynamics->momentum = {0.0f, static_cast<float>(-Towards), 0.0f};
    ExpectHeardAt(s.Hear(rising), rising, 440.0, "approaching");
    body.dynamics->momentum.y = NaN;
    ExpectHeardAt(s.Hear(440.0), 440.0, rising, "not a number");
    EXPECT_TRUE(Session::IsSoundActive(id)) << "the update with a bad velocity still reached the sound";
}

// The listener placed at a body that moves towards a still source hears the tone raised by (c + v) / c;
// once its object is gone the listener has no velocity.
TEST(AudioObjectMotionThreaded, TheListenerMovesWithItsPositionObject) {
    MotionSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    vur::ziz::GameObject& listener = s.Body({0.0f, 0.0f, 0.0f}, {0.0f, static_cast<float>(Towards), 0.0f});
    Session::ListenerBinding::Current().positionToken = Engine::World::Objects::TokenOf(&listener);
    EXPECT_FLOAT_EQ(Session::BuildListenerFrame().velocity.y, static_cast<float>(Towards));
    vur::ziz::GameObject& source = s.Body({0.0f, 2.0f, 0.0f}, {});
    ASSERT_GE(s.Play(Positional, 2, &source), 1);
    const double raised = 440.0 * (SpeedOfSound + Towards) / SpeedOfSound;
    ExpectHeardAt(s.Hear(raised), raised, 440.0, "listener approaching");

    Engine::World::DestroyObject(&listener, 0);
    const Session::ListenerFrame frame = Session::BuildListenerFrame();
    EXPECT_EQ(frame.velocity.x, 0.0f);
    EXPECT_EQ(frame.velocity.y, 0.0f);
    EXPECT_EQ(frame.velocity.z, 0.0f);
    ExpectHeardAt(s.Hear(440.0), 440.0, raised, "listener gone");
}

TEST(AudioObjectMotionThreaded, TheSpeedInputIsTheOwnersRoundedSpeed) {
    MotionSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const auto& input = Requests::Scheduler::Current()->Callbacks().layerInput;
    const struct {
        const char* name;
        bool record;
        Vec3 momentum;
        float inverseMass;
        std::int32_t value;
    } cases[] = {
        {"momentum (3, 4, 0) at inverse mass 2", true, {3.0f, 4.0f, 0.0f}, 2.0f, 10},
        {"2.5 rounds to even", true, {2.5f, 0.0f, 0.0f}, 1.0f, 2},
        {"3.5 rounds to even", true, {0.0f, 0.0f, -3.5f}, 1.0f, 4},
        {"2.6 rounds up", true, {0.0f, 2.6f, 0.0f}, 1.0f, 3},
        {"25 is clamped", true, {25.0f, 0.0f, 0.0f}, 1.0f, 20},
        {"a negative factor", true, {1.0f, 0.0f, 0.0f}, -3.0f, 0},
        {"still", true, {}, 1.0f, 0},
        {"no dynamics record", false, {}, 1.0f, 0},
        {"a momentum that is not a number", true, {NaN, 0.0f, 0.0f}, 1.0f, 0},
        {"an infinite momentum", true, {Infinity, 0.0f, 0.0f}, 1.0f, 0},
        {"an infinite inverse mass", true, {1.0f, 0.0f, 0.0f}, Infinity, 0},
    };
    for (const auto& c : cases) {
        vur::ziz::GameObject& owner =
            c.record ? s.Body({}, c.momentum, c.inverseMass) : s.world.BoxAt(0.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_GE(s.Play(HeldSilence, 2, &owner), 1) << c.name;
        const Requests::Identity identity{(1ull << 32) | Engine::World::Objects::TokenOf(&owner), 2, 0};
        EXPECT_EQ(input(identity, 1, Requests::LayerInput::Value), c.value) << c.name;
        EXPECT_EQ(input(identity, 1, Requests::LayerInput::Flag), c.value != 0 ? 1 : 0) << c.name;
    }
    ASSERT_GE(s.Play(HeldSilence, 2, nullptr), 1);
    EXPECT_EQ(input({2ull << 32, 2, 0}, 1, Requests::LayerInput::Value), 0) << "a sound without an owner";

    vur::ziz::GameObject& gone = s.Body({}, {7.0f, 0.0f, 0.0f});
    ASSERT_GE(s.Play(HeldSilence, 2, &gone), 1);
    const Requests::Identity identity{(1ull << 32) | Engine::World::Objects::TokenOf(&gone), 2, 0};
    EXPECT_EQ(input(identity, 1, Requests::LayerInput::Value), 7);
    Engine::World::DestroyObject(&gone, 0);
    EXPECT_EQ(input(identity, 1, Requests::LayerInput::Value), 0) << "an owner destroyed after the start";
}

TEST(AudioObjectMotionThreaded, TheModelInstanceInputIsTheShareOfLiveInstances) {
    MotionSession s(0);
    ASSERT_TRUE(s.ready) << s.kit.Error();
    const auto& input = Requests::Scheduler::Current()->Callbacks().layerInput;
    const auto instances = [](std::vector<std::uint8_t> enabled) {
        auto state = std::make_shared<Engine::World::ModelInstances::State>();
        for (const std::uint8_t on : enabled) {
            Engine::World::ModelInstances::Entry entry;
            entry.enabled = on;
            state->instances.push_back(entry);
        }
        return state;
    };
    const struct {
        const char* name;
        bool enabled; // the owner carries modifiers (flag 0x2000)
        std::vector<std::shared_ptr<void>> kind31; // null: a kind-31 modifier without a payload
        std::int32_t value;
    } cases[] = {
        {"three of four live", true, {instances({1, 0, 1, 1})}, 75},
        {"one of three", true, {instances({0, 1, 0})}, 33},
        {"all live", true, {instances({1, 1})}, 100},
        {"no entries", true, {instances({})}, 0},
        {"no kind-31 modifier", true, {}, 0},
        {"the first one has no payload", true, {nullptr, instances({1, 1})}, 0},
        {"modifiers not enabled", false, {instances({1, 1, 1, 1})}, 0},
    };
    for (const auto& c : cases) {
        vur::ziz::GameObject& owner = s.world.BoxAt(0.0f, 0.0f, 0.0f, 1.0f);
        if (c.enabled)
            owner.flagWord |= vur::ziz::ObjectFlags::Behaviour;
        std::vector<Engine::World::Components::Modifier> modifiers(c.kind31.size() + 1);
        modifiers[0].kind = 18; // another kind before them
        for (std::size_t i = 0; i < c.kind31.size(); ++i) {
            modifiers[i + 1].kind = Engine::World::ModelInstances::Kind;
            modifiers[i + 1].payload = c.kind31[i];
        }
        for (Engine::World::Components::Modifier& modifier : modifiers)
            owner.modifiers.push_back(&modifier);
        ASSERT_GE(s.Play(HeldSilence, 2, &owner), 1) << c.name;
        const Requests::Identity identity{(1ull << 32) | Engine::World::Objects::TokenOf(&owner), 2, 0};
        EXPECT_EQ(input(identity, 3, Requests::LayerInput::Value), c.value) << c.name;
        EXPECT_EQ(input(identity, 3, Requests::LayerInput::Flag), c.value != 0 ? 1 : 0) << c.name;
        owner.modifiers.clear();
    }
}

// An event whose layered item switches on the owner's speed plays its first tone while the body is still
// and its second once the body moves faster than the switch point.
TEST(AudioObjectMotionThreaded, ALayerSwitchesOnTheOwnersSpeed) {
    MotionSession s;
    ASSERT_TRUE(s.ready) << s.kit.Error();
    vur::ziz::GameObject& body = s.Body({0.0f, 2.0f, 0.0f}, {});
    ASSERT_GE(s.Play(Switching, 2, &body), 1);
    ExpectHeardAt(s.Hear(440.0), 440.0, 660.0, "still");
    body.dynamics->momentum = {10.0f, 0.0f, 0.0f};
    ExpectHeardAt(s.Hear(660.0), 660.0, 440.0, "moving at 10");
    body.dynamics->momentum = {4.0f, 0.0f, 0.0f};
    ExpectHeardAt(s.Hear(440.0), 440.0, 660.0, "slowed to 4");
}

} // namespace
