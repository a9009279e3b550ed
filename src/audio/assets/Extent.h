// Where the bytes of one audio file (or a piece of one) lie: in memory, or in a file the stream reader
// reads. Copied by value; copies share the bytes and the file.
#pragma once

#include "audio/streaming/File.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Engine::Audio::Assets {

struct Extent {
    std::shared_ptr<const std::vector<std::uint8_t>> resident;
    std::shared_ptr<Streaming::File> file;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

// The piece [offset, offset + size) of the extent; nullopt when it does not lie inside.
std::optional<Extent> SubExtent(const Extent& extent, std::uint64_t offset, std::uint32_t size);

} // namespace Engine::Audio::Assets
