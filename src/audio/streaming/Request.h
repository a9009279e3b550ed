// One read queued on the stream reader. The reader writes the result and the bytes, then publishes the
// final state; holders poll the state and read the rest only after seeing it leave Queued.
#pragma once

#include "audio/streaming/File.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Audio::Streaming {

enum class RequestState : std::uint32_t { Queued = 0, Completed = 1, Failed = 2 };

enum class RequestResult : std::uint32_t {
    Ok = 0,
    Stopped = 1,      // the reader is stopped, or was stopped before serving the request
    InvalidRange = 2, // no file, or the range leaves the file
    TooLarge = 3,     // above the reader's per-request limit
    QueueFull = 4,    // the reader's request or byte budget is used up
    ReadFailed = 5,   // open, seek or read failed
};

struct Request {
    Request(std::shared_ptr<File> requestFile, std::uint64_t requestOffset, std::uint32_t requestSize)
        : file(std::move(requestFile)), offset(requestOffset), size(requestSize) {}

    RequestState State() const { return state.load(std::memory_order_acquire); }
    bool Done() const { return State() != RequestState::Queued; }

    // Written last, with release, after result and bytes.
    std::atomic<RequestState> state{RequestState::Queued};
    RequestResult result = RequestResult::Ok;
    const std::shared_ptr<File> file;
    const std::uint64_t offset;
    const std::uint32_t size;
    // After Completed: exactly size bytes.
    std::vector<std::uint8_t> bytes;
};

} // namespace Engine::Audio::Streaming
