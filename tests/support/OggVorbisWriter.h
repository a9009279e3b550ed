// Fixture writer for Ogg Vorbis sound parts (codec kind 3): the packets come from libavcodec's Vorbis
// encoder, and our own page writer frames them, so a test can damage what a reader must check
// (checksums, beginning and end flags, sequence numbers, serials, granules).
//
//   const VorbisPackets packets = EncodeVorbis(Sine(11025, 22050, 440, 0.5), 1, 22050);
//   OggPages pages; pages.eosGranule = packets.totalDuration - 100;
//   const std::vector<std::uint8_t> bytes = WriteOggVorbis(packets, pages);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Karnwick::Testing {

struct VorbisPackets {
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint64_t sourceFrames = 0;
    std::vector<std::vector<std::uint8_t>> headers; // identification, comment, setup
    std::vector<std::vector<std::uint8_t>> audio;
    std::vector<std::int64_t> durations; // of each audio packet, as the Vorbis parser gives them
    std::int64_t totalDuration = 0;      // the durations of all audio packets but the first
};

// Encodes interleaved float frames; throws std::runtime_error when the encoder is missing or fails.
VorbisPackets EncodeVorbis(std::span<const float> frames, std::uint32_t channels, std::uint32_t rate);

struct OggPages {
    std::uint32_t serial = 0x4B57;
    std::uint32_t packetsPerPage = 4;
    // The end-of-stream page's granule; none: min(the summed durations, the source frames).
    std::optional<std::int64_t> eosGranule;
    // Damage, by page index (0 is the identification header's page).
    std::optional<std::size_t> badChecksumPage;
    std::optional<std::size_t> extraBeginPage; // also carries the beginning-of-stream flag
    std::optional<std::size_t> skippedSequencePage;
    std::optional<std::size_t> changedSerialPage;
    bool pageAfterEnd = false; // one more page of the last packet after the end-of-stream page
};

// The pages of the headers (the identification header alone, then the other two) and the audio packets.
std::vector<std::uint8_t> WriteOggVorbis(const VorbisPackets& packets, const OggPages& pages = {});

// One page as the Ogg format frames it: lacing values for the segments, granule, flags, checksum.
// Packets longer than a page's 255 segments continue on the following pages.
struct OggPacketRun {
    std::vector<std::vector<std::uint8_t>> packets;
    std::int64_t granule = 0;
};
void AppendOggPages(std::vector<std::uint8_t>& out, const OggPacketRun& run, std::uint32_t serial,
                    std::uint32_t& sequence, std::uint8_t flags);

} // namespace Karnwick::Testing
