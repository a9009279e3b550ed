// A race stream as the stream layer frames it: the input's bytes arrive in reads whose sizes come from
// its first four bytes (1 to 4096 each, in turn), and each pump takes at most the number of messages the
// choice byte picks (1 to 64). The messages must be those that reading the same bytes frame by frame
// gives, in order; a failure must carry the text of the frame that fails, after every message before it;
// no pump may pass its maximum, and the unread bytes never pass 65536.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "multiplayer/net/FrameAssembler.h"
#include "multiplayer/net/FrameCodec.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace mp = Engine::Multiplayer;
using Karnwick::Fuzz::Check;

namespace {

class SizedReads final : public mp::ByteSource {
public:
    SizedReads(std::span<const std::uint8_t> data, std::array<std::size_t, 4> sizes) : data_(data), sizes_(sizes) {}

    std::ptrdiff_t Read(std::span<std::uint8_t> into, std::string&) override {
        const std::size_t count = std::min({sizes_[next_++ % sizes_.size()], data_.size(), into.size()});
        std::copy_n(data_.begin(), count, into.begin());
        data_ = data_.subspan(count);
        return static_cast<std::ptrdiff_t>(count);
    }
    bool Exhausted() const { return data_.empty(); }

private:
    std::span<const std::uint8_t> data_;
    std::array<std::size_t, 4> sizes_;
    std::size_t next_ = 0;
};

// The frames of the bytes read one after the other, up to the first that fails (its error) or is cut
// short; `rest` is the bytes after the last whole frame.
std::vector<mp::Message> FrameByFrame(std::span<const std::uint8_t> bytes, std::string& error, std::size_t& rest) {
    std::vector<mp::Message> messages;
    error.clear();
    while (bytes.size() >= mp::FrameHeaderSize) {
        std::size_t frameSize = 0;
        if (!mp::ParseFrameHeader(bytes.first(mp::FrameHeaderSize), frameSize, error))
            break;
        if (bytes.size() < frameSize)
            break;
        mp::Message message;
        if (!mp::DecodeFrame(bytes.first(frameSize), message, error))
            break;
        messages.push_back(std::move(message));
        bytes = bytes.subspan(frameSize);
    }
    rest = bytes.size();
    return messages;
}

} // namespace

KARNWICK_FUZZ_READER(race_stream) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    std::span<const std::uint8_t> data = input.data;
    std::array<std::size_t, 4> sizes = {4096, 4096, 4096, 4096};
    for (std::size_t i = 0; i < sizes.size() && !data.empty(); ++i) {
        sizes[i] = 1 + data[0] * std::size_t{4095} / 255;
        data = data.subspan(1);
    }
    const std::size_t maximum = 1 + input.choice % 64;

    std::string expectedError;
    std::size_t rest = 0;
    const std::vector<mp::Message> expected = FrameByFrame(data, expectedError, rest);

    SizedReads source(data, sizes);
    mp::FrameAssembler assembler;
    std::vector<mp::Message> received;
    std::vector<mp::Message> pumped;
    std::string error;
    bool failed = false;
    for (std::size_t pump = 0; pump < 2 * data.size() + 4; ++pump) {
        pumped.clear();
        if (!assembler.Assemble(source, pumped, maximum, error))
            failed = true;
        Check(pumped.size() <= maximum, "a pump takes at most its maximum of messages");
        Check(assembler.Buffered() <= mp::FrameAssembler::MaxUnreadBytes, "the unread bytes stay within 65536");
        received.insert(received.end(), pumped.begin(), pumped.end());
        if (failed || (pumped.empty() && source.Exhausted()))
            break;
    }
    Check(received == expected, "the pumps give the frames in order, each once");
    if (failed) {
        Check(!expectedError.empty() && error == expectedError, "a failed pump carries the failing frame's text");
    } else {
        Check(source.Exhausted(), "the pumps read every byte");
        Check(expectedError.empty(), "a frame that fails fails the pump that reaches it");
        Check(assembler.Buffered() == rest, "the bytes after the last whole frame stay buffered");
    }
    return 0;
}
