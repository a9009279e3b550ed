// Cell encodings. At a stored cell's offset in the payload: u32 E, the encoded size counting these four
// bytes (4 <= E <= bytes left), then runs until subdivision squared entries are produced, each starting
// with a byte b whose top two bits give its form:
//   00: one byte, length 1, value b (0..63)
//   C0: two bytes, length b & 0x3F, value the next byte
//   80: three bytes, length the next byte, value the byte after it
//   40: four bytes, length the next two bytes (u16), value the fourth byte
// Runs fill the cell's block of sub-cells row by row; a run longer than what is left is cut at the block's
// end and bytes after the last needed run are ignored. An entry takes value & 0x7F and a fixed flag that
// is 1 for a non-zero value byte.
#include "navigation/Grid.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace Engine::Navigation {
namespace {

[[noreturn]] void Malformed(const char* message) {
    throw std::runtime_error(message);
}

} // namespace

void Grid::DecodeCell(std::vector<CellEntry>& out, std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0)
        throw std::out_of_range("Navigation grid cell index is out of range");
    const std::uint32_t offset = cellOffsets.at(
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    if (offset == CellNotStored)
        return;
    if (out.size() < EntryCount())
        throw std::logic_error("Navigation cell decoding needs the grid's full entry vector");
    if (!payload || offset > payload->bytes.size() || payload->bytes.size() - offset < 4)
        Malformed("Navigation grid has an invalid cell payload offset");
    const std::uint8_t* cell = payload->bytes.data() + offset;
    std::uint32_t encoded;
    std::memcpy(&encoded, cell, 4);
    if (encoded < 4 || encoded > payload->bytes.size() - offset)
        Malformed("Navigation grid has an invalid encoded cell size");

    const std::uint32_t s = static_cast<std::uint32_t>(subdivision);
    const std::uint32_t total = s * s;
    const std::size_t stride = static_cast<std::size_t>(SubColumns());
    CellEntry* row =
        out.data() + (static_cast<std::size_t>(y) * s) * stride + static_cast<std::size_t>(x) * s;
    std::uint32_t column = 0;
    std::uint32_t produced = 0;
    std::uint32_t p = 4;
    while (produced < total) {
        if (p >= encoded)
            Malformed("Navigation grid cell run is truncated");
        const std::uint8_t b = cell[p];
        std::uint32_t length = 0;
        std::uint8_t value = 0;
        std::uint32_t size = 0;
        switch (b & 0xC0) {
        case 0x00:
            length = 1;
            value = b;
            size = 1;
            break;
        case 0xC0:
            size = 2;
            if (encoded - p < size)
                Malformed("Navigation grid cell run is truncated");
            length = b & 0x3Fu;
            value = cell[p + 1];
            break;
        case 0x80:
            size = 3;
            if (encoded - p < size)
                Malformed("Navigation grid cell run is truncated");
            length = cell[p + 1];
            value = cell[p + 2];
            break;
        default:
            size = 4;
            if (encoded - p < size)
                Malformed("Navigation grid cell run is truncated");
            length = static_cast<std::uint32_t>(cell[p + 1] | cell[p + 2] << 8);
            value = cell[p + 3];
            break;
        }
        if (length == 0)
            Malformed("Navigation grid cell has a zero-length run");
        p += size;
        // The entry as one 16-bit store (value byte first, fixed flag second).
        const CellEntry entry{static_cast<std::uint8_t>(value & 0x7F), static_cast<std::uint8_t>(value != 0)};
        const auto word = std::bit_cast<std::uint16_t>(entry);
        std::uint32_t left = std::min(length, total - produced);
        produced += left;
        while (left > 0) {
            const std::uint32_t span = std::min(left, s - column);
            CellEntry* at = row + column;
            for (std::uint32_t i = 0; i < span; ++i)
                std::memcpy(static_cast<void*>(at + i), &word, sizeof word);
            left -= span;
            column += span;
            if (column == s) {
                column = 0;
                row += stride;
            }
        }
    }
}

void Grid::DecodeCells() {
    std::vector<CellEntry> decoded(EntryCount());
    for (std::int32_t x = 0; x < width; ++x)
        for (std::int32_t y = 0; y < height; ++y)
            DecodeCell(decoded, x, y);
    entries.swap(decoded);
}

} // namespace Engine::Navigation
