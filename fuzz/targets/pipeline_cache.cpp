// The Vulkan pipeline-cache file, read for the fake kit's adapter: a file is either refused or taken
// whole, and what is taken is exactly the file less its 32-byte header, with the adapter's Vulkan header.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "render/vulkan/PipelineCache.h"
#include "support/FakeVulkan.h"

#include <cstring>

namespace vk = Engine::Render::Vulkan;
using Karnwick::Fuzz::Check;

KARNWICK_FUZZ_READER(pipeline_cache) {
    static const VkPhysicalDeviceProperties adapter =
        Karnwick::Testing::FakeAdapter::Capable("Fuzz").properties;
    const std::filesystem::path path =
        Karnwick::Fuzz::WriteScratchFile("pipelines.bin", std::span<const std::uint8_t>(bytes, size));
    const std::vector<std::uint8_t> payload = vk::LoadPipelineCache(path, adapter);
    if (!payload.empty()) {
        Check(size == payload.size() + vk::PipelineCacheHeaderSize, "the file is the header and the payload");
        Check(std::memcmp(bytes + vk::PipelineCacheHeaderSize, payload.data(), payload.size()) == 0,
              "the payload is the file's bytes");
        Check(vk::MatchesAdapter(payload, adapter), "the payload belongs to the adapter");
    }
    return 0;
}
