/*
 * Builds an archive's map from normalised name to extent and answers lookups in it.
 * ReadArchiveIndex loads the whole index file into one buffer, walks its variable-length records
 * and checks each extent against the data file's size. Find normalises its argument just as the
 * reader normalised the stored names, so both meet on one spelling. The extents share a single
 * file object for the data file.
 */
#include "audio/assets/Archive.h"

#include "audio/assets/Names.h"
#include "core/Files.h"
#include "core/LittleEndian.h"

#include <cstring>
#include <memory>
#include <span>

namespace Engine::Audio::Assets {
namespace {

// The fixed part of a record is five 32-bit words; the fourth, at offset 12, is not read.
constexpr std::size_t RecordHead = 20;

} // namespace

std::optional<Extent> Archive::Find(std::string_view name) const {
    const auto found = entries_.find(NormalizeName(name));
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

bool ReadArchiveIndex(Archive& archive, const std::filesystem::path& fat, const std::filesystem::path& big,
                      std::string& error) {
    Files::InputFile fatFile, bigFile;
    if (!fatFile.Open(fat) || !bigFile.Open(big) ||
        static_cast<std::uint64_t>(fatFile.Size()) > MaxArchiveIndexBytes) {
        error = "Cannot open audio FAT/BIG or FAT exceeds the metadata limit";
        return false;
    }
    const auto bigSize = static_cast<std::uint64_t>(bigFile.Size());
    bigFile.Close();
    auto data = std::make_shared<Streaming::File>(big, bigSize);

    // Not zero-filled first: a short read fails the whole index, so no byte is used unread.
    const auto fatSize = static_cast<std::size_t>(fatFile.Size());
    const std::unique_ptr<std::uint8_t[]> buffer = std::make_unique_for_overwrite<std::uint8_t[]>(fatSize);
    if (fatFile.Read(buffer.get(), fatSize) != fatSize) {
        error = "Incomplete audio FAT";
        return false;
    }
    const std::span<const std::uint8_t> bytes(buffer.get(), fatSize);

    Archive::Map entries;
    std::size_t position = 0;
    while (position < bytes.size()) {
        const std::size_t left = bytes.size() - position;
        if (left < RecordHead) {
            error = "Truncated audio FAT record";
            return false;
        }
        const std::uint8_t* record = bytes.data() + position;
        const std::uint32_t self = LoadU32(record);
        const std::uint32_t offset = LoadU32(record + 4);
        const std::uint32_t size = LoadU32(record + 8);
        const std::uint32_t nameLength = LoadU32(record + 16);
        // The first word must repeat the record's own position, so a walk that has lost step fails
        // at once. The bounds subtract instead of adding, so they cannot wrap: in a 1000-byte data
        // file, offset 900 admits sizes up to 100.
        if (self != position || nameLength == 0 || nameLength > left - RecordHead || offset > bigSize ||
            size > bigSize - offset) {
            error = "Invalid audio FAT extent";
            return false;
        }
        const char* name = reinterpret_cast<const char*>(record + RecordHead);
        // nameLength counts the terminator, and the first zero must be that last byte, so a zero
        // inside the name is refused too.
        if (std::memchr(name, 0, nameLength) != name + nameLength - 1) {
            error = "Invalid audio FAT name";
            return false;
        }
        // When two names normalise alike, the first record is kept.
        entries.try_emplace(NormalizeName(std::string_view(name, nameLength - 1)),
                            Extent{nullptr, data, offset, size});
        position += RecordHead + nameLength;
    }
    archive.entries_ = std::move(entries);
    return true;
}

} // namespace Engine::Audio::Assets
