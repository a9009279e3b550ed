/*
 * Runs one device thread that owns the OpenAL device and serves a bounded queue of commands.
 * StartService launches the thread, waits for its promise and publishes the service in the slot
 * only once the device is open. Enqueue adds commands under the service mutex; the thread takes
 * one, runs it outside that mutex and then pumps the sources. Stop refuses new commands and joins
 * the thread, so it must be called from another thread.
 */
#include "audio/output/Service.h"

#include "audio/output/DeviceOperations.h"
#include "audio/output/Output.h"
#include "core/Log.h"

#include <chrono>
#include <exception>

namespace Engine::Audio::Output {

namespace {

// The global service slot: the running service, null while none runs.
std::mutex serviceSlotMutex;
std::shared_ptr<Service> serviceSlot;

thread_local bool onDeviceThread = false;

constexpr std::chrono::milliseconds PumpInterval{5};

// The pump never throws in normal operation; an allocation failure is logged and the thread goes on.
void PumpGuarded(Device& device) {
    try {
        PumpSources(device);
    } catch (const std::exception& error) {
        Log::ErrorFormatted("audio output: pump failed: %s", error.what());
    }
}

} // namespace

// After an earlier Stop this one does nothing: the thread is no longer joinable and the queue is
// empty.
Service::~Service() {
    Stop();
}

void Service::Stop() {
    {
        // Set under the mutex, so a waiter that has just tested the flag cannot fall asleep after
        // missing the notification.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    notEmpty.notify_one();
    notFull.notify_all();
    if (thread.joinable())
        thread.join();
    // Only a thread whose device did not open leaves commands behind: their posters get their fallback.
    std::lock_guard lock(mutex);
    while (!queue.empty()) {
        const Command command = queue.pop_front();
        command.run(command.work, nullptr);
    }
}

bool OnDeviceThread() {
    return onDeviceThread;
}

void LogDeviceThreadCall() {
    Log::Error("audio output: an output call was made on the device thread and refused");
}

std::shared_ptr<Service> RunningService() {
    std::lock_guard lock(serviceSlotMutex);
    return serviceSlot;
}

EnqueueResult Enqueue(Service& service, Command command, bool waitForRoom) {
    std::unique_lock lock(service.mutex);
    if (waitForRoom)
        service.notFull.wait(lock,
                             [&] { return service.stopping || service.queue.size() < CommandQueueLimit; });
    if (service.stopping)
        return EnqueueResult::Stopping;
    // With 128 commands queued, only a caller that did not wait gets here; a waiter leaves its
    // wait with the lock held and room left.
    if (service.queue.size() >= CommandQueueLimit)
        return EnqueueResult::Full;
    service.queue.push_back(command);
    lock.unlock();
    service.notEmpty.notify_one();
    return EnqueueResult::Queued;
}

void DeviceThreadMain(Service& service, std::promise<std::string> opened) {
    onDeviceThread = true;
    Device device;
    std::string error;
    bool open = false;
    try {
        open = OpenDevice(device, service.settings, error);
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    device.generation = &service.generation;
    // Published before the promise is answered, so the clock query is in place when StartService
    // returns.
    if (open && device.compat.clock) {
        std::lock_guard lock(service.mutex);
        service.clockDevice = device.device;
        service.clockQuery = device.compat.clock;
    }
    opened.set_value(open ? std::string() : error);
    if (open) {
        for (;;) {
            Command command;
            bool taken = false;
            {
                std::unique_lock lock(service.mutex);
                // One deadline serves the whole wait: a spurious wake-up cannot postpone the next
                // pump.
                const auto deadline = std::chrono::steady_clock::now() + PumpInterval;
                while (!service.stopping && service.queue.empty())
                    if (service.notEmpty.wait_until(lock, deadline) == std::cv_status::timeout)
                        break;
                // The stop flag alone does not end the loop; commands already queued still run,
                // one per pass.
                if (service.stopping && service.queue.empty())
                    break;
                if (!service.queue.empty()) {
                    command = service.queue.pop_front();
                    taken = true;
                    service.notFull.notify_one();
                }
            }
            // A command catches whatever its work throws and hands it to its poster.
            if (taken) {
                service.generation.fetch_add(1, std::memory_order_release);
                command.run(command.work, &device);
            }
            PumpGuarded(device);
        }
    }
    {
        // Cleared before the device goes, so a thread that reads the query under the mutex finds
        // null afterwards.
        std::lock_guard lock(service.mutex);
        service.clockDevice = nullptr;
        service.clockQuery = nullptr;
    }
    // Also reached after a failed open, so it has to accept a partly opened device.
    ReleaseDevice(device);
}

bool StartService(const Settings& settings, std::string& error) {
    error.clear();
    // Held until the open is answered, so two starts cannot both open a device.
    std::lock_guard slotLock(serviceSlotMutex);
    if (serviceSlot) {
        error = "Audio output is already initialized";
        return false;
    }
    auto service = std::make_shared<Service>(settings);
    std::promise<std::string> opened;
    std::future<std::string> result = opened.get_future();
    service->thread = std::thread(DeviceThreadMain, std::ref(*service), std::move(opened));
    std::string message = result.get();
    if (!message.empty()) {
        error = std::move(message);
        service->Stop();
        return false;
    }
    serviceSlot = std::move(service);
    return true;
}

void StopService() {
    if (onDeviceThread) {
        LogDeviceThreadCall();
        return;
    }
    std::lock_guard slotLock(serviceSlotMutex);
    if (!serviceSlot)
        return;
    // The slot stays locked through the join: RunningService and IsRunning wait until the device
    // thread has ended.
    serviceSlot->Stop();
    serviceSlot.reset();
}

bool IsRunning() {
    std::lock_guard lock(serviceSlotMutex);
    return serviceSlot != nullptr;
}

} // namespace Engine::Audio::Output
