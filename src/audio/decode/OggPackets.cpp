/*
 * Turns a part's bytes into packets in three layers: Fill collects bytes into page_ through
 * ReadSource, ReadPage checks a whole page and publishes its fields, and NextPacket appends the
 * page's segments to packet_. Progress lives in members (fill_, streamPosition_, nextSegment_,
 * packet_), so a step that reports waiting is simply called again. A page is dropped as soon as
 * its last segment is used, and a packet may stay open across several pages.
 */
#include "audio/decode/OggPackets.h"

#include "audio/decode/OggCrc.h"
#include "core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace Engine::Audio::Decode {

namespace {

constexpr std::size_t PageHeaderBytes = 27;
// At most 255 segments of at most 255 bytes: 27 + 255 + 65025 = 65307 bytes, so Fill stays inside
// page_ for every size ReadPage asks for.
constexpr std::size_t LargestPage = PageHeaderBytes + 255 + 255 * 255;

} // namespace

OggPackets::OggPackets(Assets::PartSource source) : source_(std::move(source)), page_(LargestPage) {
    if (source_.streamCount > 1)
        interleaved_ = std::make_unique<InterleavedStreams>(source_, source_.streamCount, BlockQueue{});
}

// Reads at streamPosition_ without moving it; Fill does that. The interleaved reader may copy some
// bytes and still not be done, so copied counts whatever the status.
StepStatus OggPackets::ReadSource(std::uint8_t* destination, std::size_t length, std::size_t& copied) {
    copied = 0;
    if (interleaved_) {
        const InterleavedRead read =
            interleaved_->Read(source_.streamIndex, streamPosition_, destination, length);
        copied = read.copied;
        if (read.status != StepStatus::Done)
            return read.status;
        exhausted_ = read.ended;
        return StepStatus::Done;
    }
    if (streamPosition_ > source_.size)
        return StepStatus::Invalid;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, source_.size - streamPosition_));
    queue_.Prefetch(source_, streamPosition_);
    const PartBytes bytes = ReadPartBytes(queue_, source_, streamPosition_, wanted);
    if (bytes.status != StepStatus::Done)
        return bytes.status;
    if (wanted > 0)
        std::memcpy(destination, bytes.data, wanted);
    copied = wanted;
    exhausted_ = streamPosition_ + wanted == source_.size;
    return StepStatus::Done;
}

// Grows the page to size bytes in total, not by size bytes. After a wait ReadPage starts again
// from its top, and the calls whose bytes are already there return at once.
StepStatus OggPackets::Fill(std::size_t size) {
    pageSize_ = size;
    while (fill_ < pageSize_) {
        if (exhausted_) {
            // The stream may end only between pages, with no packet open and the headers in.
            if (fill_ > 0 || assembling_ || !headersCollected_)
                return StepStatus::Invalid;
            endOfStream_ = true;
            return StepStatus::Done;
        }
        std::size_t copied = 0;
        const std::size_t length = std::min<std::size_t>(pageSize_ - fill_, ChunkBytes);
        const StepStatus status = ReadSource(page_.data() + fill_, length, copied);
        // Counted before the status is checked, or bytes that arrived ahead of a wait would be
        // read twice.
        fill_ += copied;
        streamPosition_ += copied;
        if (status != StepStatus::Done)
            return status;
        if (copied == 0 && !exhausted_)
            return StepStatus::Invalid;
    }
    return StepStatus::Done;
}

StepStatus OggPackets::ReadPage() {
    StepStatus status = Fill(PageHeaderBytes);
    if (status != StepStatus::Done || endOfStream_)
        return status;
    const std::uint8_t* header = page_.data();
    if (std::memcmp(header, "OggS", 4) != 0 || header[4] != 0 || header[5] >= 8)
        return StepStatus::Invalid;
    const std::uint32_t segments = header[26];
    status = Fill(PageHeaderBytes + segments);
    if (status != StepStatus::Done || endOfStream_)
        return endOfStream_ ? StepStatus::Invalid : status;
    // A lacing value below 255 ends a packet: 600 bytes are stored as 255, 255, 90, and 510 bytes
    // as 255, 255, 0.
    std::size_t body = 0;
    std::int32_t lastCompleting = -1;
    for (std::uint32_t i = 0; i < segments; ++i) {
        const std::uint8_t lacing = page_[PageHeaderBytes + i];
        body += lacing;
        if (lacing < 255)
            lastCompleting = static_cast<std::int32_t>(i);
    }
    status = Fill(PageHeaderBytes + segments + body);
    if (status != StepStatus::Done || endOfStream_)
        return endOfStream_ ? StepStatus::Invalid : status;

    // The checksum is taken with its own four bytes (22 to 25) as zero; feeding zeros in their
    // place leaves page_ unchanged.
    std::uint8_t zeros[4] = {};
    std::uint32_t crc = OggCrc(0, page_.data(), 22);
    crc = OggCrc(crc, zeros, 4);
    crc = OggCrc(crc, page_.data() + 26, pageSize_ - 26);
    if (crc != LoadU32(page_.data() + 22))
        return StepStatus::Invalid;

    const std::uint8_t type = page_[5];
    const bool continued = type & 1;
    const bool begins = type & 2;
    const bool ends = type & 4;
    const std::uint32_t serial = LoadU32(page_.data() + 14);
    const std::uint32_t sequence = LoadU32(page_.data() + 18);
    const auto granule = static_cast<std::int64_t>(LoadU64(page_.data() + 6));
    // The continued flag must agree with whether a packet is open, the begin flag must be on the
    // first page and no other, and nothing may follow the end page.
    if (continued != assembling_ || begins == firstPageSeen_ || endPageSeen_)
        return StepStatus::Invalid;
    if (firstPageSeen_ && (serial != serial_ || sequence != nextSequence_))
        return StepStatus::Invalid;
    // A final 255 would leave a packet open with no page to finish it.
    if (ends && segments > 0 && page_[PageHeaderBytes + segments - 1] == 255)
        return StepStatus::Invalid;
    if (granule < -1)
        return StepStatus::Invalid;

    firstPageSeen_ = true;
    endPageSeen_ = ends;
    serial_ = serial;
    nextSequence_ = sequence + 1;
    pageEnds_ = ends;
    pageGranule_ = granule;
    segmentCount_ = segments;
    nextSegment_ = 0;
    lastCompleting_ = lastCompleting;
    readPosition_ = PageHeaderBytes + segments;
    havePage_ = true;
    return StepStatus::Done;
}

void OggPackets::DropPage() {
    havePage_ = false;
    fill_ = 0;
    pageSize_ = PageHeaderBytes;
    std::memset(page_.data(), 0, PageHeaderBytes);
}

StepStatus OggPackets::NextPacket() {
    // The finished packet stays readable until this next call. An unfinished one is kept, so
    // assembly goes on after a wait.
    if (packetComplete_) {
        packet_.clear();
        packetComplete_ = false;
        packetGranule_ = -1;
        lastOfEndPage_ = false;
    }
    for (int pages = 0; pages < MaxPagesPerPacket; ++pages) {
        if (!havePage_) {
            const StepStatus status = ReadPage();
            if (status != StepStatus::Done || endOfStream_)
                return status;
        }
        while (nextSegment_ < segmentCount_) {
            const std::uint32_t segment = nextSegment_++;
            const std::uint8_t lacing = page_[PageHeaderBytes + segment];
            if (packet_.size() + lacing > MaxPacketBytes)
                return StepStatus::Invalid;
            packet_.insert(packet_.end(), page_.begin() + static_cast<std::ptrdiff_t>(readPosition_),
                           page_.begin() + static_cast<std::ptrdiff_t>(readPosition_ + lacing));
            readPosition_ += lacing;
            assembling_ = true;
            if (lacing < 255) {
                assembling_ = false;
                packetComplete_ = true;
                // The page's granule belongs to the last packet that completes on it; earlier
                // packets get -1.
                packetGranule_ = static_cast<std::int32_t>(segment) == lastCompleting_ ? pageGranule_ : -1;
                lastOfEndPage_ = pageEnds_ && segment + 1 == segmentCount_;
                if (nextSegment_ == segmentCount_)
                    DropPage();
                return StepStatus::Done;
            }
        }
        DropPage();
    }
    return StepStatus::Waiting;
}

} // namespace Engine::Audio::Decode
