// Skinned positions of the optimised form sixteen vertices at a time, for processors with 512-bit
// vectors and meshes of at most 32 bones: each element of the bone rows is a 32-entry table held in two
// registers, so a slot's rows are looked up for sixteen vertices at once instead of fetched vertex by
// vertex. Each vertex goes through the same operations in the same order as the narrow loop in
// SkinnedGeometry.cpp (no fused multiply-adds), so the results are the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Animation::Skinning {

// Bones the tables hold.
inline constexpr std::size_t SixteenWideBones = 32;

// Whether the processor runs the sixteen-wide loop.
bool SixteenWide();

// Positions of vertices 0 .. n-1 in whole groups of sixteen, never reading past vertex n-1; returns the
// first vertex left to the caller. boneRows holds bone b's four rows of four floats (rotation rows with 0
// in the fourth column, then translation and 1) at 16 * b; a slot index 3b below 3 * bones is bone b, any
// other index reads rows of zeros, as in the narrow loop. Needs bones <= SixteenWideBones and
// SixteenWide().
std::size_t SkinPositionsBySixteen(const float* positions, const std::uint16_t* indices, const float* weights,
                                   const float* boneRows, std::size_t bones, std::size_t n, float* out);

} // namespace Engine::Animation::Skinning
