// Action evaluation per input event and the step replay per fixed step.
#include "input/ActionState.h"
#include "input/DeviceState.h"
#include "input/StepReplay.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Engine::Input;

void ResetState() {
    ResetActionState();
    GlobalDeviceState() = DeviceState{};
}

// One evaluation that changes nothing (the end-of-pump case) and one that records a key change.
void BM_UpdateActionsUnchanged(benchmark::State& state) {
    ResetState();
    GlobalDeviceState().physical.axes[0] = 20000;
    UpdateActions(1, 0.0f, 0.0f);
    for (auto _ : state)
        UpdateActions(2, 0.0f, 0.0f);
}
BENCHMARK(BM_UpdateActionsUnchanged);

void BM_UpdateActionsKeyToggle(benchmark::State& state) {
    ResetState();
    std::int64_t time = 0;
    for (auto _ : state) {
        GlobalDeviceState().physical.keyboard.flip(44);
        UpdateActions(++time, 0.0f, 0.0f);
        if (GlobalActionState().history.Size() > 512)
            GlobalActionState().history.Clear();
    }
}
BENCHMARK(BM_UpdateActionsKeyToggle);

// The common case: nothing recorded since the last step.
void BM_BeginStepEmpty(benchmark::State& state) {
    ResetState();
    std::int64_t time = 0;
    for (auto _ : state) {
        StepScope step(time += 16667);
    }
}
BENCHMARK(BM_BeginStepEmpty);

// A step that consumes a frame's worth of mouse motion records.
void BM_BeginStepWithMotion(benchmark::State& state) {
    ResetState();
    const int records = static_cast<int>(state.range(0));
    std::int64_t time = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < records; ++i)
            UpdateActions(++time, 1.0f, 0.0f);
        state.ResumeTiming();
        StepScope step(time);
    }
}
BENCHMARK(BM_BeginStepWithMotion)->Arg(16);

} // namespace

BENCHMARK_MAIN();
