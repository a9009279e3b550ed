/*
 * Checks how a grid's run-length encoded cells are unpacked into its plane of sub-cell entries.
 * Each test builds a small grid and its payload in a fixture, decodes it and compares the whole
 * plane as text. Well-formed input covers the run forms, cells that are not stored and the
 * placement of each cell's block. Malformed input must throw a runtime_error with a set message
 * and leave the earlier entries as they were.
 */
#include "navigation/Grid.h"

#include "support/NavigationWriters.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Nav = Engine::Navigation;
using namespace Karnwick::Testing;

namespace {

// A grid of width x height cells of the given subdivision whose payload holds the given encodings, the
// cell offsets pointing at them in row-major order (an empty encoding: the cell is not stored).
struct DecodeFixture {
    Nav::CellPayload payload;
    Nav::Grid grid;

    DecodeFixture(int subdivision, int width, int height,
                  const std::vector<std::vector<std::uint8_t>>& cells) {
        PayloadWriter writer;
        grid.subdivision = subdivision;
        grid.width = width;
        grid.height = height;
        for (const auto& cell : cells)
            grid.cellOffsets.push_back(cell.empty() ? Nav::Grid::CellNotStored : writer.Add(cell));
        payload.bytes = writer.Bytes();
        // The grid points at this object's own payload member, so a copied fixture would still
        // decode from the original's bytes.
        grid.payload = &payload;
        // EntryCount depends on the subdivision and size, which must be set by now.
        grid.entries.resize(grid.EntryCount());
    }

    // Writes one sub-cell row after another, each closed by "/ ", with an "f" after the value of a
    // fixed entry. The trailing space is part of the expected strings.
    std::string Values() const {
        std::string text;
        for (std::int32_t sy = 0; sy < grid.SubRows(); ++sy) {
            for (std::int32_t sx = 0; sx < grid.SubColumns(); ++sx) {
                const Nav::CellEntry* e = grid.EntryAt(sx, sy);
                text += std::to_string(e->value) + (e->fixed ? "f" : "") + " ";
            }
            text += "/ ";
        }
        return text;
    }
};

// Runs ignore row ends: three 7s and one 8 in a 2 x 2 cell give "7f 7f / 7f 8f". A run longer than
// the cell is cut, so of the 500 only the three sub-cells left are filled. Nonzero values become
// fixed and 0 does not; bit 7 of a value byte is dropped, so 0x85 is stored as 5.
TEST(GridDecode, RunsOfEachFormFillTheCellRowByRow) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> cell;
        const char* values;
    } cases[] = {
        {"short run over the whole cell", CellWriter().Short(4, 5).Encoded(), "5f 5f / 5f 5f / "},
        {"single-byte runs", CellWriter().Single(1).Single(0).Single(63).Single(2).Encoded(),
         "1f 0 / 63f 2f / "},
        {"medium run then long run", CellWriter().Medium(3, 7).Long(1, 8).Encoded(), "7f 7f / 7f 8f / "},
        {"run cut at the cell's end, bytes after ignored",
         CellWriter().Single(1).Long(500, 2).Raw({0xFF}).Encoded(), "1f 2f / 2f 2f / "},
        {"value byte with bit 7", CellWriter().Short(4, 0x85).Encoded(), "5f 5f / 5f 5f / "},
        {"value byte 0", CellWriter().Short(2, 0).Short(2, 0x40).Encoded(), "0 0 / 64f 64f / "},
    };
    for (const auto& c : cases) {
        DecodeFixture f(2, 1, 1, {c.cell});
        f.grid.DecodeCells();
        EXPECT_EQ(f.Values(), c.values) << c.name;
    }
}

// The plane is 4 x 4 sub-cells, and each cell fills a 2 x 2 block of it rather than four entries
// in a row. The cell that is not stored reads as 0 and not fixed.
TEST(GridDecode, CellsLandInTheirBlocksOfTheSubCellPlane) {
    // 2 x 2 cells of subdivision 2; cell (1, 0) is not stored.
    DecodeFixture f(2, 2, 2,
                    {CellWriter().Single(1).Single(2).Single(3).Single(4).Encoded(),
                     {},
                     CellWriter().Short(4, 9).Encoded(),
                     CellWriter().Medium(4, 7).Encoded()});
    f.grid.DecodeCells();
    EXPECT_EQ(f.Values(), "1f 2f 0 0 / 3f 4f 0 0 / 9f 9f 7f 7f / 9f 9f 7f 7f / ");
}

TEST(GridDecode, MalformedEncodingsThrowAndKeepTheOldEntries) {
    // Short(4, 1) encodes to six bytes, a four-byte size that counts itself and a two-byte run.
    // Hence size 3 is too small for the size field, 7 runs past the payload, and 5 leaves one byte
    // of the run. In the raw bytes, 0x40 and 0x41 open a four-byte run, 0x80 a three-byte run and
    // 0xC4 a two-byte run.
    const struct {
        const char* name;
        std::vector<std::uint8_t> payload;
        std::uint32_t offset;
        const char* message;
    } cases[] = {
        {"offset beyond the payload", CellWriter().Short(4, 1).Encoded(), 7,
         "Navigation grid has an invalid cell payload offset"},
        {"fewer than four bytes at the offset", CellWriter().Short(4, 1).Encoded(), 3,
         "Navigation grid has an invalid cell payload offset"},
        {"encoded size 3", CellWriter().Short(4, 1).Encoded(3), 0,
         "Navigation grid has an invalid encoded cell size"},
        {"encoded size past the payload", CellWriter().Short(4, 1).Encoded(7), 0,
         "Navigation grid has an invalid encoded cell size"},
        {"runs end early", CellWriter().Short(3, 1).Encoded(), 0, "Navigation grid cell run is truncated"},
        {"three-byte run cut before its value", CellWriter().Single(1).Raw({0x80, 0x02}).Encoded(), 0,
         "Navigation grid cell run is truncated"},
        {"two-byte run cut", CellWriter().Raw({0xC4}).Encoded(), 0, "Navigation grid cell run is truncated"},
        {"four-byte run cut", CellWriter().Raw({0x40, 0x04, 0x00}).Encoded(), 0,
         "Navigation grid cell run is truncated"},
        {"run past the encoded size", CellWriter().Short(4, 1).Encoded(5), 0,
         "Navigation grid cell run is truncated"},
        {"four-byte run of length 0", CellWriter().Raw({0x41, 0x00, 0x00, 0x07}).Encoded(), 0,
         "Navigation grid cell has a zero-length run"},
        {"two-byte run of length 0", CellWriter().Short(0, 1).Encoded(), 0,
         "Navigation grid cell has a zero-length run"},
        {"three-byte run of length 0", CellWriter().Medium(0, 1).Encoded(), 0,
         "Navigation grid cell has a zero-length run"},
    };
    for (const auto& c : cases) {
        // Cell 0 decodes; cell 1 is the damaged one.
        DecodeFixture f(2, 2, 1, {CellWriter().Short(4, 6).Encoded(), {}});
        // The damaged bytes go behind the good cell's, so the offset in each case counts from
        // where they start.
        const std::uint32_t base = static_cast<std::uint32_t>(f.payload.bytes.size());
        f.payload.bytes.insert(f.payload.bytes.end(), c.payload.begin(), c.payload.end());
        f.grid.cellOffsets[1] = base + c.offset;
        // Neither cell decodes to 3, so a single changed entry would show. Cell 0 is valid and
        // would give 6, which means the results may replace the old entries only once all cells
        // have decoded.
        f.grid.entries.assign(f.grid.EntryCount(), Nav::CellEntry{3, 0});
        try {
            f.grid.DecodeCells();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
        }
        EXPECT_EQ(f.Values(), "3 3 3 3 / 3 3 3 3 / ") << c.name;
    }
}

TEST(GridDecode, StoredCellWithoutPayloadIsAnInvalidOffset) {
    DecodeFixture f(1, 1, 1, {CellWriter().Single(1).Encoded()});
    f.grid.payload = nullptr;
    // EXPECT_THROW checks only the type, so the inner handler compares the message and throws
    // again.
    EXPECT_THROW(
        {
            try {
                f.grid.DecodeCells();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Navigation grid has an invalid cell payload offset");
                throw;
            }
        },
        std::runtime_error);
}

TEST(GridDecode, CellOutsideTheOffsetsIsOutOfRange) {
    DecodeFixture f(1, 2, 1, {CellWriter().Single(1).Encoded(), CellWriter().Single(2).Encoded()});
    // DecodeCell writes into the vector it is given, so the grid's own entries play no part here.
    std::vector<Nav::CellEntry> entries(f.grid.EntryCount());
    // The offset index is column + row * width: (0, 1) gives 2, one past the two offsets, and (1,
    // 0) gives 1.
    EXPECT_THROW(f.grid.DecodeCell(entries, 0, 1), std::out_of_range);
    EXPECT_THROW(f.grid.DecodeCell(entries, -1, 0), std::out_of_range);
    // Within the offsets a column beyond the row continues on the next row (here: the last cell).
    f.grid.DecodeCell(entries, 1, 0);
    EXPECT_EQ(entries[1].value, 2);
}

TEST(GridDecode, DecodingAgainUndoesCellWrites) {
    DecodeFixture f(2, 1, 1, {CellWriter().Short(2, 0).Short(2, 4).Encoded()});
    f.grid.DecodeCells();
    const std::string first = f.Values();
    // One write changes a value and the next a fixed flag, so decoding again must restore both,
    // including an entry whose encoded value is 0.
    f.grid.EntryAt(0, 0)->value = 50;
    f.grid.EntryAt(1, 1)->fixed = 0;
    f.grid.DecodeCells();
    EXPECT_EQ(f.Values(), first);
    EXPECT_EQ(first, "0 0 / 4f 4f / ");
}

} // namespace
