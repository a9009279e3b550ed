/*
 * Collects named bodies and turns them into a FAT index and a BIG body file, in memory or on disk.
 * Entry and the knobs only note what is wanted; Build then lays out bodies and records together,
 * so that a record can hold its own position and that of its body. Knobs look their entry up with
 * at(), so the entry must be added first, or std::out_of_range is thrown. Build leaves the writer
 * unchanged and can be called again.
 */
#include "support/AudioArchiveWriter.h"

#include "support/ByteWriter.h"

#include <fstream>
#include <stdexcept>

namespace Karnwick::Testing {
namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // A base such as "Sound/Sound" needs its subfolder made first; a bare file name has no folder
    // to make.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers both the
    // open and the write call.
    if (!stream)
        throw std::runtime_error("cannot write fixture " + path.string());
}

} // namespace

std::pair<std::filesystem::path, std::filesystem::path>
AudioArchiveFiles::Write(const std::filesystem::path& folder, std::string_view base) const {
    const std::filesystem::path fatPath = folder / (std::string(base) + ".FAT");
    const std::filesystem::path bigPath = folder / (std::string(base) + ".BIG");
    WriteBytes(fatPath, fat);
    WriteBytes(bigPath, big);
    return {fatPath, bigPath};
}

AudioArchiveWriter& AudioArchiveWriter::Entry(std::string name, std::span<const std::uint8_t> bytes) {
    items_.push_back({std::move(name), {bytes.begin(), bytes.end()}, 0, 0, std::nullopt});
    return *this;
}

AudioArchiveWriter& AudioArchiveWriter::Entry(std::string name, std::string_view bytes) {
    // The characters are taken as they stand, with no closing zero added to the body.
    return Entry(std::move(name),
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

AudioArchiveWriter& AudioArchiveWriter::SelfOffsetDelta(std::size_t entry, std::int64_t delta) {
    items_.at(entry).selfDelta = delta;
    return *this;
}

AudioArchiveWriter& AudioArchiveWriter::SizeDelta(std::size_t entry, std::int64_t delta) {
    items_.at(entry).sizeDelta = delta;
    return *this;
}

AudioArchiveWriter& AudioArchiveWriter::InnerNul(std::size_t entry, std::size_t at) {
    items_.at(entry).innerNul = at;
    return *this;
}

AudioArchiveWriter& AudioArchiveWriter::TruncateFatTo(std::size_t size) {
    fatSize_ = size;
    return *this;
}

AudioArchiveFiles AudioArchiveWriter::Build() const {
    AudioArchiveFiles files;
    ByteWriter fat;
    for (const Item& item : items_) {
        const auto dataOffset = static_cast<std::uint32_t>(files.big.size());
        files.dataOffsets.push_back(dataOffset);
        files.big.insert(files.big.end(), item.bytes.begin(), item.bytes.end());
        std::string name = item.name;
        // Only the copy of the name is changed, and its length field still counts the whole name.
        // A position at or past the name's end throws.
        if (item.innerNul)
            name.at(*item.innerNul) = '\0';
        // fat.Size() is read before this record is appended, so it is the record's own start: 0
        // for the first one, or 1 with a self delta of 1. The size delta changes only the number
        // in the index, never the body.
        fat.U32(static_cast<std::uint32_t>(static_cast<std::int64_t>(fat.Size()) + item.selfDelta))
            .U32(dataOffset)
            .U32(static_cast<std::uint32_t>(static_cast<std::int64_t>(item.bytes.size()) + item.sizeDelta))
            .U32(0)
            .U32(static_cast<std::uint32_t>(name.size() + 1))
            .CString(name);
    }
    files.fat = fat.Take();
    // A size above the real one pads the index with zero bytes instead of cutting it.
    if (fatSize_)
        files.fat.resize(*fatSize_);
    return files;
}

} // namespace Karnwick::Testing
