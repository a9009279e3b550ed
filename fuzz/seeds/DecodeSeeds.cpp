// Seeds of the part decoders' readers: interleaved parts of both header layouts.
#include "seeds/SeedWriter.h"
#include "support/InterleavedPartWriter.h"

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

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
}

} // namespace Karnwick::Fuzz
