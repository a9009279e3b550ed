// What the tests of the stream reader and its users share: a scope that runs the reader, a file whose
// read blocks until the test releases it (a named pipe, so that reads stay in flight for as long as a
// test needs), and a bounded wait.
#pragma once

#include "audio/streaming/Reader.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace Karnwick::Testing {

// Starts the stream reader with the settings and stops it at the end of the scope.
class StreamReaderScope {
public:
    explicit StreamReaderScope(const Engine::Audio::Streaming::ReaderSettings& settings = {});
    ~StreamReaderScope();
    StreamReaderScope(const StreamReaderScope&) = delete;
    StreamReaderScope& operator=(const StreamReaderScope&) = delete;
};

// A named pipe in the folder, wrapped as a stream-reader file of the given size: the reader blocks in
// opening it until Release writes the bytes and closes the pipe. Released at the end of its scope
// (with no bytes, so the blocked read fails) when the test did not.
class BlockingAudioFile {
public:
    BlockingAudioFile(const std::filesystem::path& folder, std::uint64_t size,
                      std::string_view name = "blocking.pipe");
    ~BlockingAudioFile();
    BlockingAudioFile(const BlockingAudioFile&) = delete;
    BlockingAudioFile& operator=(const BlockingAudioFile&) = delete;

    const std::shared_ptr<Engine::Audio::Streaming::File>& File() const { return file_; }
    // Waits (up to five seconds) for the reader to open the pipe, writes the bytes and closes it. False
    // when the reader never opened it.
    bool Release(std::string_view bytes);

private:
    std::filesystem::path path_;
    std::shared_ptr<Engine::Audio::Streaming::File> file_;
    bool released_ = false;
};

// Polls the condition every millisecond for up to five seconds; its last answer.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

} // namespace Karnwick::Testing
