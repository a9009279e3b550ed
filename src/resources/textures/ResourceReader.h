// How texture, palette and font-descriptor decoding reads resource bytes. The decoders work on this
// interface so that they stay testable without an archive; the game resource loader supplies the
// implementation that reads from the archive or from the streamed records of the open pack.
#pragma once

#include <cstdint>
#include <vector>

namespace Engine::Resource::Textures {

// 0 full (decode everything, follow references), 1 describe (headers and small types only),
// 2 complete (decode in full and replace a described record).
enum class DecodeMode : int { Full = 0, Describe = 1, Complete = 2 };

class ResourceReader {
public:
    virtual ~ResourceReader() = default;
    // The bytes of a texture resource for a decode mode; false when it cannot be read.
    virtual bool ReadTexture(std::uint32_t key, DecodeMode mode, std::vector<std::uint8_t>& out) = 0;
    // The bytes of any other resource by key (palettes, font descriptors).
    virtual bool ReadResource(std::uint32_t key, std::vector<std::uint8_t>& out) = 0;
};

} // namespace Engine::Resource::Textures
