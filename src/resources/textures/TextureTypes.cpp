/*
 * Turns the stored bytes of each texture layout into the fields of a Texture record, with no state
 * kept between calls. The two bitmap decoders build 32-bit pixels in a local buffer and fill in
 * the record last, through SetBitmapFields. The raw and level-chain decoders keep palette indices
 * as indices, and the pixel kind they set tells the caller which form the pixels have. Reference
 * keys take two steps: ParseReferenceKeys reads them, then ApplyReferenceKeys chooses which one
 * the record follows. Lengths are compared by division or in 64 bits, so large declared sizes
 * cannot wrap past the checks.
 */
#include "resources/textures/TextureTypes.h"

#include "resources/textures/PixelFormats.h"
#include "resources/textures/Procedural.h"

#include <cstring>
#include <limits>

namespace Engine::Resource::Textures {
namespace {

// Upper limit for width and height; with 4 bytes per pixel it keeps an unpacked bitmap within 64
// MiB.
constexpr std::uint64_t MaxSide = 4096;

// The bit depth follows the source while the pixel kind does not: an 8-bit source keeps 8, and 16,
// 24 and 32 bits all give 32. The kind is colour in each case because the callers have already
// converted the pixels to 32 bits.
void SetBitmapFields(Texture& record, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel) {
    record.width = width;
    record.height = height;
    record.bitDepth = bitsPerPixel == 8 || bitsPerPixel == 4 ? static_cast<std::uint8_t>(bitsPerPixel) : 32;
    record.pixelKind = PixelsColour32;
    record.mipCount = 1;
}

// Run-length packets of bytesPerPixel-byte pixels into exactly out.size() bytes.
bool UnpackRuns(std::span<const std::uint8_t> in, std::size_t bytesPerPixel, std::vector<std::uint8_t>& out) {
    std::size_t from = 0;
    std::size_t to = 0;
    while (to < out.size()) {
        if (from >= in.size())
            return false;
        // The low seven bits plus one give the pixel count (1 to 128) and the top bit selects a
        // repeat. With 3-byte pixels, 0x82 reads one pixel and writes it three times: 4 bytes in,
        // 9 out. 0x02 copies the next 9 bytes as they are.
        const std::uint8_t packet = in[from++];
        const std::size_t count = (packet & 0x7Fu) + 1u;
        // A packet that would run past the end of the output is refused, not clipped. The division
        // leaves room counted in whole pixels, so the copies below cannot overrun.
        if (count > (out.size() - to) / bytesPerPixel)
            return false;
        if (packet & 0x80) {
            if (in.size() - from < bytesPerPixel)
                return false;
            for (std::size_t i = 0; i < count; ++i, to += bytesPerPixel)
                std::memcpy(out.data() + to, in.data() + from, bytesPerPixel);
            from += bytesPerPixel;
        } else {
            const std::size_t bytes = count * bytesPerPixel;
            if (in.size() - from < bytes)
                return false;
            std::memcpy(out.data() + to, in.data() + from, bytes);
            from += bytes;
            to += bytes;
        }
    }
    // Input left over after the last pixel is ignored, and an empty output succeeds without
    // reading a packet.
    return to == out.size();
}

} // namespace

bool DecodeBitmapPayload(std::span<const std::uint8_t> payload, std::uint8_t formatByte, Texture& record) {
    if (payload.size() < 18)
        return false;
    const std::uint8_t* p = payload.data();
    const std::uint8_t imageKind = p[2];
    const std::uint32_t mapLength = LoadU16(p + 5);
    const std::uint32_t mapBits = p[7];
    const std::uint32_t width = LoadU16(p + 12);
    const std::uint32_t height = LoadU16(p + 14);
    const std::uint32_t bitsPerPixel = p[16];

    // Only two zeros mean that there is no map. A length of 0 with 24-bit entries still counts as
    // a map, an empty one, and a length with 0-bit entries is refused below.
    const bool hasMap = !(mapLength == 0 && mapBits == 0);
    std::vector<std::uint32_t> map;
    std::size_t offset = 18;
    if (hasMap) {
        if (mapBits != 16 && mapBits != 24 && mapBits != 32)
            return false;
        const std::optional<Conversion> code = PixelConversion(mapBits, formatByte);
        const std::size_t entryBytes = mapBits / 8;
        // 256 entries of 24 bits need 768 bytes here; the check covers the whole map before the
        // loop reads it.
        if ((payload.size() - offset) / entryBytes < mapLength)
            return false;
        map.resize(mapLength);
        for (std::uint32_t i = 0; i < mapLength; ++i, offset += entryBytes)
            map[i] = ConvertPixel(*code, p + offset);
    }
    // The pixels follow the map, so a map is stepped over even when the pixels are not 8-bit and
    // do not use it.
    const std::span<const std::uint8_t> data = payload.subspan(offset);

    const std::size_t bytesPerPixel = bitsPerPixel / 8;
    std::vector<std::uint8_t> unpacked;
    std::span<const std::uint8_t> source;
    // This has to come before the pixel count, which sizes the allocation for run-length data.
    if (width > MaxSide || height > MaxSide)
        return false;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // Image kinds up to 8 hold raw pixels and higher ones hold run-length packets.
    if (imageKind <= 8) {
        // The depth test must stay first: below 8 bits, bytesPerPixel is 0 and the division would
        // fail.
        if (bitsPerPixel < 8 || data.size() / bytesPerPixel < count)
            return false;
        source = data;
    } else {
        if (bytesPerPixel < 1 || bytesPerPixel > 4)
            return false;
        unpacked.resize(count * bytesPerPixel);
        if (!UnpackRuns(data, bytesPerPixel, unpacked))
            return false;
        source = unpacked;
    }

    std::vector<std::uint8_t> pixels;
    // Map entries were converted to 32 bits when they were read, so each index is simply looked
    // up. An index beyond the map gives 0. 8-bit pixels without a map take the other branch and
    // are converted directly.
    if (bitsPerPixel == 8 && hasMap) {
        pixels.resize(count * 4);
        for (std::size_t i = 0; i < count; ++i)
            StoreU32(pixels.data() + i * 4, source[i] < map.size() ? map[source[i]] : 0);
    } else {
        const std::optional<Conversion> code = PixelConversion(bitsPerPixel, formatByte);
        if (!code || !ConvertPixels(width, height, *code, source, pixels))
            return false;
    }
    // The record is first written here, so each earlier return false leaves it as it was.
    SetBitmapFields(record, width, height, bitsPerPixel);
    record.pixels = std::move(pixels);
    return true;
}

bool DecodeBitmapFilePayload(std::span<const std::uint8_t> payload, std::uint8_t formatByte,
                             Texture& record) {
    // The pixels start at the fixed offset 54. A payload of exactly 54 bytes passes and hands an
    // empty span to the conversion.
    if (payload.size() < 54)
        return false;
    const std::uint8_t* p = payload.data();
    const std::uint32_t width = LoadU16(p + 18);
    const std::uint32_t height = LoadU16(p + 22);
    const std::uint32_t bitsPerPixel = p[28];
    if (bitsPerPixel < 8)
        return false;
    const std::optional<Conversion> code = PixelConversion(bitsPerPixel, formatByte);
    std::vector<std::uint8_t> pixels;
    if (!code || !ConvertPixels(width, height, *code, payload.subspan(54), pixels))
        return false;
    SetBitmapFields(record, width, height, bitsPerPixel);
    record.pixels = std::move(pixels);
    return true;
}

bool DecodeRawPayload(const TextureHeader& header, std::span<const std::uint8_t> payload, Texture& record) {
    const std::uint32_t width = header.width;
    const std::uint32_t height = header.height;
    if (width < 1 || width > MaxSide || height < 1 || height > MaxSide)
        return false;
    std::uint32_t bits;
    // The format byte alone decides the bits per pixel; formats without a case here are refused.
    switch (header.formatByte) {
    case Format32Bit:
        bits = 32;
        break;
    case Format24Bit:
        bits = 24;
        break;
    case FormatA1R5G5B5:
    case FormatA4R4G4B4:
        bits = 16;
        break;
    case FormatIndex8:
        bits = 8;
        break;
    case FormatIndex4:
        bits = 4;
        break;
    default:
        return false;
    }
    // A 64 by 32 texture needs 1024 bytes at 4 bits and 8192 at 32 bits. A longer payload is
    // accepted.
    const std::uint64_t needed = static_cast<std::uint64_t>(bits) * width * height / 8;
    if (payload.size() < needed)
        return false;
    record.width = width;
    record.height = height;
    record.mipCount = 1;
    // Indices are stored unconverted and cut to the needed size. Format codes 1 and 2 match the
    // first 8-bit and 4-bit index rows of the table in DecodeLevelChain; colour data leaves the
    // format code alone.
    if (bits == 8 || bits == 4) {
        record.pixels.assign(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(needed));
        record.pixelKind = bits == 8 ? PixelsIndex8 : PixelsIndex4;
        record.formatCode = bits == 8 ? 1 : 2;
        record.bitDepth = static_cast<std::uint8_t>(bits);
        return true;
    }
    const std::optional<Conversion> code = PixelConversion(bits, header.formatByte);
    std::vector<std::uint8_t> pixels;
    if (!code || !ConvertPixels(width, height, *code, payload, pixels))
        return false;
    record.pixels = std::move(pixels);
    record.pixelKind = PixelsColour32;
    record.bitDepth = 32;
    return true;
}

bool DecodeProceduralPayload(std::span<const std::uint8_t> payload, Texture& record) {
    std::uint32_t width = 128;
    std::uint32_t height = 128;
    std::uint32_t kind = 0;
    std::uint8_t flags = 0;
    // An empty payload is valid and keeps the defaults above: 128 by 128, kind 0, no flags.
    if (!payload.empty()) {
        if (payload.size() < 12)
            return false;
        const std::uint8_t* p = payload.data();
        const std::uint32_t declared = LoadU32(p);
        // The descriptor states its own length, which must cover the 12 bytes read here and fit
        // the payload. In a 16-byte payload, 12 passes and 20 fails.
        if (declared < 12 || declared > payload.size())
            return false;
        flags = p[4];
        width = LoadU16(p + 6);
        height = LoadU16(p + 8);
        kind = LoadU16(p + 10);
        if (kind > 2 || width < 1 || width > MaxSide || height < 1 || height > MaxSide)
            return false;
    }
    // Created before the record is touched, so a failure leaves the record unchanged.
    std::shared_ptr<ProceduralState> state = CreateProceduralState(width, height, kind);
    if (!state)
        return false;
    // Bit 0 of the descriptor's flags decides this. The OR keeps the flags that the record already
    // has.
    if (flags & 1)
        record.flagWord = static_cast<std::uint16_t>(record.flagWord | FlagProcedural);
    record.width = width;
    record.height = height;
    record.pixelKind = PixelsColour32;
    record.mipCount = 1;
    record.procedural = std::move(state);
    return true;
}

SharedDescriptor DefaultSharedDescriptor() {
    // Zeroed first: the offsets not written below stay 0.
    SharedDescriptor block{};
    auto put = [&block](std::size_t at, std::uint32_t v) { StoreU32(block.data() + at, v); };
    // Stores the float's bit pattern through the same writer as the integers, so 1.0 becomes the
    // word 0x3F800000.
    auto putFloat = [&put](std::size_t at, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(at, bits);
    };
    put(0, 0xC0DE1999u);
    put(4, 0xC0DE2000u);
    put(8, 0xFFFFFFFFu);
    putFloat(16, 1.0f);
    put(24, 0x80000000u);
    putFloat(36, 1.0f);
    putFloat(40, 1.2f);
    put(44, 0xFFFFFFFFu);
    putFloat(52, 1.0f);
    return block;
}

ReferenceKeys ParseReferenceKeys(std::span<const std::uint8_t> resource) {
    ReferenceKeys keys;
    // The exact size selects the layout. Offsets count from the start of the resource, and at 44
    // bytes the alternative key stays NoKey.
    if (resource.size() == 44 || resource.size() == 48) {
        keys.source = LoadU32(resource.data() + 36);
        keys.palette = LoadU32(resource.data() + 40);
        if (resource.size() == 48)
            keys.alternative = LoadU32(resource.data() + 44);
    }
    return keys;
}

void ApplyReferenceKeys(const ReferenceKeys& keys, Texture& record) {
    record.paletteKey = keys.palette;
    // The source key counts only together with a valid palette key. If either is invalid, the
    // record follows the alternative, which may itself be NoKey. The palette key is stored in both
    // cases.
    if (IsValidKey(keys.source) && IsValidKey(keys.palette)) {
        record.referenceKey = keys.source;
        record.referenceKind = 1;
    } else {
        record.referenceKey = keys.alternative;
        record.referenceKind = 2;
    }
}

bool ParseAnimationFrames(std::span<const std::uint8_t> payload, std::vector<AnimationFrame>& frames) {
    // Cleared first, so a refused payload also leaves the list empty.
    frames.clear();
    if (payload.empty())
        return true;
    if (payload.size() < 7)
        return false;
    // The count is one byte, so at most 255 frames result, which stays under SetAnimation's limit
    // of 256.
    const std::size_t count = payload[6];
    // Each frame takes 6 bytes after the 7-byte start: 3 frames need 25 bytes, and with 24 the
    // division gives 2 and the payload is refused.
    if ((payload.size() - 7) / 6 < count)
        return false;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = payload.data() + 7 + i * 6;
        frames.push_back({LoadU32(entry), static_cast<std::int16_t>(LoadU16(entry + 4))});
    }
    return true;
}

LevelChainResult DecodeLevelChain(std::span<const std::uint8_t> resource, bool withPixels, Texture& record) {
    struct Format {
        std::uint32_t pixelKind;
        std::uint8_t formatByte;
        std::uint8_t bitDepth;
        std::uint32_t paletteKey; // 0 from the resource
    };
    // Indexed by the stored format code, so the order of the rows is part of the format.
    static constexpr Format formats[13] = {
        {PixelsColour32, Format32Bit, 32, NoKey},    {PixelsIndex8, FormatIndex8, 8, 0},
        {PixelsIndex4, FormatIndex4, 4, 0},          {PixelsIndex8, FormatIndex8, 8, 0x24001BFE},
        {PixelsIndex8, FormatIndex8, 8, 0x24001BFF}, {PixelsDxt1, FormatDxt1, 32, NoKey},
        {PixelsDxt3, FormatDxt3, 32, NoKey},         {PixelsDxt5, FormatDxt5, 32, NoKey},
        {PixelsIndex4, FormatIndex4, 4, 0x24002029}, {PixelsIndex4, FormatIndex4, 4, 0x2400202B},
        {PixelsIndex8, FormatIndex8, 8, 0x24002028}, {PixelsIndex4, FormatIndex4, 4, 0x2400202A},
        {PixelsDxt1, FormatDxt1, 32, NoKey},
    };
    if (resource.size() < 40)
        return LevelChainResult::Malformed;
    const std::uint8_t* p = resource.data();
    const std::uint32_t version = LoadU32(p + 36);
    // Tested before the longer length checks because a header-only resource may end after 40
    // bytes.
    if (version == 0)
        return LevelChainResult::HeaderOnly;
    std::size_t dataOffset = version > 2 ? 60 : 56;
    if (resource.size() < dataOffset)
        return LevelChainResult::Malformed;
    const std::uint32_t code = LoadU32(p + 40);
    if (code > 12)
        return LevelChainResult::Malformed;
    const std::uint32_t width = LoadU32(p + 44) & 0xFFFF;
    const std::uint32_t height = LoadU32(p + 48) & 0xFFFF;
    // The byte counts the levels after the first: 0 means one level and 255 means 256.
    const std::uint32_t mipCount = static_cast<std::uint32_t>(p[52]) + 1;
    if (width == 0 || height == 0)
        return LevelChainResult::Malformed;
    const Format& format = formats[code];
    std::uint32_t paletteKey = format.paletteKey;
    // These two codes carry their own palette key just before the level data, so the data then
    // starts 4 bytes later, at 64 for version 3.
    if (code == 1 || code == 2) {
        if (!ReadWordAt(resource, dataOffset, paletteKey))
            return LevelChainResult::Malformed;
        dataOffset += 4;
    }
    record.width = width;
    record.height = height;
    record.mipCount = mipCount;
    record.formatCode = code;
    record.pixelKind = format.pixelKind;
    record.formatByte = format.formatByte;
    record.bitDepth = format.bitDepth;
    record.paletteKey = paletteKey;
    // Describe mode stops before the level sizes are checked, so Described does not promise that
    // the level data is complete.
    if (!withPixels)
        return LevelChainResult::Described;

    std::uint64_t sum = 0;
    std::uint32_t paddedWidth = width;
    std::uint32_t paddedHeight = height;
    // Adds up the stored size of each level, with the sides as padded in storage. A level of size
    // 0 or a sum that would overflow is refused.
    for (std::uint32_t level = 0; level < mipCount; ++level) {
        const std::uint64_t size = LevelByteSize(code, paddedWidth, paddedHeight);
        if (size == 0 || size > std::numeric_limits<std::uint64_t>::max() - sum)
            return LevelChainResult::Malformed;
        sum += size;
        paddedWidth = NextPaddedSide(paddedWidth);
        paddedHeight = NextPaddedSide(paddedHeight);
    }
    const std::span<const std::uint8_t> data = resource.subspan(dataOffset);
    // Code 12 stores two chains of equal size one after the other. Dividing the available bytes
    // avoids doubling the sum: two chains of 1000 bytes fail with 1999, as 999 is too few.
    const std::uint64_t planes = code == 12 ? 2 : 1;
    if (sum > data.size() / planes)
        return LevelChainResult::Malformed;
    const std::span<const std::uint8_t> stored = data.first(static_cast<std::size_t>(sum));

    if (format.pixelKind == PixelsIndex8 || format.pixelKind == PixelsIndex4) {
        record.pixels.assign(stored.begin(), stored.end());
        // Code 11 stores its 4-bit indices inverted. Flipping the byte turns both at once, index i
        // into 15 - i: 0x3A becomes 0xC5.
        if (code == 11) {
            for (std::uint8_t& b : record.pixels)
                b = static_cast<std::uint8_t>(~b);
        }
        return LevelChainResult::Indexed;
    }
    std::vector<std::uint8_t> packed;
    // Packing is handed the record, so the size and format fields above must be set before this
    // call.
    if (!PackMipChain(record, stored, packed))
        return LevelChainResult::Malformed;
    // Both chains are packed before either is stored in the record.
    if (code == 12) {
        std::vector<std::uint8_t> second;
        if (!PackMipChain(record, data.subspan(static_cast<std::size_t>(sum), static_cast<std::size_t>(sum)),
                          second))
            return LevelChainResult::Malformed;
        record.secondPlane = std::move(second);
    }
    record.pixels = std::move(packed);
    return LevelChainResult::Packed;
}

} // namespace Engine::Resource::Textures
