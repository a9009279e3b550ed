/*
 * Looks up archive resources by key and turns their stored bytes into resource bytes. ReadEntry
 * finds the key's data offset and calls ReadResourceAt, which has ReadEntryAt fetch the stored
 * bytes from the positioned stream or the file, then lets DecompressUnlessLink expand them in the
 * caller's buffer. Direct reads share the position of file_, so each entry read seeks first and
 * measures what is left from there. Key look-ups are binary searches and need fat_ sorted by key;
 * offsets_ is a second, sorted list for looking up by data offset.
 */
#include "archive/BigFile.h"

#include "archive/BlockChain.h"
#include "archive/ReadAhead.h"
#include "core/LittleEndian.h"

#include <algorithm>

namespace vur::Archive {
namespace {

using Engine::LoadU32;

// Sizes a buffer that is about to be overwritten whole. Within its capacity only the bytes past its
// current size are filled; beyond it, what it held is dropped first so that growing copies nothing.
inline void SizeForOverwrite(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length > out.capacity())
        out.clear();
    out.resize(length);
}

} // namespace

// The constructor and destructor are defined here because unique_ptr needs the complete
// StreamingState, which the header only declares.
BigFile::BigFile() = default;

BigFile::~BigFile() {
    Close();
    if (streaming_)
        streaming_->Destroy();
}

bool BigFile::Open(const std::filesystem::path& path, std::string& error) {
    Close();
    Engine::Files::InputFile file;
    if (!file.Open(path)) {
        error = "failed to open file";
        return false;
    }
    // The directory is parsed into locals and moved into the members only once it is whole, so a
    // bad file leaves the state Close set.
    Header header;
    std::vector<FatEntry> fat;
    if (!ReadBigDirectory(file, header, fat, error))
        return false;
    file_ = std::move(file);
    header_ = header;
    fat_ = std::move(fat);
    offsetsStale_ = true;
    return true;
}

void BigFile::Close() {
    if (streaming_)
        streaming_->Stop();
    fat_.clear();
    offsetsStale_ = true;
    header_ = Header{};
    file_.Close();
}

BigFile::StreamingState& BigFile::EnableStreaming() {
    if (!streaming_)
        streaming_ = std::make_unique<StreamingState>();
    return *streaming_;
}

std::vector<FatEntry>::const_iterator BigFile::Find(std::uint32_t key) const {
    // Lands on the first entry not below the key, so among duplicates the first one wins. With
    // keys 5, 7, 7, 9, looking for 7 gives the second entry; looking for 8 lands on 9 and reports
    // no match.
    const auto it = std::lower_bound(fat_.begin(), fat_.end(), key,
                                     [](const FatEntry& entry, std::uint32_t k) { return entry.key < k; });
    return (it != fat_.end() && it->key == key) ? it : fat_.end();
}

bool BigFile::Contains(std::uint32_t key) const {
    return Find(key) != fat_.end();
}

std::uint32_t BigFile::ResolveKey(std::uint32_t key) const {
    const auto it = Find(key);
    return it != fat_.end() ? it->dataOffset : key;
}

bool BigFile::HasEntryAt(std::uint32_t dataOffset) const {
    // MutableFat sets the flag when it hands out its reference, not when the caller writes. Finish
    // writing through that reference before calling this, or offsets_ keeps the old offsets.
    if (offsetsStale_) {
        offsets_.clear();
        offsets_.reserve(fat_.size());
        for (const FatEntry& entry : fat_)
            offsets_.push_back(entry.dataOffset);
        std::sort(offsets_.begin(), offsets_.end());
        offsetsStale_ = false;
    }
    return std::binary_search(offsets_.begin(), offsets_.end(), dataOffset);
}

std::uint32_t BigFile::BytesLeftInFile(std::uint32_t length) const {
    // Compared in 64 bits before narrowing, so large files don't wrap. With size 1000, position
    // 904 and length 200 the result is 96.
    const std::int64_t left = file_.Size() - file_.Position();
    return left <= 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(left, length));
}

bool BigFile::ReadEntryAt(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool* link) {
    if (link != nullptr)
        *link = false;
    if (!file_.IsOpen())
        return false;
    std::uint8_t word[4];
    if (IsStreamingAt(dataOffset)) {
        // Reading consumes the stream, so the size word must be taken first; the second Read then
        // continues at the stored bytes. A short delivery fails here, unlike a short file read
        // below.
        if (Read(4, word, 4) != 4)
            return false;
        const std::uint32_t sizeWord = LoadU32(word);
        if (link != nullptr)
            *link = (sizeWord & LinkFlag) != 0;
        const std::uint32_t length = sizeWord & ~LinkFlag;
        SizeForOverwrite(out, length);
        return length == 0 || Read(length, out.data(), length) == length;
    }
    if (!file_.Seek(dataOffset) || file_.Read(word, 4) != 4)
        return false;
    const std::uint32_t sizeWord = LoadU32(word);
    if (link != nullptr)
        *link = (sizeWord & LinkFlag) != 0;
    const std::uint32_t length = sizeWord & ~LinkFlag;
    // A damaged size word never makes us allocate more than the file still holds.
    const std::uint32_t readable = BytesLeftInFile(length);
    SizeForOverwrite(out, readable);
    const std::size_t got = readable == 0 ? 0 : file_.Read(out.data(), readable);
    // An empty entry succeeds here, with 0 equal to 0. A length of 100 with 60 bytes left goes on
    // to be returned as 60 bytes.
    if (got == length)
        return true;
    // The last entry of a file may be cut short by its end.
    if (got == 0 || file_.HadReadError())
        return false;
    out.resize(got);
    return true;
}

bool BigFile::DecompressUnlessLink(bool link, std::vector<std::uint8_t>& out) {
    if (link || !ScanBlockChain(out.data(), out.size()).valid)
        return true;
    // Within the stored bytes' own buffer: no second buffer of the resource's size to fault in and fill.
    return DecompressBlockChainInPlace(out);
}

bool BigFile::ReadResourceAt(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool* link) {
    // Kept locally because decompression depends on it even when the caller passes no link
    // pointer.
    bool isLink = false;
    if (!ReadEntryAt(dataOffset, out, &isLink))
        return false;
    if (link != nullptr)
        *link = isLink;
    return DecompressUnlessLink(isLink, out);
}

bool BigFile::ReadEntry(std::uint32_t key, std::vector<std::uint8_t>& out, bool* link) {
    if (link != nullptr)
        *link = false;
    const auto it = Find(key);
    if (it == fat_.end())
        return false;
    return ReadResourceAt(it->dataOffset, out, link);
}

bool BigFile::ReadRawEntry(std::uint32_t key, std::vector<std::uint8_t>& out) {
    const auto it = Find(key);
    if (it == fat_.end())
        return false;
    std::uint8_t word[4];
    if (!file_.Seek(it->dataOffset) || file_.Read(word, 4) != 4)
        return false;
    const std::uint32_t sizeWord = LoadU32(word);
    const std::uint32_t length = sizeWord & ~LinkFlag;
    const std::uint32_t readable = BytesLeftInFile(length);
    SizeForOverwrite(out, readable);
    if (length > 0) {
        // The sum is widened first: in 32 bits, 0xFFFFFFFE + 4 would wrap to 2.
        const std::uint32_t got =
            readable == 0 ? 0 : ReadAt(static_cast<std::uint64_t>(it->dataOffset) + 4, out.data(), readable);
        if (got == 0)
            return false;
        out.resize(got);
    }
    return DecompressUnlessLink((sizeWord & LinkFlag) != 0, out);
}

std::uint32_t BigFile::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n) {
    // Seek takes a signed offset, so larger values are refused before the cast could make them
    // negative.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || !file_.Seek(static_cast<std::int64_t>(offset)))
        return 0;
    return static_cast<std::uint32_t>(file_.Read(buffer, n));
}

} // namespace vur::Archive
