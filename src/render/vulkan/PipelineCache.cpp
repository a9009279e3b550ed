/*
 * Keeps a driver pipeline cache in memory and carries its contents between runs in a checked file.
 * CreatePipelineCache fills the shared state, picks the file by adapter and seeds the driver's
 * cache with the payload from LoadPipelineCache, or with nothing if that is empty. Pipeline
 * creation then sets the dirty flag, and SavePipelineCache writes only when that flag is set and
 * the data differs from what was last loaded or saved. DestroyPipelineCache saves once more and
 * resets the state, so it has to run while the device still exists.
 */
#include "render/vulkan/PipelineCache.h"

#include "core/Files.h"
#include "core/Fnv1a.h"
#include "core/LittleEndian.h"
#include "core/Log.h"
#include "render/vulkan/CheckResult.h"

#include <cstring>
#include <fstream>
#include <system_error>

namespace Engine::Render::Vulkan {
namespace {

// Stored in the file header and compared on load, so a 32-bit and a 64-bit build do not share
// cache data.
constexpr std::uint32_t PointerSize = sizeof(void*);

} // namespace

PipelineCacheState& PipelineCache() {
    static PipelineCacheState state;
    return state;
}

// Numbers are padded to eight hex digits, so a vendor ID of 0x1234 becomes "00001234"; the UUID
// adds two digits per byte. A new driver version leads to a new name, and the old file stays where
// it is.
std::string PipelineCacheFileName(const VkPhysicalDeviceProperties& properties) {
    std::string name = Log::Format("pipelines-%08x-%08x-%08x-%zu-", properties.vendorID, properties.deviceID,
                                   properties.driverVersion, sizeof(void*));
    for (const std::uint8_t byte : properties.pipelineCacheUUID)
        name += Log::Format("%02x", byte);
    return name + ".bin";
}

// Reads the header that Vulkan defines for cache data: length at 0, version at 4, vendor at 8,
// device at 12 and the 16-byte UUID at 16, which ends at byte 32. The size check comes first so
// that no read passes the end.
bool MatchesAdapter(const std::vector<std::uint8_t>& data, const VkPhysicalDeviceProperties& properties) {
    if (data.size() < 32)
        return false;
    return LoadU32(data.data()) == 32 && LoadU32(data.data() + 4) == VK_PIPELINE_CACHE_HEADER_VERSION_ONE &&
           LoadU32(data.data() + 8) == properties.vendorID &&
           LoadU32(data.data() + 12) == properties.deviceID &&
           std::memcmp(data.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

std::vector<std::uint8_t> LoadPipelineCache(const std::filesystem::path& path,
                                            const VkPhysicalDeviceProperties& properties) {
    // Opened at the end so that tellg gives the file size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file.is_open())
        return {};
    const std::streamoff end = file.tellg();
    const std::uint64_t fileSize = end < 0 ? 0 : static_cast<std::uint64_t>(end);
    // The subtraction is unsigned, so a file shorter than the header is refused too: 10 - 32 wraps
    // to a value far above the payload limit.
    if (end < 0 || fileSize - PipelineCacheHeaderSize > PipelineCacheMaxPayload) {
        Log::Warn("Vulkan: ignoring invalid pipeline cache file size");
        return {};
    }
    std::uint8_t header[PipelineCacheHeaderSize];
    file.seekg(0);
    const bool headerRead = static_cast<bool>(file.read(reinterpret_cast<char*>(header), sizeof(header)));
    const std::uint64_t payloadSize = LoadU64(header + 16);
    // The stored payload size must account for the file exactly, neither more nor less. As the
    // file size was limited above, this also bounds the allocation that follows.
    if (!headerRead || std::memcmp(header, PipelineCacheMagic, sizeof(PipelineCacheMagic)) != 0 ||
        LoadU32(header + 8) != properties.driverVersion || LoadU32(header + 12) != PointerSize ||
        fileSize != payloadSize + PipelineCacheHeaderSize) {
        Log::Warn("Vulkan: ignoring incompatible or truncated pipeline cache");
        return {};
    }
    std::vector<std::uint8_t> payload(payloadSize);
    const bool payloadRead = static_cast<bool>(
        file.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payloadSize)));
    // The hash finds changed bytes, and MatchesAdapter then checks the driver's own header inside
    // the payload. An empty payload fails there, being under 32 bytes.
    if (!payloadRead || Fnv1a64(payload) != LoadU64(header + 24) || !MatchesAdapter(payload, properties)) {
        Log::Warn("Vulkan: ignoring damaged or incompatible pipeline cache data");
        return {};
    }
    return payload;
}

bool CreatePipelineCache(DeviceContext& context, const std::filesystem::path& directory) {
    PipelineCacheState& state = PipelineCache();
    Entry().vkGetPhysicalDeviceProperties(context.physicalDevice, &state.deviceProperties);
    // Zero size and hash mean that nothing is known to be on disk, so the first save after a
    // pipeline creation will write.
    state.savedSize = 0;
    state.savedHash = 0;
    state.cacheDirty = false;
    state.cachePath = directory / PipelineCacheFileName(state.deviceProperties);
    const std::vector<std::uint8_t> payload = LoadPipelineCache(state.cachePath, state.deviceProperties);

    VkPipelineCacheCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO;
    info.initialDataSize = payload.size();
    info.pInitialData = payload.empty() ? nullptr : payload.data();
    VkResult result =
        context.deviceTable.vkCreatePipelineCache(context.device, &info, nullptr, &state.pipelineCache);
    // A refused payload must not stop start-up, so creation is tried again without data. The saved
    // size and hash stay zero, which lets the next save replace the refused file.
    if (result != VK_SUCCESS && !payload.empty()) {
        Log::Warn(Log::Format("Vulkan: driver rejected saved pipeline cache (%d); rebuilding",
                              static_cast<int>(result)));
        state.pipelineCache = VK_NULL_HANDLE;
        info.initialDataSize = 0;
        info.pInitialData = nullptr;
        return CheckResult(
            context.deviceTable.vkCreatePipelineCache(context.device, &info, nullptr, &state.pipelineCache),
            "create pipeline cache");
    }
    if (!CheckResult(result, "create pipeline cache")) {
        state.pipelineCache = VK_NULL_HANDLE;
        return false;
    }
    if (!payload.empty()) {
        state.savedSize = payload.size();
        state.savedHash = Fnv1a64(payload);
        Log::Write(Log::Info, Log::Format("Vulkan: loaded %zu bytes of pipeline cache", payload.size()));
    }
    return true;
}

// A failure returns before the dirty flag is cleared, so a later call tries again.
bool SavePipelineCache(DeviceContext& context) {
    PipelineCacheState& state = PipelineCache();
    if (!state.cacheDirty || !state.pipelineCache)
        return true;
    const auto getData = context.deviceTable.vkGetPipelineCacheData;
    std::size_t size = 0;
    // The first call asks for the size alone, the second fills the buffer.
    VkResult result = getData(context.device, state.pipelineCache, &size, nullptr);
    if (result != VK_SUCCESS || size < 32 || size > PipelineCacheMaxPayload) {
        Log::Warn(Log::Format("Vulkan: cannot retrieve pipeline cache (%d, %zu bytes)",
                              static_cast<int>(result), size));
        return false;
    }
    std::vector<std::uint8_t> data(size, 0);
    std::size_t reported = size;
    result = getData(context.device, state.pipelineCache, &reported, data.data());
    // If the cache grew between the two calls, the driver reports VK_INCOMPLETE, which is not
    // success, so a partial snapshot is not written.
    if (result != VK_SUCCESS || reported > data.size()) {
        Log::Warn(Log::Format("Vulkan: incomplete pipeline cache snapshot (%d)", static_cast<int>(result)));
        return false;
    }
    // The second call may return fewer bytes than announced; hash, header and file must cover just
    // those.
    data.resize(reported);
    if (!MatchesAdapter(data, state.deviceProperties)) {
        Log::Warn("Vulkan: driver returned an incompatible pipeline cache header");
        return false;
    }
    const std::uint64_t hash = Fnv1a64(data);
    // A new pipeline need not change the driver's data. Equal size and hash mean the file is
    // current, so the write is skipped.
    if (data.size() == state.savedSize && hash == state.savedHash) {
        state.cacheDirty = false;
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(state.cachePath.parent_path(), error);
    if (error) {
        Log::Warn(Log::Format("Vulkan: cannot create pipeline cache directory: %s", error.message().c_str()));
        return false;
    }
    // Layout: magic at 0, driver version at 8, pointer size at 12, payload size at 16, hash at 24.
    // LoadPipelineCache reads the same offsets, so both must change together.
    std::uint8_t header[PipelineCacheHeaderSize]{};
    std::memcpy(header, PipelineCacheMagic, sizeof(PipelineCacheMagic));
    StoreU32(header + 8, state.deviceProperties.driverVersion);
    StoreU32(header + 12, PointerSize);
    StoreU64(header + 16, data.size());
    StoreU64(header + 24, hash);
    const Files::WriteBuffer pieces[2] = {{header, sizeof(header)}, {data.data(), data.size()}};
    if (!Files::WriteFileReplacing(state.cachePath, pieces)) {
        Log::Warn("Vulkan: cannot persist pipeline cache");
        return false;
    }
    // Recorded only after the write succeeded, otherwise a later save could take unwritten data
    // for current.
    state.savedSize = data.size();
    state.savedHash = hash;
    state.cacheDirty = false;
    Log::Write(Log::Info, Log::Format("Vulkan: saved %zu bytes of pipeline cache", data.size()));
    return true;
}

void MarkPipelineCacheChanged() {
    PipelineCache().cacheDirty = true;
}

// The result of the save is ignored, since a lost cache file only costs rebuild time. Resetting
// the state nulls the handle, so a second call does nothing to the device.
void DestroyPipelineCache(DeviceContext& context) {
    PipelineCacheState& state = PipelineCache();
    if (state.pipelineCache) {
        SavePipelineCache(context);
        context.deviceTable.vkDestroyPipelineCache(context.device, state.pipelineCache, nullptr);
    }
    state = {};
}

} // namespace Engine::Render::Vulkan
