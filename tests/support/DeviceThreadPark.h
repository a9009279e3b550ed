// Holds the audio output's device thread inside a command until released, and fills its queue with
// commands that do nothing and wait for nobody: the cases of a full queue and of a stop with commands
// still queued. Releases the thread when it goes, and waits until the service has answered every command
// it queued (commands do not own their work: the park keeps it).
#pragma once

#include "audio/output/Service.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace Karnwick::Testing {

class DeviceThreadPark {
public:
    // Posts the parking command to the running service and waits until the device thread runs it.
    DeviceThreadPark();
    ~DeviceThreadPark();
    DeviceThreadPark(const DeviceThreadPark&) = delete;
    DeviceThreadPark& operator=(const DeviceThreadPark&) = delete;

    // Queues commands without waiting for them; each runs the work when the thread gets to it. The
    // number queued (fewer when the queue fills up).
    std::size_t Queue(std::size_t commands, std::function<void()> work = {});
    void Release();

private:
    struct Parked {
        DeviceThreadPark* park;
        std::function<void()> work;
    };
    static void Run(void* self, Engine::Audio::Output::Device* device);
    bool Post(std::function<void()> work, bool waitForRoom);

    std::shared_ptr<Engine::Audio::Output::Service> service_;
    std::promise<void> parked_;
    std::promise<void> release_;
    std::shared_future<void> held_;
    bool released_ = false;
    std::deque<Parked> commands_; // stable addresses while the service holds them
    std::mutex mutex_;
    std::condition_variable answered_;
    std::size_t unanswered_ = 0;
};

} // namespace Karnwick::Testing
