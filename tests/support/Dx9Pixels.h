// Pixels of our Direct3D 9 device for tests: a surface (render target, back buffer, texture level) read
// as it is stored, without going through the device's calls (so the call trace stays the test's own),
// and the image the device presented last; and a check of one pixel that prints colours in hex.
#pragma once

#include "render/dx9/d3d9/D3D9.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Karnwick::Testing {

// The surface's pixels as 0xAARRGGBB (formats without alpha read opaque).
TestImage ReadSurface(const IDirect3DSurface9& surface);
TestImage ReadBackBuffer(IDirect3DDevice9& device);
TestImage ReadPresented(const IDirect3DDevice9& device);

// Each channel of the pixel at (x, y) within tolerance of the expected colour.
::testing::AssertionResult PixelIs(const TestImage& image, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t argb, std::uint32_t tolerance = 0);

} // namespace Karnwick::Testing
