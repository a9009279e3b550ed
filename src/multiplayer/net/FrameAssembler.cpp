/*
 * Alternates between taking whole frames out of a buffer and reading more bytes behind them. The
 * unread bytes lie from start_ up to end_: TakeFrames moves start_ forward, and Assemble shifts
 * the rest to the front before each read. A frame that fails is not skipped, so it stays at start_
 * until Clear.
 */
#include "multiplayer/net/FrameAssembler.h"

#include "multiplayer/net/FrameCodec.h"
#include "multiplayer/net/NetworkErrors.h"

#include <cstring>

namespace Engine::Multiplayer {

bool FrameAssembler::Assemble(ByteSource& source, std::vector<Message>& messages, std::size_t maximum,
                              std::string& error) {
    error.clear();
    std::size_t produced = 0;
    bool drained = false;
    for (int read = 0; read < MaxReads; ++read) {
        if (!TakeFrames(messages, produced, maximum, error))
            return false;
        // Checked after TakeFrames, so the bytes of a short read are still decoded before the pump
        // ends without asking the source again.
        if (produced >= maximum || drained)
            return true;
        // The unread bytes move to the front, and the buffer makes room for one read behind them.
        if (start_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + start_, Buffered());
            end_ -= start_;
            start_ = 0;
        }
        // The buffer only grows; its size is room, and end_ tells how much of it is filled.
        if (buffer_.size() < end_ + ReadSize)
            buffer_.resize(end_ + ReadSize);
        const std::ptrdiff_t count = source.Read({buffer_.data() + end_, ReadSize}, error);
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        if (Buffered() + static_cast<std::size_t>(count) > MaxUnreadBytes) {
            error = ReceiveLimitText;
            return false;
        }
        end_ += static_cast<std::size_t>(count);
        drained = static_cast<std::size_t>(count) < ReadSize;
    }
    return true;
}

void FrameAssembler::Clear() {
    start_ = end_ = 0;
}

bool FrameAssembler::TakeFrames(std::vector<Message>& messages, std::size_t& produced, std::size_t maximum,
                                std::string& error) {
    while (Buffered() >= FrameHeaderSize && produced < maximum) {
        const std::uint8_t* frame = buffer_.data() + start_;
        std::size_t frameSize = 0;
        if (!ParseFrameHeader({frame, FrameHeaderSize}, frameSize, error))
            return false;
        // An incomplete frame waits for a later read: a header announcing 8 payload bytes needs 20
        // in all, so 15 buffered bytes stay untouched.
        if (Buffered() < frameSize)
            break;
        // Decoded in place in the caller's vector; the pop on failure keeps a blank message from
        // being handed on.
        Message& message = messages.emplace_back();
        if (!DecodeFrame(frame, frameSize, message, error)) {
            messages.pop_back();
            return false;
        }
        start_ += frameSize;
        ++produced;
    }
    // Rewinding an empty buffer spares the next read its memmove.
    if (start_ == end_)
        start_ = end_ = 0;
    return true;
}

} // namespace Engine::Multiplayer
