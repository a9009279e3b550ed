// One frame of the request scheduler over 256 requests that follow moving objects, with the playback
// service running on a loopback output: every request gets its new position (UpdateRequestParameters),
// then the scheduler's update steps the graphs (live event switches, item sequences, switch items that
// re-evaluate) and the fade-ins, arbitrates the voices and pushes the parameters; each frame's mixing runs
// outside the measured time. Prints the frame's time as a share of the 16.67 ms fixed step (goal: under
// 5 %), the same for the main thread's CPU time alone, the frame against the item player's own frame over
// the same requests (the reference, measured in the same run), and the heap allocations per frame of both.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "audio/playback/Playback.h"
#include "audio/requests/Scheduler.h"
#include "support/EventGraphKit.h"
#include "support/PlaybackKit.h"
#include "support/RequestKit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

using namespace Engine::Audio;
using namespace Karnwick::Testing;

constexpr int RequestCount = 256;
constexpr double StepMicros = 1e6 / 60.0;
constexpr double Step = 1.0 / 60.0;

Vusk::Event PlayEvent(std::uint32_t id, std::uint32_t item, double fade) {
    Vusk::Event e = PlayNode(id, item);
    e.fadeTime = static_cast<std::int32_t>(fade * 65536.0);
    e.liveParameters = true;
    e.allowsPlayFlag0 = true;
    e.gameValuesEnabled = true;
    e.gameValueMaskFirst = e.gameValueMaskLater = 1;
    return e;
}

double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct Scene {
    PlaybackKit playback{Playback::ServiceLimits{8192, 4096, 256, 0x10000000}};
    std::unique_ptr<Requests::Scheduler> scheduler;
    std::shared_ptr<const Assets::Bank> bank;
    std::vector<std::uint64_t> handles;
    std::vector<Requests::PlayParameters> parameters;
    double allocationsPerFrame = 0.0;
    std::uint64_t frame = 0;

    Scene() {
        RequestBankBuilder builder(2);
        const auto a = builder.ToneSample(440.0, 1, 48000, 4800, true);
        const auto b = builder.ToneSample(660.0, 1, 48000, 2400);
        const auto c = builder.ToneSample(550.0, 1, 48000, 2400);
        const auto sequence = builder.Sequence({b, c}, RequestBankBuilder::Loop{0, 1, 0});
        const auto pick = builder.Switch(0, {{a, 0}, {sequence, 1}}, -1, true);
        // Events: 0 a live switch on variable 0 whose default is 1; 1 plays the looping tone; 2 the sequence;
        // 3 the switch item.
        Vusk::Event live = HoldSwitch(200, 1);
        builder.Writer().Event(live);
        builder.Writer().Event(PlayEvent(201, a, 0.25));
        builder.Writer().Event(PlayEvent(202, sequence, 0.0));
        builder.Writer().Event(PlayEvent(203, pick, 0.1));
        bank = builder.Build();
        auto project = std::make_shared<Vusk::Project>(*GraphProject(2));
        Requests::SchedulerCallbacks callbacks;
        callbacks.gameValue = [this](const Requests::Identity& who, std::int32_t) {
            return static_cast<std::int32_t>((who.objectKey + frame / 600) % 2);
        };
        callbacks.random = [] { return 1234u; };
        scheduler = std::make_unique<Requests::Scheduler>(project, callbacks);
        scheduler->voiceBudget = 1024;
        for (int i = 0; i < RequestCount; ++i) {
            Requests::PlayParameters p;
            p.placement.positional = true;
            p.placement.distanceAttenuation = true;
            p.placement.position = {static_cast<float>(i % 16), static_cast<float>(i / 16), 0.0f};
            const std::uint64_t event = static_cast<std::uint64_t>(i % 4);
            const auto started =
                scheduler->StartRequest({bank, event}, {static_cast<std::uint64_t>(i), 1, 0}, p);
            if (started.handle == 0)
                continue;
            handles.push_back(started.handle);
            parameters.push_back(p);
            if (i % 64 == 63)
                Playback::Synchronize();
        }
        for (int i = 0; i < 3; ++i) {
            Frame();
            playback.Render(800);
        }
    }

    void Move() {
        const float t = static_cast<float>(frame % 600) * static_cast<float>(Step);
        for (std::size_t i = 0; i < handles.size(); ++i) {
            Requests::PlayParameters& p = parameters[i];
            p.placement.position[0] = static_cast<float>(i % 16) + std::sin(t + static_cast<float>(i));
            p.placement.position[1] = static_cast<float>(i / 16) + std::cos(t);
            scheduler->UpdateRequestParameters(handles[i], p);
        }
    }

    std::uint64_t allocations = 0;
    std::uint64_t ended = 0;
    double referenceAllocationsPerFrame = 0.0;
    double cpuMicros = 0.0; // the main thread's own time in the measured frames
    double cpuMicrosPerFrame = 0.0;
    void Frame() {
        const std::uint64_t before = Karnwick::Bench::HeapAllocations();
        const double cpuBefore = ThreadCpuMicros();
        Move();
        ended += scheduler->Update(Step).size();
        cpuMicros += ThreadCpuMicros() - cpuBefore;
        allocations += Karnwick::Bench::HeapAllocations() - before;
        ++frame;
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void SchedulerFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    if (!scene.playback.Started()) {
        state.SkipWithError("the playback service did not start");
        return;
    }
    std::uint64_t frames = 0;
    const std::uint64_t before = scene.allocations;
    const double cpuBefore = scene.cpuMicros;
    for (auto _ : state) {
        scene.Frame();
        ++frames;
        // The frame's mixing on the loopback output (a pass of the playback thread), outside the measured time.
        state.PauseTiming();
        scene.playback.Render(800);
        state.ResumeTiming();
    }
    scene.allocationsPerFrame =
        frames ? static_cast<double>(scene.allocations - before) / static_cast<double>(frames) : 0.0;
    scene.cpuMicrosPerFrame = frames ? (scene.cpuMicros - cpuBefore) / static_cast<double>(frames) : 0.0;
    state.counters["requests"] = static_cast<double>(scene.scheduler->RequestCount());
}
BENCHMARK(SchedulerFrame)->Unit(benchmark::kMicrosecond);

// The reference: the item player's frame alone (advance, arbitrate, refresh) over the same trees with the
// same movement, the new positions and the mixing outside the measured time. Its allocations are those of
// the item starts and the playback service's parameter updates, which the scheduler's frame makes as well.
void ItemPlayerFrame(benchmark::State& state) {
    Scene& scene = TheScene();
    Requests::Scheduler& s = *scene.scheduler;
    std::vector<std::uint64_t> path;
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        ++frames;
        state.PauseTiming();
        scene.Move();
        for (auto& [handle, request] : s.requests)
            request.changed = true;
        scene.playback.Render(800);
        state.ResumeTiming();
        for (auto& [handle, request] : s.requests) {
            if (!request.root)
                continue;
            std::uint64_t budget = 4096;
            path.clear();
            (void)s.AdvanceNode(request, *request.root, s.BuildVoiceSettings(request), {}, true, path,
                                budget);
        }
        s.ArbitrateVoices();
        for (auto& [handle, request] : s.requests)
            if (request.root)
                (void)s.RefreshNode(request, *request.root, s.BuildVoiceSettings(request));
    }
    scene.referenceAllocationsPerFrame =
        frames
            ? static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(frames)
            : 0.0;
}
BENCHMARK(ItemPlayerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    Scene& scene = TheScene();
    const double frameMicros = reporter.Seconds("SchedulerFrame") * 1e6;
    const double referenceMicros = reporter.Seconds("ItemPlayerFrame") * 1e6;
    std::printf("Scheduler frame, %zu requests following moving objects: %.1f us, %.4f of the 16.67 ms step "
                "(goal under 0.05)\n",
                scene.scheduler->RequestCount(), frameMicros, frameMicros / StepMicros);
    std::printf("Scheduler frame, main thread's CPU time: %.1f us, %.4f of the 16.67 ms step\n",
                scene.cpuMicrosPerFrame, scene.cpuMicrosPerFrame / StepMicros);
    std::printf("Scheduler frame against the item player's own frame: %.2f times\n",
                referenceMicros > 0.0 ? frameMicros / referenceMicros : 0.0);
    std::printf(
        "Scheduler frame: %.3f heap allocations per frame (the item player's frame alone: %.3f), %llu "
        "requests ended\n",
        scene.allocationsPerFrame, scene.referenceAllocationsPerFrame,
        static_cast<unsigned long long>(scene.ended));
    return 0;
}
