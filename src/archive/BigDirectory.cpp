/*
 * Reads the directory of a BIG archive: the fixed header, then a chain of descriptors that each
 * point to a table of key and offset pairs. ReadBigDirectory checks each count and offset against
 * the real file size before using it, gathers the entries in local variables and hands them over,
 * sorted by key, only when the whole chain has proved sound. On failure it returns false with a
 * message in error and leaves header and fat as they were.
 */
#include "archive/BigFile.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

namespace vur::Archive {
namespace {

using Engine::LoadU32;

constexpr std::uint64_t HeaderSize = 44;
constexpr std::uint64_t DescriptorSize = 24;
constexpr std::uint64_t TableEntrySize = 8;
constexpr std::uint32_t LastDescriptor = 0xFFFFFFFFu;
// The smallest next field of a descriptor that is not the last: 44 + 24, i.e. back at the first one.
constexpr std::uint32_t MinimumNext = 68;
// File table entries are read in chunks of this many.
constexpr std::size_t TableChunk = 4096;

// Always false, so a check can set its message and leave in one return statement.
bool Fail(std::string& error, const char* message) {
    error = message;
    return false;
}

} // namespace

bool ReadBigDirectory(Engine::Files::InputFile& file, BigFile::Header& header, std::vector<FatEntry>& fat,
                      std::string& error) {
    error.clear();
    if (!file.IsOpen())
        return Fail(error, "cannot determine BIG archive size");
    const auto size = static_cast<std::uint64_t>(file.Size());

    std::array<std::uint8_t, HeaderSize> head{};
    if (size < HeaderSize || !file.Seek(0) || file.Read(head.data(), head.size()) != head.size())
        return Fail(error, "file too small for BIG header");
    if (std::memcmp(head.data(), "BIG\0", 4) != 0) {
        if (std::memcmp(head.data(), "BUG\0", 4) == 0)
            return Fail(error, "archive has an encrypted FAT (BUG magic), not supported");
        return Fail(error, "not a BIG archive (bad magic)");
    }
    BigFile::Header read;
    read.version = LoadU32(head.data() + 4);
    read.fileCount = LoadU32(head.data() + 8);
    read.fatDescriptorCount = LoadU32(head.data() + 36);
    read.startWorldKey = LoadU32(head.data() + 40);
    if (read.version != 37 && read.version != 38) {
        error = "unsupported BIG archive version " + std::to_string(read.version);
        return false;
    }
    // Dividing the size avoids an overflow that multiplying the counts could cause, and size is at
    // least 44 here, so the subtraction cannot wrap. A file of 92 bytes has room for (92 - 44) /
    // 24 = 2 descriptors.
    if (read.fatDescriptorCount > (size - HeaderSize) / DescriptorSize ||
        read.fileCount > size / TableEntrySize)
        return Fail(error, "BIG archive counts exceed file size");

    std::vector<FatEntry> entries;
    std::unordered_set<std::uint64_t> visited;
    std::vector<std::uint8_t> table;
    std::uint64_t total = 0;
    std::uint64_t position = HeaderSize;
    // With a descriptor count of 0 the loop does not run, and the read succeeds with an empty
    // table.
    for (std::uint32_t d = 0; d < read.fatDescriptorCount; ++d) {
        // A position seen before means the chain has turned back on itself, for example through a
        // next field of 68, which leads to the first descriptor at 44.
        if (!visited.insert(position).second)
            return Fail(error, "cyclic BIG FAT chain");
        std::array<std::uint8_t, DescriptorSize> descriptor{};
        if (position > size || size - position < DescriptorSize ||
            !file.Seek(static_cast<std::int64_t>(position)) ||
            file.Read(descriptor.data(), descriptor.size()) != descriptor.size())
            return Fail(error, "truncated BIG FAT descriptor");
        const std::uint32_t count = LoadU32(descriptor.data());
        const std::uint64_t tableOffset = LoadU32(descriptor.data() + 8);
        const std::uint32_t next = LoadU32(descriptor.data() + 12);

        // Summed in 64 bits, so 32-bit counts cannot wrap past the check. A total below fileCount
        // is accepted.
        total += count;
        if (total > read.fileCount)
            return Fail(error, "BIG FAT file table exceeds archive bounds");
        if (count > 0) {
            if (tableOffset > size || size - tableOffset < TableEntrySize * count)
                return Fail(error, "BIG FAT file table exceeds archive bounds");
            if (!file.Seek(static_cast<std::int64_t>(tableOffset)))
                return Fail(error, "seek to BIG FAT file table failed");
            std::uint32_t left = count;
            // A table of 10000 entries is read as 4096, 4096 and 1808, so the buffer never exceeds
            // 32 KiB.
            while (left > 0) {
                const std::size_t chunk = std::min<std::size_t>(left, TableChunk);
                table.resize(chunk * TableEntrySize);
                if (file.Read(table.data(), table.size()) != table.size())
                    return Fail(error, "truncated BIG FAT file table");
                for (std::size_t i = 0; i < chunk; ++i) {
                    const std::uint32_t dataOffset = LoadU32(table.data() + i * TableEntrySize);
                    const std::uint32_t key = LoadU32(table.data() + i * TableEntrySize + 4);
                    // Unused slots count towards the total but give no entry, so fat can end up
                    // shorter than fileCount.
                    if (key == UnusedKey)
                        continue;
                    // At least 4 bytes must follow the offset: in a file of 100 bytes 96 passes
                    // and 97 is refused.
                    if (dataOffset > size || size - dataOffset < 4)
                        return Fail(error, "BIG FAT entry offset exceeds archive bounds");
                    entries.push_back({key, dataOffset});
                }
                left -= static_cast<std::uint32_t>(chunk);
            }
        }
        // The count and the end mark must agree: the last descriptor has to carry the mark, and no
        // earlier one may.
        if (d + 1 == read.fatDescriptorCount) {
            if (next != LastDescriptor)
                return Fail(error, "BIG FAT chain exceeds descriptor count");
        } else {
            if (next < MinimumNext || next == LastDescriptor)
                return Fail(error, "incomplete BIG FAT chain");
            // The next field lies 24 bytes beyond the descriptor it names, so 1024 means the one
            // at 1000.
            position = static_cast<std::uint64_t>(next) - DescriptorSize;
        }
    }

    // Entries with equal keys are all kept, in no particular order among themselves.
    std::sort(entries.begin(), entries.end(),
              [](const FatEntry& a, const FatEntry& b) { return a.key < b.key; });
    header = read;
    fat = std::move(entries);
    return true;
}

} // namespace vur::Archive
