// The movie audio service record: the command queue, the published status, the stop flag and the thread.
// One instance exists while the service runs; posters copy its shared ownership from the process-wide
// slot and let the slot's lock go before they take the record's mutex.
#pragma once

#include "audio/media/MovieAudio.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace Engine::Audio::Media {

class Player;

struct Command {
    std::function<bool(Player&)> work;
    std::shared_ptr<std::promise<bool>> done; // none: nobody waits
};

struct PlayerService {
    static constexpr std::size_t MaxQueued = 32;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Command> queue;
    Status published;
    bool stop = false;
    std::thread thread;
    std::thread::id threadId;
};

// The running service, or none.
std::shared_ptr<PlayerService> CurrentService();
// Queues a command without waiting for it: false when the service is stopping or holds 32 commands.
bool Enqueue(PlayerService& service, Command command);

} // namespace Engine::Audio::Media
