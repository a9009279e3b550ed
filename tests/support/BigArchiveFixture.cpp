/*
 * Writes the header fields in file order; their sizes, 4+4+4+24+4+4, add up to 44 bytes.
 */
#include "BigArchiveFixture.h"

#include "ByteWriter.h"

namespace Karnwick::Testing {

std::vector<std::uint8_t> MinimalBigHeader(std::uint32_t version, std::uint32_t startWorldKey) {
    ByteWriter writer;
    // The explicit length keeps the magic's zero byte, which a plain C string conversion would
    // drop.
    writer.Bytes(std::string_view("BIG\0", 4)).U32(version).U32(0).Fill(24).U32(0).U32(startWorldKey);
    return writer.Take();
}

} // namespace Karnwick::Testing
