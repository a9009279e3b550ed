// The session's sound work of one fixed step in the first game (StepGameSound, StepVoiceLines and
// Update) over 500 sounds on objects that move every step, every sound channel busy, 10 voice lines
// queued and the playback
// service running on a loopback output (each step's mixing outside the measured time). Update builds
// every sound's play parameters again from its object and hands them to the scheduler, then steps it.
// Prints the step's time as a share of the 16.67 ms fixed step (goal: under 5 %), the step against the
// scheduler's own frame over the same requests with parameters made beforehand (the reference, measured
// in the same run), and the heap allocations per step of both.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "core/Clock.h"
#include "support/AudioAssetKit.h"
#include "support/AudioBankWriter.h"
#include "support/AudioSessionKit.h"
#include "support/EventGraphKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Audio;
using namespace Karnwick::Testing;

constexpr int SoundCount = 500;
constexpr int ToneEvery = 10; // one sound in ten sounds a tone, the others hold without a voice
constexpr double StepMicros = 1e6 / 60.0;
constexpr std::uint32_t ToneEvent = 0x600, HoldEvent = 0x700, LineEvent = 0x701;

struct Scene {
    AudioSessionKit kit{0};
    std::unique_ptr<WorldBuilder> world;
    std::vector<vur::ziz::GameObject*> objects;
    std::vector<std::int32_t> ids;
    std::vector<Requests::PlayParameters> prepared;
    bool ready = false;
    std::uint64_t step = 0;
    double allocationsPerStep = 0.0;
    double referenceAllocationsPerStep = 0.0;

    Scene() {
        AudioBankWriter hold(0);
        hold.Event(HoldSwitch(HoldEvent, 1)).Event(KeyLevelNode(0x7ff, 0.0f)).Event(HoldSwitch(LineEvent, 1));
        kit.Project().BankSet("all", {"ton", "hld"});
        kit.Folder()
            .Sound("sound/ton.sb0", ToneBank(0, ToneEvent).Build().bytes)
            .Sound("sound/hld.sb0", hold.Build().bytes);
        if (!kit.Initialize() || !kit.LoadBankSets({"all"}))
            return;
        world = std::make_unique<WorldBuilder>(0);
        for (int i = 0; i < SoundCount; ++i) {
            vur::ziz::GameObject& object =
                world->BoxAt(static_cast<float>(i % 25), static_cast<float>(i / 25), 0.0f, 0.5f);
            objects.push_back(&object);
            ids.push_back(Session::PlayEventAt(&object, 2, i % ToneEvery == 0 ? ToneEvent : HoldEvent, true));
        }
        // Every channel busy: base music, a sound-list type, ambience and a one-off type on channels 0 to 3.
        for (const std::int32_t slot : {2, 21, 13, 17})
            Session::PlayOnSlot(slot, static_cast<std::int32_t>(slot == 2 ? HoldEvent : LineEvent), -1,
                                nullptr);
        Engine::Core::Clock::Data().gameSeconds = 1.0f;
        for (int i = 0; i < 10; ++i)
            Session::OnVoiceMessageEvent(objects[static_cast<std::size_t>(i)], LineEvent, 0, 100.0f);
        ready = Session::Sounds().size() >= static_cast<std::size_t>(SoundCount);
    }

    void Move() {
        const float t = static_cast<float>(step % 600) / 60.0f;
        for (std::size_t i = 0; i < objects.size(); ++i)
            objects[i]->worldTransform.matrix.SetTranslation(
                {static_cast<float>(i % 25) + std::sin(t + static_cast<float>(i)),
                 static_cast<float>(i / 25) + std::cos(t), 0.0f});
        ++step;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void GameSoundStep(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the session did not start its sounds");
        return;
    }
    std::uint64_t steps = 0, allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Move();
        state.ResumeTiming();
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        Session::StepGameSound(1.0f / 60.0f);
        Session::StepVoiceLines();
        Session::Update();
        allocations += Karnwick::Bench::HeapAllocations() - before;
        ++steps;
        state.PauseTiming();
        scene.kit.Services().Render(800);
        state.ResumeTiming();
    }
    scene.allocationsPerStep = steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
    state.counters["sounds"] = static_cast<double>(Session::Sounds().size());
}
BENCHMARK(GameSoundStep)->Unit(benchmark::kMicrosecond);

// The reference: the scheduler's own frame over the same requests, their parameters made before the
// measured time.
void SchedulerFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.ready) {
        state.SkipWithError("the session did not start its sounds");
        return;
    }
    Requests::Scheduler& scheduler = *Requests::Scheduler::Current();
    const auto sounds = Session::Sounds();
    std::vector<Requests::PlayParameters> parameters(sounds.size());
    std::uint64_t steps = 0, allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Move();
        // The objects' sounds come first (the lowest ids); the channels' sounds follow and stay put.
        for (std::size_t i = 0; i < sounds.size() && i < scene.objects.size(); ++i) {
            const Engine::Math::Vec3 p = scene.objects[i]->worldTransform.matrix.Translation();
            parameters[i].placement.positional = true;
            parameters[i].placement.position = {p.x, p.y, p.z};
        }
        state.ResumeTiming();
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        for (std::size_t i = 0; i < sounds.size(); ++i)
            scheduler.UpdateRequestParameters(sounds[i].second.handle, parameters[i]);
        (void)scheduler.Update(1.0 / 60.0);
        allocations += Karnwick::Bench::HeapAllocations() - before;
        ++steps;
        state.PauseTiming();
        scene.kit.Services().Render(800);
        state.ResumeTiming();
    }
    scene.referenceAllocationsPerStep =
        steps ? static_cast<double>(allocations) / static_cast<double>(steps) : 0.0;
}
BENCHMARK(SchedulerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    Scene& scene = TheScene();
    const double stepMicros = reporter.Seconds("GameSoundStep") * 1e6;
    const double referenceMicros = reporter.Seconds("SchedulerFrame") * 1e6;
    std::printf("Game sound step, %zu sounds (500 on moving objects, the rest on the busy channels), 10 "
                "queued voice lines: %.1f us, %.4f of the "
                "16.67 ms step (goal under 0.05)\n",
                Session::Sounds().size(), stepMicros, stepMicros / StepMicros);
    std::printf("Game sound step against the scheduler's own frame: %.2f times\n",
                referenceMicros > 0.0 ? stepMicros / referenceMicros : 0.0);
    std::printf("Game sound step: %.3f heap allocations per step (the scheduler's frame alone: %.3f)\n",
                scene.allocationsPerStep, scene.referenceAllocationsPerStep);
    return 0;
}
