// Streamed reading of a world pack: the pack's entry is a block chain read front to back through the
// archive's read-ahead stream into an input window; blocks are decoded into the output buffer as the
// reader needs their bytes and handed out in order, in place.
//
// Each stream owns its input window (256 KiB) and its output buffer, both taken when the pack's first
// bytes are read and let go when the stream is reset (a new pack, the end of the load). The output holds
// the decoded bytes not yet handed out: at most the request being served, or 256 KiB when that is more,
// plus one block, so a stream holds about the window and the record being read whatever the pack's size.
// Bytes handed out by Fill stay valid until the stream's next Fill or Reset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vur::Archive {
class BigFile;
}

namespace Engine::Resource {

class PackStream {
public:
    static constexpr std::uint32_t WindowSize = 0x40000;       // 256 KiB
    static constexpr std::uint32_t FirstReadSize = 0x20000;    // 128 KiB
    static constexpr std::uint32_t DecodeAhead = 0x40000;      // decoded ahead of a smaller request
    static constexpr std::int32_t OutputCapacity = 0x40000000; // 1 GiB

    PackStream();
    ~PackStream();
    PackStream(const PackStream&) = delete;
    PackStream& operator=(const PackStream&) = delete;

    // Prepares for a pack: its size (counted from the entry's size word; -1 to take it from that word),
    // its data offset and whether the stored bytes are a block chain. Nothing is read yet; the buffers of
    // the previous pack are let go.
    void Reset(std::int32_t packSize, std::uint32_t dataOffset, bool compressed);
    // The state of no open pack.
    void Reset() { Reset(-1, 0xFFFFFFFFu, true); }

    // The next n decoded bytes, contiguous and valid until the next Fill; null when the pack cannot
    // supply them (short read, damaged block, end of the chain).
    const std::uint8_t* Fill(vur::Archive::BigFile& archive, std::uint32_t n);
    // Decodes the complete blocks present in the window while fewer than wanted decoded bytes wait to
    // be handed out; the bytes decoded. A damaged block (one outside 1 <= stored size <= raw size <=
    // 131072, or one that does not decompress) ends the decoding: the blocks before it are kept, and no
    // byte after it is ever handed out.
    std::uint32_t DecodeBlocks(std::uint32_t wanted = DecodeAhead);

    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    bool Damaged() const { return damaged_; }
    // Every decoded byte handed out and no input left to decode.
    bool Drained() const;
    std::int32_t PackSize() const { return packSize_; }
    std::uint32_t DataOffset() const { return dataOffset_; }
    bool Compressed() const { return compressed_; }
    // The bytes of the window and the output buffer that the stream holds now.
    std::size_t BytesHeld() const;

private:
    bool Start(vur::Archive::BigFile& archive);
    bool Refill(vur::Archive::BigFile& archive);
    bool WindowHoldsBlock() const;
    bool EndWordAtWindowPosition() const;
    // Makes the output buffer hold at least size bytes (growing towards limit at most), keeping its
    // first keep bytes.
    void ReserveOutput(std::uint64_t size, std::uint64_t limit, std::uint32_t keep);

    std::int32_t packSize_ = -1;
    std::uint32_t outputEnd_ = 0;
    std::uint32_t outputPosition_ = 0;
    std::uint32_t windowFill_ = 0;
    std::uint32_t windowPosition_ = 0;
    std::uint32_t storedLeft_ = 0;
    std::int32_t outputCapacity_ = OutputCapacity;
    std::uint32_t dataOffset_ = 0xFFFFFFFFu;
    bool compressed_ = true;
    bool started_ = false;
    bool ended_ = false;
    bool damaged_ = false;
    std::unique_ptr<std::uint8_t[]> window_;
    std::unique_ptr<std::uint8_t[]> output_;
    std::uint32_t outputSize_ = 0; // bytes allocated for the output
};

} // namespace Engine::Resource
