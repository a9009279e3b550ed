// The part decoders: a 60-second stereo 44.1 kHz Ogg Vorbis part through PartDecoder against FFmpeg's own
// ogg demuxer, the same Vorbis decoder and an s16 conversion over the same bytes in memory (our page layer
// against FFmpeg's; the goal is a time ratio of at most 1 / 0.9); and 60 seconds of mono IMA ADPCM and of
// the 4/6-bit ADPCM (4-bit and 6-bit codes), which the engine decodes itself, against FFmpeg's
// adpcm_ima_wav decoder on as many samples (goal: at most 1.0). Also the heap allocations per ReadFrames call
// after the first second.
#include "HeapCount.h"
#include "TimeRatio.h"
#include "audio/decode/PartDecoder.h"
#include "support/AdpcmPartWriter.h"
#include "support/ImaPartWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/ToneAnalysis.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace {

using Engine::Audio::Assets::CodecKind;
using Engine::Audio::Assets::PartSource;
using Engine::Audio::Decode::FramesRead;
using Engine::Audio::Decode::PartDecoder;
using Engine::Audio::Decode::ReadStatus;
using namespace Karnwick::Testing;

// Every part is made for this rate, and Rate * Seconds, 44100 * 60 = 2,646,000 sample frames, is
// the nominal length on both sides of each comparison.
constexpr std::uint32_t Rate = 44100;
constexpr std::size_t Seconds = 60;

// Wraps encoded bytes as a part held wholly in memory, so decoding involves no file access. The
// size has to be read before the move, which leaves the vector without its contents. The data sits
// behind a shared pointer to const, which FfmpegOggVorbis also reads from.
PartSource Resident(std::vector<std::uint8_t> bytes, CodecKind kind, std::uint32_t channels) {
    PartSource source;
    source.size = static_cast<std::uint32_t>(bytes.size());
    source.residentData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    source.codecKind = static_cast<std::uint32_t>(kind);
    source.channels = channels;
    source.sampleRate = Rate;
    return source;
}

// The part is synthesised and encoded once, on the first call. Callers fetch it before their
// timing loop starts, so the encoding stays out of the measurement, and both Vorbis benchmarks
// decode the very same bytes.
const PartSource& VorbisPart() {
    static const PartSource part = [] {
        const std::vector<float> left = Sine(Rate * Seconds, Rate, 440.0, 0.4);
        const std::vector<float> noise = Noise(Rate * Seconds, 7, 0.1);
        std::vector<float> frames;
        frames.reserve(left.size() * 2);
        // The noise is added on the left and subtracted on the right, so the two channels differ
        // while sharing the same tone.
        for (std::size_t i = 0; i < left.size(); ++i) {
            frames.push_back(left[i] + noise[i]);
            frames.push_back(left[i] - noise[i]);
        }
        OggPages pages;
        pages.packetsPerPage = 16;
        return Resident(WriteOggVorbis(EncodeVorbis(frames, 2, Rate), pages), CodecKind::Vorbis, 2);
    }();
    return part;
}

const PartSource& ImaPartSource() {
    static const PartSource part = [] {
        const std::vector<std::int16_t> samples = ToInt16(Noise(Rate * Seconds, 3, 0.3));
        ImaPart ima;
        // The mask clears the lowest bit of the count and so drops an odd last sample, leaving
        // whole pairs of 4-bit codes. 2,646,000 is even, so here nothing is dropped.
        ima.data = EncodeIma(std::span<const std::int16_t>(samples.data(), samples.size() & ~std::size_t{1}),
                             1, {0, 0}, {0, 0})
                       .data;
        return Resident(WriteImaPart(ima), CodecKind::ImaAdpcm, 1);
    }();
    return part;
}

// 60 seconds of mono 4/6-bit ADPCM in blocks of 1024 codes, from the default channel state.
PartSource MakeAdpcmPart(bool sixBit) {
    AdpcmPart adpcm;
    adpcm.codesPerBlock = 1024;
    adpcm.blocksPerGroup = 16;
    adpcm.bitsPerCode = sixBit ? 6 : 4;
    adpcm.codingMode = sixBit ? 3 : 1;
    adpcm.channelHeaders = {AdpcmChannelHeader{}};
    std::mt19937 random(5);
    // Both bounds are inclusive: 4-bit codes run from 0 to 14 and 6-bit codes from 0 to 62, so the
    // top code of each width, 15 or 63, does not occur. The fixed seed gives the same codes on
    // each run.
    std::uniform_int_distribution<std::uint32_t> code(0, sixBit ? 62 : 14);
    // The division keeps whole blocks only: 2,646,000 / 1024 gives 2583 blocks, or 2,644,992
    // codes, 1008 short of the full minute.
    for (std::size_t block = 0; block < Rate * Seconds / 1024; ++block) {
        std::vector<std::uint32_t> codes(1024);
        for (std::uint32_t& c : codes)
            c = code(random);
        adpcm.blocks.push_back(std::move(codes));
    }
    return Resident(WriteAdpcmPart(adpcm).bytes, CodecKind::Adpcm46, 1);
}

const PartSource& AdpcmPartSource() {
    static const PartSource part = MakeAdpcmPart(false);
    return part;
}

const PartSource& SixBitAdpcmPartSource() {
    static const PartSource part = MakeAdpcmPart(true);
    return part;
}

// Decodes the whole part; the frames it gave. Counts heap allocations after the first second.
std::uint64_t DecodePart(const PartSource& source, std::vector<std::int16_t>& buffer,
                         double& allocationsPerRead) {
    // A fresh decoder is built on each call, so its set-up counts towards the measured time, just
    // as DecodeWithFfmpeg opens its demuxer and decoder anew each time.
    PartDecoder decoder(source);
    std::uint64_t frames = 0;
    std::uint64_t reads = 0;
    std::uint64_t allocationsAtWarm = 0;
    for (;;) {
        // Zero marks the baseline as not yet taken. If each read gives the full 4096 frames, 11
        // reads make 45,056, so the baseline is taken before the twelfth. The read count restarts
        // with it, so that both terms of the average cover the same stretch.
        if (frames >= Rate && allocationsAtWarm == 0) {
            allocationsAtWarm = Karnwick::Bench::HeapAllocations();
            reads = 0;
        }
        const FramesRead read = decoder.ReadFrames(buffer.data(), 4096);
        // The frames are added before the status is checked, so a last read that brings frames
        // along with another status still counts. Any status but Delivered ends the loop.
        frames += read.frames;
        ++reads;
        if (read.status != ReadStatus::Delivered)
            break;
    }
    // The divisor is at least 1, because a reset of the read count is always followed by another
    // read before the loop can end.
    allocationsPerRead = static_cast<double>(Karnwick::Bench::HeapAllocations() - allocationsAtWarm) /
                         static_cast<double>(reads);
    return frames;
}

void RunPartDecoder(benchmark::State& state, const PartSource& source) {
    // Holds 4096 frames of two interleaved channels, the largest read DecodePart asks for; a mono
    // part uses only half of it.
    std::vector<std::int16_t> buffer(8192);
    std::uint64_t frames = 0;
    double allocations = 0;
    for (auto _ : state)
        frames = DecodePart(source, buffer, allocations);
    // Each iteration decodes the whole part, so frames holds one pass and is multiplied by the
    // iterations; the library then divides by the measured time. The allocation figure is that of
    // the last pass alone.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames * state.iterations()), benchmark::Counter::kIsRate);
    state.counters["allocs/read"] = allocations;
}

void PartDecoderVorbis(benchmark::State& state) {
    RunPartDecoder(state, VorbisPart());
}
BENCHMARK(PartDecoderVorbis)->Unit(benchmark::kMillisecond);

// FFmpeg alone over the same bytes: its ogg demuxer reading from memory, its Vorbis decoder, and a
// conversion to interleaved s16.
struct MemoryInput {
    // Not owned: the vector must outlive the demuxer that reads through it.
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// The read callback for FFmpeg's I/O layer. It hands out at most the requested bytes and advances
// the position: with 100,000 bytes and requests of 65,536, it returns 65,536, then 34,464, then
// AVERROR_EOF. The end must be reported by that code, since FFmpeg does not take 0 as the end of
// the data.
int ReadMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto& input = *static_cast<MemoryInput*>(opaque);
    const std::size_t left = input.bytes->size() - input.at;
    const std::size_t count = std::min<std::size_t>(left, static_cast<std::size_t>(size));
    if (count == 0)
        return AVERROR_EOF;
    std::memcpy(buffer, input.bytes->data() + input.at, count);
    input.at += count;
    return static_cast<int>(count);
}

std::uint64_t DecodeWithFfmpeg(const std::vector<std::uint8_t>& bytes) {
    MemoryInput input{&bytes};
    // The buffer must come from av_malloc, because the I/O layer may free or replace it. The
    // context is read-only and has no seek callback, so the demuxer works from front to back.
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(65536));
    AVIOContext* io = avio_alloc_context(ioBuffer, 65536, 0, &input, ReadMemory, nullptr, nullptr);
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    // Marks the I/O context as the caller's, so closing the input leaves it to be freed below.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    std::uint64_t frames = 0;
    // Naming the demuxer skips format probing. If opening fails, FFmpeg frees the format context
    // and nulls the pointer; the close below then does nothing, and the result is 0 frames.
    if (avformat_open_input(&format, nullptr, av_find_input_format("ogg"), nullptr) == 0) {
        const AVCodecParameters* parameters = format->streams[0]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, parameters);
        avcodec_open2(context, codec, nullptr);
        SwrContext* swr = nullptr;
        // Layout and rate are equal on both sides, so only the sample format changes; nothing is
        // resampled, and each decoded frame yields as many output frames as it has samples.
        swr_alloc_set_opts2(&swr, &context->ch_layout, AV_SAMPLE_FMT_S16, context->sample_rate,
                            &context->ch_layout, context->sample_fmt, context->sample_rate, 0, nullptr);
        swr_init(swr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        // Room for 8192 stereo frames, the limit given to swr_convert. A Vorbis block spans at
        // most 8192 samples and yields no more than half of that, so a decoded frame fits.
        // Interleaved output needs just one plane.
        std::vector<std::int16_t> out(8192 * 2);
        std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
        // Takes frames until the decoder returns a negative code, which means that it wants more
        // input or has been fully flushed.
        const auto drain = [&] {
            while (avcodec_receive_frame(context, frame) >= 0) {
                frames += static_cast<std::uint64_t>(
                    swr_convert(swr, outPlanes, 8192, const_cast<const std::uint8_t**>(frame->extended_data),
                                frame->nb_samples));
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            // The decoder keeps its own reference to what it needs, so the packet can be released
            // at once. Draining after each packet leaves the decoder ready to accept the next.
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            drain();
        }
        // A null packet puts the decoder into flush mode, and the second drain collects whatever
        // it still held back.
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&swr);
        avcodec_free_context(&context);
    }
    // The demuxer goes first, since it still refers to the I/O context. The buffer is then freed
    // through io rather than ioBuffer, as FFmpeg may have swapped it, and before
    // avio_context_free, which does not free it.
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return frames;
}

void FfmpegOggVorbis(benchmark::State& state) {
    const std::vector<std::uint8_t>& bytes = *VorbisPart().residentData;
    std::uint64_t frames = 0;
    for (auto _ : state)
        frames = DecodeWithFfmpeg(bytes);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(FfmpegOggVorbis)->Unit(benchmark::kMillisecond);

void PartDecoderIma(benchmark::State& state) {
    RunPartDecoder(state, ImaPartSource());
}
BENCHMARK(PartDecoderIma)->Unit(benchmark::kMillisecond);

void PartDecoderAdpcm(benchmark::State& state) {
    RunPartDecoder(state, AdpcmPartSource());
}
BENCHMARK(PartDecoderAdpcm)->Unit(benchmark::kMillisecond);

void PartDecoderAdpcmSixBit(benchmark::State& state) {
    RunPartDecoder(state, SixBitAdpcmPartSource());
}
BENCHMARK(PartDecoderAdpcmSixBit)->Unit(benchmark::kMillisecond);

// FFmpeg's adpcm_ima_wav on 60 seconds of mono samples: 1024-byte blocks of a 4-byte header and 2040
// nibbles each, the first sample in the header.
void FfmpegImaWav(benchmark::State& state) {
    constexpr int BlockBytes = 1024;
    // One sample comes from the header and two from each of the 1020 data bytes: 1 + 1020 * 2 =
    // 2041.
    constexpr std::size_t SamplesPerBlock = 1 + (BlockBytes - 4) * 2;
    // Rounds up to cover the full minute: 2,646,000 samples need 1297 blocks, which hold
    // 2,647,177.
    const std::size_t blocks = (Rate * Seconds + SamplesPerBlock - 1) / SamplesPerBlock;
    std::vector<std::uint8_t> bytes(blocks * BlockBytes);
    std::mt19937 random(9);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::uint8_t* block = bytes.data() + b * BlockBytes;
        // The header holds the first sample in bytes 0 and 1, the step index in byte 2 and a
        // reserved zero in byte 3. The index of 20 lies within the step table's 0 to 88.
        block[0] = block[1] = block[3] = 0;
        block[2] = 20;
        for (int i = 4; i < BlockBytes; ++i)
            block[i] = static_cast<std::uint8_t>(random());
    }
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_IMA_WAV);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // No demuxer fills these fields here, so they must be set before the decoder is opened; the
    // block size and code width tell it how many samples a packet holds. The decoder is opened
    // once, outside the measured loop.
    av_channel_layout_default(&context->ch_layout, 1);
    context->sample_rate = Rate;
    context->block_align = BlockBytes;
    context->bits_per_coded_sample = 4;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        // Restarts for each pass, so that the counter below can multiply one pass by the
        // iterations.
        frames = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            // Each block goes in as a packet of its own with a newly allocated, padded buffer. The
            // unref after sending drops this reference, so the packet is blank for the next
            // allocation.
            av_new_packet(packet, BlockBytes);
            std::memcpy(packet->data, bytes.data() + b * BlockBytes, BlockBytes);
            avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(context, frame) >= 0) {
                frames += static_cast<std::uint64_t>(frame->nb_samples);
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame);
            }
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames * state.iterations()), benchmark::Counter::kIsRate);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}
BENCHMARK(FfmpegImaWav)->Unit(benchmark::kMillisecond);

} // namespace

// Benchmark flags are consumed first, and any argument left over ends the run with 1. The names in
// the reporter's pairs must match the registered functions; FfmpegImaWav is the reference in three
// of the four pairs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Every side decodes 60 seconds of frames, so the time ratios are the inverse frame-rate ratios.
    Karnwick::Bench::TimeRatioReporter reporter({
        {"Vorbis part decoder vs FFmpeg ogg+vorbis+s16 (goal: ratio at most 1.11)", "PartDecoderVorbis",
         "FfmpegOggVorbis"},
        {"IMA part decoder vs FFmpeg adpcm_ima_wav (goal: ratio at most 1.0)", "PartDecoderIma",
         "FfmpegImaWav"},
        {"4/6-bit ADPCM part decoder, 4-bit codes, vs FFmpeg adpcm_ima_wav (goal: ratio at most 1.0)",
         "PartDecoderAdpcm", "FfmpegImaWav"},
        {"4/6-bit ADPCM part decoder, 6-bit codes, vs FFmpeg adpcm_ima_wav (goal: ratio at most 1.0)",
         "PartDecoderAdpcmSixBit", "FfmpegImaWav"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
