// One piece of sample data of a bank item: a byte range inside resident bytes or a streamed file, with
// how it is coded. The bank accessors make them, the playback service carries them, the part decoders
// decode them. Copies share the bytes and the file.
#pragma once

#include "audio/streaming/File.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Audio::Assets {

enum class CodecKind : std::uint32_t { Pcm16 = 0, Adpcm46 = 1, ImaAdpcm = 2, Vorbis = 3, Silence = 4 };

struct PartSource {
    std::shared_ptr<const std::vector<std::uint8_t>> residentData;
    std::shared_ptr<Streaming::File> streamFile;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t codecKind = 0; // a CodecKind
    std::uint32_t channels = 0;  // 1 or 2
    std::uint32_t sampleRate = 0;
    std::uint32_t streamCount = 1;   // interleaved streams in the bytes, 1 to 8
    std::uint32_t streamIndex = 0;   // the one this source plays
    std::uint64_t silenceLength = 0; // frames; silence only
};

} // namespace Engine::Audio::Assets
