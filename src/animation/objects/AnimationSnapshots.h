// What the time-rewind recorder keeps of an object's animation: the channel states of its value
// animation (replayed by snapshot keys) and the start-animation record of its slotted playback (replayed
// by start-animation event keys, event sub-kind 1).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

struct TrackState;

// Writes one entry per channel of the state (time in its key, key index, flags) into the snapshot held
// by `slot` (a vur::anim::AnimationChannelStateSnapshot), made anew unless the slot holds one with as
// many entries. False, with the slot unchanged, without a state or channel states.
bool CaptureChannelStates(const TrackState* state, std::shared_ptr<void>& slot);
// The start-animation record: u32 current animation index at +4 (0xFFFFFFFF for none), u16 queued index
// at +8, u32 transition at +12 and f32 main rate at +16; a shorter record is left alone (false).
bool WriteStartAnimationRecord(const vur::ziz::GameObject& object, std::span<std::uint8_t> record);

} // namespace Engine::Animation
