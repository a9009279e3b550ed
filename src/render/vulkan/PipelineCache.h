// The one pipeline cache of the backend and its file, kept between runs per adapter, driver and build
// under "cache/vulkan": a 32-byte header (magic, driver version, pointer size, payload size and FNV-1a-64)
// followed by exactly the bytes the driver gave.
#pragma once

#include "render/vulkan/DeviceContext.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Engine::Render::Vulkan {

inline constexpr std::uint64_t PipelineCacheHeaderSize = 32;
inline constexpr std::uint64_t PipelineCacheMaxPayload = 64ull * 1024 * 1024; // 67,108,864 bytes
inline constexpr char PipelineCacheMagic[8] = {'Z', 'R', 'V', 'K', 'P', 'C', '0', '1'};

struct PipelineCacheState {
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties deviceProperties{};
    std::filesystem::path cachePath;
    std::uint64_t savedSize = 0; // payload of the file as last loaded or saved, 0 when none
    std::uint64_t savedHash = 0;
    bool cacheDirty = false; // a pipeline was created since the last load or save
};
PipelineCacheState& PipelineCache();

// "pipelines-<vendor>-<device>-<driver>-<pointer size>-<uuid>.bin"
std::string PipelineCacheFileName(const VkPhysicalDeviceProperties& properties);
// True when the driver's data starts with a Vulkan cache header of this adapter.
bool MatchesAdapter(const std::vector<std::uint8_t>& data, const VkPhysicalDeviceProperties& properties);

// The file's validated payload, or empty (with one warning for a file that exists but fails a check).
std::vector<std::uint8_t> LoadPipelineCache(const std::filesystem::path& path,
                                            const VkPhysicalDeviceProperties& properties);
// Reads the adapter's properties, loads the file from the folder and creates the cache; false only when
// not even an empty cache can be created.
bool CreatePipelineCache(DeviceContext& context, const std::filesystem::path& directory);
// Writes the file when pipelines were added and the driver's data changed; true when nothing needed
// saving or the file was written.
bool SavePipelineCache(DeviceContext& context);
// Every successful pipeline creation calls this.
void MarkPipelineCacheChanged();
// Teardown: saves, then destroys the cache.
void DestroyPipelineCache(DeviceContext& context);

} // namespace Engine::Render::Vulkan
