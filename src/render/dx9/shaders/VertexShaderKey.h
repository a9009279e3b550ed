// The identity of a generated vertex program: which inputs the vertex has and which lighting, texture
// and position features the program computes. Every boolean field holds exactly 0 or 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Render::DX9 {

struct VertexShaderVariantKey {
    std::uint8_t transform = 0;
    std::uint32_t texcoordCount = 0;
    std::uint8_t texcoordMode = 0; // 0-5
    std::uint8_t lighting = 0;
    std::array<std::uint8_t, 4> lightTypes{}; // 0 none, 1 directional, 2 attenuated, 3 omni, 4 spot
    std::uint8_t skinning = 0;
    std::uint8_t swapTexcoordSets = 0;
    std::uint8_t vertexColor = 0;
    std::uint8_t normal = 0;
    std::uint8_t externalProgram = 0;
    std::uint8_t chromeTexgen0 = 0;
    std::uint8_t chromeTexgen1 = 0;
    std::uint8_t depthOffset = 0;
    std::uint8_t normalExtrude = 0;
    std::uint8_t pointSize = 0;
    std::uint8_t tangentLightVectors = 0;
    std::uint8_t tangentHalfVectors = 0;
    std::uint32_t firstLight = 0;
    std::uint8_t twoLights = 0;
    std::uint8_t packedLayout = 0;

    static bool Equals(const VertexShaderVariantKey& a, const VertexShaderVariantKey& b);
    static std::uint64_t Hash(const VertexShaderVariantKey& key);
    // The order of the cache file's records.
    static bool Less(const VertexShaderVariantKey& a, const VertexShaderVariantKey& b);

    friend bool operator==(const VertexShaderVariantKey& a, const VertexShaderVariantKey& b) {
        return Equals(a, b);
    }
};

struct VertexShaderVariantKeyHash {
    std::size_t operator()(const VertexShaderVariantKey& key) const {
        return static_cast<std::size_t>(VertexShaderVariantKey::Hash(key));
    }
};

// The cache file's record of a key: the fields in their order, packed, integers little-endian.
inline constexpr std::size_t VertexShaderCacheRecordSize = 29;
void EncodeVertexShaderCacheRecord(const VertexShaderVariantKey& key, std::uint8_t* record);

} // namespace Engine::Render::DX9
