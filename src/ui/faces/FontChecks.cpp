/*
 * Decides whether a font file's structures lie where stb_truetype would read them. CheckFontFile
 * locates the first font, fills a FontTables from the table directory and then runs the cmap,
 * kern, GPOS and CFF checks on it. CheckGlyph tests the metrics and outline of one glyph and needs
 * the same bytes together with the tables CheckFontFile returned. The read helpers test nothing
 * themselves, so each structure is first held against the Span of its table, while the CFF reader
 * does its own bounds tests.
 */
#include "ui/faces/FontChecks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace Engine::UI {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian values at an offset the caller has checked.
std::uint32_t U8At(Bytes f, std::uint64_t at) {
    return f[at];
}
std::uint32_t U16At(Bytes f, std::uint64_t at) {
    return std::uint32_t{f[at]} << 8 | f[at + 1];
}
std::int32_t S16At(Bytes f, std::uint64_t at) {
    // The narrowing cast supplies the sign: the bytes FF FE read as 65534 and become -2.
    return static_cast<std::int16_t>(U16At(f, at));
}
std::uint32_t U32At(Bytes f, std::uint64_t at) {
    return U16At(f, at) << 16 | U16At(f, at + 2);
}

// A range of the file that a structure must lie in.
struct Span {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    bool Holds(std::uint64_t at, std::uint64_t size) const {
        // Testing the position against the end first keeps the subtraction from wrapping, and no
        // sum of position and size is formed that could overflow. For a range 100..110, four bytes
        // at 106 fit and four at 107 do not. A size of 0 fits even at the end.
        return at >= begin && at <= end && size <= end - at;
    }
};

Span SpanOf(const FontTable& table) {
    return {table.offset, table.End()};
}

// Compares four bytes; the fifth array element is the literal's terminator. The caller must have
// made sure that four bytes exist at the offset.
bool Tag(Bytes f, std::uint64_t at, const char (&tag)[5]) {
    return f[at] == static_cast<std::uint8_t>(tag[0]) && f[at + 1] == static_cast<std::uint8_t>(tag[1]) &&
           f[at + 2] == static_cast<std::uint8_t>(tag[2]) && f[at + 3] == static_cast<std::uint8_t>(tag[3]);
}

// The subtable of the cmap that stb_truetype takes (the last Unicode one), checked for every read its
// code point lookup can make; 0 when there is none or it reaches outside the table.
std::uint32_t CheckCharacterMap(Bytes f, const FontTable& cmap) {
    const Span s = SpanOf(cmap);
    if (!s.Holds(cmap.offset, 4))
        return 0;
    const std::uint32_t records = U16At(f, cmap.offset + 2);
    // A 4-byte header is followed by 8-byte records of platform, encoding and a 32-bit offset
    // counted from the start of the cmap.
    if (!s.Holds(cmap.offset + 4, 8ull * records))
        return 0;
    std::uint32_t map = 0;
    for (std::uint32_t i = 0; i < records; ++i) {
        const std::uint64_t record = cmap.offset + 4 + 8ull * i;
        const std::uint32_t platform = U16At(f, record);
        const std::uint32_t encoding = U16At(f, record + 2);
        // Microsoft Unicode (BMP or full) and every Unicode platform record, the last one winning.
        if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
            map = cmap.offset + U32At(f, record + 4); // 32-bit arithmetic, as stb_truetype's
    }
    // An offset sum that wrapped round to below the table fails the range test here, because Holds
    // also checks the lower bound.
    if (map == 0 || !s.Holds(map, 2))
        return 0;
    switch (U16At(f, map)) {
    case 0: {
        if (!s.Holds(map, 4))
            return 0;
        const std::uint32_t bytes = U16At(f, map + 2);
        // The header takes 6 of the stated bytes, so a length of 6 or less leaves no glyph bytes
        // to look up and needs no further test.
        return bytes <= 6 || s.Holds(map, bytes) ? map : 0;
    }
    case 6:
        return s.Holds(map, 10) && s.Holds(map + 10, 2ull * U16At(f, map + 8)) ? map : 0;
    case 4: {
        if (!s.Holds(map, 14))
            return 0;
        const std::uint64_t segments = U16At(f, map + 6) >> 1;
        std::uint32_t range = U16At(f, map + 8) >> 1;
        const std::uint32_t selector = U16At(f, map + 10);
        // The binary search starts rangeShift entries in and adds halved search ranges: it never reads
        // beyond entry `reach` of the end-code array, nor takes an item beyond it.
        std::uint64_t reach = U16At(f, map + 12) >> 1;
        // With 39 segments a regular header holds search range 64, selector 5 and range shift 14.
        // Halved, that starts at 7 and adds 16, 8, 4, 2 and 1, so reach is 38, the last segment's
        // index. Irregular headers can reach past the segment count, which is why the header's own
        // numbers are followed instead of that count.
        for (std::uint32_t k = 0; k < selector && range != 0; ++k) {
            range >>= 1;
            reach += range;
        }
        const std::uint64_t endCodes = map + 14;
        // stb_truetype keeps the found item in 16 bits, so no larger item has to be examined.
        const std::uint64_t lastItem = std::min<std::uint64_t>(reach, 0xFFFF);
        if (!s.Holds(endCodes, 2 * reach + 2))
            return 0;
        // Behind the end codes come 2 bytes of padding, then start codes, deltas and range
        // offsets, 2 bytes per segment each. Testing the range offsets up to the last item also
        // covers the start codes read below, since those lie earlier in the table.
        const std::uint64_t rangeOffsets = endCodes + segments * 6 + 2;
        if (!s.Holds(rangeOffsets, 2 * lastItem + 2))
            return 0;
        for (std::uint64_t item = 0; item <= lastItem; ++item) {
            const std::uint32_t start = U16At(f, endCodes + segments * 2 + 2 + 2 * item);
            const std::uint32_t last = U16At(f, endCodes + 2 * item);
            const std::uint32_t offset = U16At(f, rangeOffsets + 2 * item);
            // The glyph number is read relative to the range offset's own position, and the last
            // code of the segment reads farthest. Codes 65..90 with offset 10 reach 10 + 2 x 25 =
            // 60 bytes past that position. Offset 0 means the glyph comes from the delta, without
            // such a read.
            if (offset != 0 && start <= last &&
                !s.Holds(rangeOffsets + 2 * item + offset + 2ull * (last - start), 2))
                return 0;
        }
        return map;
    }
    case 12:
    case 13:
        return s.Holds(map, 16) && s.Holds(map + 16, 12ull * U32At(f, map + 12)) ? map : 0;
    default:
        return map; // looked up as no glyph
    }
}

bool CheckKerning(Bytes f, const FontTable& kern) {
    if (!kern.Present())
        return true;
    const Span s = SpanOf(kern);
    if (!s.Holds(kern.offset, 10))
        return false;
    // A table without subtables, or whose first one is not plain horizontal format 0, is accepted
    // unread, because stb_truetype takes no pairs from it.
    if (U16At(f, kern.offset + 2) < 1 || U16At(f, kern.offset + 8) != 1)
        return true;
    // The pair count must itself be readable before it sizes the list: 18 bytes of headers and 6
    // per pair, so 100 pairs need 618 bytes.
    return s.Holds(kern.offset, 12) && s.Holds(kern.offset, 18 + 6ull * U16At(f, kern.offset + 10));
}

// The pair adjustments of the GPOS table that stb_truetype reads: lookups of type 2 with their coverage
// tables, pair sets and class definitions. `budget` bounds the work on hostile tables.
class PositioningCheck {
public:
    PositioningCheck(Bytes file, const FontTable& gpos) : f_(file), s_(SpanOf(gpos)), base_(gpos.offset) {}

    // Follows the lookup list and stops at the first lookup that fails. A table of another version
    // than 1.0 only needs its 4 version bytes, as nothing behind them is read.
    bool Run() {
        if (!s_.Holds(base_, 4) || U16At(f_, base_) != 1 || U16At(f_, base_ + 2) != 0)
            return s_.Holds(base_, 4);
        if (!s_.Holds(base_, 10))
            return false;
        const std::uint64_t list = base_ + U16At(f_, base_ + 8);
        if (!s_.Holds(list, 2))
            return false;
        const std::uint32_t lookups = U16At(f_, list);
        if (!s_.Holds(list + 2, 2ull * lookups))
            return false;
        // Lookup offsets count from the start of the list, not from the start of the GPOS table.
        for (std::uint32_t i = 0; i < lookups; ++i)
            if (!Lookup(list + U16At(f_, list + 2 + 2ull * i)))
                return false;
        return true;
    }

private:
    // Charges work to one budget for the whole table and refuses once it would be exceeded.
    // Lookups may point at the same subtables over and over, so the file size alone does not limit
    // the running time.
    bool Spend(std::uint64_t work) {
        if (work > budget_)
            return false;
        budget_ -= work;
        return true;
    }

    bool Lookup(std::uint64_t table) {
        if (!s_.Holds(table, 6))
            return false;
        // Lookups of other types are passed over and count as in order; only pair adjustment is
        // examined.
        if (U16At(f_, table) != 2)
            return true;
        const std::uint32_t subtables = U16At(f_, table + 4);
        if (!s_.Holds(table + 6, 2ull * subtables) || !Spend(subtables))
            return false;
        for (std::uint32_t i = 0; i < subtables; ++i)
            if (!Subtable(table + U16At(f_, table + 6 + 2ull * i)))
                return false;
        return true;
    }

    // The largest coverage index the table can give, -1 when it gives none.
    bool Coverage(std::uint64_t table, std::int64_t& largest) {
        largest = -1;
        if (!s_.Holds(table, 2))
            return false;
        const std::uint32_t format = U16At(f_, table);
        if (format != 1 && format != 2)
            return true;
        if (!s_.Holds(table, 4))
            return false;
        const std::uint32_t count = U16At(f_, table + 2);
        if (format == 1) {
            // The index of a glyph in format 1 is its place in the list, so the count alone gives
            // the largest index and no loop is needed.
            largest = static_cast<std::int64_t>(count) - 1;
            return s_.Holds(table + 4, 2ull * count);
        }
        if (!s_.Holds(table + 4, 6ull * count) || !Spend(count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t record = table + 4 + 6ull * i;
            const std::uint32_t first = U16At(f_, record);
            const std::uint32_t last = U16At(f_, record + 2);
            // A range numbers its glyphs upwards from its start index: glyphs 10..14 starting at
            // index 3 reach 3 + 4 = 7. Reversed ranges match no glyph and are skipped.
            if (first <= last)
                largest = std::max<std::int64_t>(largest, U16At(f_, record + 4) + (last - first));
        }
        return true;
    }

    // Format 1 holds one 2-byte class per glyph behind a 6-byte header, format 2 holds 6-byte
    // ranges behind a 4-byte one. Other formats are accepted because no class is read from them.
    bool ClassDefinition(std::uint64_t table) {
        if (!s_.Holds(table, 2))
            return false;
        switch (U16At(f_, table)) {
        case 1:
            return s_.Holds(table, 6) && s_.Holds(table + 6, 2ull * U16At(f_, table + 4));
        case 2:
            return s_.Holds(table, 4) && s_.Holds(table + 4, 6ull * U16At(f_, table + 2));
        default:
            return true;
        }
    }

    // Checks one pair adjustment subtable. Coverage comes first because its largest index decides
    // how many pair sets a lookup can ask for; with no covered glyph, nothing behind it is
    // reached.
    bool Subtable(std::uint64_t table) {
        if (!s_.Holds(table, 4))
            return false;
        std::int64_t largest = -1;
        if (!Coverage(table + U16At(f_, table + 2), largest))
            return false;
        if (largest < 0)
            return true;
        const std::uint32_t format = U16At(f_, table);
        if (format != 1 && format != 2)
            return true;
        if (!s_.Holds(table, 8))
            return false;
        // Only subtables that adjust just the first glyph's advance, value formats 4 and 0, are
        // read further. The record sizes used below, 4 bytes per pair and 2 per class pair, hold
        // for this combination alone.
        if (U16At(f_, table + 4) != 4 || U16At(f_, table + 6) != 0)
            return true;
        if (format == 1) {
            if (!s_.Holds(table, 10))
                return false;
            const std::uint32_t pairSets = U16At(f_, table + 8);
            const auto indices = static_cast<std::uint64_t>(largest) + 1;
            if (!s_.Holds(table + 10, 2 * indices) || !Spend(indices))
                return false;
            // The offset and count of a pair set are tested for each index coverage can give, even
            // from pairSets upwards; the pairs themselves matter only below pairSets.
            for (std::uint64_t index = 0; index < indices; ++index) {
                const std::uint64_t set = table + U16At(f_, table + 10 + 2 * index);
                if (!s_.Holds(set, 2))
                    return false;
                if (index < pairSets && !s_.Holds(set + 2, 4ull * U16At(f_, set)))
                    return false;
            }
            return true;
        }
        if (!s_.Holds(table, 16))
            return false;
        if (!ClassDefinition(table + U16At(f_, table + 8)) || !ClassDefinition(table + U16At(f_, table + 10)))
            return false;
        // The matrix has one 2-byte advance for each pair of classes: 10 first and 20 second
        // classes need 400 bytes from offset 16. The 64-bit factor comes first so the product
        // cannot overflow.
        return s_.Holds(table + 16, 2ull * U16At(f_, table + 12) * U16At(f_, table + 14));
    }

    Bytes f_;
    Span s_;
    std::uint64_t base_;
    // Never refilled, so one PositioningCheck object serves one run; 1 << 22 is 4194304 units.
    std::uint64_t budget_ = 1u << 22;
};

// stb_truetype's CFF reader over the table, with the same results while it stays inside the table: a
// read, seek or range past the end marks the font as damaged (stb_truetype takes the table as 512 MiB
// long while it sets the font up).
struct CffBuffer {
    Bytes data;
    std::int64_t cursor = 0;
    // Set on the buffer over the whole table and inherited by plain copies of it. Ranges cut from
    // it are not strict: reading past their end yields zeros without marking the font.
    bool strict = false;
    bool* damaged = nullptr;

    std::int64_t Size() const { return static_cast<std::int64_t>(data.size()); }
    void Overrun() const {
        if (strict)
            *damaged = true;
    }
    std::uint32_t Get8() {
        if (cursor >= Size()) {
            // Past the end the cursor stays put and the value is 0, so loops that test the cursor
            // against the size still finish.
            Overrun();
            return 0;
        }
        return data[static_cast<std::size_t>(cursor++)];
    }
    std::uint32_t Peek8() const { return cursor >= Size() ? 0 : data[static_cast<std::size_t>(cursor)]; }
    void Seek(std::int64_t o) {
        if (o > Size() || o < 0) {
            Overrun();
            cursor = Size();
            return;
        }
        cursor = o;
    }
    void Skip(std::int64_t o) { Seek(cursor + o); }
    std::uint32_t Get(int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | Get8();
        return v;
    }
    CffBuffer Range(std::int64_t o, std::int64_t s) const {
        // The end itself is a valid start for an empty range. Comparing the length with the
        // remaining bytes avoids adding two large numbers.
        if (o < 0 || s < 0 || o > Size() || s > Size() - o) {
            Overrun();
            return {{}, 0, false, damaged};
        }
        return {data.subspan(static_cast<std::size_t>(o), static_cast<std::size_t>(s)), 0, false, damaged};
    }
    // Moves past one INDEX and returns all of it, header included. With count 2, offset size 1 and
    // a last offset of 9, the cursor goes from 0 to 3, skips two offsets to 5, reads the 9, and
    // skips 8 data bytes to 14. An empty INDEX is just its 2-byte count.
    CffBuffer Index() {
        const std::int64_t start = cursor;
        const std::uint32_t count = Get(2);
        if (count != 0) {
            const auto size = static_cast<int>(Get8());
            Skip(static_cast<std::int64_t>(size) * count);
            Skip(static_cast<std::int64_t>(Get(size)) - 1);
        }
        return Range(start, cursor - start);
    }
    CffBuffer IndexEntry(int i) const {
        CffBuffer b = *this;
        b.Seek(0);
        const std::uint32_t count = b.Get(2);
        const auto size = static_cast<int>(b.Get8());
        b.Skip(static_cast<std::int64_t>(i) * size);
        const std::int64_t start = b.Get(size);
        const std::int64_t end = b.Get(size);
        // Offsets in an INDEX start at 1, so the base is 2 instead of the 3 header bytes. With
        // count 2, size 1 and offsets 1 and 5, entry 0 starts at 2 + 3 + 1 = 6 and is 4 bytes
        // long.
        return b.Range(2 + (static_cast<std::int64_t>(count) + 1) * size + start, end - start);
    }
    // Decodes one DICT integer and moves past it. Byte 139 gives 0, the bytes 248 and 10 give 256
    // + 10 + 108 = 374, and 251 followed by 0 gives -108 in two's complement. Any other lead byte
    // uses up one byte and gives 0.
    std::uint32_t Integer() {
        const std::uint32_t b0 = Get8();
        if (b0 >= 32 && b0 <= 246)
            return b0 - 139;
        if (b0 >= 247 && b0 <= 250)
            return (b0 - 247) * 256 + Get8() + 108;
        if (b0 >= 251 && b0 <= 254)
            return static_cast<std::uint32_t>(-static_cast<std::int32_t>((b0 - 251) * 256) -
                                              static_cast<std::int32_t>(Get8()) - 108);
        if (b0 == 28)
            return Get(2);
        if (b0 == 29)
            return Get(4);
        return 0;
    }
    void SkipOperand() {
        // A real number has no length field; it runs until a half-byte of 15, which may be either
        // half of its last byte. Integers are decoded merely to move the cursor.
        if (Peek8() == 30) {
            Skip(1);
            while (cursor < Size()) {
                const std::uint32_t v = Get8();
                if ((v & 0xF) == 0xF || (v >> 4) == 0xF)
                    break;
            }
        } else {
            Integer();
        }
    }
    // The operands of a DICT operator, empty when the DICT lacks it.
    CffBuffer DictEntry(std::uint32_t key) {
        Seek(0);
        while (cursor < Size()) {
            const std::int64_t start = cursor;
            // Operands precede their operator, and bytes from 28 up begin operands, so this run
            // ends on the operator. The remembered start lets the operands be returned once the
            // operator matches.
            while (Peek8() >= 28)
                SkipOperand();
            const std::int64_t end = cursor;
            std::uint32_t op = Get8();
            // Byte 12 introduces a two-byte operator, kept apart from the one-byte ones by 0x100:
            // 12 followed by 36 compares as 0x100 | 36.
            if (op == 12)
                op = Get8() | 0x100;
            if (op == key)
                return Range(start, end - start);
        }
        return Range(0, 0);
    }
    // Leaves the outputs untouched where the operator or an operand is missing, so callers must
    // preset them with defaults.
    void DictIntegers(std::uint32_t key, int count, std::uint32_t* out) {
        CffBuffer operands = DictEntry(key);
        for (int i = 0; i < count && operands.cursor < operands.Size(); ++i)
            out[i] = operands.Integer();
    }
};

// What stb_truetype reads of the CFF table while it sets the font up.
bool CheckCompactFont(Bytes f, const FontTable& cff) {
    if (cff.length >= 0x40000000u)
        return false;
    bool damaged = false;
    CffBuffer b{f.subspan(cff.offset, cff.length), 0, true, &damaged};
    b.Skip(2);
    // The third header byte is the header's length; the INDEX structures begin there and must be
    // walked in file order, since none records where the next one starts.
    b.Seek(b.Get8());
    b.Index(); // names
    const CffBuffer topIndex = b.Index();
    CffBuffer top = topIndex.IndexEntry(0);
    b.Index(); // strings
    b.Index(); // global subroutines
    std::uint32_t charStrings = 0, type = 2, fontArray = 0, fontSelect = 0;
    top.DictIntegers(17, 1, &charStrings);
    top.DictIntegers(0x100 | 6, 1, &type);
    top.DictIntegers(0x100 | 36, 1, &fontArray);
    top.DictIntegers(0x100 | 37, 1, &fontSelect);
    std::uint32_t privateDict[2] = {0, 0};
    top.DictIntegers(18, 2, privateDict);
    if (privateDict[0] != 0 && privateDict[1] != 0) {
        CffBuffer dict =
            b.Range(static_cast<std::int32_t>(privateDict[1]), static_cast<std::int32_t>(privateDict[0]));
        std::uint32_t subroutines = 0;
        dict.DictIntegers(19, 1, &subroutines);
        if (subroutines != 0) {
            CffBuffer copy = b;
            // The subroutine offset counts from the private DICT, not from the table: a DICT at
            // 2000 with offset 60 leads to 2060. The copy stays strict, so a bad position or INDEX
            // still marks the font.
            copy.Seek(static_cast<std::int32_t>(privateDict[1] + subroutines));
            copy.Index();
        }
    }
    if (type != 2 || charStrings == 0)
        return false;
    // A font with a font array must also have a font select table. The Range call below is made
    // for its bounds test only, and its result is dropped.
    if (fontArray != 0) {
        if (fontSelect == 0)
            return false;
        b.Seek(static_cast<std::int32_t>(fontArray));
        b.Index();
        b.Range(static_cast<std::int32_t>(fontSelect), b.Size() - static_cast<std::int32_t>(fontSelect));
    }
    b.Seek(static_cast<std::int32_t>(charStrings));
    b.Index();
    // Damage is collected throughout and asked for once at the end; reads past the end return
    // zeros meanwhile, so going on after the first overrun does no harm to the walk.
    return !damaged;
}

// A glyph's outline as stb_truetype reads it: the points it allocates and the largest coordinate size.
struct Outline {
    std::uint64_t points = 0;
    double extent = 0.0;
    int height = 0; // levels of components below the glyph
};

// Walks a glyf outline together with its components, which lead back into Glyph one level deeper.
// The tables and the flag buffer are references and must outlive the object.
class OutlineCheck {
public:
    OutlineCheck(Bytes file, const FontTables& tables, std::vector<std::uint8_t>& flags)
        : f_(file), t_(tables), flags_(flags) {}

    bool Glyph(std::uint32_t glyph, int depth, Outline& out) {
        out = {};
        if (glyph >= t_.glyphCount || t_.locaFormat >= 2)
            return true; // stb_truetype draws no outline for it
        std::uint64_t start = 0, end = 0;
        if (!Range(glyph, start, end))
            return false;
        // Two equal loca entries mark a glyph without an outline, such as a space.
        if (start == end)
            return true;
        const Span s{start, end};
        if (!s.Holds(start, 10))
            return false;
        const std::int32_t contours = S16At(f_, start);
        if (contours >= 0)
            return contours == 0 || Simple(s, static_cast<std::uint32_t>(contours), depth, out);
        // Components: each glyph's result is kept, and a glyph that is its own component is refused.
        if (const auto it = done_.find(glyph); it != done_.end()) {
            out = it->second;
            // A kept result was worked out at another depth, so its height is added to the present
            // one: height 3 met again at depth 6 gives 9 and is refused.
            return depth + out.height <= MaxDepth;
        }
        if (depth > MaxDepth || !open_.insert(glyph).second)
            return false;
        const bool ok = Composite(s, depth, out);
        // The set holds only the glyphs on the current path. Without this removal, a glyph used
        // twice side by side would be taken for its own component.
        open_.erase(glyph);
        if (ok)
            done_[glyph] = out;
        return ok;
    }

private:
    static constexpr std::uint64_t PointLimit = 1u << 20;
    static constexpr int MaxDepth = 8;

    // The glyph's bytes from its loca entries.
    bool Range(std::uint32_t glyph, std::uint64_t& start, std::uint64_t& end) const {
        const Span loca = SpanOf(t_.loca);
        if (t_.locaFormat == 0) {
            if (!loca.Holds(t_.loca.offset + 2ull * glyph, 4))
                return false;
            start = t_.glyf.offset + 2ull * U16At(f_, t_.loca.offset + 2ull * glyph);
            end = t_.glyf.offset + 2ull * U16At(f_, t_.loca.offset + 2ull * glyph + 2);
        } else {
            if (!loca.Holds(t_.loca.offset + 4ull * glyph, 8))
                return false;
            start = t_.glyf.offset + std::uint64_t{U32At(f_, t_.loca.offset + 4ull * glyph)};
            end = t_.glyf.offset + std::uint64_t{U32At(f_, t_.loca.offset + 4ull * glyph + 4)};
        }
        return start <= end && end <= t_.glyf.End() && end < 0x80000000u;
    }

    // A simple outline: its end points rise, and its flags and coordinates lie inside its range. The
    // largest coordinate is worked out only for a component (depth above 0), whose points a transform
    // scales.
    bool Simple(const Span& s, std::uint32_t contours, int depth, Outline& out) {
        const std::uint64_t ends = s.begin + 10;
        // The 2 extra bytes are the instruction length, which is read before the flags can be
        // located.
        if (!s.Holds(ends, 2ull * contours + 2))
            return false;
        std::int64_t previous = -1;
        for (std::uint32_t i = 0; i < contours; ++i) {
            const std::int64_t last = U16At(f_, ends + 2ull * i);
            if (last <= previous)
                return false; // the end points must rise
            previous = last;
        }
        const auto count = static_cast<std::uint64_t>(previous) + 1;
        std::uint64_t at = ends + 2ull * contours;
        // Steps over the instruction length and the instructions to the first flag; a length that
        // leads outside the range is caught by the test in front of each flag.
        at += 2 + U16At(f_, at);
        const bool component = depth > 0;
        if (component)
            flags_.assign(count, 0);
        std::uint64_t coordinateBytes = 0;
        std::uint32_t repeat = 0, flag = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (repeat == 0) {
                if (!s.Holds(at, 1))
                    return false;
                flag = U8At(f_, at++);
                if (flag & 8) {
                    if (!s.Holds(at, 1))
                        return false;
                    repeat = U8At(f_, at++);
                }
            } else {
                --repeat;
            }
            // A short coordinate takes 1 byte, an unchanged one none and any other 2. A flag with
            // bits 2 and 32 therefore needs 1 byte for x and 0 for y.
            coordinateBytes += (flag & 2) ? 1 : (flag & 16) ? 0 : 2;
            coordinateBytes += (flag & 4) ? 1 : (flag & 32) ? 0 : 2;
            if (component)
                flags_[i] = static_cast<std::uint8_t>(flag);
        }
        // The last contour as a single off-curve point makes stb_truetype read past its points.
        const bool singleLast =
            contours == 1 ? count == 1 : U16At(f_, ends + 2ull * (contours - 2)) + 2 == count;
        if ((singleLast && !(flag & 1)) || !s.Holds(at, coordinateBytes))
            return false;
        out.points = count + 2ull * contours;
        if (!component)
            return true;
        double extent = 0.0;
        // All x deltas come before all y deltas, so the position runs on from one axis to the
        // next. The total was tested above, which is why these reads have no test of their own.
        for (const int axis : {0, 1}) {
            const std::uint8_t shortBit = axis == 0 ? 2 : 4;
            const std::uint8_t sameBit = axis == 0 ? 16 : 32;
            std::int32_t value = 0;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint8_t f = flags_[i];
                if (f & shortBit) {
                    const auto delta = static_cast<std::int32_t>(U8At(f_, at++));
                    // For a short delta the second bit is its sign; for a long one the same bit
                    // means that the coordinate does not change.
                    value += (f & sameBit) ? delta : -delta;
                } else if (!(f & sameBit)) {
                    value += S16At(f_, at);
                    at += 2;
                }
                // Coordinates wrap at 16 bits, so 32767 plus 1 continues as -32768 and the extent
                // follows the wrapped value.
                value = static_cast<std::int16_t>(value);
                extent = std::max(extent, std::fabs(static_cast<double>(value)));
            }
        }
        out.extent = extent;
        return true;
    }

    bool Composite(const Span& s, int depth, Outline& out) {
        std::uint64_t at = s.begin + 10;
        for (;;) {
            if (!s.Holds(at, 4))
                return false;
            const std::uint32_t flags = U16At(f_, at);
            const std::uint32_t glyph = U16At(f_, at + 2);
            at += 4;
            double m[6] = {1, 0, 0, 1, 0, 0};
            if (flags & 2) {
                const std::uint64_t size = (flags & 1) ? 2 : 1;
                if (!s.Holds(at, 2 * size))
                    return false;
                m[4] = size == 2 ? S16At(f_, at) : static_cast<std::int8_t>(U8At(f_, at));
                m[5] = size == 2 ? S16At(f_, at + 2) : static_cast<std::int8_t>(U8At(f_, at + 1));
                at += 2 * size;
            }
            // Scales are 2.14 fixed point: 16384 is 1.0 and 24576 is 1.5. The position is captured
            // by reference, so it must not advance until all factors of a branch have been read.
            const auto scale = [&](std::uint64_t offset) { return S16At(f_, at + offset) / 16384.0; };
            if (flags & 8) {
                if (!s.Holds(at, 2))
                    return false;
                m[0] = m[3] = scale(0);
                m[1] = m[2] = 0;
                at += 2;
            } else if (flags & 64) {
                if (!s.Holds(at, 4))
                    return false;
                m[0] = scale(0);
                m[3] = scale(2);
                m[1] = m[2] = 0;
                at += 4;
            } else if (flags & 128) {
                if (!s.Holds(at, 8))
                    return false;
                m[0] = scale(0), m[1] = scale(2), m[2] = scale(4), m[3] = scale(6);
                at += 8;
            }
            Outline part;
            if (!Glyph(glyph, depth + 1, part))
                return false;
            out.height = std::max(out.height, part.height + 1);
            if (part.points > 0) {
                const double mx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
                const double my = std::sqrt(m[2] * m[2] + m[3] * m[3]);
                // Absolute values bound the result for every mix of signs. The column length
                // multiplies the offset too: scale 0.5, extent 1000 and offset 100 give 0.5 x (500
                // + 100) = 300.
                const double x = mx * ((std::fabs(m[0]) + std::fabs(m[2])) * part.extent + std::fabs(m[4]));
                const double y = my * ((std::fabs(m[1]) + std::fabs(m[3])) * part.extent + std::fabs(m[5]));
                // The transformed coordinates become 16-bit values again.
                if (x >= 32767.0 || y >= 32767.0)
                    return false;
                out.extent = std::max({out.extent, x, y});
                out.points += part.points;
                // Points are added for each use of a component, even when its result was kept, so
                // nested reuse can multiply them; this caps the total.
                if (out.points > PointLimit)
                    return false;
            }
            if (!(flags & 32))
                return true;
        }
    }

    Bytes f_;
    const FontTables& t_;
    // Holds composite glyphs that passed. A failed one is not kept, because a failure ends the
    // whole walk.
    std::map<std::uint32_t, Outline> done_;
    std::set<std::uint32_t> open_;
    std::vector<std::uint8_t>& flags_;
};

} // namespace

std::optional<std::uint32_t> FirstFontOffset(std::span<const std::uint8_t> file) {
    if (file.size() < 4)
        return std::nullopt;
    static constexpr std::uint8_t TrueType1[4] = {'1', 0, 0, 0};
    static constexpr std::uint8_t OpenType1[4] = {0, 1, 0, 0};
    if (std::equal(TrueType1, TrueType1 + 4, file.begin()) ||
        std::equal(OpenType1, OpenType1 + 4, file.begin()) || Tag(file, 0, "typ1") || Tag(file, 0, "OTTO") ||
        Tag(file, 0, "true"))
        return 0u;
    // In a collection the first font's offset stands at byte 12, behind the tag, version and font
    // count, hence the 16 bytes. The signed comparison refuses a count of 0 as well as one of 2^31
    // or more.
    if (!Tag(file, 0, "ttcf") || file.size() < 16)
        return std::nullopt;
    const std::uint32_t version = U32At(file, 4);
    if ((version != 0x00010000u && version != 0x00020000u) || static_cast<std::int32_t>(U32At(file, 8)) <= 0)
        return std::nullopt;
    const std::uint32_t offset = U32At(file, 12);
    if (static_cast<std::int32_t>(offset) < 0)
        return std::nullopt;
    return offset;
}

std::optional<FontTables> CheckFontFile(std::span<const std::uint8_t> file) {
    if (file.size() > FontFileLimit)
        return std::nullopt;
    const std::optional<std::uint32_t> start = FirstFontOffset(file);
    const Span whole{0, file.size()};
    if (!start || !whole.Holds(*start, 12))
        return std::nullopt;
    FontTables t;
    t.fontStart = *start;
    const std::uint32_t count = U16At(file, t.fontStart + 4);
    const std::uint64_t directory = t.fontStart + 12ull;
    if (!whole.Holds(directory, 16ull * count))
        return std::nullopt;
    bool outside = false;
    // Takes the first directory record with the tag and gives an empty table when there is none. A
    // table that leaves the file only sets the shared flag, so that flag must be tested before any
    // table is read.
    const auto find = [&](const char(&tag)[5]) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t record = directory + 16ull * i;
            if (!Tag(file, record, tag))
                continue;
            FontTable table{U32At(file, record + 8), U32At(file, record + 12)};
            if (table.Present() && !whole.Holds(table.offset, table.length))
                outside = true;
            return table;
        }
        return FontTable{};
    };
    t.cmap = find("cmap");
    t.loca = find("loca");
    t.head = find("head");
    t.glyf = find("glyf");
    t.hhea = find("hhea");
    t.hmtx = find("hmtx");
    t.kern = find("kern");
    t.gpos = find("GPOS");
    t.maxp = find("maxp");
    if (!t.glyf.Present())
        t.cff = find("CFF ");
    if (outside || !t.cmap.Present() || !t.head.Present() || !t.hhea.Present() || !t.hmtx.Present())
        return std::nullopt;
    if (t.glyf.Present() ? !t.loca.Present() : !t.cff.Present())
        return std::nullopt;
    // Each minimum is the end of the last field read below: 50 + 2 in head, 34 + 2 in hhea and 4 +
    // 2 in maxp.
    if (t.head.length < 52 || t.hhea.length < 36 || (t.maxp.Present() && t.maxp.length < 6))
        return std::nullopt;
    t.glyphCount = t.maxp.Present() ? U16At(file, t.maxp.offset + 4) : 0xFFFF;
    t.longMetrics = U16At(file, t.hhea.offset + 34);
    t.locaFormat = U16At(file, t.head.offset + 50);
    // Without metrics or a height a font cannot be scaled to a pixel height.
    if (t.longMetrics == 0 || S16At(file, t.hhea.offset + 4) - S16At(file, t.hhea.offset + 6) <= 0)
        return std::nullopt;
    if (CheckCharacterMap(file, t.cmap) == 0 || !CheckKerning(file, t.kern))
        return std::nullopt;
    if (t.gpos.Present() && !PositioningCheck(file, t.gpos).Run())
        return std::nullopt;
    if (t.IsCff() && !CheckCompactFont(file, t.cff))
        return std::nullopt;
    return t;
}

bool CheckGlyph(std::span<const std::uint8_t> file, const FontTables& tables, std::uint32_t glyph) {
    std::vector<std::uint8_t> flags;
    return CheckGlyph(file, tables, glyph, flags);
}

bool CheckGlyph(std::span<const std::uint8_t> file, const FontTables& tables, std::uint32_t glyph,
                std::vector<std::uint8_t>& flags) {
    if (glyph >= tables.glyphCount)
        return false;
    const Span metrics = SpanOf(tables.hmtx);
    const std::uint64_t longMetrics = tables.longMetrics;
    // Glyphs below the long metric count have 4 bytes of their own. Later ones share the last
    // advance and have only a 2-byte bearing: with 100 long metrics, glyph 105 uses the advance at
    // 396 and the bearing at 400 + 10 = 410.
    if (glyph < longMetrics
            ? !metrics.Holds(tables.hmtx.offset + 4ull * glyph, 4)
            : !metrics.Holds(tables.hmtx.offset + 4 * (longMetrics - 1), 2) ||
                  !metrics.Holds(tables.hmtx.offset + 4 * longMetrics + 2 * (glyph - longMetrics), 2))
        return false;
    // The walk below reads glyf and loca, which a CFF font does not use, so for such a font the
    // answer rests on the metrics alone.
    if (tables.IsCff())
        return true;
    Outline outline;
    return OutlineCheck(file, tables, flags).Glyph(glyph, 0, outline);
}

} // namespace Engine::UI
