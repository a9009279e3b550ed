#include "multiplayer/net/RelayedSender.h"

#include "multiplayer/net/FrameCodec.h"

#include <stdexcept>
#include <utility>

namespace Engine::Multiplayer {

bool RelayedSender::Send(const Message& message, std::string& error) {
    if (wrapped_.guestId == 0)
        return connection_.Send(message, error);
    wrapped_.frame.clear();
    try {
        AppendFrame(message, wrapped_.frame);
    } catch (const std::invalid_argument& failure) {
        error = failure.what();
        return false;
    }
    // The outer message borrows the buffer for the send and hands it back.
    outer_ = std::move(wrapped_);
    const bool sent = connection_.Send(outer_, error);
    wrapped_ = std::move(std::get<RelayData>(outer_));
    return sent;
}

} // namespace Engine::Multiplayer
