/*
 * Runs movie audio on one thread of its own and lets other threads steer it. The playback calls
 * wrap their work in a lambda, which Post queues and waits for while RunThread runs it against the
 * Player on its stack. Status comes back as a copy under the record's mutex, so QueryStatus does
 * not queue. StartService has to come first: without a service the playback calls return false.
 */
#include "audio/media/PlayerService.h"

#include "audio/media/Player.h"

#include <chrono>
#include <cmath>
#include <system_error>

namespace Engine::Audio::Media {

namespace {

std::mutex slotMutex;
std::shared_ptr<PlayerService> slot;

void Publish(PlayerService& service, const Player& player) {
    const std::lock_guard lock(service.mutex);
    service.published = player.CurrentStatus();
}

void RunThread(PlayerService& service) {
    Player player;
    std::unique_lock lock(service.mutex);
    while (!service.stop) {
        std::deque<Command> commands;
        // Taking the whole queue at once lets the commands run with the mutex released while
        // posters queue more. A stop set meanwhile waits for this batch and the Feed below.
        commands.swap(service.queue);
        lock.unlock();
        for (Command& command : commands) {
            const bool result = command.work(player);
            // Published before the promise is answered, so a poster that wakes and calls
            // QueryStatus finds a status no older than its command.
            Publish(service, player);
            if (command.done)
                command.done->set_value(result);
        }
        player.Feed();
        lock.lock();
        service.published = player.CurrentStatus();
        const std::int32_t state = service.published.state;
        const auto woken = [&service] { return service.stop || !service.queue.empty(); };
        // Outside Idle and Failed the player is fed again after about 2 ms even without a command.
        // The predicate catches a command queued while the lock was released, whose notify found
        // nobody waiting.
        if (state != PlayerState::Idle && state != PlayerState::Failed)
            service.wake.wait_for(lock, std::chrono::milliseconds(2), woken);
        else
            service.wake.wait(lock, woken);
    }
    // Commands that came too late are answered, so that no poster waits on a broken promise.
    std::deque<Command> late;
    late.swap(service.queue);
    lock.unlock();
    for (Command& command : late)
        if (command.done)
            command.done->set_value(false);
    player.Close();
}

// Posts the work and waits for its result.
bool Post(std::function<bool(Player&)> work) {
    const std::shared_ptr<PlayerService> service = CurrentService();
    // A command that posted another would wait for the very thread it runs on, hence the refusal.
    if (!service || std::this_thread::get_id() == service->threadId)
        return false;
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> result = done->get_future();
    if (!Enqueue(*service, Command{std::move(work), std::move(done)}))
        return false;
    return result.get();
}

} // namespace

std::shared_ptr<PlayerService> CurrentService() {
    const std::lock_guard lock(slotMutex);
    return slot;
}

bool Enqueue(PlayerService& service, Command command) {
    {
        const std::lock_guard lock(service.mutex);
        if (service.stop || service.queue.size() >= PlayerService::MaxQueued)
            return false;
        service.queue.push_back(std::move(command));
    }
    service.wake.notify_one();
    return true;
}

bool StartService() {
    const std::lock_guard lock(slotMutex);
    if (slot)
        return true;
    auto service = std::make_shared<PlayerService>();
    {
        // The thread reads its own id from the record only after it is written.
        const std::lock_guard serviceLock(service->mutex);
        service->thread = std::thread([raw = service.get()] { RunThread(*raw); });
        service->threadId = service->thread.get_id();
    }
    slot = std::move(service);
    return true;
}

void StopService() {
    std::shared_ptr<PlayerService> service = CurrentService();
    if (!service)
        return;
    if (std::this_thread::get_id() == service->threadId)
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    {
        // Setting the flag under the mutex keeps it from slipping between the thread's predicate
        // check and its sleep, where the notify would be lost.
        const std::lock_guard lock(service->mutex);
        service->stop = true;
    }
    service->wake.notify_all();
    if (service->thread.joinable())
        service->thread.join();
    const std::lock_guard lock(slotMutex);
    if (slot == service)
        slot.reset();
}

bool IsRunning() {
    return CurrentService() != nullptr;
}

bool OpenMovieAudio(OpenRequest request, std::string& error) {
    error.clear();
    // NaN would slip through the comparisons, hence the isfinite tests. Volume 0 and negative
    // start times down to -1000000000 are accepted.
    if (!std::isfinite(request.volume) || request.volume < 0.0f || !std::isfinite(request.startTime) ||
        std::fabs(request.startTime) > 1000000000.0) {
        error = "Invalid movie audio parameters";
        return false;
    }
    auto shared = std::make_shared<OpenRequest>(std::move(request));
    auto text = std::make_shared<std::string>();
    const bool opened = Post([shared, text](Player& player) {
        const bool result = player.Open(std::move(*shared));
        *text = player.CurrentStatus().error;
        return result;
    });
    error = *text;
    // The text is still empty when the command never ran, as with no service or a full queue.
    if (!opened && error.empty())
        error = "Movie audio service is unavailable";
    return opened;
}

bool StartPlayback() {
    return Post([](Player& player) {
        player.SetStarted(true);
        // Feeding inside the command applies the flag before the status is published. True means
        // the command ran, not that the stream plays.
        player.Feed();
        return true;
    });
}

bool SetPaused(bool paused) {
    return Post([paused](Player& player) {
        player.SetPaused(paused);
        player.Feed();
        return true;
    });
}

bool SetApplicationActive(bool active) {
    return Post([active](Player& player) {
        player.SetActive(active);
        player.Feed();
        return true;
    });
}

bool SeekPlayback(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0)
        return false;
    return Post([seconds](Player& player) { return player.Seek(seconds); });
}

bool CloseMovieAudio() {
    return Post([](Player& player) {
        player.Close();
        return true;
    });
}

Status QueryStatus() {
    const std::shared_ptr<PlayerService> service = CurrentService();
    if (!service)
        return {};
    const std::lock_guard lock(service->mutex);
    return service->published;
}

} // namespace Engine::Audio::Media
