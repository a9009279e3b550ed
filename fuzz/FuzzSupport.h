// What the fuzz programs share: the choice byte that picks a game or a mode, a scratch folder of the
// process that the readers find their files in, the reset of the game index and the cap on FFmpeg's
// allocations.
//
// A fuzz input is the reader's bytes followed by one choice byte; the seeds are written the same way
// (fuzz/seeds/SeedWriter.h).
#pragma once
#include "core/AppState.h"
#include "support/TempFolder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

extern "C" {
#include <libavutil/mem.h>
}

namespace Karnwick::Fuzz {

struct Input {
    std::span<const std::uint8_t> data; // every byte but the last
    std::uint8_t choice = 0;            // the last byte, 0 for an empty input
};

inline Input SplitChoice(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return {};
    return {std::span<const std::uint8_t>(data, size - 1), data[size - 1]};
}

// A little-endian 32-bit value from the front of data, which the caller has checked holds four bytes.
inline std::uint32_t TakeU32(std::span<const std::uint8_t>& data) {
    const std::uint32_t value = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 | std::uint32_t{data[2]} << 16 |
                                std::uint32_t{data[3]} << 24;
    data = data.subspan(4);
    return value;
}

// The game a choice byte picks: 0, 1 or 2.
inline int GameOfChoice(std::uint8_t choice) {
    return choice % 3;
}

// A folder of this process under the system's temporary folder, made the working folder on the first
// call (the readers look for their files there) and removed when the process ends normally.
inline const Karnwick::Testing::TempFolder& Scratch() {
    static const Karnwick::Testing::TempFolder folder(/*enter=*/true);
    return folder;
}

// Writes the bytes to a file of the scratch folder, replacing it; returns its path.
inline std::filesystem::path WriteScratchFile(std::string_view name, std::span<const std::uint8_t> bytes) {
    return Scratch().Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline void SetGame(int game) {
    Engine::Core::App().gameIndex = game;
}

// Caps FFmpeg's single allocations at 256 MiB in this program, below the fuzzer's malloc limit, so that a
// container atom claiming a gigabyte fails its open instead of stopping the run (the readers that open
// movies call it first).
inline void CapFfmpegAllocations() {
    static const bool capped = (av_max_alloc(std::size_t{256} << 20), true);
    (void)capped;
}

} // namespace Karnwick::Fuzz
