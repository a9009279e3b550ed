/*
 * Copies playback state into forms that can be kept and replayed: channel states go into a shared
 * snapshot, and the playback settings into a fixed byte record. Both functions only read the
 * animation and report by their result whether anything was written.
 */
#include "animation/objects/AnimationSnapshots.h"

#include "animation/channels/ChannelStateSnapshot.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/tracks/TrackState.h"
#include "world/objects/GameObject.h"

#include <cstring>

namespace Engine::Animation {
namespace {

constexpr std::size_t StartRecordBytes = 20;
constexpr std::uint16_t NoAnimation = 0xFFFF;

// Writes as many bytes as the value's type has and checks no bounds, so the caller must test the
// record's size first.
template <class T> void Store(std::span<std::uint8_t> bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

} // namespace

bool CaptureChannelStates(const TrackState* state, std::shared_ptr<void>& slot) {
    if (!state || state->channelStates.empty())
        return false;
    using Snapshot = vur::anim::AnimationChannelStateSnapshot;
    auto* kept = static_cast<Snapshot*>(slot.get());
    // A snapshot of the right size is overwritten in place, so other holders of the same pointer
    // see the new values.
    if (!kept || kept->entries.size() != state->channelStates.size()) {
        auto made = std::make_shared<Snapshot>();
        made->entries.resize(state->channelStates.size());
        kept = made.get();
        slot = std::move(made);
    }
    for (std::size_t j = 0; j < state->channelStates.size(); ++j) {
        const ChannelState& from = state->channelStates[j];
        kept->entries[j] = {static_cast<float>(from.time), from.keyIndex, from.flags};
    }
    return true;
}

bool WriteStartAnimationRecord(const vur::ziz::GameObject& object, std::span<std::uint8_t> record) {
    if (record.size() < StartRecordBytes)
        return false;
    const ObjectAnimationState& play = object.animation.playback;
    // The 16-bit value for none is widened to its 32-bit form: 0xFFFF becomes 0xFFFFFFFF, while 12
    // stays 12.
    const std::uint32_t index = play.currentAnimation == NoAnimation ? 0xFFFFFFFFu : play.currentAnimation;
    Store(record, 4, index);
    Store(record, 8, play.queuedAnimation);
    Store(record, 12, play.transition);
    Store(record, 16, play.mainLayer.rate);
    return true;
}

} // namespace Engine::Animation
