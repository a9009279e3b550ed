/*
 * Every command handed to the service is a Parked entry in commands_, and unanswered_ counts those
 * that Run has not yet answered. Two one-shot signals steer the parking command: parked_ tells the
 * constructor that the device thread is inside, and release_ lets it go on. The destructor must
 * release before it waits, since the queued commands are answered only once the thread is free.
 */
#include "support/DeviceThreadPark.h"

namespace Karnwick::Testing {

using namespace Engine::Audio::Output;

DeviceThreadPark::DeviceThreadPark() : service_(RunningService()), held_(release_.get_future().share()) {
    if (!service_)
        return;
    std::future<void> inside = parked_.get_future();
    if (!Post(
            [this] {
                parked_.set_value();
                held_.wait();
            },
            true)) {
        service_.reset();
        return;
    }
    inside.wait();
}

DeviceThreadPark::~DeviceThreadPark() {
    Release();
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [this] { return unanswered_ == 0; });
}

void DeviceThreadPark::Run(void* self, Device* device) {
    Parked& parked = *static_cast<Parked*>(self);
    if (device && parked.work)
        parked.work();
    DeviceThreadPark& park = *parked.park;
    std::lock_guard lock(park.mutex_);
    --park.unanswered_;
    // Notified under the lock, so the destructor cannot destroy the condition variable before this
    // call ends.
    park.answered_.notify_all();
}

bool DeviceThreadPark::Post(std::function<void()> work, bool waitForRoom) {
    Parked& parked = commands_.emplace_back(Parked{this, std::move(work)});
    {
        // Counted before Enqueue, since Run may answer on the device thread before Enqueue
        // returns.
        std::lock_guard lock(mutex_);
        ++unanswered_;
    }
    if (Enqueue(*service_, Command{&parked, &DeviceThreadPark::Run}, waitForRoom) == EnqueueResult::Queued)
        return true;
    std::lock_guard lock(mutex_);
    --unanswered_;
    return false;
}

std::size_t DeviceThreadPark::Queue(std::size_t commands, std::function<void()> work) {
    std::size_t queued = 0;
    for (; service_ && queued < commands; ++queued)
        if (!Post(work, false))
            break;
    return queued;
}

void DeviceThreadPark::Release() {
    if (released_ || !service_)
        return;
    released_ = true;
    release_.set_value();
}

} // namespace Karnwick::Testing
