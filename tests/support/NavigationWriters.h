// Fixture writers for navigation resources: grid sets, grid headers (every field overridable), cell
// encodings from runs of the four forms, cell payloads, networks, network sets and links.
//
//   CellWriter cell;
//   cell.Short(4, 5);                                   // C4 05: four sub-cells of value 5
//   PayloadWriter payload;
//   const std::uint32_t at = payload.Add(cell.Encoded());
//   GridHeaderWriter header;
//   header.Size(1, 1).Subdivision(2).Offsets({at}).PayloadKey(0x51);
//   big.Entry(0x50, header.Bytes());
//   big.Entry(0x51, payload.Bytes());
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

inline constexpr std::uint32_t GridItemTag = 0x6972672Eu; // ".gri"

// Items {key, tag}; the tag defaults to ".gri".
std::vector<std::uint8_t>
GridSetResource(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> items);
std::vector<std::uint8_t> GridSetResource(std::initializer_list<std::uint32_t> gridKeys);

// A grid resource: a valid header by default, each field replaceable.
class GridHeaderWriter {
public:
    GridHeaderWriter& PayloadKey(std::uint32_t key);
    GridHeaderWriter& Level(float level);
    GridHeaderWriter& Origin(float x, float y);
    // Width and height, written twice; the repeats can be set apart with Repeated.
    GridHeaderWriter& Size(std::int16_t width, std::int16_t height);
    GridHeaderWriter& Repeated(std::int16_t width, std::int16_t height);
    GridHeaderWriter& Reserved(std::int16_t first, std::int16_t second);
    GridHeaderWriter& Subdivision(std::int8_t subdivision);
    // Cell offsets, row-major; by default width * height offsets of 0xFFFFFFFF (no cell stored).
    GridHeaderWriter& Offsets(std::vector<std::uint32_t> offsets);
    // Bytes after the offsets; or the whole resource cut to a size.
    GridHeaderWriter& Trailing(std::size_t count);
    GridHeaderWriter& TruncateTo(std::size_t size);

    std::vector<std::uint8_t> Bytes() const;

private:
    std::uint32_t payloadKey_ = 0;
    float level_ = 0.0f;
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    std::int16_t width_ = 0;
    std::int16_t height_ = 0;
    std::optional<std::int16_t> widthAgain_;
    std::optional<std::int16_t> heightAgain_;
    std::int16_t reserved_[2] = {};
    std::int8_t subdivision_ = 1;
    std::optional<std::vector<std::uint32_t>> offsets_;
    std::size_t trailing_ = 0;
    std::optional<std::size_t> truncateTo_;
};

// One cell's encoding: runs in the four forms, then the u32 encoded size in front.
class CellWriter {
public:
    // 1 byte: length 1, value 0..63.
    CellWriter& Single(std::uint8_t value);
    // 2 bytes: C0 | length (0..63), value.
    CellWriter& Short(std::uint8_t length, std::uint8_t value);
    // 3 bytes: 80, length, value.
    CellWriter& Medium(std::uint8_t length, std::uint8_t value);
    // 4 bytes: 40, length (u16), value.
    CellWriter& Long(std::uint16_t length, std::uint8_t value);
    // Any bytes (a run cut short, a byte of another form).
    CellWriter& Raw(std::initializer_list<std::uint8_t> bytes);

    // The encoded size word (the runs plus 4, unless overridden) followed by the runs.
    std::vector<std::uint8_t> Encoded(std::optional<std::uint32_t> sizeWord = std::nullopt) const;

private:
    std::vector<std::uint8_t> runs_;
};

// A cell payload: cell encodings one after another; Add returns each one's offset.
class PayloadWriter {
public:
    std::uint32_t Add(const std::vector<std::uint8_t>& encodedCell);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The encoding of a whole cell of one value (form 0x80 runs of at most 255).
std::vector<std::uint8_t> UniformCell(int subdivision, std::uint8_t value);

std::vector<std::uint8_t> NetworkResource(std::uint32_t rootKey, std::uint32_t unread = 0);
std::vector<std::uint8_t> NetworkSetResource(std::initializer_list<std::uint32_t> keys);

struct LinkItem {
    std::uint16_t mask = 0;
    std::uint32_t target = 0;
    std::uint8_t tag = 0;
};
struct LinkEntryItem {
    std::uint32_t network = 0;
    std::vector<LinkItem> links;
};
// A links resource: the entry count (N unless overridden) and the entries.
std::vector<std::uint8_t> LinksResource(const std::vector<LinkEntryItem>& entries,
                                        std::optional<std::uint32_t> entryCount = std::nullopt);

} // namespace Karnwick::Testing
