// The draw-flag word of one object draw and the sorted-list layer it draws in.
#pragma once

#include <cstdint>

namespace Engine::Render::DX9 {

// Bits that the renderer's flag mask can only add, never take away.
inline constexpr std::uint32_t ForcedDrawFlags = 0xF2DDAE00u;
// Bit 3 of a draw-flag word: the object's own geometry is drawn.
inline constexpr std::uint32_t OwnGeometryFlag = 0x8u;
// Scene-flag bits that stay while an object is drawn.
inline constexpr std::uint32_t KeptSceneFlags = 0x10804u;
// The layer of the sorted list outside an object draw.
inline constexpr std::int32_t DefaultSortedLayer = 4;

// A bit of ForcedDrawFlags is set when the base or the mask has it; every other bit is base AND mask.
constexpr std::uint32_t EffectiveDrawFlags(std::uint32_t base, std::uint32_t mask) {
    return (base & ForcedDrawFlags) | (mask & (base | ForcedDrawFlags));
}

// The visual's flags with bit 3 replaced by whether the object's own geometry is drawn.
constexpr std::uint32_t BaseDrawFlags(std::uint32_t visualFlags, bool ownGeometry) {
    return (visualFlags & ~OwnGeometryFlag) | (ownGeometry ? OwnGeometryFlag : 0u);
}

// 4 + the visual's signed layer byte, at most 7 (no lower bound).
constexpr std::int32_t SortedLayerOf(std::int8_t layerByte) {
    const std::int32_t layer = DefaultSortedLayer + layerByte;
    return layer > 7 ? 7 : layer;
}

} // namespace Engine::Render::DX9
