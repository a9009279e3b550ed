// The strict turn-taking between the main thread and the world loader thread. Exactly one of the two
// runs world code at any time: the main thread hands control to the loader and waits (pumping window
// events every 16 ms), the loader runs until its next budget check and hands control back.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace Engine::World::Streaming {

enum HandoffState : std::int32_t { MainRuns = 0, LoaderRuns = 1, LoaderDone = 2 };

// How long the main thread waits for the loader before it pumps once.
inline constexpr std::uint64_t HandoffPumpIntervalNs = 16'000'000;

struct Handoff {
    std::mutex mutex;                // guards every other field
    std::condition_variable changed; // every change of state is announced to all waiters
    std::int32_t state = MainRuns;
    bool stop = false;
    std::exception_ptr error; // what ended the loader's loop; null while none
    std::thread loader;
    std::thread::id loaderId;
};

using PumpFunction = void (*)();

// Main thread: gives the loader one turn and waits for it (rethrowing a loader error, and a pump error
// once the loader has handed back). Returns at once once the loader is done. Throws a logic error
// "Concurrent world loader handoff" when a turn is already running.
void HandOff(Handoff& handoff, PumpFunction pump);
// Main thread, holding the handoff mutex: waits until the loader's turn is over, calling the pump (outside
// the lock) every 16 ms.
void WaitWithPump(Handoff& handoff, std::unique_lock<std::mutex>& lock, PumpFunction pump);
// Loader thread: ends its turn and waits for the next one.
void HandBack(Handoff& handoff);
// The loader thread's body: waits for the first turn, then hands back and runs the job once per turn until
// the stop flag is seen. An exception ends the loop for good and is kept as the handoff's error.
void WorkerMain(Handoff& handoff, const std::function<void()>& job);
// Starts the loader thread on WorkerMain; throws a system error when the thread cannot be made.
void StartWorker(Handoff& handoff, std::function<void()> job);
// Main thread: sets the stop flag and hands off until the loader is done, then joins it. Nothing when the
// thread is not running. Errors of the turns are swallowed.
void StopWorker(Handoff& handoff, PumpFunction pump);
// Rethrows the loader's error when one is stored (it stays stored).
void CheckWorkerError(Handoff& handoff);

} // namespace Engine::World::Streaming
