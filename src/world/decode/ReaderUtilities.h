// Small reading helpers that the resource readers of worlds, objects, shape sets and animation use. Every
// read takes the end of its buffer: a read that would pass it is refused (false) and moves nothing, so
// the reader fails its record instead of reading or writing outside the buffer.
#pragma once

#include "resources/TransformRecords.h"
#include "world/objects/TransformValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Engine::World {

struct ReadCursor {
    const std::uint8_t* at = nullptr;
    const std::uint8_t* end = nullptr;

    std::size_t Remaining() const { return at && end > at ? static_cast<std::size_t>(end - at) : 0; }
};

// The object reader's two mode bytes: the second asks for byte-swapped words.
struct ReadMode {
    std::uint8_t native = 1;
    std::uint8_t byteSwapped = 0;
};

// Serialized transform records (resources/TransformRecords.h).
using Resource::ReadTransformRecord;
using Resource::TransformRecordBytes;

// Reads one transform record at the cursor; a null out only skips it.
bool ReadTransformValue(ReadCursor& cursor, TransformValue* out, const ReadMode& mode);

// One collision shape entry.
struct ShapeEntryHeader {
    std::uint16_t typeWord = 0; // its high byte is the shape kind
    std::uint8_t byteA = 0;
    std::uint8_t byteB = 0;
    std::uint32_t payloadSize = 0;
    std::uint32_t valueCount = 0;
    std::uint32_t values[6] = {};
};

// Reads a shape entry: the 8-byte header, then (with the layout flag clear) skips payload size + 1
// bytes, then the kind's values: 6 for kind 1, 4 for kind 2, 5 for kind 3, none for others.
bool ReadBlockHeader(ReadCursor& cursor, ShapeEntryHeader& out, bool layoutFlag);

// A byte block with relocation entries: at each offset of a copy the callback's 32-bit result for the
// entry's two arguments is written.
struct RelocatedBlock {
    struct Relocation {
        std::uint32_t offset = 0;
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };
    std::vector<std::uint8_t> bytes;
    std::vector<Relocation> relocations;
};
using RelocationCallback = std::function<std::uint32_t(std::uint32_t first, std::uint32_t second)>;

// Copies the block into [target, targetEnd) and applies its relocations. Refused, with nothing written,
// when the target is shorter than the block or a relocation's word lies outside the block.
bool CopyRelocatedBlock(const RelocatedBlock& source, std::uint8_t* target, const std::uint8_t* targetEnd,
                        const RelocationCallback& callback);

// The difference of two keys as a signed 32-bit value (the bisection order of world ids).
std::int32_t CompareKeys(std::uint32_t a, std::uint32_t b);

// Copies count 32-bit words and returns the end of the copy.
std::uint32_t* CopyWords(const std::uint32_t* source, std::size_t count, std::uint32_t* target);

} // namespace Engine::World
