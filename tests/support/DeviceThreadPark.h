// Holds the audio output's device thread inside a command until released, and fills its queue with
// commands that do nothing and wait for nobody: the cases of a full queue and of a stop with commands
// still queued. Releases the thread when it goes.
#pragma once

#include "audio/output/Service.h"

#include <cstddef>
#include <functional>
#include <future>
#include <memory>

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
    std::shared_ptr<Engine::Audio::Output::Service> service_;
    std::promise<void> release_;
    bool released_ = false;
};

} // namespace Karnwick::Testing
