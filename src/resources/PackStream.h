// Streamed reading of a world pack: the pack's entry is a block chain read front to back through the
// archive's read-ahead stream into an input window; complete blocks are decoded into the output buffer
// and handed out in order, in place.
//
// The input window (256 KiB) and the output buffer (grown on demand up to 1 GiB) are shared by every
// pack stream: bytes handed out by Fill stay valid only until the next Fill of any pack stream. One
// pack is streamed at a time, on the loading thread.
#pragma once

#include <cstdint>

namespace vur::Archive {
class BigFile;
}

namespace Engine::Resource {

class PackStream {
public:
    static constexpr std::uint32_t WindowSize = 0x40000;       // 256 KiB
    static constexpr std::uint32_t FirstReadSize = 0x20000;    // 128 KiB
    static constexpr std::int32_t OutputCapacity = 0x40000000; // 1 GiB

    // Prepares for a pack: its size (counted from the entry's size word; -1 to take it from that word),
    // its data offset and whether the stored bytes are a block chain. Nothing is read yet.
    void Reset(std::int32_t packSize, std::uint32_t dataOffset, bool compressed);
    // The state of no open pack.
    void Reset() { Reset(-1, 0xFFFFFFFFu, true); }

    // The next n decoded bytes, contiguous and valid until the next Fill; null when the pack cannot
    // supply them (short read, damaged block, end of the chain).
    const std::uint8_t* Fill(vur::Archive::BigFile& archive, std::uint32_t n);
    // Decodes the complete blocks present in the window; the bytes decoded, 0 on a decoding failure.
    std::uint32_t DecodeBlocks();

    bool Started() const { return started_; }
    bool Ended() const { return ended_; }
    // Every decoded byte handed out and no input left to decode.
    bool Drained() const;
    std::int32_t PackSize() const { return packSize_; }
    std::uint32_t DataOffset() const { return dataOffset_; }
    bool Compressed() const { return compressed_; }

private:
    bool Start(vur::Archive::BigFile& archive);
    bool Refill(vur::Archive::BigFile& archive);
    bool WindowHoldsBlock() const;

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
};

} // namespace Engine::Resource
