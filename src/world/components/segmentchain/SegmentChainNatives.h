// The script functions through which the third game's scripts drive segment chains: choosing a mode with
// the set-up it needs, switching the chain's state flags, setting its parameters, anchor and target,
// editing single segments and reading back its mode, progress, hits and positions.
//
// Every handler takes its arguments off the value stack (the last first), resets the machine's selected
// instance and object to the running ones, and acts on the first kind-48 modifier of the object that was
// selected on entry. Without such a chain it pushes its default result (0, 0.0, a zero vector) and does
// nothing else. Non-finite floats and vectors, and segment indexes outside the chain, are ignored.
//
//   18100 select mode (mode, option bits)      18101 state flags (set mask, clear mask)
//   18102 mode -> int                          18105 progress -> float
//   18107 progress rate                        18108 progress acceleration
//   18109 target (object)                      18111 lead index
//   18112 length (selector -1 minimum, 1 rest; value)
//   18120 segment flags (segment, mask, on)    18121 segment position (segment, what, vector)
//   18123 sub-mode                             18124 straighten (amount, step, stops)
//   18125 straighten off                       18127 drag scale
//   18128 damping                              18129 segment position (segment, what) -> vector
//   18133 bend offset                          18134 anchor (object)
//   18136 segment hit (segment, what) -> vector
//   18137 hit mask -> int                      18139 segment's hit object (segment) -> object
//
// Main thread only.
#pragma once

#include "ai/natives/NativeRow.h"

#include "ai/machine/Node.h"

#include <cstdint>

namespace Engine::World::SegmentChain {

// Segment flag bits of native 18120, in the order of the segment's flag bytes (held first).
inline constexpr std::uint32_t SegmentFlagBits[9] = {1u << 1, 1u << 4, 1u << 5,  1u << 6, 1u << 7,
                                                     1u << 8, 1u << 9, 1u << 10, 1u << 11};

AI::Node* SelectModeNative(AI::Node* node);
AI::Node* SetStateFlagsNative(AI::Node* node);
AI::Node* GetModeNative(AI::Node* node);
AI::Node* GetProgressNative(AI::Node* node);
AI::Node* SetProgressRateNative(AI::Node* node);
AI::Node* SetProgressAccelerationNative(AI::Node* node);
AI::Node* SetTargetNative(AI::Node* node);
AI::Node* SetLeadIndexNative(AI::Node* node);
AI::Node* SetLengthNative(AI::Node* node);
AI::Node* SetSegmentFlagsNative(AI::Node* node);
AI::Node* SetSegmentPositionNative(AI::Node* node);
AI::Node* SetSubModeNative(AI::Node* node);
AI::Node* SetStraightenNative(AI::Node* node);
AI::Node* StopStraightenNative(AI::Node* node);
AI::Node* SetDragScaleNative(AI::Node* node);
AI::Node* SetDampingNative(AI::Node* node);
AI::Node* GetSegmentPositionNative(AI::Node* node);
AI::Node* SetBendOffsetNative(AI::Node* node);
AI::Node* SetAnchorNative(AI::Node* node);
AI::Node* GetSegmentHitNative(AI::Node* node);
AI::Node* GetHitMaskNative(AI::Node* node);
AI::Node* GetSegmentHitObjectNative(AI::Node* node);

// The rows of the natives above, all of the third game only, which the native registration walks.
AI::Natives::NativeRows Rows();

} // namespace Engine::World::SegmentChain
