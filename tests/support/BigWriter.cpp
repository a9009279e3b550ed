/*
 * Records descriptors, table rows and stored entries, and gives them file positions only when
 * Build runs. Build first walks the parts to assign every offset, then fills a buffer of the final
 * size by patching values in. Overrides replace single field values and never move anything, so a
 * damaged archive keeps the layout of the intact one. The returned layout carries the offsets for
 * further patching.
 */
#include "support/BigWriter.h"

#include "support/ByteWriter.h"

#include <fstream>
#include <stdexcept>

namespace Karnwick::Testing {

void BigLayout::PatchU32(std::size_t offset, std::uint32_t value) {
    // Least significant byte first: 0x12345678 becomes 78 56 34 12. The checked access throws
    // std::out_of_range past the end instead of growing the file.
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

std::filesystem::path BigLayout::Write(const std::filesystem::path& path) const {
    // A bare file name has no parent path, and there is then no folder to create.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since either leaves the stream in a
    // failed state.
    if (!out)
        throw std::runtime_error("cannot write BIG fixture " + path.string());
    return path;
}

BigWriter::BigWriter() {
    // The first descriptor exists from the start, so entries can be added at once and Build can
    // rely on descriptor 0.
    descriptors_.emplace_back();
}

BigWriter& BigWriter::Magic(std::string_view fourBytes) {
    // Cut or zero-padded to exactly four bytes, as the header must stay 44 bytes long: "AB"
    // becomes A, B, 0, 0.
    magic_ = std::string(fourBytes.substr(0, 4));
    magic_.resize(4, '\0');
    return *this;
}
BigWriter& BigWriter::Version(std::uint32_t version) {
    version_ = version;
    return *this;
}
BigWriter& BigWriter::FileCount(std::uint32_t count) {
    fileCount_ = count;
    return *this;
}
BigWriter& BigWriter::DescriptorCount(std::uint32_t count) {
    descriptorCount_ = count;
    return *this;
}
BigWriter& BigWriter::StartWorldKey(std::uint32_t key) {
    startWorldKey_ = key;
    return *this;
}
BigWriter& BigWriter::NewDescriptor(bool atEnd) {
    descriptors_.emplace_back();
    descriptors_.back().atEnd = atEnd;
    return *this;
}

// The returned number counts entries across all descriptors, not within the current one.
std::size_t BigWriter::Entry(std::uint32_t key, std::span<const std::uint8_t> stored, bool link) {
    entries_.push_back({std::vector<std::uint8_t>(stored.begin(), stored.end()), link});
    descriptors_.back().items.push_back({entries_.size() - 1, 0, key});
    return entries_.size() - 1;
}

std::size_t BigWriter::Entry(std::uint32_t key, std::string_view stored, bool link) {
    return Entry(key, std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()), link);
}

// Adds a table row but no stored bytes. The number must come from an earlier Entry call, because
// Build uses it as an index without checking.
BigWriter& BigWriter::Alias(std::uint32_t key, std::size_t entry) {
    descriptors_.back().items.push_back({entry, 0, key});
    return *this;
}

BigWriter& BigWriter::Unused(std::uint32_t dataOffset) {
    return TableEntry(dataOffset, 0xFFFFFFFFu);
}

BigWriter& BigWriter::TableEntry(std::uint32_t dataOffset, std::uint32_t key) {
    descriptors_.back().items.push_back({std::nullopt, dataOffset, key});
    return *this;
}

BigWriter& BigWriter::Next(std::size_t descriptor, std::uint32_t next) {
    descriptors_.at(descriptor).next = next;
    return *this;
}
BigWriter& BigWriter::TableOffset(std::size_t descriptor, std::uint32_t offset) {
    descriptors_.at(descriptor).tableOffset = offset;
    return *this;
}
BigWriter& BigWriter::EntryCount(std::size_t descriptor, std::uint32_t count) {
    descriptors_.at(descriptor).entryCount = count;
    return *this;
}
BigWriter& BigWriter::TruncateTo(std::size_t size) {
    truncateTo_ = size;
    return *this;
}

BigLayout BigWriter::Build() const {
    BigLayout layout;
    const std::size_t count = descriptors_.size();
    layout.descriptorOffsets.resize(count);
    layout.tableOffsets.resize(count);
    layout.dataOffsets.resize(entries_.size());

    // File order is header, descriptor 0, the other descriptors not marked atEnd, all tables, the
    // entries, then the atEnd descriptors. One descriptor with one 10-byte entry gives descriptor
    // 44, table 68, data 76 and a file of 90 bytes.
    std::uint64_t position = 44;
    layout.descriptorOffsets[0] = static_cast<std::uint32_t>(position);
    position += 24;
    for (std::size_t d = 1; d < count; ++d) {
        if (!descriptors_[d].atEnd) {
            layout.descriptorOffsets[d] = static_cast<std::uint32_t>(position);
            position += 24;
        }
    }
    std::uint32_t tableEntries = 0;
    for (std::size_t d = 0; d < count; ++d) {
        layout.tableOffsets[d] = static_cast<std::uint32_t>(position);
        position += 8 * descriptors_[d].items.size();
        // Aliases, unused rows and raw rows count too, so the default file count can exceed the
        // number of stored entries.
        tableEntries += static_cast<std::uint32_t>(descriptors_[d].items.size());
    }
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        layout.dataOffsets[e] = static_cast<std::uint32_t>(position);
        position += 4 + entries_[e].stored.size();
    }
    for (std::size_t d = 1; d < count; ++d) {
        if (descriptors_[d].atEnd) {
            layout.descriptorOffsets[d] = static_cast<std::uint32_t>(position);
            position += 24;
        }
    }

    ByteWriter out;
    out.Bytes(magic_).U32(version_).U32(fileCount_.value_or(tableEntries)).Fill(24);
    out.U32(descriptorCount_.value_or(static_cast<std::uint32_t>(count))).U32(startWorldKey_);
    // Grows the buffer to its final size first, so that the patches below can reach any offset in
    // any order.
    out.Fill(static_cast<std::size_t>(position) - out.Size());
    auto& bytes = out.Data();
    for (std::size_t d = 0; d < count; ++d) {
        const Descriptor& descriptor = descriptors_[d];
        const std::size_t at = layout.descriptorOffsets[d];
        // The link holds the next descriptor's offset plus 24, and 0xFFFFFFFF ends the chain. With
        // descriptors at 44 and 68, the first stores 92. The chain follows creation order, even
        // where an atEnd descriptor lies further back in the file.
        const std::uint32_t next = d + 1 < count ? layout.descriptorOffsets[d + 1] + 24 : 0xFFFFFFFFu;
        out.PatchU32(at, descriptor.entryCount.value_or(static_cast<std::uint32_t>(descriptor.items.size())));
        out.PatchU32(at + 8, descriptor.tableOffset.value_or(layout.tableOffsets[d]));
        out.PatchU32(at + 12, descriptor.next.value_or(next));
        for (std::size_t i = 0; i < descriptor.items.size(); ++i) {
            const Item& item = descriptor.items[i];
            const std::size_t slot = layout.tableOffsets[d] + 8 * i;
            out.PatchU32(slot, item.entry ? layout.dataOffsets[*item.entry] : item.dataOffset);
            out.PatchU32(slot + 4, item.key);
        }
    }
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        const StoredEntry& entry = entries_[e];
        const std::size_t at = layout.dataOffsets[e];
        // The size word leaves out its own four bytes and marks a link in bit 31: a 16-byte link
        // entry stores 0x80000010.
        out.PatchU32(at, static_cast<std::uint32_t>(entry.stored.size()) | (entry.link ? 0x80000000u : 0));
        std::copy(entry.stored.begin(), entry.stored.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }
    layout.bytes = out.Take();
    // Truncation only shortens. The offsets still describe the uncut file, so patching one beyond
    // the cut throws.
    if (truncateTo_ && *truncateTo_ < layout.bytes.size())
        layout.bytes.resize(*truncateTo_);
    return layout;
}

} // namespace Karnwick::Testing
