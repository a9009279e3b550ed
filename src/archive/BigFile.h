// BIG archives: a 44-byte header, a chained file allocation table (FAT) of 32-bit resource keys and data
// offsets, and the entries' bytes. Read-only.
//
// File layout (little-endian u32 words):
//   header at 0: "BIG\0", version (37 or 38), file count, 24 unread bytes, FAT descriptor count,
//                start world key;
//   descriptors, 24 bytes, the first at 44: entry count n, unread word, file table offset, next
//                (0xFFFFFFFF on the last; otherwise the next descriptor lies at next - 24), 8 unread bytes;
//   file table entries, 8 bytes: data offset, key (0xFFFFFFFF marks an unused entry);
//   entries at their data offsets: a size word (bit 31: link, bits 0-30: stored length L) and L stored
//                bytes, which are the resource or a block chain (archive/BlockChain.h) that decompresses
//                to it. A link's stored bytes begin with the key it stands for; links are returned raw.
#pragma once

#include "core/Files.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vur::Archive {

struct FatEntry {
    std::uint32_t key = 0;
    std::uint32_t dataOffset = 0;
};

inline constexpr std::uint32_t UnusedKey = 0xFFFFFFFFu;
inline constexpr std::uint32_t LinkFlag = 0x80000000u;

class BigFile {
public:
    struct Header {
        std::uint32_t version = 0;
        std::uint32_t fileCount = 0;
        std::uint32_t fatDescriptorCount = 0;
        std::uint32_t startWorldKey = 0;
    };
    // The read-ahead reader thread and block cache (archive/ReadAhead.h).
    class StreamingState;

    BigFile();
    ~BigFile();
    BigFile(const BigFile&) = delete;
    BigFile& operator=(const BigFile&) = delete;

    // Closes whatever was open, then opens the file and reads its directory. False with the reason in
    // error; the archive then stays closed.
    bool Open(const std::filesystem::path& path, std::string& error);
    // Stops the read-ahead state (which stays attached), empties the FAT, zeroes the header and closes
    // the file.
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    const Header& GetHeader() const { return header_; }
    // Sorted by key (unsigned); entries sharing a key are all kept.
    const std::vector<FatEntry>& Fat() const { return fat_; }
    // For campaign overlays, which redirect a key by overwriting its data offset; keys must not change.
    std::vector<FatEntry>& MutableFat() {
        offsetsStale_ = true;
        return fat_;
    }

    bool Contains(std::uint32_t key) const;
    // The data offset of the key's FAT entry (its resolved identity), or the key itself when it has none.
    std::uint32_t ResolveKey(std::uint32_t key) const;
    // Whether some FAT entry's data offset is this value: whether it is a resolved identity.
    bool HasEntryAt(std::uint32_t dataOffset) const;

    // The stored bytes of the entry at a data offset, never decompressed; through the read-ahead cache
    // when its stream is active at exactly this offset. A last entry cut short by the end of the file
    // gives the bytes that are there.
    bool ReadEntryAt(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool* link = nullptr);
    // The resource bytes of the entry at a data offset: links raw, block chains decompressed, anything
    // else as stored. A chain that does not decompress fails the read and leaves out empty.
    bool ReadResourceAt(std::uint32_t dataOffset, std::vector<std::uint8_t>& out, bool* link = nullptr);
    // ReadResourceAt of the key's entry; false when the FAT has none.
    bool ReadEntry(std::uint32_t key, std::vector<std::uint8_t>& out, bool* link = nullptr);
    // Like ReadEntry, but always straight from the file (never through the read-ahead cache).
    bool ReadRawEntry(std::uint32_t key, std::vector<std::uint8_t>& out);
    // Seeks to offset and reads up to n bytes; 0 when the seek fails.
    std::uint32_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t n);

    // Read-ahead (defined in archive/ReadAhead.cpp). Read copies the positioned stream's next bytes: at
    // least minimum, at most maximum; it returns fewer than minimum only when the stream cannot deliver
    // them (no state, no active stream, a failed block read, or the stream stopped), and 0 for a minimum
    // of 0.
    std::uint32_t Read(std::uint32_t minimum, void* buffer, std::uint32_t maximum);
    bool IsStreamingAt(std::uint32_t dataOffset) const;

    // The read-ahead state: null unless attached. EnableStreaming attaches a stopped one when there is
    // none; the owner starts it on the archive's path (StreamingState::Start).
    StreamingState* Streaming() const { return streaming_.get(); }
    StreamingState& EnableStreaming();

private:
    std::vector<FatEntry>::const_iterator Find(std::uint32_t key) const;
    bool DecompressUnlessLink(bool link, std::vector<std::uint8_t>& out);
    // The bytes of an entry of the given length that the file still holds after its read position.
    std::uint32_t BytesLeftInFile(std::uint32_t length) const;

    Engine::Files::InputFile file_;
    Header header_;
    std::vector<FatEntry> fat_;
    // The FAT's data offsets, sorted; rebuilt on the first look-up after the FAT changed.
    mutable std::vector<std::uint32_t> offsets_;
    mutable bool offsetsStale_ = true;
    std::unique_ptr<StreamingState> streaming_;
};

// Parses the header and the FAT chain of an open file. On failure, error holds the reason and header and
// fat are left as they were.
bool ReadBigDirectory(Engine::Files::InputFile& file, BigFile::Header& header, std::vector<FatEntry>& fat,
                      std::string& error);

} // namespace vur::Archive
