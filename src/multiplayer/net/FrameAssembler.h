// Turns a byte stream into whole race messages: bytes are read from a source into one buffer and taken
// out frame by frame, each frame's length read from its header (ParseFrameHeader) and the frame decoded
// (DecodeFrame). One Assemble call is one pump of a stream: at most 8 reads of at most 4096 bytes, at most
// `maximum` messages, and never more than 65536 unread bytes. A frame that fails to parse or decode fails
// the stream for good: a byte stream cannot be resynchronised. The assembler knows no sockets, so the
// fuzz program feeds it directly.
#pragma once

#include "multiplayer/net/Message.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Engine::Multiplayer {

// Where an assembler's bytes come from.
class ByteSource {
public:
    // Reads at most into.size() bytes into `into`: the count read, 0 when nothing is waiting, or -1 with
    // the reason in `error`.
    virtual std::ptrdiff_t Read(std::span<std::uint8_t> into, std::string& error) = 0;

protected:
    ~ByteSource() = default;
};

class FrameAssembler {
public:
    static constexpr std::size_t ReadSize = 4096;
    static constexpr int MaxReads = 8;
    static constexpr std::size_t MaxUnreadBytes = 65536;

    // One pump: repeats at most 8 times taking every whole frame buffered (while fewer than `maximum`
    // messages were appended to `messages`), stopping once `maximum` is reached, then reading up to 4096
    // bytes, stopping when nothing arrived or a read came back short (the source is empty for now).
    // False with the reason in `error` when a frame fails ("Incompatible multiplayer protocol", …), a read
    // fails (the source's text), or the unread bytes would pass 65536 ("Receive queue limit exceeded");
    // the messages taken before stay appended. Frames completed by the eighth read are taken by the next
    // pump.
    bool Assemble(ByteSource& source, std::vector<Message>& messages, std::size_t maximum, std::string& error);

    // Bytes received and not yet taken as frames.
    std::size_t Buffered() const { return end_ - start_; }
    void Clear();

private:
    bool TakeFrames(std::vector<Message>& messages, std::size_t& produced, std::size_t maximum,
                    std::string& error);

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0; // the first unread byte
    std::size_t end_ = 0;   // after the last received byte
};

} // namespace Engine::Multiplayer
