// Navigation grids: flat rectangles of square sub-cells, one world unit each, at a given height. Every
// sub-cell holds a 16-bit entry (a 7-bit class value and a fixed flag) decoded from the grid's
// run-length-coded cell payload, and one search node for the grid path search.
//
// Sub-cell (sx, sy) of a grid with subdivision s and width w lies at index sy * (s * w) + sx and covers
// world x from origin x + sx to origin x + sx + 1 (likewise y). Where one value carries both coordinates
// it is a 64-bit word with sx in the low 32 bits and sy in the high 32 bits (PackCell).
#pragma once

#include "core/math/Vector.h"

#include <cstdint>
#include <vector>

namespace Engine::Navigation {

struct GoalScanContext;

struct CellEntry {
    std::uint8_t value = 0; // class value, 0..127
    std::uint8_t fixed = 0; // 1 when the data gave the sub-cell a non-zero value; cell writes skip it
};
static_assert(sizeof(CellEntry) == 2);

// One per sub-cell; only the grid path search writes them. Between searches every state is Untouched.
struct SearchNode {
    static constexpr std::uint8_t Untouched = 0;
    static constexpr std::uint8_t Closed = 1;
    static constexpr std::uint8_t Open = 2;

    float cost = 0.0f;
    std::int32_t parentX = 0;
    std::int32_t parentY = 0;
    std::uint8_t state = Untouched;
};
static_assert(sizeof(SearchNode) == 16);

// The encodings of all cells of one grid.
struct CellPayload {
    std::vector<std::uint8_t> bytes;
};

// The record {cost value, blocked bit, middle bits} of a sub-cell (the first game's reading).
struct CellInfoRecord {
    std::uint32_t costValue = 0;
    std::uint8_t blocked = 0;
    std::uint8_t middleBits = 0;
};

// One axis of a point against a grid: inside, and the sub-cell index (0 or n - 1 when outside).
struct AxisCell {
    bool inside = false;
    std::int32_t index = 0;
};

// A half-open range [first, end) of sub-cell indices.
struct CellRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

inline constexpr std::uint64_t PackCell(std::int32_t sx, std::int32_t sy) {
    return static_cast<std::uint32_t>(sx) | static_cast<std::uint64_t>(static_cast<std::uint32_t>(sy)) << 32;
}
inline constexpr std::int32_t CellX(std::uint64_t packed) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
}
inline constexpr std::int32_t CellY(std::uint64_t packed) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(packed >> 32));
}

// The axis test: c is inside when n > 0, c is not NaN and o <= c <= o + n; its index is then trunc(c - o).
// Below the origin (or NaN, or n <= 0) it is outside with index 0, beyond the far edge with index n - 1.
AxisCell AxisTest(float c, float origin, std::int32_t n);

// [first, end) of the sub-cells from low to high on an axis of n sub-cells; empty (0, 0) when n <= 0,
// low > high, high < 0 or low >= n.
CellRange CellSpan(double low, double high, std::int32_t count);

struct Grid {
    static constexpr std::uint32_t CellNotStored = 0xFFFFFFFFu;

    float originX = 0.0f;
    float originY = 0.0f;
    float level = 0.0f;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t subdivision = 1;
    std::vector<std::uint32_t> cellOffsets; // width * height, row-major; CellNotStored: no encoding
    CellPayload* payload = nullptr;         // filled by the request queue
    std::vector<CellEntry> entries;         // SubColumns() * SubRows()
    std::vector<SearchNode> searchNodes;    // as many as entries

    std::int32_t SubColumns() const { return subdivision * width; }
    std::int32_t SubRows() const { return subdivision * height; }
    std::uint64_t EntryCount() const {
        return static_cast<std::uint64_t>(SubColumns()) * static_cast<std::uint64_t>(SubRows());
    }
    // The centre of a sub-cell at the grid's level.
    Math::Vec3 CellCentre(std::int32_t sx, std::int32_t sy) const {
        return {originX + static_cast<float>(sx) + 0.5f, originY + static_cast<float>(sy) + 0.5f, level};
    }
    bool ContainsCell(std::int32_t sx, std::int32_t sy) const {
        return sx >= 0 && sy >= 0 && sx < SubColumns() && sy < SubRows();
    }

    // Decoding (navigation/GridDecode.cpp).
    // Decodes cell (x, y) into entries, which must hold EntryCount() entries. A cell that is not stored
    // writes nothing. Throws std::out_of_range for a cell outside the offsets and std::runtime_error for a
    // malformed encoding (the entries may then be partly written).
    void DecodeCell(std::vector<CellEntry>& out, std::int32_t x, std::int32_t y) const;
    // Rebuilds the entries from the payload; cells not stored come out as zero entries. When a cell is
    // malformed the error passes on and the grid keeps its previous entries.
    void DecodeCells();

    // Point to sub-cell (navigation/GridQueries.cpp); only x and y are used.
    bool CellOf(const Math::Vec3& point, std::int32_t& sx, std::int32_t& sy) const;
    // As CellOf, with the indices of a point inside clamped into the grid; packed.
    std::uint64_t ClampedCellOf(const Math::Vec3& point) const;

    // Entry access. EntryAt: null for a negative coordinate or an index beyond the entries; a column
    // beyond the row's end addresses the following row.
    const CellEntry* EntryAt(std::int32_t sx, std::int32_t sy) const {
        if (sx < 0 || sy < 0)
            return nullptr;
        const std::uint64_t index =
            static_cast<std::uint64_t>(sy) * static_cast<std::uint64_t>(SubColumns()) +
            static_cast<std::uint64_t>(sx);
        return index < entries.size() ? &entries[index] : nullptr;
    }
    CellEntry* EntryAt(std::int32_t sx, std::int32_t sy) {
        return const_cast<CellEntry*>(static_cast<const Grid*>(this)->EntryAt(sx, sy));
    }
    std::int32_t CellValue(std::int32_t sx, std::int32_t sy) const;
    CellInfoRecord CellInfo(std::uint64_t packed) const;
    // The blocked-value table's verdict on the sub-cell's class (false without an entry).
    bool IsBlockedClass(std::int32_t sx, std::int32_t sy) const;
    // The game's blocked test: the first game's blocked bit, else the blocked-value table.
    bool IsBlocked(std::uint64_t packed) const;
    bool IsBlockedWithin(std::uint64_t packed, float radius) const;
    // No blocked-class sub-cell within the radius around (sx, sy).
    bool IsClear(std::int32_t sx, std::int32_t sy, float radius) const;

    // Script write of the sub-cell under the point (navigation/CellClasses.cpp).
    void WriteCell(const Math::Vec3& point, std::uint8_t v);

    // Up to 10 fixed sub-cells whose value's low nibble is 4 (upper) or 2, row by row, packed
    // (navigation/Portals.cpp).
    std::vector<std::uint64_t> CollectPortalCells(bool upper) const;
    // One line scan of the path search's goal adjustment (navigation/GridPath.h): the sub-cells from low
    // to high along y (x fixed) or along x (y fixed) of the search grid. The first scan takes the first
    // clear cell and lowers the best distance; an improve-only scan takes a clear cell only when nothing
    // was found yet or it is nearer than the best.
    static void ScanForClearCell(GoalScanContext& context, double fixed, double low, double high, bool alongY,
                                 bool improveOnly);

    // Releases the grid and its payload (navigation/GridResources.cpp).
    static void Release(Grid* grid);
};

struct GridSet {
    std::vector<Grid*> grids;
};

// The grid under a point among the live grids (navigation/GridQueries.cpp): the containing grid nearest
// in height (and then to its reference point); the first live grid when none contains the point; null
// without live grids.
Grid* FindGridAt(const Math::Vec3& point);

} // namespace Engine::Navigation
