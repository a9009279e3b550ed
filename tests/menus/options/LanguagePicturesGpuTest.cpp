// The Language page drawn through the menus by Vulkan on lavapipe and read back through F12, checked as
// the Direct3D 9 picture is (the shared GPU window is 4:3).
#include "menus/options/LanguagePictures.h"

#include "support/GpuFrameTest.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

namespace {

class LanguagePicturesGpuTest : public Karnwick::Testing::GpuFrameTest {};

TEST_F(LanguagePicturesGpuTest, VulkanDrawsEveryRowWithinTheOptionsBody) {
    Karnwick::Testing::LanguagePictureScene scene;
    Karnwick::Testing::VulkanFrameCapture capture;
    ASSERT_TRUE(capture.Capture([&](Engine::Render::UIFrame& frame) { scene.Draw(frame); }, nullptr, {}));
    WritePicture(capture.Pixels(), "vulkan-language-page");
    Karnwick::Testing::ExpectLanguagePicture(
        capture.Width(), capture.Height(),
        [&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });
}

} // namespace
