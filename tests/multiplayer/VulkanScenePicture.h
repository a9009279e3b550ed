// The GPU entry's check of a picture scene (a class built from a picture kind and the frame's size, with
// Ready, Draw and Expect): Vulkan on lavapipe draws it and F12 reads it back; the picture is kept under the
// name, the scene's spots are checked in it, and it must match the software device's picture of the same
// size within 8 steps per channel on all but 1 % of the pixels.
#pragma once

#include "support/Dx9UiPicture.h"
#include "support/TestImage.h"
#include "support/VulkanFrameCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace Karnwick::Testing {

template <class Scene, class Kind> void CheckVulkanScenePicture(Kind kind, const char* name) {
    SCOPED_TRACE(name);
    VulkanFrameCapture capture;
    std::unique_ptr<Scene> scene;
    ASSERT_TRUE(capture.Capture(
        [&](Engine::Render::UIFrame& frame) {
            if (!scene)
                scene = std::make_unique<Scene>(kind, frame.width, frame.height);
            if (scene->Ready())
                scene->Draw(frame);
        },
        nullptr, {}));
    ASSERT_TRUE(scene && scene->Ready());
    const TestImage vulkan(capture.Width(), capture.Height(), capture.Pixels());
    vulkan.Write(name);
    scene->Expect([&](std::uint32_t x, std::uint32_t y) { return capture.At(x, y); });

    const TestImage dx9 = DrawUiPictureDx9(capture.Width(), capture.Height(),
                                           [&](Engine::Render::UIFrame& frame) { scene->Draw(frame); });
    const PictureDifference difference = ComparePictures(dx9, vulkan, 8);
    EXPECT_LT(difference.share, 0.01) << "largest difference " << difference.largest;
}

} // namespace Karnwick::Testing
