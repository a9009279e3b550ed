/*
 * Passes one turn back and forth between two threads through a state field and a single condition
 * variable. HandOff sets the state to LoaderRuns and waits in WaitWithPump; HandBack sets it to
 * MainRuns and waits for the next turn. WorkerMain loops over HandBack and the job, and its last
 * step stores any error and sets LoaderDone, which HandOff and StopWorker treat as the end.
 */
#include "world/streaming/Handoff.h"

#include <chrono>
#include <stdexcept>

namespace Engine::World::Streaming {

void HandOff(Handoff& handoff, PumpFunction pump) {
    std::unique_lock lock(handoff.mutex);
    if (handoff.error)
        std::rethrow_exception(handoff.error);
    if (handoff.state == LoaderDone)
        return;
    if (handoff.state != MainRuns)
        throw std::logic_error("Concurrent world loader handoff");
    handoff.state = LoaderRuns;
    handoff.changed.notify_all();
    WaitWithPump(handoff, lock, pump);
    if (handoff.error)
        std::rethrow_exception(handoff.error);
}

void WaitWithPump(Handoff& handoff, std::unique_lock<std::mutex>& lock, PumpFunction pump) {
    std::exception_ptr pumpError;
    // LoaderDone ends the wait as well as MainRuns, so a loader that dies during its turn does not
    // leave the main thread waiting.
    const auto loaderFinished = [&handoff] { return handoff.state != LoaderRuns; };
    for (;;) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::nanoseconds(HandoffPumpIntervalNs);
        if (handoff.changed.wait_until(lock, deadline, loaderFinished))
            break;
        // The loader needs this mutex to hand back, so it must be free while the pump runs.
        lock.unlock();
        if (pump) {
            try {
                pump();
            } catch (...) {
                // Only the first pump error is kept. Throwing it here would return to the caller
                // while the loader still has its turn.
                if (!pumpError)
                    pumpError = std::current_exception();
            }
        }
        lock.lock();
    }
    // When both failed, the pump error is thrown first; the loader's error stays stored in the
    // handoff.
    if (pumpError)
        std::rethrow_exception(pumpError);
}

void HandBack(Handoff& handoff) {
    std::unique_lock lock(handoff.mutex);
    handoff.state = MainRuns;
    handoff.changed.notify_all();
    handoff.changed.wait(lock, [&handoff] { return handoff.state == LoaderRuns; });
}

void WorkerMain(Handoff& handoff, const std::function<void()>& job) {
    std::exception_ptr kept;
    {
        std::unique_lock lock(handoff.mutex);
        handoff.changed.wait(lock, [&handoff] { return handoff.state == LoaderRuns; });
    }
    try {
        for (;;) {
            // The first turn ends here without running the job; the job first runs in the second
            // turn.
            HandBack(handoff);
            bool stop = false;
            {
                std::lock_guard lock(handoff.mutex);
                stop = handoff.stop;
            }
            if (stop)
                break;
            job();
        }
    } catch (...) {
        kept = std::current_exception();
    }
    {
        std::lock_guard lock(handoff.mutex);
        // Error and state change under one lock, so whoever sees LoaderDone also sees the error.
        handoff.error = kept;
        handoff.state = LoaderDone;
    }
    handoff.changed.notify_all();
}

void StartWorker(Handoff& handoff, std::function<void()> job) {
    handoff.loader = std::thread([&handoff, job = std::move(job)] { WorkerMain(handoff, job); });
    handoff.loaderId = handoff.loader.get_id();
}

void StopWorker(Handoff& handoff, PumpFunction pump) {
    if (!handoff.loader.joinable())
        return;
    {
        std::lock_guard lock(handoff.mutex);
        handoff.stop = true;
    }
    // One turn may not be enough: a job that hands back midway must first run to its end before
    // WorkerMain reads the stop flag.
    for (;;) {
        bool done = false;
        {
            std::lock_guard lock(handoff.mutex);
            done = handoff.state == LoaderDone;
        }
        if (done) {
            handoff.loader.join();
            handoff.loaderId = {};
            return;
        }
        try {
            HandOff(handoff, pump);
        } catch (...) {
            // The loader's own error stays stored for the streamer's owner; the worker only has to end.
        }
    }
}

void CheckWorkerError(Handoff& handoff) {
    std::lock_guard lock(handoff.mutex);
    if (handoff.error)
        std::rethrow_exception(handoff.error);
}

} // namespace Engine::World::Streaming
