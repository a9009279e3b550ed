// Interleaved sound parts: the input is a part held in memory; the choice byte picks the stream count
// (2 to 8). Every stream is read to its end, or until a read fails, in steps of 977 bytes. No read
// copies more than it was asked for or more than the part holds, and a stream ends or fails within a
// bounded number of calls.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "audio/decode/InterleavedStreams.h"

#include <memory>
#include <vector>

KARNWICK_FUZZ_READER(audio_part_interleaved) {
    using namespace Engine::Audio::Decode;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const std::uint32_t streams = input.choice % 7 + 2;
    Engine::Audio::Assets::PartSource source;
    source.residentData =
        std::make_shared<const std::vector<std::uint8_t>>(input.data.begin(), input.data.end());
    source.size = static_cast<std::uint32_t>(input.data.size());
    source.streamCount = streams;
    InterleavedStreams reader(source, streams, BlockQueue{});
    std::vector<std::uint8_t> buffer(977);
    for (std::uint32_t stream = 0; stream < streams; ++stream) {
        std::uint64_t position = 0;
        for (int call = 0;; ++call) {
            Karnwick::Fuzz::Check(call < 100000, "a stream ends or fails within bounded calls");
            const InterleavedRead read = reader.Read(stream, position, buffer.data(), buffer.size());
            Karnwick::Fuzz::Check(read.copied <= buffer.size(), "a read copies at most what was asked");
            position += read.copied;
            Karnwick::Fuzz::Check(position <= input.data.size(), "a stream is no longer than its part");
            if (read.status == StepStatus::Invalid || read.ended)
                break;
            if (read.status == StepStatus::Done && read.copied < buffer.size())
                Karnwick::Fuzz::Check(false, "a short read is the stream's end");
        }
    }
    return 0;
}
