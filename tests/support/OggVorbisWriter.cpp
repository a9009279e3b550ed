/*
 * Encodes interleaved float samples into Vorbis packets with libavcodec and lays such packets out
 * as Ogg pages. The encoding step also records a duration for each audio packet, from which the
 * writing step computes granule positions while it groups packets into runs. Each run is then cut
 * into checksummed pages. The page options act on a run's index, and the sequence number is passed
 * by reference from run to run, so runs must be appended in stream order.
 */
#include "support/OggVorbisWriter.h"

#include "audio/decode/OggCrc.h"
#include "support/ByteWriter.h"

#include <algorithm>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
}

namespace Karnwick::Testing {

namespace {

// Splits the encoder's extradata into the three Vorbis headers. The first byte, 2, is the packet
// count less one; then come two lengths, each as a run of 255s plus a final smaller byte, so 300
// is stored as 255, 45. The third length is not stored and is whatever remains.
std::vector<std::vector<std::uint8_t>> SplitXiphHeaders(const std::uint8_t* data, int size) {
    if (size < 3 || data[0] != 2)
        throw std::runtime_error("Vorbis encoder gave unexpected extradata");
    std::size_t at = 1;
    std::size_t lengths[3] = {};
    for (int i = 0; i < 2; ++i) {
        while (at < static_cast<std::size_t>(size) && data[at] == 255)
            lengths[i] += data[at++];
        lengths[i] += data[at++];
    }
    lengths[2] = static_cast<std::size_t>(size) - at - lengths[0] - lengths[1];
    std::vector<std::vector<std::uint8_t>> headers;
    for (std::size_t length : lengths) {
        headers.emplace_back(data + at, data + at + length);
        at += length;
    }
    return headers;
}

// Owns the libavcodec objects so that a throw at any point of the encoding releases them. The free
// functions accept pointers that are still null.
struct EncoderParts {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~EncoderParts() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&context);
    }
};

// Copies out each packet that is ready, before the unref releases its data. The loop ends at the
// first negative result, which is the normal answer when the encoder wants more input or is fully
// drained.
void TakePackets(EncoderParts& parts, VorbisPackets& out) {
    while (avcodec_receive_packet(parts.context, parts.packet) >= 0) {
        out.audio.emplace_back(parts.packet->data, parts.packet->data + parts.packet->size);
        av_packet_unref(parts.packet);
    }
}

} // namespace

VorbisPackets EncodeVorbis(std::span<const float> frames, std::uint32_t channels, std::uint32_t rate) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libvorbis");
    const bool native = !codec;
    if (native)
        codec = avcodec_find_encoder(AV_CODEC_ID_VORBIS);
    if (!codec)
        throw std::runtime_error("no Vorbis encoder");
    EncoderParts parts;
    parts.context = avcodec_alloc_context3(codec);
    av_channel_layout_default(&parts.context->ch_layout, static_cast<int>(channels));
    parts.context->sample_rate = static_cast<int>(rate);
    parts.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    parts.context->bit_rate = 64000 * channels;
    parts.context->time_base = {1, static_cast<int>(rate)};
    // FFmpeg's built-in Vorbis encoder is marked experimental and will not open without this
    // setting.
    if (native)
        parts.context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (avcodec_open2(parts.context, codec, nullptr) < 0)
        throw std::runtime_error("cannot open the Vorbis encoder");

    VorbisPackets out;
    out.channels = channels;
    out.rate = rate;
    // Samples are interleaved, so 8 floats in 2 channels are 4 frames.
    out.sourceFrames = frames.size() / channels;
    // The headers can be read only now, because opening the encoder is what fills the extradata.
    out.headers = SplitXiphHeaders(parts.context->extradata, parts.context->extradata_size);
    parts.frame = av_frame_alloc();
    parts.packet = av_packet_alloc();
    const int frameSize = parts.context->frame_size > 0 ? parts.context->frame_size : 1024;
    for (std::uint64_t start = 0; start < out.sourceFrames; start += static_cast<std::uint64_t>(frameSize)) {
        const int count = static_cast<int>(std::min<std::uint64_t>(frameSize, out.sourceFrames - start));
        // Drops the previous buffer and resets the fields, which is why the format, layout and
        // rate are set again for each frame.
        av_frame_unref(parts.frame);
        parts.frame->nb_samples = count;
        parts.frame->format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_copy(&parts.frame->ch_layout, &parts.context->ch_layout);
        parts.frame->sample_rate = static_cast<int>(rate);
        parts.frame->pts = static_cast<std::int64_t>(start);
        if (av_frame_get_buffer(parts.frame, 0) < 0)
            throw std::runtime_error("cannot allocate an encoder frame");
        for (std::uint32_t c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(parts.frame->extended_data[c]);
            // Turns interleaved samples into one plane per channel: frame 5 of channel 1 in stereo
            // comes from index 5 * 2 + 1 = 11.
            for (int i = 0; i < count; ++i)
                plane[i] = frames[(start + static_cast<std::uint64_t>(i)) * channels + c];
        }
        if (avcodec_send_frame(parts.context, parts.frame) < 0)
            throw std::runtime_error("the Vorbis encoder refused a frame");
        TakePackets(parts, out);
    }
    // A null frame starts the flush; without it the packets still held by the encoder would be
    // lost.
    avcodec_send_frame(parts.context, nullptr);
    TakePackets(parts, out);

    AVVorbisParseContext* parser =
        av_vorbis_parse_init(parts.context->extradata, parts.context->extradata_size);
    if (!parser)
        throw std::runtime_error("cannot parse the Vorbis headers");
    for (std::size_t i = 0; i < out.audio.size(); ++i) {
        const int duration =
            av_vorbis_parse_frame(parser, out.audio[i].data(), static_cast<int>(out.audio[i].size()));
        out.durations.push_back(duration);
        // The first audio packet yields no samples, since a Vorbis decoder needs two blocks to
        // overlap. Its duration is kept in the list, so indices match the packets, but is left out
        // of the total.
        if (i > 0)
            out.totalDuration += duration;
    }
    av_vorbis_parse_free(&parser);
    return out;
}

void AppendOggPages(std::vector<std::uint8_t>& out, const OggPacketRun& run, std::uint32_t serial,
                    std::uint32_t& sequence, std::uint8_t flags) {
    std::vector<std::uint8_t> lacing;
    std::vector<std::uint8_t> body;
    std::vector<bool> ends; // whether a segment completes a packet
    for (const std::vector<std::uint8_t>& packet : run.packets) {
        std::size_t left = packet.size();
        // A packet of 600 bytes gives segments 255, 255, 90. One of 510 gives 255, 255, 0, where
        // the zero is needed to mark the end of the packet.
        for (; left >= 255; left -= 255) {
            lacing.push_back(255);
            ends.push_back(false);
        }
        lacing.push_back(static_cast<std::uint8_t>(left));
        ends.push_back(true);
        body.insert(body.end(), packet.begin(), packet.end());
    }
    std::size_t segment = 0;
    std::size_t bodyAt = 0;
    bool continued = false;
    do {
        // A page's segment count is one byte, so longer runs spill over onto further pages.
        const std::size_t count = std::min<std::size_t>(255, lacing.size() - segment);
        const bool last = segment + count == lacing.size();
        std::size_t bytes = 0;
        bool completes = false;
        for (std::size_t i = segment; i < segment + count; ++i) {
            bytes += lacing[i];
            completes = completes || ends[i];
        }
        std::uint8_t type = continued ? 1 : 0;
        // The begin flag goes only on the run's first page and the end flag only on its last,
        // however many pages it takes.
        if (segment == 0)
            type |= flags & 2;
        if (last)
            type |= flags & 4;
        ByteWriter page;
        // A granule of -1 marks a page on which no packet ends.
        page.Bytes("OggS").U8(0).U8(type).I64(last || completes ? run.granule : -1);
        page.U32(serial).U32(sequence++).U32(0).U8(static_cast<std::uint8_t>(count));
        page.Bytes(std::span<const std::uint8_t>(lacing.data() + segment, count));
        page.Bytes(std::span<const std::uint8_t>(body.data() + bodyAt, bytes));
        std::vector<std::uint8_t> bytesOut = page.Take();
        // The checksum is taken with its own field still zero, then stored low byte first at
        // offset 22, after 4 + 1 + 1 + 8 + 4 + 4 bytes.
        const std::uint32_t crc = Engine::Audio::Decode::OggCrc(0, bytesOut.data(), bytesOut.size());
        for (int i = 0; i < 4; ++i)
            bytesOut[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        out.insert(out.end(), bytesOut.begin(), bytesOut.end());
        continued = !ends[segment + count - 1];
        segment += count;
        bodyAt += bytes;
    } while (segment < lacing.size());
}

std::vector<std::uint8_t> WriteOggVorbis(const VorbisPackets& packets, const OggPages& pages) {
    std::vector<OggPacketRun> runs;
    runs.push_back({{packets.headers[0]}, 0});
    // The identification header has the first page to itself, as Ogg Vorbis requires; the other
    // two headers share a run.
    runs.push_back({{packets.headers[1], packets.headers[2]}, 0});
    std::int64_t granule = 0;
    const std::uint32_t perPage = std::max<std::uint32_t>(pages.packetsPerPage, 1);
    for (std::size_t i = 0; i < packets.audio.size(); i += perPage) {
        OggPacketRun run;
        for (std::size_t k = i; k < std::min<std::size_t>(i + perPage, packets.audio.size()); ++k) {
            run.packets.push_back(packets.audio[k]);
            // With durations 576, 1024, 1024 and two packets per page, the runs end at 1024 and
            // 2048.
            if (k > 0)
                granule += packets.durations[k];
        }
        run.granule = granule;
        runs.push_back(std::move(run));
    }
    // Unless a value is given, the end is capped at the source length: 2048 decoded frames from
    // 1500 source frames give 1500, which tells a decoder to trim the padding.
    runs.back().granule = pages.eosGranule.value_or(
        std::min<std::int64_t>(granule, static_cast<std::int64_t>(packets.sourceFrames)));

    std::vector<std::uint8_t> out;
    std::uint32_t sequence = 0;
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const std::size_t start = out.size();
        std::uint8_t flags = 0;
        if (index == 0 || pages.extraBeginPage == index)
            flags |= 2;
        if (index + 1 == runs.size())
            flags |= 4;
        // The gap lasts, as later runs count on from the raised number.
        if (pages.skippedSequencePage == index)
            ++sequence;
        const std::uint32_t serial = pages.changedSerialPage == index ? pages.serial + 1 : pages.serial;
        AppendOggPages(out, runs[index], serial, sequence, flags);
        // Flips bits in the first checksum byte of the run's first page, leaving its content
        // intact.
        if (pages.badChecksumPage == index)
            out[start + 22] ^= 0x5A;
    }
    // Repeats the last run without the end flag, after the stream has already ended.
    if (pages.pageAfterEnd)
        AppendOggPages(out, runs.back(), pages.serial, sequence, 0);
    return out;
}

} // namespace Karnwick::Testing
