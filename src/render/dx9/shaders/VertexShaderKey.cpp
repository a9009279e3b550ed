/*
 * Gives the variant key its equality, order and hash, and its packed form in the cache file.
 * Equality and order share one tuple, so they cannot disagree; the hash and the record list the
 * fields separately. A new field must be entered in each of these places and in ParseCacheRecord.
 */
#include "render/dx9/shaders/VertexShaderKey.h"

#include <tuple>

namespace Engine::Render::DX9 {
namespace {

// A field left out here would let two different keys share one program. The sequence fixes the
// record order in the file: packedLayout weighs most, texcoordMode least.
auto OrderTuple(const VertexShaderVariantKey& k) {
    return std::make_tuple(k.packedLayout, k.normalExtrude, k.twoLights, k.firstLight, k.tangentHalfVectors,
                           k.tangentLightVectors, k.pointSize, k.depthOffset, k.chromeTexgen1,
                           k.chromeTexgen0, k.externalProgram, k.texcoordCount, k.normal, k.transform,
                           k.vertexColor, k.swapTexcoordSets, k.skinning, k.lightTypes[3], k.lightTypes[2],
                           k.lightTypes[1], k.lightTypes[0], k.lighting, k.texcoordMode);
}

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

bool VertexShaderVariantKey::Equals(const VertexShaderVariantKey& a, const VertexShaderVariantKey& b) {
    return OrderTuple(a) == OrderTuple(b);
}

bool VertexShaderVariantKey::Less(const VertexShaderVariantKey& a, const VertexShaderVariantKey& b) {
    return OrderTuple(a) < OrderTuple(b);
}

std::uint64_t VertexShaderVariantKey::Hash(const VertexShaderVariantKey& k) {
    // Folds the sixteen flags into one number, transform in bit 15 and packedLayout in bit 0; this
    // relies on each being 0 or 1.
    std::uint64_t mask = 0;
    for (std::uint8_t bit :
         {k.transform, k.lighting, k.skinning, k.swapTexcoordSets, k.vertexColor, k.normal, k.externalProgram,
          k.chromeTexgen0, k.chromeTexgen1, k.depthOffset, k.normalExtrude, k.pointSize,
          k.tangentLightVectors, k.tangentHalfVectors, k.twoLights, k.packedLayout})
        mask = mask * 2 | bit;
    // The mode takes bits 32-39, the flags bits 40-55 and the light types the low 32, so none
    // overlap. A key with only transform set gives 0x0080000000000000.
    std::uint64_t x = ((std::uint64_t{k.texcoordMode} | mask << 8) << 32) |
                      std::uint64_t{k.lightTypes[0]} << 24 | std::uint64_t{k.lightTypes[1]} << 16 |
                      std::uint64_t{k.lightTypes[2]} << 8 | std::uint64_t{k.lightTypes[3]};
    x ^= std::uint64_t{k.texcoordCount} * 0x9E3779B185EBCA87ull ^
         std::uint64_t{k.firstLight} * 0xC2B2AE3D27D4EB4Full;
    // Shifts bind tighter than ^, so the high half is folded into the low one before and after the
    // multiplication; the table's buckets depend on the low bits.
    const std::uint64_t c = (x ^ x >> 33) * 0xFF51AFD7ED558CCDull;
    return c ^ c >> 33;
}

// Fills all 29 bytes, with the integers at 1-4 and 23-26; ParseCacheRecord reads the same offsets.
void EncodeVertexShaderCacheRecord(const VertexShaderVariantKey& k, std::uint8_t* r) {
    r[0] = k.transform;
    PutU32(r + 1, k.texcoordCount);
    r[5] = k.texcoordMode;
    r[6] = k.lighting;
    for (int i = 0; i < 4; ++i)
        r[7 + i] = k.lightTypes[static_cast<std::size_t>(i)];
    const std::uint8_t flags[] = {k.skinning,      k.swapTexcoordSets,    k.vertexColor,
                                  k.normal,        k.externalProgram,     k.chromeTexgen0,
                                  k.chromeTexgen1, k.depthOffset,         k.normalExtrude,
                                  k.pointSize,     k.tangentLightVectors, k.tangentHalfVectors};
    for (std::size_t i = 0; i < sizeof flags; ++i)
        r[11 + i] = flags[i];
    PutU32(r + 23, k.firstLight);
    r[27] = k.twoLights;
    r[28] = k.packedLayout;
}

} // namespace Engine::Render::DX9
