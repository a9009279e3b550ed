/*
 * Writes navigation resources as bytes, field by field, and lets a test make them inconsistent on
 * purpose. The header setters only store values, and Bytes lays them out in a fixed order, so
 * setters can come in any order and one writer can be read repeatedly. Cells are encoded first and
 * added to a payload, and the offsets this returns go into the header. Sizes and counts follow
 * from the content unless a caller overrides them.
 */
#include "support/NavigationWriters.h"

#include "support/ByteWriter.h"

#include <algorithm>

namespace Karnwick::Testing {

std::vector<std::uint8_t>
GridSetResource(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> items) {
    ByteWriter w;
    for (const auto& [key, tag] : items)
        w.U32(key).U32(tag);
    return w.Take();
}

std::vector<std::uint8_t> GridSetResource(std::initializer_list<std::uint32_t> gridKeys) {
    ByteWriter w;
    for (std::uint32_t key : gridKeys)
        w.U32(key).U32(GridItemTag);
    return w.Take();
}

GridHeaderWriter& GridHeaderWriter::PayloadKey(std::uint32_t key) {
    payloadKey_ = key;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Level(float level) {
    level_ = level;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Origin(float x, float y) {
    originX_ = x;
    originY_ = y;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Size(std::int16_t width, std::int16_t height) {
    width_ = width;
    height_ = height;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Repeated(std::int16_t width, std::int16_t height) {
    widthAgain_ = width;
    heightAgain_ = height;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Reserved(std::int16_t first, std::int16_t second) {
    reserved_[0] = first;
    reserved_[1] = second;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Subdivision(std::int8_t subdivision) {
    subdivision_ = subdivision;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Offsets(std::vector<std::uint32_t> offsets) {
    offsets_ = std::move(offsets);
    return *this;
}
GridHeaderWriter& GridHeaderWriter::Trailing(std::size_t count) {
    trailing_ = count;
    return *this;
}
GridHeaderWriter& GridHeaderWriter::TruncateTo(std::size_t size) {
    truncateTo_ = size;
    return *this;
}

std::vector<std::uint8_t> GridHeaderWriter::Bytes() const {
    ByteWriter w;
    // Eight filler bytes follow the four 4-byte fields, so the sizes start at byte 24, the
    // subdivision is at byte 36 and the offsets start at byte 37, without padding.
    w.U32(payloadKey_).F32(level_).F32(originX_).F32(originY_).Fill(8, 0xCD);
    // The repeats are resolved here and not in Size, so a value given to Repeated holds even when
    // Size is called after it.
    w.I16(width_).I16(height_).I16(widthAgain_.value_or(width_)).I16(heightAgain_.value_or(height_));
    w.I16(reserved_[0]).I16(reserved_[1]).U8(static_cast<std::uint8_t>(subdivision_));
    // Offsets given by the caller are written as they are, with no check against width * height;
    // an empty vector writes none, unlike offsets never set.
    if (offsets_) {
        for (std::uint32_t offset : *offsets_)
            w.U32(offset);
    } else {
        // Negative sizes count as 0, since -1 cast to size_t would be a huge count: Size(-1, 4)
        // writes no offsets.
        const std::size_t cells = static_cast<std::size_t>(std::max<int>(width_, 0)) *
                                  static_cast<std::size_t>(std::max<int>(height_, 0));
        for (std::size_t i = 0; i < cells; ++i)
            w.U32(0xFFFFFFFFu);
    }
    w.Fill(trailing_, 0xAB);
    std::vector<std::uint8_t> bytes = w.Take();
    // Applied last, so the size counts the trailing bytes too; a size above the current one pads
    // with zeros.
    if (truncateTo_)
        bytes.resize(*truncateTo_);
    return bytes;
}

CellWriter& CellWriter::Single(std::uint8_t value) {
    // The top two bits choose the form, so the value is cut to six bits: 70 (0x46) is stored as 6.
    runs_.push_back(value & 0x3F);
    return *this;
}
CellWriter& CellWriter::Short(std::uint8_t length, std::uint8_t value) {
    // The length shares its byte with the form bits and wraps at 64, so a length of 64 is written
    // as 0.
    runs_.push_back(static_cast<std::uint8_t>(0xC0 | (length & 0x3F)));
    runs_.push_back(value);
    return *this;
}
CellWriter& CellWriter::Medium(std::uint8_t length, std::uint8_t value) {
    runs_.insert(runs_.end(), {0x80, length, value});
    return *this;
}
CellWriter& CellWriter::Long(std::uint16_t length, std::uint8_t value) {
    runs_.insert(runs_.end(),
                 {0x40, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), value});
    return *this;
}
CellWriter& CellWriter::Raw(std::initializer_list<std::uint8_t> bytes) {
    runs_.insert(runs_.end(), bytes);
    return *this;
}

std::vector<std::uint8_t> CellWriter::Encoded(std::optional<std::uint32_t> sizeWord) const {
    ByteWriter w;
    // The size word counts its own 4 bytes: a single Short run gives 2 + 4 = 6.
    w.U32(sizeWord.value_or(static_cast<std::uint32_t>(runs_.size() + 4))).Bytes(runs_);
    return w.Take();
}

std::uint32_t PayloadWriter::Add(const std::vector<std::uint8_t>& encodedCell) {
    // Taken before the append, so it is where this cell starts: after one 6-byte cell at 0, the
    // next is at 6.
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), encodedCell.begin(), encodedCell.end());
    return offset;
}

std::vector<std::uint8_t> UniformCell(int subdivision, std::uint8_t value) {
    CellWriter cell;
    // The length byte holds at most 255, so larger cells take several runs: subdivision 20 has 400
    // sub-cells, written as 255 and 145.
    for (int left = subdivision * subdivision; left > 0; left -= 255)
        cell.Medium(static_cast<std::uint8_t>(std::min(left, 255)), value);
    return cell.Encoded();
}

std::vector<std::uint8_t> NetworkResource(std::uint32_t rootKey, std::uint32_t unread) {
    return ByteWriter().U32(rootKey).U32(unread).Take();
}

std::vector<std::uint8_t> NetworkSetResource(std::initializer_list<std::uint32_t> keys) {
    ByteWriter w;
    for (std::uint32_t key : keys)
        w.U32(key);
    return w.Take();
}

std::vector<std::uint8_t> LinksResource(const std::vector<LinkEntryItem>& entries,
                                        std::optional<std::uint32_t> entryCount) {
    ByteWriter w;
    // An override changes this word alone; the entries that follow are still all written.
    w.U32(entryCount.value_or(static_cast<std::uint32_t>(entries.size())));
    for (const LinkEntryItem& entry : entries) {
        w.U32(entry.network).U32(static_cast<std::uint32_t>(entry.links.size()));
        // A link takes 9 bytes, the last two a fixed filler, so an entry with two links is 8 + 18
        // = 26 bytes.
        for (const LinkItem& link : entry.links)
            w.U16(link.mask).U32(link.target).U8(link.tag).U16(0xEEEE);
    }
    return w.Take();
}

} // namespace Karnwick::Testing
