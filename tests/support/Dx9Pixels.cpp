/*
 * Turns surfaces and presented frames into TestImage values and compares single pixels in them.
 * ReadBackBuffer fetches the surface and leaves the decoding to ReadSurface, while ReadPresented
 * takes the pixels from the device's record of its last present. PixelIs returns a gtest assertion
 * result, so the caller decides whether a mismatch ends the test.
 */
#include "support/Dx9Pixels.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace Karnwick::Testing {

using namespace Engine::Render::DX9::D3D9;

TestImage ReadSurface(const IDirect3DSurface9& surface) {
    const D3DSURFACE_DESC& desc = surface.Desc();
    const PixelMemory& memory = surface.Memory();
    const std::uint32_t unit = DescribeFormat(desc.Format).unitBytes;
    std::vector<std::uint32_t> pixels(std::size_t{desc.Width} * desc.Height);
    // The result has no row padding: in a 64-wide surface, pixel (3, 2) lands at 2 * 64 + 3 = 131.
    // The source is addressed through Row, one unit per pixel.
    for (UINT y = 0; y < desc.Height; ++y)
        for (UINT x = 0; x < desc.Width; ++x)
            pixels[std::size_t{y} * desc.Width + x] =
                ReadColour(desc.Format, memory.Row(y) + std::size_t{x} * unit);
    return TestImage(desc.Width, desc.Height, std::move(pixels));
}

TestImage ReadBackBuffer(IDirect3DDevice9& device) {
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device.GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        throw std::runtime_error("the device has no back buffer");
    TestImage image = ReadSurface(*back);
    back->Release();
    return image;
}

TestImage ReadPresented(const IDirect3DDevice9& device) {
    const PresentedImage& presented = device.LastPresented();
    return TestImage(presented.width, presented.height, presented.pixels);
}

::testing::AssertionResult PixelIs(const TestImage& image, std::uint32_t x, std::uint32_t y,
                                   std::uint32_t argb, std::uint32_t tolerance) {
    if (x >= image.Width() || y >= image.Height())
        return ::testing::AssertionFailure() << "(" << x << ", " << y << ") lies outside the "
                                             << image.Width() << " x " << image.Height() << " image";
    const std::uint32_t actual = image.At(x, y);
    for (int shift = 0; shift < 32; shift += 8) {
        // Signed, so 0x80 against 0x82 gives -2 and passes a tolerance of 2; an unsigned
        // difference would wrap to a huge value.
        const int difference =
            static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((argb >> shift) & 0xFF);
        if (static_cast<std::uint32_t>(std::abs(difference)) > tolerance) {
            // The longest text, with three ten-digit numbers, takes 88 characters and a
            // terminator, so it fits.
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%u, %u) is 0x%08X, expected 0x%08X (tolerance %u)", x, y,
                          actual, argb, tolerance);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace Karnwick::Testing
