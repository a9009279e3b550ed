/*
 * Cursor reads for transform records and shape entries, plus helpers that copy relocated blocks
 * and words and compare keys. The two cursor readers check the remaining bytes and advance the
 * caller's cursor only when they succeed. The block copy likewise makes all its checks before its
 * first write.
 */
#include "world/decode/ReaderUtilities.h"

#include "core/LittleEndian.h"

#include <cstring>

namespace Engine::World {
namespace {

std::uint32_t LoadWord(const std::uint8_t* p, bool swap) {
    const std::uint32_t word = LoadU32(p);
    return swap ? __builtin_bswap32(word) : word;
}

} // namespace

bool ReadTransformValue(ReadCursor& cursor, TransformValue* out, const ReadMode& mode) {
    if (cursor.Remaining() < TransformRecordBytes)
        return false;
    if (out) {
        const bool swap = mode.byteSwapped != 0;
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t word = LoadWord(cursor.at + 4 * i, swap);
            std::memcpy(&out->matrix.m[i / 4][i % 4], &word, 4);
        }
        // The word after the matrix packs three fields: 0x01020003 gives classification 3,
        // hasTranslation 2 and hasRotation 1. They are split after the optional swap, so both byte
        // orders give the same result.
        const std::uint32_t word = LoadWord(cursor.at + 64, swap);
        out->classification = static_cast<std::uint16_t>(word & 0xFFFF);
        out->flags.hasTranslation = static_cast<std::uint8_t>((word >> 16) & 0xFF);
        out->flags.hasRotation = static_cast<std::uint8_t>(word >> 24);
    }
    cursor.at += TransformRecordBytes;
    return true;
}

bool ReadBlockHeader(ReadCursor& cursor, ShapeEntryHeader& out, bool layoutFlag) {
    // All steps work on copies, and the caller's cursor and header are set together at the end, so
    // a refusal at any stage changes neither.
    ReadCursor at = cursor;
    if (at.Remaining() < 8)
        return false;
    ShapeEntryHeader entry;
    entry.typeWord = LoadU16(at.at);
    entry.byteA = at.at[2];
    entry.byteB = at.at[3];
    entry.payloadSize = LoadU32(at.at + 4);
    at.at += 8;
    if (!layoutFlag) {
        // Widened to 64 bits so that a payload size of 0xFFFFFFFF does not wrap to a skip of 0.
        const std::uint64_t skip = static_cast<std::uint64_t>(entry.payloadSize) + 1;
        if (at.Remaining() < skip)
            return false;
        at.at += skip;
    }
    // Only the high byte selects the count: type word 0x0203 is kind 2 and reads 4 values, or 16
    // bytes. The largest count, 6, is also the size of the values array.
    switch (entry.typeWord >> 8) {
    case 1:
        entry.valueCount = 6;
        break;
    case 2:
        entry.valueCount = 4;
        break;
    case 3:
        entry.valueCount = 5;
        break;
    default:
        entry.valueCount = 0;
        break;
    }
    if (at.Remaining() < 4 * static_cast<std::size_t>(entry.valueCount))
        return false;
    std::memcpy(entry.values, at.at, 4 * entry.valueCount);
    at.at += 4 * entry.valueCount;
    out = entry;
    cursor = at;
    return true;
}

bool CopyRelocatedBlock(const RelocatedBlock& source, std::uint8_t* target, const std::uint8_t* targetEnd,
                        const RelocationCallback& callback) {
    const std::size_t size = source.bytes.size();
    if (!target || !targetEnd || targetEnd < target || static_cast<std::size_t>(targetEnd - target) < size)
        return false;
    // Every relocation is checked before the copy starts, because one found bad halfway would
    // leave the target partly written.
    for (const RelocatedBlock::Relocation& r : source.relocations)
        if (static_cast<std::uint64_t>(r.offset) + 4 > size)
            return false;
    if (size != 0)
        std::memcpy(target, source.bytes.data(), size);
    for (const RelocatedBlock::Relocation& r : source.relocations) {
        // The results overwrite bytes just copied, so this must follow the copy. Without a
        // callback the words become 0.
        const std::uint32_t value = callback ? callback(r.first, r.second) : 0;
        std::memcpy(target + r.offset, &value, 4);
    }
    return true;
}

// The subtraction wraps, so this is not plain unsigned order: 0xFFFFFFFF against 1 gives -2 and
// sorts below it.
std::int32_t CompareKeys(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a - b);
}

// memmove lets the two ranges overlap, and the returned end lets calls be chained.
std::uint32_t* CopyWords(const std::uint32_t* source, std::size_t count, std::uint32_t* target) {
    if (count != 0)
        std::memmove(target, source, count * 4);
    return target + count;
}

} // namespace Engine::World
