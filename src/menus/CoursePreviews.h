// The third game's four multiplayer course previews, which the program carries itself: DDS images of
// DXT5 blocks in a plain pattern (a dark ground with one light bar per course number), built at first use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Engine::Menu {

inline constexpr std::size_t CoursePreviewCount = 4;

// The DDS bytes of preview 1..4; empty for any other number.
std::span<const std::uint8_t> CoursePreviewDds(std::size_t number);

} // namespace Engine::Menu
