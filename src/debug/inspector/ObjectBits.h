// The bits of an object's words that the inspector's tests read.
#pragma once

#include <cstdint>

namespace Engine::Debug::ObjectBits {

// The flag word.
inline constexpr std::uint32_t Part = 0x1;
inline constexpr std::uint32_t Ai = 0x20;
inline constexpr std::uint32_t Collision = 0x100;
inline constexpr std::uint32_t Npc = 0x122; // Animation, AI and Collision
inline constexpr std::uint32_t Visual = 0x4000;
inline constexpr std::uint32_t ExtendedBounds = 0x80000;
inline constexpr std::uint32_t Skinned = 0x200000;
inline constexpr std::uint32_t Paired = 0x400000;
// The second flag word.
inline constexpr std::uint32_t PreservedVolume = 0x2000000;
// The runtime flag word.
inline constexpr std::uint32_t WorldActive = 0x40000;

// The light record's flags: the type in the low 4 bits.
inline constexpr std::uint32_t LightType = 0xF;
inline constexpr std::uint32_t LightVertexLit = 0x200;
inline constexpr std::uint32_t LightAttenuatedDirectional = 0x2000;
inline constexpr std::uint32_t LightShadowProjector = 0x80000;
inline constexpr std::uint32_t LightEnabled = 0x200000;
inline constexpr std::uint32_t SpotLight = 2;

} // namespace Engine::Debug::ObjectBits
