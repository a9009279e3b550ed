// A test of the Vulkan backend on the fake kit: a fresh working folder, the log open in it, and the
// backend shut down again afterwards.
#pragma once

#include "core/Files.h"
#include "core/Log.h"
#include "render/vulkan/Device.h"
#include "render/vulkan/Instance.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Vulkan.h"
#include "support/FakeVulkan.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class FakeBackendTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Engine::Log::Open()); }
    void TearDown() override {
        Engine::Render::Vulkan::Shutdown();
        Engine::Log::Close();
    }

    bool BringUp() { return Engine::Render::Vulkan::Initialize(kit.Window()); }
    // Bring-up as far as the allocator (instance, surface, device, memory properties), for tests of
    // memory and resources on adapters the frame itself could not run on (no host-visible memory).
    bool BringUpDevice() {
        namespace vk = Engine::Render::Vulkan;
        vk::DeviceContext& context = vk::Context();
        vk::Presentation& presentation = vk::CurrentPresentation();
        if (!vk::CreateInstance(context) ||
            !vk::CreatePresentationSurface(presentation, context, kit.Window()) ||
            !vk::SelectDevice(context, presentation.surface))
            return false;
        VkPhysicalDeviceProperties properties{};
        vk::Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
        vk::Entry().vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &vk::Allocator().properties);
        context.nonCoherentAtomSize = std::max<std::uint64_t>(properties.limits.nonCoherentAtomSize, 1);
        return true;
    }
    // The device and the pipeline cache from "cache/vulkan", without the frame and its pipelines.
    bool BringUpDeviceAndCache() {
        return BringUpDevice() &&
               Engine::Render::Vulkan::CreatePipelineCache(Engine::Render::Vulkan::Context(),
                                                           Engine::Files::ResolvePath("cache/vulkan"));
    }

    // Closes the log and returns its lines; the log opens again, empty, for what the test does next.
    std::vector<std::string> TakeLog() {
        Engine::Log::Close();
        std::istringstream text(ReadLog());
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        EXPECT_TRUE(Engine::Log::Open());
        return lines;
    }
    // The texts of the lines with the tag ("[error]", "[warn]", "[info]").
    static std::vector<std::string> Lines(const std::vector<std::string>& log, const std::string& tag) {
        std::vector<std::string> texts;
        for (const std::string& line : log)
            if (line.rfind(tag + " ", 0) == 0)
                texts.push_back(line.substr(tag.size() + 1));
        return texts;
    }
    std::vector<std::string> TakeLines(const std::string& tag) { return Lines(TakeLog(), tag); }

    TempFolder folder;
    FakeVulkan kit;
};

} // namespace Karnwick::Testing
