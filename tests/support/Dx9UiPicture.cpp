/*
 * Renders a UI frame on a temporary Direct3D 9 device and measures how far two pictures differ.
 * The drawing function creates the device, lets the callback fill the frame, draws it inside one
 * scene and reads the result back. ComparePictures then reduces two pictures to a share of
 * differing pixels and a largest channel difference.
 */
#include "support/Dx9UiPicture.h"

#include "render/dx9/PcRenderContext.h"
#include "render/dx9/resources/ImageTextureCache.h"
#include "render/dx9/ui/UiFrameDraw.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Karnwick::Testing {

namespace DX9 = Engine::Render::DX9;

TestImage DrawUiPictureDx9(std::uint32_t width, std::uint32_t height,
                           const Engine::Render::UIFrameBuilder& build) {
    Dx9DeviceOptions options;
    options.width = width;
    options.height = height;
    Dx9DeviceFixture layer(options);
    IDirect3DDevice9* device = layer.Device();
    // Without a device the caller still gets a picture of the requested size.
    if (!device)
        return TestImage(width, height);
    EXPECT_TRUE(DX9::ImageTextureCache::Attach(device));
    auto context = std::make_unique<vur::render::PcRenderContext>();
    context->device = device;
    context->inScene = true;
    Engine::Render::UIFrame frame;
    // The size is set before the callback runs, because helpers such as AddPixelQuad divide by it.
    frame.width = width;
    frame.height = height;
    build(frame);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    DX9::DrawUIFrame(context.get(), frame);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    TestImage picture = ReadBackBuffer(*device);
    // Teardown order matters: the context lets go of the device before it is destroyed, and the
    // cached textures are released while the device still exists. The fixture was declared first,
    // so it is destroyed last.
    context->device = nullptr;
    DX9::ImageTextureCache::ReleaseAll();
    return picture;
}

PictureDifference ComparePictures(const TestImage& a, const TestImage& b, int tolerance) {
    PictureDifference difference;
    // Pictures of different sizes, or empty ones, keep the default worst result (share 1.0,
    // largest 255). This also rules out a division by zero below.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.Pixels().empty())
        return difference;
    std::size_t differing = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.Pixels().size(); ++i) {
        int pixelLargest = 0;
        // Shifts 0, 8 and 16 cover blue, green and red; alpha is not compared.
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = std::abs(static_cast<int>((a.Pixels()[i] >> shift) & 0xFF) -
                                   static_cast<int>((b.Pixels()[i] >> shift) & 0xFF));
            pixelLargest = std::max(pixelLargest, d);
        }
        largest = std::max(largest, pixelLargest);
        // A pixel counts once, by its worst channel, and only above the tolerance: at 8, a
        // difference of 8 passes and 9 counts. The largest difference is kept regardless of the
        // tolerance.
        if (pixelLargest > tolerance)
            ++differing;
    }
    difference.share = static_cast<double>(differing) / static_cast<double>(a.Pixels().size());
    difference.largest = largest;
    return difference;
}

PictureDifference CompareWithDx9(std::uint32_t width, std::uint32_t height,
                                 const std::vector<std::uint32_t>& pixels,
                                 const Engine::Render::UIFrameBuilder& build) {
    return ComparePictures(DrawUiPictureDx9(width, height, build), TestImage(width, height, pixels), 8);
}

} // namespace Karnwick::Testing
