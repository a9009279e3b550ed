// A file that the stream reader reads from: its path and size, taken once, and the stream that only the
// reader thread opens and uses. Shared by archives, extents, banks, part sources and requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace Engine::Audio::Streaming {

struct File {
    File(std::filesystem::path filePath, std::uint64_t fileSize)
        : path(std::move(filePath)), size(fileSize) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::filesystem::path path;
    const std::uint64_t size;
    // Closed until the reader thread first reads from the file; then kept open for the file's lifetime.
    // Only the reader thread touches it, and the position it stands at after the last good read, so that
    // a read that continues the previous one needs no seek (which would drop the stream's buffer).
    std::ifstream stream;
    std::uint64_t streamPosition = 0;
};

} // namespace Engine::Audio::Streaming
