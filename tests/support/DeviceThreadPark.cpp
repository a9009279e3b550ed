#include "support/DeviceThreadPark.h"

namespace Karnwick::Testing {

using namespace Engine::Audio::Output;

DeviceThreadPark::DeviceThreadPark() : service_(RunningService()) {
    if (!service_)
        return;
    std::promise<void> parked;
    std::future<void> inside = parked.get_future();
    auto held = std::make_shared<std::shared_future<void>>(release_.get_future().share());
    auto arrived = std::make_shared<std::promise<void>>(std::move(parked));
    const EnqueueResult result = Enqueue(
        *service_,
        [held, arrived](Device&) {
            arrived->set_value();
            held->wait();
        },
        true);
    if (result != EnqueueResult::Queued) {
        service_.reset();
        return;
    }
    inside.wait();
}

DeviceThreadPark::~DeviceThreadPark() {
    Release();
}

std::size_t DeviceThreadPark::Queue(std::size_t commands, std::function<void()> work) {
    std::size_t queued = 0;
    for (; service_ && queued < commands; ++queued)
        if (Enqueue(
                *service_,
                [work](Device&) {
                    if (work)
                        work();
                },
                false) != EnqueueResult::Queued)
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
