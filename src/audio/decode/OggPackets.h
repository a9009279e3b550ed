// The Ogg layer of a Vorbis part: reads the part's byte sequence (its own bytes, or one stream of an
// interleaved part) page by page, checks every page (capture pattern, checksum, flags, serial and sequence
// numbers) and assembles the packets. Never waits: bytes not loaded yet make a step report waiting, and
// the same step continues on a later call. Lives on the playback thread inside its Vorbis decoder.
#pragma once

#include "audio/assets/PartSource.h"
#include "audio/decode/BlockQueue.h"
#include "audio/decode/InterleavedStreams.h"
#include "audio/decode/Status.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Audio::Decode {

class OggPackets {
public:
    static constexpr std::size_t MaxPacketBytes = 4194304;
    static constexpr int MaxPagesPerPacket = 32;

    // The interleaved reader is made here when the part holds more than one stream.
    explicit OggPackets(Assets::PartSource source);

    // Assembles the next packet. Done with a complete packet, or done at the end of the stream (EndOfStream
    // then says so); waiting after 32 pages without a complete packet or while bytes are loading.
    StepStatus NextPacket();

    bool EndOfStream() const { return endOfStream_; }
    const std::vector<std::uint8_t>& Packet() const { return packet_; }
    std::int64_t PacketGranule() const { return packetGranule_; }
    bool LastOfEndPage() const { return lastOfEndPage_; }
    // Until the three Vorbis headers are in, the stream may not end.
    void SetHeadersCollected(bool collected) { headersCollected_ = collected; }

private:
    StepStatus Fill(std::size_t size);
    StepStatus ReadSource(std::uint8_t* destination, std::size_t length, std::size_t& copied);
    StepStatus ReadPage();
    void DropPage();

    Assets::PartSource source_;
    BlockQueue queue_;
    std::unique_ptr<InterleavedStreams> interleaved_;
    std::uint64_t streamPosition_ = 0;
    bool exhausted_ = false;
    bool endOfStream_ = false;
    bool headersCollected_ = false;

    std::vector<std::uint8_t> page_; // sized for the largest page once
    std::size_t pageSize_ = 27;      // the bytes the page needs as far as it is known
    std::size_t fill_ = 0;
    bool havePage_ = false;
    std::uint32_t segmentCount_ = 0;
    std::uint32_t nextSegment_ = 0;
    std::int32_t lastCompleting_ = -1;
    std::size_t readPosition_ = 0;
    std::int64_t pageGranule_ = -1;
    bool pageEnds_ = false; // the current page carries the end-of-stream flag
    std::uint32_t serial_ = 0;
    std::uint32_t nextSequence_ = 0;
    bool firstPageSeen_ = false;
    bool endPageSeen_ = false;

    std::vector<std::uint8_t> packet_;
    bool assembling_ = false;
    bool packetComplete_ = false;
    std::int64_t packetGranule_ = -1;
    bool lastOfEndPage_ = false;
};

} // namespace Engine::Audio::Decode
