/*
 * Runs the stream reader for a scope and holds its reads back with a named pipe. Opening a pipe
 * for reading blocks until a writer opens it, so a request stays in flight until Release, or the
 * destructor, opens the other end. Both poll through WaitUntil, so a reader that never arrives
 * costs a bounded wait instead of a hang.
 */
#include "support/StreamReaderKit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace Karnwick::Testing {

StreamReaderScope::StreamReaderScope(const Engine::Audio::Streaming::ReaderSettings& settings) {
    // If this throws, the destructor does not run, so StopReader is not called.
    if (!Engine::Audio::Streaming::StartReader(settings))
        throw std::runtime_error("the stream reader did not start");
}

StreamReaderScope::~StreamReaderScope() {
    Engine::Audio::Streaming::StopReader();
}

BlockingAudioFile::BlockingAudioFile(const std::filesystem::path& folder, std::uint64_t size,
                                     std::string_view name)
    : path_(folder / std::string(name)) {
    // Fails too when the name already exists, so two pipes in one folder need different names.
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make the pipe " + path_.string());
    file_ = std::make_shared<Engine::Audio::Streaming::File>(path_, size);
}

BlockingAudioFile::~BlockingAudioFile() {
    if (!released_) {
        // Unblocks a reader that waits in opening the pipe; nothing waits once no request holds the file.
        WaitUntil([&] {
            // Without a reader at the other end, a non-blocking open for writing fails at once
            // instead of waiting. When it succeeds, closing straight away gives the reader an end
            // of file.
            const int descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0)
                ::close(descriptor);
            // A use count of 1 means that only this object still holds the file.
            return descriptor >= 0 || file_.use_count() == 1 ||
                   !Engine::Audio::Streaming::QueryReaderStatus().running;
        });
    }
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

bool BlockingAudioFile::Release(std::string_view bytes) {
    // Set even if the wait below fails, so the destructor does not wait a second time.
    released_ = true;
    int descriptor = -1;
    // Opening the writing end without blocking succeeds once the reader waits at the other end.
    WaitUntil([&] {
        descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return descriptor >= 0;
    });
    if (descriptor < 0)
        return false;
    // Back to blocking mode, so that data larger than the pipe's buffer waits for the reader
    // instead of being cut short.
    const int flags = ::fcntl(descriptor, F_GETFL);
    ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    ::close(descriptor);
    return written == bytes.size();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the clock, so the condition is checked at least once even with a limit of
        // zero.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace Karnwick::Testing
