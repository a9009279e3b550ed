// Part objects of animated objects: what the world reads of an object's animation to count its parts,
// and the frame count of a channel set. The part operations themselves are members of the game object
// (world/objects/GameObject.h).
#pragma once

#include "world/objects/GameObject.h"

#include <cstdint>

namespace Engine::Animation {
struct ChannelSet;
}

namespace Engine::World {

// The part states SetChildState takes besides the variant indexes 0 to 252.
inline constexpr std::uint32_t PartHide = 253;
inline constexpr std::uint32_t PartShow = 254;
inline constexpr std::uint32_t PartUnchanged = 255;
// The variants of a parts record that a part can show.
inline constexpr std::size_t MaxPartVariants = 253;

// Whether the object's animation has track states in use: the main layer's when it has an animation
// set, else its single track state.
bool TrackStatesInUse(const vur::ziz::GameObject& object);
// The sum (modulo 65536) of the first channel's key durations; 0 for a null or empty set, a channel
// without keys, or one that counts more keys than it holds.
std::uint16_t SumAnimationFrameCounts(const Animation::ChannelSet* set);

} // namespace Engine::World
