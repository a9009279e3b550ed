// Animation requests: how scripts, the world, event keys and the sequence playback start an animation of
// an object's slots. A request may be deferred (while value channels run), taken as already playing or
// already queued, redirected through a transition of the playing entry (its target plays first and the
// requested animation is queued), start a cross-fade layer from the current pose, and start in phase with
// the animation it replaces. Main thread only.
//
//   RequestObjectAnimation(&object, 3, 0, nullptr);            // play animation 3 unless it plays
//   RequestObjectAnimation(&object, 3 | RequestRestart, 0, nullptr); // restart it even while it plays
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation {

// Request word bits besides the animation index (bits 0 to 15).
inline constexpr std::uint32_t RequestRestart = 0x80000000u;
// Third game: the request variant becomes 0 (the queued animation and the rewind record carry it on).
inline constexpr std::uint32_t RequestVariantZero = 0x20000000u;

// Flag bits of a transition (the flag byte of an id-table item or an override).
namespace TransitionFlags {
inline constexpr std::uint8_t SamePhase = 0x01;
inline constexpr std::uint8_t MirroredPhase = 0x02;
inline constexpr std::uint8_t NoRootMotion = 0x08;
inline constexpr std::uint8_t EntryTransition = 0x10;
inline constexpr std::uint8_t EvenWhenCurrent = 0x40;
} // namespace TransitionFlags

// The process-wide transitions switch (1 by default): while it is 0 no transition is looked up.
std::uint8_t& TransitionsSwitch();

// Starts animation `word & 0xFFFF` of the object's slots. forced non-zero restarts the animation even
// when it is the current one; override, when given, is a transition for this request: target index in
// the low 16 bits, flag byte in the third byte, blend code in the fourth. True when the request was taken
// (started, deferred, already playing or already queued), false when it was refused (no object or slots,
// an index out of range, or a binding that failed).
bool RequestObjectAnimation(vur::ziz::GameObject* object, std::uint32_t word, std::uint32_t forced,
                            const std::uint32_t* override);

} // namespace Engine::Animation
