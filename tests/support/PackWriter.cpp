/*
 * Serialises test archives from the inside out: records form packs, packs become block chains, and
 * the chains become entries of a main archive beside its lookup tables. The overlay and archive
 * writers just collect settings until Build, which fixes the order of the output whatever order
 * the setters were called in. Keys are not checked for duplicates or for targets that exist, so
 * inconsistent archives can be made on purpose.
 */
#include "support/PackWriter.h"

#include "support/ByteWriter.h"

namespace Karnwick::Testing {
namespace {

// A view without a copy: the text must outlive the returned span.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

PackWriter& PackWriter::Record(std::uint32_t key, std::span<const std::uint8_t> payload) {
    return RawRecord(static_cast<std::uint32_t>(payload.size()), PackMarker, key, payload);
}

PackWriter& PackWriter::Record(std::uint32_t key, std::string_view payload) {
    return Record(key, AsBytes(payload));
}

// The size is written as given and not compared with the payload. A matching record with 3 payload
// bytes takes 15 bytes, 12 of them header; a larger size makes the record claim bytes that belong
// to whatever follows.
PackWriter& PackWriter::RawRecord(std::uint32_t size, std::uint32_t marker, std::uint32_t key,
                                  std::span<const std::uint8_t> payload) {
    ByteWriter w;
    w.U32(size).U32(marker).U32(key).Bytes(payload);
    return Bytes(w.Data());
}

PackWriter& PackWriter::Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

OverlayPackWriter::OverlayPackWriter(std::uint32_t overlayKey, std::string_view magic)
    : directoryKey_(overlayKey), magic_(magic) {}

OverlayPackWriter& OverlayPackWriter::Redirect(std::uint32_t key, std::uint32_t target) {
    redirections_.emplace_back(key, target);
    return *this;
}
OverlayPackWriter& OverlayPackWriter::Replace(std::uint32_t key, std::span<const std::uint8_t> payload) {
    replacements_.emplace_back(key, std::vector<std::uint8_t>(payload.begin(), payload.end()));
    return *this;
}
OverlayPackWriter& OverlayPackWriter::Replace(std::uint32_t key, std::string_view payload) {
    return Replace(key, AsBytes(payload));
}
OverlayPackWriter& OverlayPackWriter::DirectoryKey(std::uint32_t key) {
    directoryKey_ = key;
    return *this;
}
OverlayPackWriter& OverlayPackWriter::Magic(std::string_view magic) {
    magic_ = magic;
    return *this;
}
// Changes the stored number alone: with two redirections and a count of 5, the directory claims
// five pairs but still holds two.
OverlayPackWriter& OverlayPackWriter::DirectoryCount(std::uint32_t count) {
    count_ = count;
    return *this;
}
OverlayPackWriter& OverlayPackWriter::WithoutEnd() {
    end_ = false;
    return *this;
}
OverlayPackWriter& OverlayPackWriter::Trailing(std::span<const std::uint8_t> bytes) {
    trailing_.assign(bytes.begin(), bytes.end());
    return *this;
}

// The directory record comes first, then the replacements in the order they were added, the end
// record and the trailing bytes. The trailing bytes are appended raw, without a record header.
std::vector<std::uint8_t> OverlayPackWriter::Build() const {
    ByteWriter directory;
    directory.FixedString(magic_, 4).U32(count_.value_or(static_cast<std::uint32_t>(redirections_.size())));
    for (const auto& [key, target] : redirections_)
        directory.U32(key).U32(target);
    PackWriter pack;
    pack.Record(directoryKey_, directory.Data());
    for (const auto& [key, payload] : replacements_)
        pack.Record(key, payload);
    if (end_)
        pack.Record(OverlayEndKey, std::string_view("END!"));
    pack.Bytes(trailing_);
    return pack.Take();
}

// The pairs are written back to back with no count in front, so the number of pairs follows from
// the payload's length, 8 bytes a pair.
std::vector<std::uint8_t>
ResourceSizeTableBytes(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs) {
    ByteWriter w;
    for (const auto& [key, size] : pairs)
        w.U32(key).U32(size);
    return w.Take();
}

// One world with two keys gives 20 bytes: the world count 1, the world's key, its key count 2 and
// the two keys.
std::vector<std::uint8_t>
WorldListBytes(std::span<const std::pair<std::uint32_t, std::vector<std::uint32_t>>> worlds) {
    ByteWriter w;
    w.U32(static_cast<std::uint32_t>(worlds.size()));
    for (const auto& [world, keys] : worlds) {
        w.U32(world).U32(static_cast<std::uint32_t>(keys.size()));
        for (std::uint32_t key : keys)
            w.U32(key);
    }
    return w.Take();
}

// An 8-byte header precedes the entries, so two levels take 8 + 2 * 104 = 216 bytes. The default
// index is not checked against the number of keys.
std::vector<std::uint8_t> LevelListBytes(std::uint32_t defaultIndex, std::span<const std::uint32_t> keys) {
    ByteWriter w;
    w.U32(defaultIndex).U32(static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t key : keys)
        w.U32(key).Fill(100, 0xAB);
    return w.Take();
}

MainArchiveWriter& MainArchiveWriter::Entry(std::uint32_t key, std::span<const std::uint8_t> stored,
                                            bool link) {
    entries_.push_back({key, std::vector<std::uint8_t>(stored.begin(), stored.end()), link});
    return *this;
}

MainArchiveWriter& MainArchiveWriter::Chained(std::uint32_t key, std::span<const std::uint8_t> resource,
                                              BlockKind kind, std::size_t blockSize) {
    return Entry(key, BlockChainWriter::Chain(resource, kind, blockSize));
}

MainArchiveWriter& MainArchiveWriter::Pack(std::uint32_t key, std::span<const std::uint8_t> pack,
                                           BlockKind kind, std::size_t blockSize, bool withSize) {
    std::vector<std::uint8_t> chain = BlockChainWriter::Chain(pack, kind, blockSize);
    // The listed size comes from the stored chain, not from the pack itself: a chain of 1000 bytes
    // is listed as 1004.
    if (withSize)
        sizes_.emplace_back(key, static_cast<std::uint32_t>(chain.size() + 4));
    return Entry(key, chain);
}

// Adds a pair without replacing one that Pack made for the same key. To list a wrong size for a
// pack, pass withSize as false there and give the size here.
MainArchiveWriter& MainArchiveWriter::Size(std::uint32_t key, std::uint32_t size) {
    sizes_.emplace_back(key, size);
    return *this;
}

MainArchiveWriter& MainArchiveWriter::World(std::uint32_t worldKey, std::vector<std::uint32_t> keys) {
    worlds_.emplace_back(worldKey, std::move(keys));
    return *this;
}

// A second call replaces the earlier list, whereas World adds to its table.
MainArchiveWriter& MainArchiveWriter::Levels(std::uint32_t defaultIndex, std::vector<std::uint32_t> keys) {
    levels_.emplace(defaultIndex, std::move(keys));
    return *this;
}

MainArchiveWriter& MainArchiveWriter::StartWorldKey(std::uint32_t key) {
    startWorldKey_ = key;
    return *this;
}

MainArchiveWriter& MainArchiveWriter::WithoutSizeTable() {
    sizeTable_ = false;
    return *this;
}

BigLayout MainArchiveWriter::Build(int game) const {
    BigWriter big;
    big.StartWorldKey(startWorldKey_);
    // The table is written even when it has no pairs, as an entry with an empty payload; games
    // other than 0 share one key.
    if (sizeTable_)
        big.Entry(game == 0 ? 0x0D00C9B6u : 0xFC000002u, ResourceSizeTableBytes(sizes_));
    if (!worlds_.empty())
        big.Entry(0xFC000001u, WorldListBytes(worlds_));
    // Levels called with no keys still yields a table, with a count of 0, while a world table
    // without worlds is left out.
    if (levels_)
        big.Entry(0x090002CCu, LevelListBytes(levels_->first, levels_->second));
    for (const Stored& entry : entries_)
        big.Entry(entry.key, entry.bytes, entry.link);
    return big.Build();
}

// Games 0 and 1 get the same file name, so writing both into one folder targets the same path.
std::filesystem::path MainArchiveWriter::Write(const std::filesystem::path& folder, int game) const {
    return Build(game).Write(folder / (game == 2 ? "vur3.bf" : "tovrin.bf"));
}

} // namespace Karnwick::Testing
