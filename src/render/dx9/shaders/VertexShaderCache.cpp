// The cache file of the vertex-program keys: a 16-byte header ("ZVSC", version 2, record size 29, record
// count) and the keys, sorted, one 29-byte record each. Read when the device starts; written at the
// generator's shutdown when variants were made since.
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include "core/Files.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace Engine::Render::DX9 {
namespace {

// WriteU32 stores the low byte first, so this number lands in the file as 5A 56 53 43, the letters
// of the magic.
constexpr std::uint32_t CacheMagic = 0x4353565A;
// Raise this whenever the record layout or the meaning of a field changes; LoadCache then rejects
// older files whole and has them rewritten.
constexpr std::uint32_t CacheVersion = 2;
constexpr std::size_t CacheHeaderSize = 16;

// Built byte by byte because the record's integers sit at odd offsets (1 and 23), and so that the
// result does not depend on the machine's byte order.
std::uint32_t ReadU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void WriteU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Stores the byte even when it rejects it, so a key is only usable if the result of each call was
// true.
bool Flag(std::uint8_t byte, std::uint8_t& field) {
    field = byte;
    return byte <= 1;
}

} // namespace

// Reads all 29 bytes in any case, so the caller must supply a full record. On false the key is
// still filled, possibly with out-of-range values, and must be dropped.
bool VertexShaderGenerator::ParseCacheRecord(const std::uint8_t* r, VertexShaderVariantKey& key) {
    key = {};
    bool valid = Flag(r[0], key.transform);
    key.texcoordCount = ReadU32(r + 1);
    key.texcoordMode = r[5];
    valid = valid && key.texcoordCount <= 8 && key.texcoordMode <= 5;
    // Flag stands left of the && here and below so that it still runs, and fills its field, after
    // an earlier check has failed.
    valid = Flag(r[6], key.lighting) && valid;
    for (std::size_t i = 0; i < 4; ++i) {
        key.lightTypes[i] = r[7 + i];
        valid = valid && key.lightTypes[i] <= 4;
    }
    // Bytes 11 to 22 in this order; EncodeVertexShaderCacheRecord writes the same sequence, and
    // both must change together.
    std::uint8_t* flags[] = {&key.skinning,      &key.swapTexcoordSets,    &key.vertexColor,
                             &key.normal,        &key.externalProgram,     &key.chromeTexgen0,
                             &key.chromeTexgen1, &key.depthOffset,         &key.normalExtrude,
                             &key.pointSize,     &key.tangentLightVectors, &key.tangentHalfVectors};
    for (std::size_t i = 0; i < std::size(flags); ++i)
        valid = Flag(r[11 + i], *flags[i]) && valid;
    key.firstLight = ReadU32(r + 23);
    valid = valid && key.firstLight <= 8;
    valid = Flag(r[27], key.twoLights) && valid;
    valid = Flag(r[28], key.packedLayout) && valid;
    return valid;
}

void VertexShaderGenerator::LoadCache() {
    if (cachePath.empty())
        return;
    Engine::Files::InputFile file;
    if (!file.Open(cachePath))
        return;
    // The size must match the header's count before the records are read.
    std::uint8_t header[CacheHeaderSize];
    const bool headerRead = file.Size() >= static_cast<std::int64_t>(CacheHeaderSize) &&
                            file.Read(header, CacheHeaderSize) == CacheHeaderSize;
    // Held in 64 bits so that the size product below cannot wrap for a huge count. With 3 records
    // the file must be exactly 16 + 3 x 29 = 103 bytes long.
    const std::uint64_t count = headerRead ? ReadU32(header + 12) : 0;
    const bool accepted =
        headerRead && ReadU32(header) == CacheMagic && ReadU32(header + 4) == CacheVersion &&
        ReadU32(header + 8) == VertexShaderCacheRecordSize &&
        static_cast<std::uint64_t>(file.Size()) == CacheHeaderSize + VertexShaderCacheRecordSize * count;
    std::vector<std::uint8_t> records;
    if (accepted) {
        records.resize(static_cast<std::size_t>(count) * VertexShaderCacheRecordSize);
        if (file.Read(records.data(), records.size()) != records.size()) {
            // Marks the unusable file for replacement at the next SaveCache.
            cacheDirty = true;
            return;
        }
    }
    file.Close();
    if (!accepted) {
        cacheDirty = true;
        return;
    }
    for (std::size_t at = 0; at < records.size(); at += VertexShaderCacheRecordSize) {
        VertexShaderVariantKey key;
        if (ParseCacheRecord(records.data() + at, key))
            CreateVariant(key);
    }
    // CreateVariant set the flag for each program it made, but these keys came from the file, so
    // nothing new has to be written.
    cacheDirty = false;
}

void VertexShaderGenerator::SaveCache() {
    if (cacheDirty && !cachePath.empty()) {
        std::vector<VertexShaderVariantKey> keys;
        keys.reserve(variants.size());
        for (const auto& [key, shader] : variants)
            keys.push_back(key);
        // The map's iteration order is arbitrary; sorting gives the same bytes for the same set of
        // keys.
        std::sort(keys.begin(), keys.end(), VertexShaderVariantKey::Less);
        std::vector<std::uint8_t> image;
        image.reserve(CacheHeaderSize + keys.size() * VertexShaderCacheRecordSize);
        WriteU32(image, CacheMagic);
        WriteU32(image, CacheVersion);
        WriteU32(image, static_cast<std::uint32_t>(VertexShaderCacheRecordSize));
        WriteU32(image, static_cast<std::uint32_t>(keys.size()));
        for (const VertexShaderVariantKey& key : keys) {
            const std::size_t at = image.size();
            image.resize(at + VertexShaderCacheRecordSize);
            EncodeVertexShaderCacheRecord(key, image.data() + at);
        }
        const std::filesystem::path path(cachePath);
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // A failed write leaves the old file in place.
        Engine::Files::WriteFileReplacing(path, std::span<const std::uint8_t>(image));
    }
    // Must be cleared along with the map: the destructor calls SaveCache again, and a flag left
    // set would then replace the file with one of zero records.
    cacheDirty = false;
    for (auto& [key, shader] : variants)
        if (shader)
            shader->Release();
    variants.clear();
    device = nullptr;
    // The function pointer leads into the module, so it is dropped before the module is unloaded.
    assemble = nullptr;
    if (assemblerModule)
        FreeLibrary(assemblerModule);
    assemblerModule = nullptr;
}

} // namespace Engine::Render::DX9
