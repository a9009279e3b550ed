// A fake Vulkan driver and window system for the backend's tests: the resolver hands out this kit's
// entry points, so bring-up, memory, targets, samplers, textures and the pipeline cache run against
// scripted adapters (properties, features, extensions, queue families and surface support, memory types and
// heaps, format properties) with results scripted per call. It records what the backend asked for and
// counts the objects still alive. While the kit lives the backend's global state is moved aside (and
// put back afterwards), so a test starts from the empty backend whatever ran before.
#pragma once

#include "render/vulkan/VulkanApi.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace Karnwick::Testing {

struct FakeQueueFamily {
    VkQueueFlags flags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    std::uint32_t count = 1;
    bool present = true; // can present to the surface
};

struct FakeAdapter {
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures features{};
    bool dynamicRendering = true;
    bool synchronization2 = true;
    bool demoteToHelperInvocation = true;
    // Reported through vkGetPhysicalDeviceFeatures2 (the extension itself must be listed).
    VkPhysicalDeviceDepthBiasControlFeaturesEXT depthBias{};
    std::vector<std::string> extensions{"VK_KHR_swapchain"};
    std::vector<FakeQueueFamily> families{FakeQueueFamily{}};
    std::vector<VkSurfaceFormatKHR> surfaceFormats{
        {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    std::vector<VkPresentModeKHR> presentModes{VK_PRESENT_MODE_FIFO_KHR};
    VkPhysicalDeviceMemoryProperties memory{};
    std::map<VkFormat, VkFormatProperties> formats;

    // An adapter that qualifies: Vulkan 1.3 with the required features, the swapchain extension, one
    // family that does everything, a 256 MiB device-local heap and a 64 MiB host-visible coherent one.
    static FakeAdapter Capable(const char* name,
                               VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
    // Replaces the memory types and heaps: each type is {property flags, heap index}.
    void SetMemory(std::vector<std::pair<VkMemoryPropertyFlags, std::uint32_t>> types,
                   std::vector<std::uint64_t> heaps);
};

// What vkGet*MemoryRequirements2 reports: the size is the object's size rounded up to the alignment.
struct FakeRequirements {
    std::uint64_t alignment = 256;
    std::uint32_t typeBits = 0xFFFFFFFFu;
    bool requiresDedicated = false;
    bool prefersDedicated = false;
};

class FakeVulkan {
public:
    FakeVulkan();
    ~FakeVulkan();
    FakeVulkan(const FakeVulkan&) = delete;
    FakeVulkan& operator=(const FakeVulkan&) = delete;

    // The loader and the window system.
    bool loaderPresent = true;      // SDL can load the Vulkan library
    bool procAddressPresent = true; // and hand out vkGetInstanceProcAddr
    bool enumerateVersionPresent = true;
    std::uint32_t loaderVersion = VK_API_VERSION_1_3;
    std::vector<std::string> windowExtensions{"VK_KHR_surface", "VK_KHR_xlib_surface"}; // what SDL asks for
    std::vector<std::string> instanceExtensions{"VK_KHR_surface", "VK_KHR_xlib_surface"};
    bool windowSupportsVulkan = true;
    bool surfaceCreates = true;
    bool windowMinimized = false;
    bool windowSizeKnown = true; // the window's pixel size can be read and is positive
    int windowWidth = 64;
    int windowHeight = 48;

    std::vector<FakeAdapter> adapters{FakeAdapter::Capable("Fake Adapter")};
    FakeRequirements bufferRequirements;
    FakeRequirements imageRequirements;
    // What vkGetPipelineCacheData returns; an empty list gives the chosen adapter's 32-byte header.
    std::vector<std::uint8_t> pipelineCacheData;
    // When set, the size the size query reports instead of the data's (data queries still get the data).
    std::optional<std::size_t> reportedCacheSize;
    // vkCreatePipelineCache refuses initial data with VK_ERROR_INITIALIZATION_FAILED.
    bool rejectInitialCacheData = false;

    // A window handle to pass to the backend; the kit answers every window question itself.
    SDL_Window* Window() const;

    // From the call after `skip` successful ones, the named function returns `result`, `times` times
    // (0: from then on).
    void Fail(const std::string& function, VkResult result, int skip = 0, int times = 0);

    // Every call of a function that returns a VkResult, by name, in order.
    std::vector<std::string> calls;
    int Calls(const std::string& function) const;

    struct DeviceRecord {
        std::uint32_t adapter = 0;
        std::vector<std::uint32_t> queueFamilies; // one per queue create info
        std::vector<std::string> extensions;
        VkPhysicalDeviceVulkan13Features features13{};
        bool depthBiasChained = false;
        VkPhysicalDeviceDepthBiasControlFeaturesEXT depthBias{};
        VkPhysicalDeviceFeatures features{};
    };
    DeviceRecord device; // the last device created
    std::vector<std::string> enabledInstanceExtensions;
    std::uint32_t instanceApiVersion = 0;

    struct AllocationRecord {
        std::uint64_t size = 0;
        std::uint32_t type = 0;
        bool dedicatedInfo = false; // a dedicated-allocation info was chained
    };
    std::vector<AllocationRecord> allocations;
    struct ImageRecord {
        VkImageCreateFlags flags = 0;
        VkFormat format = VK_FORMAT_UNDEFINED;
        std::vector<VkFormat> viewFormats;
        VkImageUsageFlags usage = 0;
        std::uint32_t mipLevels = 0;
        VkExtent3D extent{};
        VkImage handle = VK_NULL_HANDLE;
    };
    std::vector<ImageRecord> images;
    std::vector<VkFormat> viewFormats; // of every image view created
    std::vector<VkSamplerCreateInfo> samplers;
    std::vector<VkImageMemoryBarrier2> barriers;
    std::vector<VkMappedMemoryRange> flushes;
    std::vector<std::uint64_t> bufferSizes;
    struct CopyRecord {
        VkImage image = VK_NULL_HANDLE;
        std::vector<VkBufferImageCopy> regions;
    };
    std::vector<CopyRecord> copies; // buffer-to-image copies
    struct BufferCopyRecord {
        VkBuffer source = VK_NULL_HANDLE;
        VkBuffer target = VK_NULL_HANDLE;
        VkBufferCopy region{};
    };
    std::vector<BufferCopyRecord> bufferCopies;
    struct BlitRecord {
        VkImage source = VK_NULL_HANDLE;
        VkImage target = VK_NULL_HANDLE;
        VkImageBlit region{};
        VkFilter filter = VK_FILTER_NEAREST;
    };
    std::vector<BlitRecord> blits;
    struct ImageCopyRecord {
        VkImage source = VK_NULL_HANDLE;
        VkImage target = VK_NULL_HANDLE;
        VkImageCopy region{};
    };
    std::vector<ImageCopyRecord> imageCopies; // image-to-image copies
    std::vector<VkDescriptorImageInfo> descriptorWrites; // of every combined image sampler written
    std::uint32_t descriptorPoolSets = 0;                // of the last pool created
    std::vector<std::size_t> initialCacheSizes;          // of every vkCreatePipelineCache
    int libraryUnloads = 0;

    // What vkGetPhysicalDeviceSurfaceCapabilitiesKHR reports; a current extent of 0 x 0 reports the
    // window's size instead.
    VkSurfaceCapabilitiesKHR surfaceCapabilities = DefaultSurfaceCapabilities();
    static VkSurfaceCapabilitiesKHR DefaultSurfaceCapabilities();
    // Every swapchain asked for, with its queue family list copied.
    struct SwapchainRecord {
        VkSwapchainCreateInfoKHR info{};
        std::vector<std::uint32_t> families;
    };
    std::vector<SwapchainRecord> swapchains;

    // The frame's objects and commands.
    std::uint32_t swapchainImageCount = 3;
    std::map<std::uint64_t, bool> fences; // signalled, by handle; a submission signals its fence at once
    struct PipelineRecord {
        VkFormat colorFormat = VK_FORMAT_UNDEFINED;
        VkBool32 srgbTarget = VK_FALSE;
        VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        bool blend = false;
        std::uint32_t vertexStride = 0; // of binding 0; 0 without vertex input
        VkPipeline handle = VK_NULL_HANDLE;
    };
    std::vector<PipelineRecord> pipelines;
    struct RenderingRecord { // the first colour attachment, or the depth attachment of a depth-only rendering
        VkImageView view = VK_NULL_HANDLE;
        VkAttachmentLoadOp load = VK_ATTACHMENT_LOAD_OP_LOAD;
        VkClearColorValue clear{};
        VkExtent2D extent{};
    };
    std::vector<RenderingRecord> renderings;
    struct DrawRecord {
        VkPipeline pipeline = VK_NULL_HANDLE;
        VkDescriptorSet set = VK_NULL_HANDLE; // set 0 bound at the draw
        std::uint32_t vertexCount = 0;
        std::uint32_t firstVertex = 0;
    };
    std::vector<DrawRecord> draws;
    std::vector<std::vector<std::uint8_t>> pushConstants;
    // Recorded commands that return nothing, by name without "vkCmd" (BindPipeline, SetCullMode, ...).
    std::map<std::string, int> commands;
    std::vector<float> depthBiases;
    std::vector<std::uint32_t> dispatches; // group counts in x // constant factors of vkCmdSetDepthBias and vkCmdSetDepthBias2EXT
    int memoryBarriers = 0; // global memory barriers recorded
    struct ReadbackRecord {
        VkImage image = VK_NULL_HANDLE;
        VkBufferImageCopy region{};
    };
    std::vector<ReadbackRecord> imageToBufferCopies;
    std::vector<VkMappedMemoryRange> invalidations;
    int submits = 0;
    int presents = 0;
    // Occlusion queries: the size of every pool created, every reset range {first, count}, every
    // query begun {query, control flags}, and what vkGetQueryPoolResults writes for query i (its
    // value and availability word; queries past the list are unavailable). A scripted status of
    // vkGetQueryPoolResults other than an error is returned after the data is written.
    std::vector<std::uint32_t> queryPools;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> queryResets;
    std::vector<std::pair<std::uint32_t, VkQueryControlFlags>> queriesBegun;
    int queriesEnded = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> queryResults;

    // Objects created and not destroyed (instance, surface, device, memory, buffers, images, views,
    // samplers, layouts, descriptor pools, caches), and their names.
    std::size_t LiveObjects() const;
    std::string DescribeLiveObjects() const;

    // Internals for the entry points.
    struct Memory;
    static FakeVulkan& Current();
    VkResult Scripted(const char* function);
    std::uint64_t NewObject(const char* kind);
    void DestroyObject(std::uint64_t handle);
    const FakeAdapter& AdapterOf(VkPhysicalDevice handle) const;
    std::map<std::uint64_t, std::unique_ptr<Memory>> memories;
    std::map<std::uint64_t, std::uint64_t> objectSizes; // buffers and images
    std::map<std::uint64_t, std::uint32_t> poolRoom;    // descriptor sets a pool can still hand out
    std::map<std::uint64_t, std::uint64_t> setPools;    // the pool of every live descriptor set

private:
    struct Script {
        VkResult result = VK_SUCCESS;
        int skip = 0;
        int times = 0;
        int seen = 0;
        int fired = 0;
    };
    struct SavedState;
    std::map<std::string, Script> scripts_;
    std::map<std::uint64_t, std::string> live_;
    std::uint64_t nextHandle_ = 0x10000;
    std::unique_ptr<SavedState> saved_;
    const void* previousHooks_ = nullptr;
};

// The Vulkan pipeline cache header of an adapter (32 bytes), followed by `extra` bytes of filler.
std::vector<std::uint8_t> PipelineCacheData(const VkPhysicalDeviceProperties& adapter, std::size_t extra = 0);

} // namespace Karnwick::Testing
