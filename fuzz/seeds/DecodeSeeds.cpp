// Seeds of the part decoders' readers and of the movie audio input: interleaved parts of both header
// layouts, ADPCM parts of both kinds, an Ogg Vorbis part, and small movies (soundtracks and pictures).
#include "seeds/SeedWriter.h"
#include "support/AdpcmPartWriter.h"
#include "support/ImaPartWriter.h"
#include "support/InterleavedPartWriter.h"
#include "support/MovieWriter.h"
#include "support/OggVorbisWriter.h"
#include "support/ToneAnalysis.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

// Counts up from first and wraps after 255, so (6, 1) gives 1 to 6. Giving each array its own
// start shows which stream and block a byte came from. Size 0 gives an empty array.
std::vector<std::uint8_t> CountingSeedBytes(std::size_t size, std::uint8_t first) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

} // namespace

void WriteDecodeSeeds(SeedWriter& out) {
    InterleavedPart two;
    two.setups = {CountingSeedBytes(6, 1), CountingSeedBytes(0, 2)};
    // Each row is one block and holds one array for each stream, so its width has to match the
    // number of setups. The empty arrays are streams that have nothing in that block.
    two.blocks = {{CountingSeedBytes(40, 3), CountingSeedBytes(12, 4)},
                  {CountingSeedBytes(0, 5), CountingSeedBytes(30, 6)},
                  {CountingSeedBytes(9, 7), CountingSeedBytes(1, 8)}};
    out.Add("audio_part_interleaved", "two-streams", WriteInterleavedPart(two).bytes, 0);

    InterleavedPart three;
    three.layout = 7;
    three.setups = {CountingSeedBytes(3, 1), CountingSeedBytes(5, 2), CountingSeedBytes(7, 3)};
    three.blocks = {{CountingSeedBytes(8, 4), CountingSeedBytes(16, 5), CountingSeedBytes(4, 6)},
                    {CountingSeedBytes(2, 7), CountingSeedBytes(0, 8), CountingSeedBytes(20, 9)}};
    out.Add("audio_part_interleaved", "three-streams-long-header", WriteInterleavedPart(three).bytes, 1);

    // The choice byte of audio_part_adpcm: bit 0 IMA, bit 1 stereo.
    AdpcmPart fourBit;
    fourBit.channels = 2;
    fourBit.stereoMode = 1;
    fourBit.codesPerBlock = 16;
    fourBit.blocksPerGroup = 2;
    fourBit.channelHeaders = {AdpcmChannelHeader{}, AdpcmChannelHeader{}};
    // The codes stay below 16 to fit four bits. The first two blocks hold the full 16 codes and
    // the last one only 8, so the part ends in a short block.
    fourBit.blocks = {{1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 0, 7, 7},
                      {9, 9, 2, 2, 8, 8, 6, 6, 1, 1, 7, 7, 3, 3, 4, 4},
                      {1, 14, 2, 13, 3, 12, 4, 11}};
    out.Add("audio_part_adpcm", "four-bit-mid-side", WriteAdpcmPart(fourBit).bytes, 2);
    AdpcmPart sixBit;
    sixBit.codingMode = 3;
    sixBit.bitsPerCode = 6;
    sixBit.codesPerBlock = 16;
    sixBit.channelHeaders = {AdpcmChannelHeader{}};
    // Six bits allow codes up to 63, and the largest here is 62. The second block stops after 5 of
    // its 16 codes.
    sixBit.blocks = {{40, 20, 31, 50, 10, 31, 33, 29, 62, 1, 31, 31, 45, 17, 31, 31}, {31, 40, 22, 31, 31}};
    out.Add("audio_part_adpcm", "six-bit-mono", WriteAdpcmPart(sixBit).bytes, 0);
    std::vector<std::int16_t> ramp;
    // The ramp runs from -16000 to 63 * 500 - 16000 = 15500, within the range of 16 bits, so the
    // cast loses nothing.
    for (int i = 0; i < 64; ++i)
        ramp.push_back(static_cast<std::int16_t>(i * 500 - 16000));
    ImaPart ima;
    ima.finalSampleFlag = 1;
    ima.finalSample = 1234;
    ima.data = EncodeIma(ramp, 1, {0, 0}, {0, 0}).data;
    out.Add("audio_part_adpcm", "ima-mono-final-sample", WriteImaPart(ima), 1);
    ImaPart imaStereo;
    imaStereo.channels = 2;
    // The same 64 samples serve as stereo, 32 for each channel; the ramp's length has to stay even
    // for this.
    imaStereo.data = EncodeIma(ramp, 2, {0, 0}, {0, 0}).data;
    // The choice 3 sets both bits, IMA and stereo, as the part's two channels require.
    out.Add("audio_part_adpcm", "ima-stereo", WriteImaPart(imaStereo), 3);

    // audio_part_vorbis: bit 0 stereo, bit 1 44100 Hz.
    const VorbisPackets tone = EncodeVorbis(Sine(2205, 22050, 440.0, 0.5), 1, 22050);
    // 2205 samples at 22050 Hz last a tenth of a second. Choice 0 leaves both bits clear, in line
    // with a mono tone that is not at 44100 Hz.
    out.Add("audio_part_vorbis", "mono-tone", WriteOggVorbis(tone), 0);

    // movie_audio: bit 0 Bink, bits 1 to 3 the track.
    MovieTrack track;
    track.rate = 8000;
    // The sine is made at the track's own rate of 8000; 800 samples are a tenth of a second and
    // fill four packets of 200 frames.
    track.samples = ToInt16(Sine(800, 8000, 500.0, 0.5));
    track.framesPerPacket = 200;
    MovieSpec movie;
    movie.tracks = {track};
    out.Add("movie_audio", "mov-pcm", WriteMovie(movie), 0);
    // Asks for track 0 of a Bink movie that has no sound, so the reader has to cope with a track
    // that is not there.
    out.Add("movie_audio", "bink-without-audio", WriteBinkWithoutAudio(), 1);

    // movie_source: 0 Bink, 1 Bink behind a 30-byte prefix (added by the reader), 2 MP4.
    BinkSpec bink;
    bink.frames = 3;
    out.Add("movie_source", "bink-three-frames", WriteBink(bink), 0);
    // The same bytes as the seed before; only the choice differs. The prefix must stay out of the
    // seed, or it would be there twice.
    out.Add("movie_source", "bink-behind-prefix", WriteBink(bink), 1);
    ColourMovieSpec colours;
    colours.width = 16;
    colours.height = 16;
    // One pure red, one green and one blue frame, so swapped colour channels or frames out of
    // order would show.
    colours.frames = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    out.Add("movie_source", "mp4-three-colours", WriteColourMp4(colours), 2);
}

} // namespace Karnwick::Fuzz
