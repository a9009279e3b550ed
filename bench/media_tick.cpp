// The scripts' media tick over a full screen stack: 8 channels of 32 items (each item with a marker slot,
// highlight, unhighlight and loop clock keys and a group of actions), 64 clock entries, and a trigger of
// every kind (a button and the four stick directions, the stick held right so that the right trigger
// repeats and moves the selection). Prints the µs per tick as a share of the 16.67 ms step (goal under
// 1 %) and the heap allocations per tick after warm-up (goal 0).
#include "HeapCount.h"
#include "TimeRatio.h"
#include "input/ActionState.h"
#include "render/nodes/media/MediaManager.h"
#include "render/nodes/media/MediaTick.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

namespace M = Engine::AI::Media;

constexpr int Channels = 8;
constexpr int ItemsPerChannel = 32;
constexpr int Entries = 64;

// Builds the whole scene in the global media manager and takes it down again. ResetMedia runs at
// both ends, so only one instance may live at a time: a second would wipe the slots the first
// still uses.
struct Screens {
    Screens() {
        M::ResetMedia(nullptr);
        Engine::Input::InputSnapshot& input = Engine::Input::GlobalActionState().current;
        // Set once and not released here, so the stick counts as held through the set-up ticks as
        // well as the measured ones.
        input.values[static_cast<std::size_t>(Engine::Input::Action::MoveRight)] = 1.0f;
        for (int e = 0; e < Entries; ++e) {
            const int entry = M::AllocateClockEntry(nullptr);
            // Each entry gets its own length, from 10 ms for entry 0 to 640 ms for entry 63.
            M::Manager().clockEntries[entry].durationMicros = 10'000u * static_cast<std::uint32_t>(1 + e);
        }
        const int button = M::AllocateTrigger(nullptr);
        M::Manager().triggers[button].code = 3;
        int sticks[4];
        // A trigger's place in sticks equals its direction, which the indices used for the actions
        // below rely on.
        for (std::uint32_t d = 0; d < 4; ++d) {
            sticks[d] = M::AllocateTrigger(nullptr);
            M::Trigger& t = M::Manager().triggers[sticks[d]];
            t.kind = M::StickDirection;
            t.direction = d;
        }
        for (int c = 0; c < Channels; ++c) {
            const int channel = M::AllocateSlot(M::Pool::Channels, nullptr);
            std::vector<int> items;
            for (int i = 0; i < ItemsPerChannel; ++i) {
                const int item = M::AllocateSlot(M::Pool::Items, nullptr);
                M::Manager().items[item].renderNodeSlot = M::AllocateSlot(M::Pool::RenderNodeSlots, nullptr);
                // The modulo keeps each key inside the 64 entries, so items share them: item 17
                // with key value 2 gives 70, hence entry 6.
                for (int key = M::ClockKey::Highlighted; key <= M::ClockKey::InactiveLoop; ++key)
                    M::Manager().items[item].clockKeys[key].push_back((item * 4 + key) % Entries);
                items.push_back(item);
            }
            // A second pass, because each item's actions target its neighbours, whose indices must
            // all exist first.
            for (int i = 0; i < ItemsPerChannel; ++i) {
                // The selection wraps around: item 31's next is item 0. Adding ItemsPerChannel
                // keeps the previous index of item 0 from going negative, giving 31.
                const int next = items[(i + 1) % ItemsPerChannel], previous = items[(i + ItemsPerChannel - 1) % ItemsPerChannel];
                const int group = M::AllocateAction(nullptr, M::Group);
                const int members[] = {Select(next, sticks[3]), Select(previous, sticks[2]), Select(next, button),
                                       M::AllocateAction(nullptr, M::NoAction),
                                       M::AllocateAction(nullptr, M::SendMessage),
                                       M::AllocateAction(nullptr, M::PlaySound)};
                // members[3] is the NoAction entry, so the two directions that select nothing
                // still have an action listening to them.
                M::Manager().actions[members[3]].triggers = {sticks[0], sticks[1]};
                for (const int m : members)
                    M::Manager().actions[group].members.push_back(m);
                M::Manager().items[items[i]].actions.push_back(group);
                M::Manager().channels[channel].selectable.push_back(items[i]);
            }
            M::Manager().channels[channel].defaultItem = items[0];
            M::Manager().channels[channel].clockKeys[M::ClockKey::Suspending].push_back(c % Entries);
            M::OpenChannel(channel, true, 0, -2);
            for (int t = 0; t < 4 && M::Manager().channels[channel].state != M::Active; ++t)
                M::Tick();
            // The channel below must have reached Suspended, and then the new one Active, before
            // another is opened. Neither wait has a limit, so a change that stops those
            // transitions hangs the constructor.
            while (c > 0 && M::Manager().channels[channel - 1].state != M::Suspended)
                M::Tick();
            while (M::Manager().channels[channel].state != M::Active)
                M::Tick();
        }
        for (int t = 0; t < 120; ++t) // warm: the running list and the clock's copy have their room
            M::Tick();
    }
    ~Screens() { M::ResetMedia(nullptr); }

    // Returns the new action's index, which the caller puts into the item's group.
    static int Select(int item, int trigger) {
        const int a = M::AllocateAction(nullptr, M::SelectTarget);
        M::Manager().actions[a].targetItem = item;
        M::Manager().actions[a].triggers.push_back(trigger);
        return a;
    }
};

// The scene is built before the timed loop, so its set-up and warm-up stay out of the figure.
void MediaTick(benchmark::State& state) {
    Screens screens;
    for (auto _ : state)
        M::Tick();
}
BENCHMARK(MediaTick)->Unit(benchmark::kMicrosecond);

double AllocationsPerTick() {
    Screens screens;
    constexpr int Ticks = 600;
    // Read after the scene is built, so only the 600 ticks count: 1200 allocations would give 2.0.
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < Ticks; ++i)
        M::Tick();
    return static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / Ticks;
}

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::TimeRatioReporter times({});
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows; anything left over ends the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&times);
    benchmark::Shutdown();
    const double tick = times.Seconds("MediaTick");
    // Without a measured time nothing is printed, and the allocation run, called as an argument,
    // is skipped too. A tick of 100 us would show as 0.600 %.
    if (tick > 0.0)
        std::printf("Media tick of %d channels x %d items, %d clock entries, 5 triggers: %.2f us, %.3f %% of the "
                    "16.67 ms step (goal under 1 %%), %.1f heap allocations per tick (goal 0)\n",
                    Channels, ItemsPerChannel, Entries, tick * 1e6, tick / (1.0 / 60.0) * 100.0, AllocationsPerTick());
    return 0;
}
