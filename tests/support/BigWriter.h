// Fixture writer for BIG archives: the 44-byte header, a chain of FAT descriptors (the first at 44, the
// others right behind it or at the end of the file), file tables with used, unused and arbitrary entries,
// entries (plain or link) and overrides for every field a damaged archive gets wrong.
//
//   BigWriter big;
//   big.Entry(0x1234, bytes);           // into the current descriptor
//   big.NewDescriptor(/*atEnd=*/true);  // later entries go into a second descriptor at the file's end
//   big.Entry(0x99, chain);
//   BigLayout layout = big.Build();     // bytes plus every offset, for patching
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

struct BigLayout {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> descriptorOffsets;
    std::vector<std::uint32_t> tableOffsets;
    std::vector<std::uint32_t> dataOffsets; // per Entry call, in call order

    void PatchU32(std::size_t offset, std::uint32_t value);
    std::filesystem::path Write(const std::filesystem::path& path) const;
};

class BigWriter {
public:
    BigWriter();

    BigWriter& Magic(std::string_view fourBytes);
    BigWriter& Version(std::uint32_t version);
    // Defaults: the number of file table entries written, and the number of descriptors.
    BigWriter& FileCount(std::uint32_t count);
    BigWriter& DescriptorCount(std::uint32_t count);
    BigWriter& StartWorldKey(std::uint32_t key);

    // Starts the next descriptor of the chain; atEnd places it behind all entries.
    BigWriter& NewDescriptor(bool atEnd = false);
    // Adds an entry (size word, stored bytes) and its table entry; returns the entry's number.
    std::size_t Entry(std::uint32_t key, std::span<const std::uint8_t> stored, bool link = false);
    std::size_t Entry(std::uint32_t key, std::string_view stored, bool link = false);
    // A table entry for another key that shares an entry of the writer (the same data offset).
    BigWriter& Alias(std::uint32_t key, std::size_t entry);
    // A table entry with key 0xFFFFFFFF.
    BigWriter& Unused(std::uint32_t dataOffset = 0);
    // A table entry with any data offset, pointing at no entry of the writer.
    BigWriter& TableEntry(std::uint32_t dataOffset, std::uint32_t key);

    // Overrides of descriptor fields (descriptor numbers count from 0).
    BigWriter& Next(std::size_t descriptor, std::uint32_t next);
    BigWriter& TableOffset(std::size_t descriptor, std::uint32_t offset);
    BigWriter& EntryCount(std::size_t descriptor, std::uint32_t count);
    // Cuts the built file to this many bytes.
    BigWriter& TruncateTo(std::size_t size);

    BigLayout Build() const;
    std::filesystem::path Write(const std::filesystem::path& path) const { return Build().Write(path); }

private:
    struct Item {
        std::optional<std::size_t> entry; // an entry of the writer, or a raw table entry
        std::uint32_t dataOffset = 0;
        std::uint32_t key = 0;
    };
    struct Descriptor {
        std::vector<Item> items;
        bool atEnd = false;
        std::optional<std::uint32_t> next, tableOffset, entryCount;
    };
    struct StoredEntry {
        std::vector<std::uint8_t> stored;
        bool link = false;
    };

    std::string magic_ = std::string("BIG\0", 4);
    std::uint32_t version_ = 38;
    std::optional<std::uint32_t> fileCount_, descriptorCount_;
    std::uint32_t startWorldKey_ = 0;
    std::vector<Descriptor> descriptors_;
    std::vector<StoredEntry> entries_;
    std::optional<std::size_t> truncateTo_;
};

} // namespace Karnwick::Testing
