// Crafted pipeline-cache files: a valid file for an adapter, with any header field or the payload
// changed to make it damaged, foreign or truncated.
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Karnwick::Testing {

struct PipelineCacheFile {
    std::string magic = "ZRVKPC01";
    std::uint32_t driverVersion = 0;
    std::uint32_t pointerSize = 8;
    std::optional<std::uint64_t> payloadSize; // the payload's own size unless set
    std::optional<std::uint64_t> payloadHash; // the payload's FNV-1a-64 unless set
    std::vector<std::uint8_t> payload;

    // A valid file for the adapter: its driver version and a payload of the adapter's Vulkan cache
    // header followed by `extra` filler bytes.
    static PipelineCacheFile For(const VkPhysicalDeviceProperties& adapter, std::size_t extra = 64);
    std::vector<std::uint8_t> Bytes() const;
};

} // namespace Karnwick::Testing
