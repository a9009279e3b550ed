// The stream reader: one thread that serves every file read of the audio code in the order the reads
// were queued, so that no other thread blocks on the disk. Requests are held weakly: a read whose every
// holder let go is skipped, and a full queue first drops such reads before refusing a new one.
#pragma once

#include "audio/streaming/Request.h"

#include <cstdint>
#include <memory>

namespace Engine::Audio::Streaming {

struct ReaderSettings {
    std::uint64_t maxRequests = 1024;
    std::uint64_t maxQueuedBytes = 0x4000000;
    std::uint32_t maxRequestBytes = 0x2000000;

    friend bool operator==(const ReaderSettings&, const ReaderSettings&) = default;
};

struct ReaderStatus {
    bool running = false;
    std::uint64_t queueLength = 0;
    std::uint64_t inFlightCount = 0; // accepted and not finished: the queue plus the read in progress
    std::uint64_t inFlightBytes = 0;
    std::uint64_t peakCount = 0; // since the last start
    std::uint64_t peakBytes = 0;
    std::uint64_t rejected = 0; // refused with QueueFull since the last start
};

// Starts the thread with the settings. While it runs, a start with the same settings succeeds and one
// with other settings fails, changing nothing. Zero requests, zero request bytes, or request bytes above
// the queued bytes fail. A thread that cannot be created throws std::system_error.
bool StartReader(const ReaderSettings& settings);
// Settles every queued read as Stopped, lets the read in progress finish, and joins the thread.
void StopReader();
// Never null: a refused read comes back Failed with its result, an accepted one Queued.
std::shared_ptr<Request> QueueRead(std::shared_ptr<File> file, std::uint64_t offset, std::uint32_t size);
ReaderStatus QueryReaderStatus();

} // namespace Engine::Audio::Streaming
