// Fixture writers for resource packs and for a whole main archive.
//
// PackWriter: records {u32 payload size, u32 marker 0xEEFFC099, u32 key, payload}, plus raw headers and
// bytes for damaged packs.
// OverlayPackWriter: a campaign overlay pack: the directory record (overlay key, magic, redirections),
// replacement records and the end record (key 0x0FF7C0DE), each part overridable.
// MainArchiveWriter: a BIG archive (on BigWriter) with the resource-size table, world list, level list
// and packs stored as block chains (on BlockChainWriter), written under the name the current game
// mounts.
//
//   MainArchiveWriter archive;
//   archive.Pack(0xFF000010, PackWriter().Record(0x10, bytes).Take());  // size table entry included
//   archive.Write(folder.Path(), /*game=*/1);
#pragma once

#include "support/BigWriter.h"
#include "support/BlockChainWriter.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

inline constexpr std::uint32_t PackMarker = 0xEEFFC099u;
inline constexpr std::uint32_t OverlayEndKey = 0x0FF7C0DEu;

class PackWriter {
public:
    PackWriter& Record(std::uint32_t key, std::span<const std::uint8_t> payload);
    PackWriter& Record(std::uint32_t key, std::string_view payload);
    // A header with any size and marker, followed by the payload as given.
    PackWriter& RawRecord(std::uint32_t size, std::uint32_t marker, std::uint32_t key,
                          std::span<const std::uint8_t> payload);
    PackWriter& Bytes(std::span<const std::uint8_t> bytes);

    const std::vector<std::uint8_t>& Data() const { return bytes_; }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class OverlayPackWriter {
public:
    OverlayPackWriter(std::uint32_t overlayKey, std::string_view magic);

    OverlayPackWriter& Redirect(std::uint32_t key, std::uint32_t target);
    OverlayPackWriter& Replace(std::uint32_t key, std::span<const std::uint8_t> payload);
    OverlayPackWriter& Replace(std::uint32_t key, std::string_view payload);
    // Overrides for damaged overlays.
    OverlayPackWriter& DirectoryKey(std::uint32_t key);
    OverlayPackWriter& Magic(std::string_view magic);
    OverlayPackWriter& DirectoryCount(std::uint32_t count);
    OverlayPackWriter& WithoutEnd();
    // Bytes after the end record.
    OverlayPackWriter& Trailing(std::span<const std::uint8_t> bytes);

    std::vector<std::uint8_t> Build() const;

private:
    std::uint32_t directoryKey_;
    std::string magic_;
    std::optional<std::uint32_t> count_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> redirections_;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> replacements_;
    bool end_ = true;
    std::vector<std::uint8_t> trailing_;
};

// Table payloads of the main archive.
std::vector<std::uint8_t>
ResourceSizeTableBytes(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs);
std::vector<std::uint8_t>
WorldListBytes(std::span<const std::pair<std::uint32_t, std::vector<std::uint32_t>>> worlds);
// Level entries of 104 bytes: the key, then 100 filler bytes.
std::vector<std::uint8_t> LevelListBytes(std::uint32_t defaultIndex, std::span<const std::uint32_t> keys);

class MainArchiveWriter {
public:
    // An entry stored as given.
    MainArchiveWriter& Entry(std::uint32_t key, std::span<const std::uint8_t> stored, bool link = false);
    // A resource stored as a block chain.
    MainArchiveWriter& Chained(std::uint32_t key, std::span<const std::uint8_t> resource,
                               BlockKind kind = BlockKind::Lzo, std::size_t blockSize = 0x20000);
    // A pack stored as a block chain; its size-table entry (4 + stored length) is added unless
    // withSize is false.
    MainArchiveWriter& Pack(std::uint32_t key, std::span<const std::uint8_t> pack,
                            BlockKind kind = BlockKind::Lzo, std::size_t blockSize = 0x20000,
                            bool withSize = true);
    MainArchiveWriter& Size(std::uint32_t key, std::uint32_t size);
    // Entries of the tables (written by Build unless left empty and not forced).
    MainArchiveWriter& World(std::uint32_t worldKey, std::vector<std::uint32_t> keys);
    MainArchiveWriter& Levels(std::uint32_t defaultIndex, std::vector<std::uint32_t> keys);
    MainArchiveWriter& StartWorldKey(std::uint32_t key);
    // Omit the size table (no entry at all).
    MainArchiveWriter& WithoutSizeTable();

    // The archive's bytes for a game (the size table's key depends on it).
    BigLayout Build(int game) const;
    // Writes "vur3.bf" (game 2) or "tovrin.bf" into the folder; returns the path.
    std::filesystem::path Write(const std::filesystem::path& folder, int game) const;

private:
    struct Stored {
        std::uint32_t key;
        std::vector<std::uint8_t> bytes;
        bool link;
    };
    std::vector<Stored> entries_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes_;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> worlds_;
    std::optional<std::pair<std::uint32_t, std::vector<std::uint32_t>>> levels_;
    std::uint32_t startWorldKey_ = 0;
    bool sizeTable_ = true;
};

} // namespace Karnwick::Testing
