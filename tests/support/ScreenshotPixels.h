// The pixels of a delivered F12 screenshot as 0xFFRRGGBB values, rows top first, whatever its byte
// order, for GPU tests that read their frame back.
#pragma once

#include "render/Screenshot.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

std::vector<std::uint32_t> ScreenshotPixels(const Engine::Render::ScreenshotImage& image);

// Each channel within `tolerance` steps of the expected colour.
bool ColourNear(std::uint32_t actual, std::uint32_t expected, int tolerance = 1);

} // namespace Karnwick::Testing
