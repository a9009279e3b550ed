// The output service: its command queue, its device thread and the process-wide slot that publishes it.
// Facades post commands through Post (below); the device thread runs them one at a time, each followed
// by a pump of every source.
#pragma once

#include "audio/output/Device.h"
#include "audio/output/Settings.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace Engine::Audio::Output {

// Work for the device thread, run with its device state.
using Command = std::function<void(Device&)>;

inline constexpr std::size_t CommandQueueLimit = 128;

class Service {
public:
    explicit Service(const Settings& settings) : settings(settings) {}
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Sets the stop flag, wakes the device thread and every poster waiting for room, and joins the
    // thread when it runs. The thread runs what is still queued before it ends.
    void Stop();

    const Settings settings;
    std::mutex mutex; // guards the queue and the stop flag
    std::condition_variable notEmpty;
    std::condition_variable notFull;
    std::deque<Command> queue;
    bool stopping = false;
    std::thread thread;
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

// Posts work to the running service and waits for its result: fallbackA without a service, while it stops
// or on the device thread; fallbackF when the queue is full and the caller does not wait for room. An
// exception thrown by the work is rethrown here.
template <class Result, class Work>
Result Post(Result fallbackA, Result fallbackF, bool waitForRoom, Work&& work) {
    if (OnDeviceThread()) {
        LogDeviceThreadCall();
        return fallbackA;
    }
    const std::shared_ptr<Service> service = RunningService();
    if (!service)
        return fallbackA;
    auto task = std::make_shared<std::packaged_task<Result(Device&)>>(std::forward<Work>(work));
    std::future<Result> result = task->get_future();
    switch (Enqueue(
        *service, [task](Device& device) { (*task)(device); }, waitForRoom)) {
    case EnqueueResult::Queued:
        return result.get();
    case EnqueueResult::Stopping:
        return fallbackA;
    case EnqueueResult::Full:
        break;
    }
    return fallbackF;
}

} // namespace Engine::Audio::Output
