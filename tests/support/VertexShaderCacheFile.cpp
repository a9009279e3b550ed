/*
 * Builds a cache file in memory from fields a test may have altered. Add encodes a key into a
 * 29-byte record and returns the file for chaining; Bytes then joins the four header words, the
 * records and the trailing bytes. Nothing is checked on the way, so a damaged header comes out
 * just as it was set.
 */
#include "support/VertexShaderCacheFile.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {

using Engine::Render::DX9::VertexShaderVariantKey;

VertexShaderCacheFile& VertexShaderCacheFile::Add(const VertexShaderVariantKey& key) {
    std::array<std::uint8_t, 29> record{};
    Engine::Render::DX9::EncodeVertexShaderCacheRecord(key, record.data());
    records.push_back(record);
    return *this;
}

std::vector<std::uint8_t> VertexShaderCacheFile::Bytes() const {
    ByteWriter out;
    // With no count set, two records give a count of 2; a set count is written even when it
    // disagrees with the records.
    out.U32(magic)
        .U32(version)
        .U32(recordSize)
        .U32(count.value_or(static_cast<std::uint32_t>(records.size())));
    for (const auto& record : records)
        out.Bytes(std::span<const std::uint8_t>(record));
    out.Bytes(std::span<const std::uint8_t>(trailing));
    return out.Data();
}

std::vector<VertexShaderVariantKey> VertexShaderCacheFile::SampleKeys() {
    std::vector<VertexShaderVariantKey> keys;
    VertexShaderVariantKey base;
    base.transform = 1;
    base.texcoordCount = 1;
    base.normal = 1;
    keys.push_back(base);
    VertexShaderVariantKey lit = base;
    lit.lighting = 1;
    lit.lightTypes = {1, 2, 3, 4};
    lit.vertexColor = 1;
    keys.push_back(lit);
    // Each key copies an earlier one, so a change to lit carries into skinned and packed, and a
    // change to base into all the others.
    VertexShaderVariantKey skinned = lit;
    skinned.skinning = 1;
    skinned.texcoordMode = 3;
    keys.push_back(skinned);
    VertexShaderVariantKey tangent = base;
    tangent.texcoordCount = 2;
    tangent.tangentLightVectors = 1;
    tangent.lightTypes = {0, 4, 3, 0};
    tangent.firstLight = 1;
    tangent.twoLights = 1;
    keys.push_back(tangent);
    VertexShaderVariantKey chrome = base;
    chrome.chromeTexgen0 = chrome.chromeTexgen1 = 1;
    chrome.depthOffset = 1;
    chrome.pointSize = 1;
    keys.push_back(chrome);
    VertexShaderVariantKey packed = lit;
    packed.skinning = 0;
    packed.packedLayout = 1;
    keys.push_back(packed);
    return keys;
}

} // namespace Karnwick::Testing
