// The vertex-program cache file as tests and fuzz seeds write it: a header whose fields can be damaged
// one by one and the 29-byte records of keys (or of raw bytes), in the order given.
#pragma once

#include "render/dx9/shaders/VertexShaderKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Karnwick::Testing {

struct VertexShaderCacheFile {
    std::uint32_t magic = 0x4353565A;
    std::uint32_t version = 2;
    std::uint32_t recordSize = 29;
    // The header's count; unset: the number of records.
    std::optional<std::uint32_t> count;
    std::vector<std::array<std::uint8_t, 29>> records;
    std::vector<std::uint8_t> trailing;

    VertexShaderCacheFile& Add(const Engine::Render::DX9::VertexShaderVariantKey& key);
    std::vector<std::uint8_t> Bytes() const;

    // A key that uses every feature one key can hold, for the tables of tests and seeds.
    static std::vector<Engine::Render::DX9::VertexShaderVariantKey> SampleKeys();
};

} // namespace Karnwick::Testing
