// The output service: its command queue, its device thread and the process-wide slot that publishes it.
// Facades post commands through Post (below); the device thread runs them one at a time, each followed
// by a pump of every source.
#pragma once

#include "audio/output/Device.h"
#include "audio/output/Settings.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace Engine::Audio::Output {

inline constexpr std::size_t CommandQueueLimit = 128;

// Work for the device thread. A command does not own its work: the poster keeps the work alive until the
// command is answered. `run` is called exactly once, with the device state to run the work, or with null
// when the service ends without running it; it answers the poster and throws nothing.
struct Command {
    void* work = nullptr;
    void (*run)(void* work, Device* device) = nullptr;
};

// The queue of commands: a fixed ring of CommandQueueLimit entries.
class CommandRing {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    // The caller checks size() < CommandQueueLimit first.
    void push_back(const Command& command) {
        entries_[(start_ + count_) % CommandQueueLimit] = command;
        ++count_;
    }
    Command pop_front() {
        const Command front = entries_[start_];
        start_ = (start_ + 1) % CommandQueueLimit;
        --count_;
        return front;
    }

private:
    std::array<Command, CommandQueueLimit> entries_{};
    std::size_t start_ = 0;
    std::size_t count_ = 0;
};

// Where a poster waits for its command's answer: one atomic word, set once by the device thread. The
// waiter may return, and its record go, as soon as it sees the word set: the notification that follows
// only wakes whoever waits at that address and reads nothing of the record.
class Completion {
public:
    void Signal(bool ran) {
        state_.store(ran ? Ran : Dropped, std::memory_order_release);
        state_.notify_one();
    }
    // True when the work ran, false when the service ended without running it.
    bool Wait() {
        state_.wait(Waiting, std::memory_order_acquire);
        return state_.load(std::memory_order_acquire) == Ran;
    }

private:
    static constexpr int Waiting = 0;
    static constexpr int Ran = 1;
    static constexpr int Dropped = 2;
    std::atomic<int> state_{Waiting};
};

class Service {
public:
    explicit Service(const Settings& settings) : settings(settings) {}
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Sets the stop flag, wakes the device thread and every poster waiting for room, and joins the
    // thread when it runs. The thread runs what is still queued before it ends; a command it never got
    // to (its device did not open) is answered unrun.
    void Stop();

    const Settings settings;
    std::mutex mutex; // guards the queue and the stop flag
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    CommandRing queue;
    bool stopping = false;
    std::thread thread;
    // Moved by the device thread before each command it runs and when it finds the device disconnected:
    // while it stands still and the device clock does too, nothing a snapshot reports has changed.
    std::atomic<std::uint64_t> generation{0};
    // The open device's clock query, for other threads (guarded by the mutex; null once the device goes).
    ALCdevice* clockDevice = nullptr;
    LPALCGETINTEGER64VSOFT clockQuery = nullptr;
};

// The device thread's body: opens the device, reports the result through the promise (empty on success),
// then serves the queue and pumps the sources until the service stops.
void DeviceThreadMain(Service& service, std::promise<std::string> opened);

// True on the device thread of any service.
bool OnDeviceThread();

// The running service with shared ownership, or null.
std::shared_ptr<Service> RunningService();

enum class EnqueueResult {
    Queued,
    Stopping, // the service stops: the command was not queued
    Full,     // the queue holds CommandQueueLimit commands and the caller does not wait for room
};
// Appends the command at the back of the queue and wakes the device thread; waits for room when asked.
EnqueueResult Enqueue(Service& service, Command command, bool waitForRoom);

// Logs the refusal of a facade called on the device thread, where waiting for a result would never end.
void LogDeviceThreadCall();

// A posted call's record: the caller's work, its result or exception, and the completion it waits on.
template <class Result, class Work> struct PostedWork {
    explicit PostedWork(Work& work) : work(work) {}

    Work& work;
    std::optional<Result> result;
    std::exception_ptr error;
    Completion completion;

    static void Run(void* self, Device* device) {
        auto& posted = *static_cast<PostedWork*>(self);
        if (device) {
            try {
                posted.result.emplace(posted.work(*device));
            } catch (...) {
                posted.error = std::current_exception();
            }
        }
        posted.completion.Signal(device != nullptr);
    }
};

// Posts work to the running service and waits for its result: fallbackA without a service, while it stops
// or on the device thread; fallbackF when the queue is full and the caller does not wait for room. An
// exception thrown by the work is rethrown here. Nothing is allocated unless the work throws.
template <class Result, class Work>
Result Post(Result fallbackA, Result fallbackF, bool waitForRoom, Work&& work) {
    if (OnDeviceThread()) {
        LogDeviceThreadCall();
        return fallbackA;
    }
    const std::shared_ptr<Service> service = RunningService();
    if (!service)
        return fallbackA;
    // The work, its result and the completion live here, on the caller's stack, while the caller waits.
    PostedWork<Result, std::remove_reference_t<Work>> posted(work);
    switch (Enqueue(*service, Command{&posted, &PostedWork<Result, std::remove_reference_t<Work>>::Run},
                    waitForRoom)) {
    case EnqueueResult::Queued:
        if (!posted.completion.Wait())
            return fallbackA;
        if (posted.error)
            std::rethrow_exception(posted.error);
        return std::move(*posted.result);
    case EnqueueResult::Stopping:
        return fallbackA;
    case EnqueueResult::Full:
        break;
    }
    return fallbackF;
}

} // namespace Engine::Audio::Output
