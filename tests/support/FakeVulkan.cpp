/*
 * Runs the renderer's Vulkan code with no driver, by answering the API and the window system from
 * memory. The FakeVulkan constructor moves the renderer's global state aside and installs platform
 * hooks; the renderer gets GetInstanceProcAddr from them and finds the other functions by name in
 * one table. Vulkan calls carry no user data, so the functions reach the kit through `current`.
 * Fallible ones usually ask Scripted for a planned result, then hand out a tracked handle and
 * record their arguments for the test. No GPU work is done: commands are only logged, and a submit
 * signals its fence at once.
 */
#include "support/FakeVulkan.h"

#include "render/vulkan/DebugPass.h"
#include "render/vulkan/DeferredEffects.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Display.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/HeatShimmerPass.h"
#include "render/vulkan/HaloPass.h"
#include "render/vulkan/Memory.h"
#include "render/vulkan/MoviePass.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/PassPipelines.h"
#include "render/vulkan/PipelineCache.h"
#include "render/vulkan/PlatformHooks.h"
#include "render/vulkan/PostProcess.h"
#include "render/vulkan/RiftVortex.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/Scene.h"
#include "render/vulkan/SceneGpu.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "render/vulkan/TransparentPass.h"
#include "render/vulkan/UIPass.h"
#include "render/vulkan/WaterPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace Karnwick::Testing {

namespace vk = Engine::Render::Vulkan;

// The backing of one fake allocation. The destructor frees the host block, so records are held by
// unique_ptr; a copied record would free the same block twice.
struct FakeVulkan::Memory {
    std::uint64_t size = 0;
    std::uint32_t type = 0;
    void* host = nullptr; // calloc'd on first mapping, so large blocks cost no pages until written
    ~Memory() { std::free(host); }
};

// One slot for each renderer global that the constructor empties. A further global needs three
// changes together: a slot here, an exchange in the constructor and a move back in the destructor.
struct FakeVulkan::SavedState {
    vk::DeviceContext context;
    vk::GlobalEntryPoints entry;
    vk::Presentation presentation;
    vk::RebuildState rebuild;
    vk::MemoryAllocator allocator;
    vk::PipelineCacheState cache;
    vk::FrameState frames;
    vk::UIPass::State ui;
    vk::Display::State display;
    vk::MoviePass::State movie;
    vk::TextureCache sceneTextures;
    vk::WaterPass::State water;
    vk::DeferredEffects::State glow;
    vk::PostProcess::State post;
    vk::HeatShimmer::State heat;
    vk::RiftVortex::State rift;
    vk::HaloPass::State halos;
    vk::ObjectShadowPass::State objectShadows;
    vk::ShadowMaskPass::State shadowMasks;
    vk::DebugPass::State debug;
    vk::TransparentPass::State transparent;
    vk::Scene::GpuState sceneGpu;
    VkFormat passFormat = VK_FORMAT_UNDEFINED;
};

namespace {

// The kit that is alive, or null between kits. The entry points use it unchecked, so renderer
// calls have to end before the kit does.
FakeVulkan* current = nullptr;
// Only its address is used, as a non-null window pointer; the hooks ignore the window they are
// given.
char windowStandIn = 0;

// Turns a number into a handle and AsValue turns it back. The value is no address, so a handle may
// be compared and looked up but never dereferenced. The casts need a 64-bit build, where Vulkan's
// non-dispatchable handles are pointers too.
template <typename Handle> Handle AsHandle(std::uint64_t value) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}
template <typename Handle> std::uint64_t AsValue(Handle handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

// Physical devices and queues are handles the kit derives from indices; they are never "created".
constexpr std::uint64_t AdapterBase = 0x100;
constexpr std::uint64_t QueueBase = 0x200;

// Vulkan's two-call listing. Without an output array it reports how many items there are; with one
// it copies what fits. Three items and room for two copy two, set the count to 2 and return
// VK_INCOMPLETE.
template <typename T> VkResult Enumerate(const std::vector<T>& items, std::uint32_t* count, T* out) {
    if (!out) {
        *count = static_cast<std::uint32_t>(items.size());
        return VK_SUCCESS;
    }
    // On entry the count is the caller's capacity, so it is read here before it is overwritten
    // with the number copied.
    const std::uint32_t n = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(items.size()));
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = items[i];
    *count = n;
    return n < items.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

std::vector<VkExtensionProperties> ExtensionList(const std::vector<std::string>& names) {
    std::vector<VkExtensionProperties> list;
    for (const std::string& name : names) {
        VkExtensionProperties properties{};
        // Copies at most one byte less than the field; the zeroed structure provides the
        // terminator.
        std::strncpy(properties.extensionName, name.c_str(), VK_MAX_EXTENSION_NAME_SIZE - 1);
        properties.specVersion = 1;
        list.push_back(properties);
    }
    return list;
}

// The adapter that the latest vkCreateDevice chose. Memory types and pipeline cache data are read
// from it, because those calls receive a device and not a physical device.
const FakeAdapter& ChosenAdapter() {
    return current->adapters.at(current->device.adapter);
}

// Entry points.

VKAPI_ATTR VkResult VKAPI_CALL CreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*,
                                              VkInstance* instance) {
    // The planned result comes first, so a scripted failure leaves no live object and no recorded
    // arguments. VK_SUCCESS is 0, so any other code returns here, positive status codes included.
    if (const VkResult result = current->Scripted("vkCreateInstance"))
        return result;
    current->enabledInstanceExtensions.assign(info->ppEnabledExtensionNames,
                                              info->ppEnabledExtensionNames + info->enabledExtensionCount);
    // The application info is optional in Vulkan; 0 records that none was given.
    current->instanceApiVersion = info->pApplicationInfo ? info->pApplicationInfo->apiVersion : 0;
    *instance = AsHandle<VkInstance>(current->NewObject("instance"));
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateInstanceExtensionProperties(const char*, std::uint32_t* count,
                                                                    VkExtensionProperties* out) {
    if (const VkResult result = current->Scripted("vkEnumerateInstanceExtensionProperties"))
        return result;
    // The list is built anew for the count and for the fetch, so both follow what the test has set
    // at that moment.
    return Enumerate(ExtensionList(current->instanceExtensions), count, out);
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateInstanceVersion(std::uint32_t* version) {
    if (const VkResult result = current->Scripted("vkEnumerateInstanceVersion"))
        return result;
    *version = current->loaderVersion;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyInstance(VkInstance instance, const VkAllocationCallbacks*) {
    // The destroy functions end in DestroyObject, which accepts null and fails the test when the
    // object is not alive.
    current->DestroyObject(AsValue(instance));
}

VKAPI_ATTR VkResult VKAPI_CALL EnumeratePhysicalDevices(VkInstance, std::uint32_t* count,
                                                        VkPhysicalDevice* out) {
    if (const VkResult result = current->Scripted("vkEnumeratePhysicalDevices"))
        return result;
    std::vector<VkPhysicalDevice> handles;
    // An adapter's handle is the base plus its index, so the second one is 0x101; AdapterOf
    // subtracts the base again.
    for (std::size_t i = 0; i < current->adapters.size(); ++i)
        handles.push_back(AsHandle<VkPhysicalDevice>(AdapterBase + i));
    return Enumerate(handles, count, out);
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceProperties(VkPhysicalDevice adapter,
                                                       VkPhysicalDeviceProperties* out) {
    *out = current->AdapterOf(adapter).properties;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFeatures(VkPhysicalDevice adapter,
                                                     VkPhysicalDeviceFeatures* out) {
    *out = current->AdapterOf(adapter).features;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFeatures2(VkPhysicalDevice handle,
                                                      VkPhysicalDeviceFeatures2* out) {
    const FakeAdapter& adapter = current->AdapterOf(handle);
    out->features = adapter.features;
    // Vulkan's extension structures all begin with sType and pNext, which lets the chain be walked
    // through the base type. Structures of a kind not handled here stay as the caller filled them.
    for (auto* next = static_cast<VkBaseOutStructure*>(out->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) {
            auto* features = reinterpret_cast<VkPhysicalDeviceVulkan13Features*>(next);
            // Three features are answered; the other fields of the structure keep the caller's
            // values.
            features->dynamicRendering = adapter.dynamicRendering;
            features->synchronization2 = adapter.synchronization2;
            features->shaderDemoteToHelperInvocation = adapter.demoteToHelperInvocation;
        } else if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT) {
            auto* features = reinterpret_cast<VkPhysicalDeviceDepthBiasControlFeaturesEXT*>(next);
            features->depthBiasControl = adapter.depthBias.depthBiasControl;
            features->leastRepresentableValueForceUnormRepresentation =
                adapter.depthBias.leastRepresentableValueForceUnormRepresentation;
            features->floatRepresentation = adapter.depthBias.floatRepresentation;
            features->depthBiasExact = adapter.depthBias.depthBiasExact;
        }
    }
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceFormatProperties(VkPhysicalDevice adapter, VkFormat format,
                                                             VkFormatProperties* out) {
    const auto& formats = current->AdapterOf(adapter).formats;
    // A format that is not in the map gets all-zero properties, which in Vulkan means that no use
    // of it is supported. A test takes a format away by erasing its entry.
    const auto found = formats.find(format);
    *out = found == formats.end() ? VkFormatProperties{} : found->second;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceMemoryProperties(VkPhysicalDevice adapter,
                                                             VkPhysicalDeviceMemoryProperties* out) {
    *out = current->AdapterOf(adapter).memory;
}

VKAPI_ATTR void VKAPI_CALL GetPhysicalDeviceQueueFamilyProperties(VkPhysicalDevice adapter,
                                                                  std::uint32_t* count,
                                                                  VkQueueFamilyProperties* out) {
    std::vector<VkQueueFamilyProperties> families;
    // The kit's families hold only flags, a count and presentation support. The 64 timestamp bits
    // and the 1x1x1 transfer granularity are the same for each family.
    for (const FakeQueueFamily& family : current->AdapterOf(adapter).families)
        families.push_back(VkQueueFamilyProperties{family.flags, family.count, 64, {1, 1, 1}});
    Enumerate(families, count, out);
}

VKAPI_ATTR VkResult VKAPI_CALL EnumerateDeviceExtensionProperties(VkPhysicalDevice adapter, const char*,
                                                                  std::uint32_t* count,
                                                                  VkExtensionProperties* out) {
    if (const VkResult result = current->Scripted("vkEnumerateDeviceExtensionProperties"))
        return result;
    return Enumerate(ExtensionList(current->AdapterOf(adapter).extensions), count, out);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDevice(VkPhysicalDevice adapter, const VkDeviceCreateInfo* info,
                                            const VkAllocationCallbacks*, VkDevice* device) {
    if (const VkResult result = current->Scripted("vkCreateDevice"))
        return result;
    // A fresh record replaces the last one as a whole, so features or extensions of an earlier
    // device do not linger.
    FakeVulkan::DeviceRecord record;
    // The reverse of the enumeration: handle 0x101 gives adapter 1.
    record.adapter = static_cast<std::uint32_t>(AsValue(adapter) - AdapterBase);
    for (std::uint32_t i = 0; i < info->queueCreateInfoCount; ++i)
        record.queueFamilies.push_back(info->pQueueCreateInfos[i].queueFamilyIndex);
    record.extensions.assign(info->ppEnabledExtensionNames,
                             info->ppEnabledExtensionNames + info->enabledExtensionCount);
    // The core features are optional here and keep the record's defaults when the pointer is null.
    if (info->pEnabledFeatures)
        record.features = *info->pEnabledFeatures;
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext) {
        if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES) {
            record.features13 = *reinterpret_cast<const VkPhysicalDeviceVulkan13Features*>(next);
        } else if (next->sType == VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT) {
            // Kept apart from the values, so a test can tell a structure chained with its features
            // off from one that was not chained.
            record.depthBiasChained = true;
            record.depthBias = *reinterpret_cast<const VkPhysicalDeviceDepthBiasControlFeaturesEXT*>(next);
        }
    }
    // The copied structures still point into the caller's chain, which need not outlive the call,
    // so the links are cut before the record is stored.
    record.features13.pNext = nullptr;
    record.depthBias.pNext = nullptr;
    current->device = record;
    *device = AsHandle<VkDevice>(current->NewObject("device"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroySurface(VkInstance, VkSurfaceKHR surface, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(surface));
}

VKAPI_ATTR VkResult VKAPI_CALL GetSurfaceSupport(VkPhysicalDevice adapter, std::uint32_t family, VkSurfaceKHR,
                                                 VkBool32* supported) {
    // The surface plays no part in the answer: whether a family can present is a flag of the
    // family.
    if (const VkResult result = current->Scripted("vkGetPhysicalDeviceSurfaceSupportKHR"))
        return result;
    *supported = current->AdapterOf(adapter).families.at(family).present ? VK_TRUE : VK_FALSE;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL GetSurfaceCapabilities(VkPhysicalDevice, VkSurfaceKHR,
                                                      VkSurfaceCapabilitiesKHR* capabilities) {
    if (const VkResult result = current->Scripted("vkGetPhysicalDeviceSurfaceCapabilitiesKHR"))
        return result;
    *capabilities = current->surfaceCapabilities;
    // A 0x0 extent stands for "as large as the window", which is what the default capabilities
    // leave. With a 1280x720 window the surface reports 1280x720; a test sets another extent to
    // make the two differ.
    if (capabilities->currentExtent.width == 0 && capabilities->currentExtent.height == 0)
        capabilities->currentExtent = {static_cast<std::uint32_t>(current->windowWidth),
                                       static_cast<std::uint32_t>(current->windowHeight)};
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL GetSurfaceFormats(VkPhysicalDevice adapter, VkSurfaceKHR, std::uint32_t* count,
                                                 VkSurfaceFormatKHR* out) {
    if (const VkResult result = current->Scripted("vkGetPhysicalDeviceSurfaceFormatsKHR"))
        return result;
    return Enumerate(current->AdapterOf(adapter).surfaceFormats, count, out);
}

VKAPI_ATTR VkResult VKAPI_CALL GetSurfacePresentModes(VkPhysicalDevice adapter, VkSurfaceKHR,
                                                      std::uint32_t* count, VkPresentModeKHR* out) {
    if (const VkResult result = current->Scripted("vkGetPhysicalDeviceSurfacePresentModesKHR"))
        return result;
    return Enumerate(current->AdapterOf(adapter).presentModes, count, out);
}

VKAPI_ATTR void VKAPI_CALL DestroyDevice(VkDevice device, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(device));
}

VKAPI_ATTR VkResult VKAPI_CALL DeviceWaitIdle(VkDevice) {
    // Submitted work is complete as soon as it is submitted, so there is nothing to wait for and
    // only a planned failure matters.
    return current->Scripted("vkDeviceWaitIdle");
}

// The handle encodes the family and the index, so the same queue gets the same handle each time:
// family 1, queue 2 is 0x200 + 16 + 2 = 0x212. Indices have to stay below 16 to keep families
// apart.
VKAPI_ATTR void VKAPI_CALL GetDeviceQueue(VkDevice, std::uint32_t family, std::uint32_t index,
                                          VkQueue* queue) {
    *queue = AsHandle<VkQueue>(QueueBase + family * 16 + index);
}

VKAPI_ATTR VkResult VKAPI_CALL AllocateMemory(VkDevice, const VkMemoryAllocateInfo* info,
                                              const VkAllocationCallbacks*, VkDeviceMemory* memory) {
    if (const VkResult result = current->Scripted("vkAllocateMemory"))
        return result;
    bool dedicated = false;
    // Looks only for the presence of the structure in the chain; the buffer or image it names is
    // not compared with anything.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
        dedicated = dedicated || next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    // This list is the history for the test and keeps its entry after the memory is freed, while
    // `memories` holds just the live blocks.
    current->allocations.push_back({info->allocationSize, info->memoryTypeIndex, dedicated});
    const std::uint64_t handle = current->NewObject("memory");
    auto record = std::make_unique<FakeVulkan::Memory>();
    record->size = info->allocationSize;
    record->type = info->memoryTypeIndex;
    current->memories[handle] = std::move(record);
    *memory = AsHandle<VkDeviceMemory>(handle);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL FreeMemory(VkDevice, VkDeviceMemory memory, const VkAllocationCallbacks*) {
    // Freeing a null handle does nothing, as in Vulkan.
    if (!memory)
        return;
    // Destroys the record and with it the host block, so pointers from vkMapMemory end here.
    current->memories.erase(AsValue(memory));
    current->DestroyObject(AsValue(memory));
}

VKAPI_ATTR VkResult VKAPI_CALL MapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize,
                                         VkMemoryMapFlags, void** data) {
    if (const VkResult result = current->Scripted("vkMapMemory"))
        return result;
    FakeVulkan::Memory& record = *current->memories.at(AsValue(memory));
    // The type index was given for the adapter the device was created on, so the flags have to be
    // read from that adapter.
    const VkMemoryPropertyFlags flags = ChosenAdapter().memory.memoryTypes[record.type].propertyFlags;
    // Reports a test failure and goes on, so the caller still gets usable memory.
    EXPECT_NE(flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT, 0u) << "mapping memory the host cannot see";
    // The block is made once and kept until the memory is freed. Unmapping does nothing, so bytes
    // written earlier are there again at the next mapping, at the same address. The mapped size is
    // ignored because the whole block is there.
    if (!record.host)
        record.host = std::calloc(1, record.size);
    *data = static_cast<std::uint8_t*>(record.host) + offset;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL UnmapMemory(VkDevice, VkDeviceMemory) {}

VKAPI_ATTR VkResult VKAPI_CALL FlushMappedMemoryRanges(VkDevice, std::uint32_t count,
                                                       const VkMappedMemoryRange* ranges) {
    if (const VkResult result = current->Scripted("vkFlushMappedMemoryRanges"))
        return result;
    // The ranges are only noted for the test. Host writes go straight into the block, so no data
    // has to move.
    current->flushes.insert(current->flushes.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateBuffer(VkDevice, const VkBufferCreateInfo* info,
                                            const VkAllocationCallbacks*, VkBuffer* buffer) {
    if (const VkResult result = current->Scripted("vkCreateBuffer"))
        return result;
    const std::uint64_t handle = current->NewObject("buffer");
    // The size is stored twice: here in creation order for the test, and below by handle for the
    // memory requirements query.
    current->bufferSizes.push_back(info->size);
    current->objectSizes[handle] = info->size;
    *buffer = AsHandle<VkBuffer>(handle);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(buffer));
}

// Fills in the requirements that the test's rules give an object. Shared by buffers and images,
// each with rules of its own.
void FillRequirements(const FakeRequirements& rules, std::uint64_t objectSize, VkMemoryRequirements2* out) {
    // Rounds the size up to the alignment: with 64, a size of 100 becomes 163 / 64 * 64 = 128, and
    // 128 stays 128. The alignment must not be 0.
    out->memoryRequirements.size = (objectSize + rules.alignment - 1) / rules.alignment * rules.alignment;
    out->memoryRequirements.alignment = rules.alignment;
    out->memoryRequirements.memoryTypeBits = rules.typeBits;
    for (auto* next = static_cast<VkBaseOutStructure*>(out->pNext); next; next = next->pNext)
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS) {
            auto* dedicated = reinterpret_cast<VkMemoryDedicatedRequirements*>(next);
            dedicated->requiresDedicatedAllocation = rules.requiresDedicated;
            // An object that requires its own allocation also prefers one, so a caller that looks
            // at just one of the flags still gets a consistent answer.
            dedicated->prefersDedicatedAllocation = rules.prefersDedicated || rules.requiresDedicated;
        }
}

VKAPI_ATTR void VKAPI_CALL GetBufferMemoryRequirements2(VkDevice, const VkBufferMemoryRequirementsInfo2* info,
                                                        VkMemoryRequirements2* out) {
    // The size is looked up by handle, and DestroyObject removes it, so asking about a destroyed
    // buffer throws.
    FillRequirements(current->bufferRequirements, current->objectSizes.at(AsValue(info->buffer)), out);
}

VKAPI_ATTR VkResult VKAPI_CALL BindBufferMemory(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) {
    // Which memory and offset the buffer was bound to is not kept; the call exists to be counted
    // or to fail on request.
    return current->Scripted("vkBindBufferMemory");
}

VKAPI_ATTR VkResult VKAPI_CALL CreateImage(VkDevice, const VkImageCreateInfo* info,
                                           const VkAllocationCallbacks*, VkImage* image) {
    if (const VkResult result = current->Scripted("vkCreateImage"))
        return result;
    FakeVulkan::ImageRecord record;
    record.flags = info->flags;
    record.format = info->format;
    record.usage = info->usage;
    // The list of view formats is optional; without it the record's list stays empty.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
        if (next->sType == VK_STRUCTURE_TYPE_IMAGE_FORMAT_LIST_CREATE_INFO) {
            const auto* list = reinterpret_cast<const VkImageFormatListCreateInfo*>(next);
            record.viewFormats.assign(list->pViewFormats, list->pViewFormats + list->viewFormatCount);
        }
    record.mipLevels = info->mipLevels;
    record.extent = info->extent;
    const std::uint64_t handle = current->NewObject("image");
    record.handle = AsHandle<VkImage>(handle);
    current->images.push_back(record);
    // A plain estimate of 4 bytes per texel of the top level, whatever the format, mip levels or
    // layers: 256x128 gives 131072 bytes. The width is widened to 64 bits before the product is
    // taken.
    current->objectSizes[handle] = std::uint64_t{info->extent.width} * info->extent.height * 4;
    *image = AsHandle<VkImage>(handle);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(image));
}

VKAPI_ATTR void VKAPI_CALL GetImageMemoryRequirements2(VkDevice, const VkImageMemoryRequirementsInfo2* info,
                                                       VkMemoryRequirements2* out) {
    FillRequirements(current->imageRequirements, current->objectSizes.at(AsValue(info->image)), out);
}

VKAPI_ATTR VkResult VKAPI_CALL BindImageMemory(VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
    return current->Scripted("vkBindImageMemory");
}

VKAPI_ATTR VkResult VKAPI_CALL CreateImageView(VkDevice, const VkImageViewCreateInfo* info,
                                               const VkAllocationCallbacks*, VkImageView* view) {
    if (const VkResult result = current->Scripted("vkCreateImageView"))
        return result;
    current->viewFormats.push_back(info->format);
    *view = AsHandle<VkImageView>(current->NewObject("image view"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyImageView(VkDevice, VkImageView view, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(view));
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSampler(VkDevice, const VkSamplerCreateInfo* info,
                                             const VkAllocationCallbacks*, VkSampler* sampler) {
    if (const VkResult result = current->Scripted("vkCreateSampler"))
        return result;
    current->samplers.push_back(*info);
    *sampler = AsHandle<VkSampler>(current->NewObject("sampler"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroySampler(VkDevice, VkSampler sampler, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(sampler));
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDescriptorSetLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo*,
                                                         const VkAllocationCallbacks*,
                                                         VkDescriptorSetLayout* layout) {
    if (const VkResult result = current->Scripted("vkCreateDescriptorSetLayout"))
        return result;
    *layout = AsHandle<VkDescriptorSetLayout>(current->NewObject("descriptor set layout"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyDescriptorSetLayout(VkDevice, VkDescriptorSetLayout layout,
                                                      const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(layout));
}

VKAPI_ATTR VkResult VKAPI_CALL CreatePipelineCache(VkDevice, const VkPipelineCacheCreateInfo* info,
                                                   const VkAllocationCallbacks*, VkPipelineCache* cache) {
    // Noted before the planned result, so the list also shows attempts that fail, such as a first
    // try with stored data followed by a retry without it.
    current->initialCacheSizes.push_back(info->initialDataSize);
    if (const VkResult result = current->Scripted("vkCreatePipelineCache"))
        return result;
    // Only a call that brings data is refused, so a caller that falls back to an empty cache
    // succeeds.
    if (info->initialDataSize > 0 && current->rejectInitialCacheData)
        return VK_ERROR_INITIALIZATION_FAILED;
    *cache = AsHandle<VkPipelineCache>(current->NewObject("pipeline cache"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyPipelineCache(VkDevice, VkPipelineCache cache,
                                                const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(cache));
}

VKAPI_ATTR VkResult VKAPI_CALL GetPipelineCacheData(VkDevice, VkPipelineCache, std::size_t* size,
                                                    void* data) {
    if (const VkResult result = current->Scripted("vkGetPipelineCacheData"))
        return result;
    // Without data from the test, the answer is the bare 32-byte header for the chosen adapter,
    // which a check of vendor, device and UUID accepts.
    const std::vector<std::uint8_t> header = PipelineCacheData(ChosenAdapter().properties);
    const std::vector<std::uint8_t>& bytes =
        current->pipelineCacheData.empty() ? header : current->pipelineCacheData;
    // The size query can be made to disagree with the fetch. If reportedCacheSize says 100 and
    // there are 32 bytes, the fetch copies 32 and sets the size to 32, as if the cache had shrunk
    // between the calls.
    if (!data) {
        *size = current->reportedCacheSize.value_or(bytes.size());
        return VK_SUCCESS;
    }
    // Never copies more than the caller has room for: 16 bytes of room for 32 bytes of data gives
    // 16 bytes and VK_INCOMPLETE.
    const std::size_t n = std::min(*size, bytes.size());
    std::memcpy(data, bytes.data(), n);
    *size = n;
    return n < bytes.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL CmdPipelineBarrier2(VkCommandBuffer, const VkDependencyInfo* dependency) {
    // Global memory barriers are only counted, while image barriers are kept in full, in recording
    // order.
    current->memoryBarriers += static_cast<int>(dependency->memoryBarrierCount);
    current->barriers.insert(current->barriers.end(), dependency->pImageMemoryBarriers,
                             dependency->pImageMemoryBarriers + dependency->imageMemoryBarrierCount);
}

VKAPI_ATTR void VKAPI_CALL CmdCopyBufferToImage(VkCommandBuffer, VkBuffer, VkImage image,
                                                VkImageLayout layout, std::uint32_t count,
                                                const VkBufferImageCopy* regions) {
    EXPECT_EQ(layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // One entry per call with its regions together, unlike the other copy commands, which add one
    // entry per region.
    current->copies.push_back({image, std::vector<VkBufferImageCopy>(regions, regions + count)});
}

VKAPI_ATTR void VKAPI_CALL CmdCopyBuffer(VkCommandBuffer, VkBuffer source, VkBuffer target, std::uint32_t count,
                                         const VkBufferCopy* regions) {
    // Each region becomes its own entry with source and target repeated, so a test counts regions
    // and not calls.
    for (std::uint32_t i = 0; i < count; ++i)
        current->bufferCopies.push_back({source, target, regions[i]});
}

VKAPI_ATTR void VKAPI_CALL CmdBlitImage(VkCommandBuffer, VkImage source, VkImageLayout, VkImage target,
                                        VkImageLayout, std::uint32_t count, const VkImageBlit* regions,
                                        VkFilter filter) {
    for (std::uint32_t i = 0; i < count; ++i)
        current->blits.push_back({source, target, regions[i], filter});
}

VKAPI_ATTR void VKAPI_CALL CmdCopyImage(VkCommandBuffer, VkImage source, VkImageLayout sourceLayout, VkImage target,
                                        VkImageLayout targetLayout, std::uint32_t count, const VkImageCopy* regions) {
    // The kit insists on the dedicated transfer layouts. Vulkan would also take the general layout
    // here, but a test that uses it fails.
    EXPECT_EQ(sourceLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(targetLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    for (std::uint32_t i = 0; i < count; ++i)
        current->imageCopies.push_back({source, target, regions[i]});
}

VKAPI_ATTR VkResult VKAPI_CALL CreateDescriptorPool(VkDevice, const VkDescriptorPoolCreateInfo* info,
                                                    const VkAllocationCallbacks*, VkDescriptorPool* pool) {
    if (const VkResult result = current->Scripted("vkCreateDescriptorPool"))
        return result;
    const std::uint64_t handle = current->NewObject("descriptor pool");
    // Holds how many more sets each pool can give. Only the number of sets is limited, not the
    // descriptors of each type.
    current->poolRoom[handle] = info->maxSets;
    // Keeps the size of the latest pool only.
    current->descriptorPoolSets = info->maxSets;
    *pool = AsHandle<VkDescriptorPool>(handle);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyDescriptorPool(VkDevice, VkDescriptorPool pool,
                                                 const VkAllocationCallbacks*) {
    // Destroying a pool frees the sets it still holds.
    for (auto set = current->setPools.begin(); set != current->setPools.end();)
        if (set->second == AsValue(pool)) {
            // The set's handle is read from the map entry, so it has to be used before the entry
            // is erased.
            current->DestroyObject(set->first);
            // Erasing returns the next entry, so the iterator advances in the other branch only;
            // doing both would skip a set.
            set = current->setPools.erase(set);
        } else {
            ++set;
        }
    current->poolRoom.erase(AsValue(pool));
    current->DestroyObject(AsValue(pool));
}

VKAPI_ATTR VkResult VKAPI_CALL AllocateDescriptorSets(VkDevice, const VkDescriptorSetAllocateInfo* info,
                                                      VkDescriptorSet* sets) {
    if (const VkResult result = current->Scripted("vkAllocateDescriptorSets"))
        return result;
    // A reference, so that the subtraction below changes the pool's own count.
    std::uint32_t& room = current->poolRoom.at(AsValue(info->descriptorPool));
    // All or nothing: with room for 2, a request for 3 makes no set, leaves the room at 2 and
    // returns the error that tells a caller to use another pool.
    if (room < info->descriptorSetCount)
        return VK_ERROR_OUT_OF_POOL_MEMORY;
    room -= info->descriptorSetCount;
    for (std::uint32_t i = 0; i < info->descriptorSetCount; ++i) {
        const std::uint64_t handle = current->NewObject("descriptor set");
        // Remembers the owning pool, which vkFreeDescriptorSets checks and vkDestroyDescriptorPool
        // uses to find the sets that are left.
        current->setPools[handle] = AsValue(info->descriptorPool);
        sets[i] = AsHandle<VkDescriptorSet>(handle);
    }
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL FreeDescriptorSets(VkDevice, VkDescriptorPool pool, std::uint32_t count,
                                                  const VkDescriptorSet* sets) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // An unknown set reads as pool 0 here, so it is reported as a failed expectation and does
        // not throw.
        EXPECT_EQ(current->setPools[AsValue(sets[i])], AsValue(pool)) << "a set freed into another pool";
        current->setPools.erase(AsValue(sets[i]));
        current->DestroyObject(AsValue(sets[i]));
    }
    // Gives the room back, so the pool can hand out that many sets again.
    current->poolRoom.at(AsValue(pool)) += count;
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL UpdateDescriptorSets(VkDevice, std::uint32_t count,
                                                const VkWriteDescriptorSet* writes, std::uint32_t,
                                                const VkCopyDescriptorSet*) {
    // Only writes that carry image information are noted, with their first image; buffer writes
    // leave no entry.
    for (std::uint32_t i = 0; i < count; ++i)
        if (writes[i].pImageInfo)
            current->descriptorWrites.push_back(writes[i].pImageInfo[0]);
}

VKAPI_ATTR VkResult VKAPI_CALL InvalidateMappedMemoryRanges(VkDevice, std::uint32_t count,
                                                            const VkMappedMemoryRange* ranges) {
    if (const VkResult result = current->Scripted("vkInvalidateMappedMemoryRanges"))
        return result;
    // As with flushes, only the ranges are kept: the host block is the single copy of the data, so
    // there is nothing to refresh.
    current->invalidations.insert(current->invalidations.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateCommandPool(VkDevice, const VkCommandPoolCreateInfo*,
                                                 const VkAllocationCallbacks*, VkCommandPool* pool) {
    if (const VkResult result = current->Scripted("vkCreateCommandPool"))
        return result;
    *pool = AsHandle<VkCommandPool>(current->NewObject("command pool"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyCommandPool(VkDevice, VkCommandPool pool, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(pool));
}

VKAPI_ATTR VkResult VKAPI_CALL ResetCommandPool(VkDevice, VkCommandPool, VkCommandPoolResetFlags) {
    // Resetting does not clear the recorded draws, barriers or copies; they pile up over frames
    // until the test clears them.
    return current->Scripted("vkResetCommandPool");
}

VKAPI_ATTR VkResult VKAPI_CALL AllocateCommandBuffers(VkDevice, const VkCommandBufferAllocateInfo* info,
                                                      VkCommandBuffer* buffers) {
    if (const VkResult result = current->Scripted("vkAllocateCommandBuffers"))
        return result;
    // Command buffers go with their pool: handles that are never counted as live.
    static std::uint64_t next = 0x7000000;
    // The counter is static and steps before use, so the first handle is 0x7000010 and later kits
    // go on from where the last one stopped.
    for (std::uint32_t i = 0; i < info->commandBufferCount; ++i)
        buffers[i] = AsHandle<VkCommandBuffer>(next += 0x10);
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL BeginCommandBuffer(VkCommandBuffer, const VkCommandBufferBeginInfo*) {
    return current->Scripted("vkBeginCommandBuffer");
}

VKAPI_ATTR VkResult VKAPI_CALL EndCommandBuffer(VkCommandBuffer) {
    return current->Scripted("vkEndCommandBuffer");
}

VKAPI_ATTR VkResult VKAPI_CALL CreateFence(VkDevice, const VkFenceCreateInfo* info,
                                           const VkAllocationCallbacks*, VkFence* fence) {
    if (const VkResult result = current->Scripted("vkCreateFence"))
        return result;
    const std::uint64_t handle = current->NewObject("fence");
    // A fence created signaled lets the first wait succeed before anything has been submitted, as
    // a frame loop that waits at its start needs.
    current->fences[handle] = (info->flags & VK_FENCE_CREATE_SIGNALED_BIT) != 0;
    *fence = AsHandle<VkFence>(handle);
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyFence(VkDevice, VkFence fence, const VkAllocationCallbacks*) {
    current->fences.erase(AsValue(fence));
    current->DestroyObject(AsValue(fence));
}

VKAPI_ATTR VkResult VKAPI_CALL ResetFences(VkDevice, std::uint32_t count, const VkFence* fences) {
    if (const VkResult result = current->Scripted("vkResetFences"))
        return result;
    for (std::uint32_t i = 0; i < count; ++i)
        current->fences[AsValue(fences[i])] = false;
    return VK_SUCCESS;
}

// Never blocks, whatever the timeout. A submit signals its fence at once, so a fence that is
// unsignaled here has no work on the way and the answer is VK_TIMEOUT straight away. It answers as
// a wait for all the fences.
VKAPI_ATTR VkResult VKAPI_CALL WaitForFences(VkDevice, std::uint32_t count, const VkFence* fences, VkBool32,
                                             std::uint64_t) {
    if (const VkResult result = current->Scripted("vkWaitForFences"))
        return result;
    for (std::uint32_t i = 0; i < count; ++i)
        if (!current->fences[AsValue(fences[i])])
            return VK_TIMEOUT;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL GetFenceStatus(VkDevice, VkFence fence) {
    if (const VkResult result = current->Scripted("vkGetFenceStatus"))
        return result;
    // A plain query of the same flag: VK_NOT_READY until a submit has been given this fence.
    return current->fences[AsValue(fence)] ? VK_SUCCESS : VK_NOT_READY;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*,
                                               const VkAllocationCallbacks*, VkSemaphore* semaphore) {
    if (const VkResult result = current->Scripted("vkCreateSemaphore"))
        return result;
    *semaphore = AsHandle<VkSemaphore>(current->NewObject("semaphore"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroySemaphore(VkDevice, VkSemaphore semaphore, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(semaphore));
}

VKAPI_ATTR VkResult VKAPI_CALL CreateSwapchain(VkDevice, const VkSwapchainCreateInfoKHR* info,
                                               const VkAllocationCallbacks*, VkSwapchainKHR* swapchain) {
    FakeVulkan::SwapchainRecord record;
    record.info = *info;
    // The queue families are copied out because the array belongs to the caller; the pointer in
    // the stored info is then cleared so that nobody follows it later.
    record.families.assign(info->pQueueFamilyIndices,
                           info->pQueueFamilyIndices + info->queueFamilyIndexCount);
    record.info.pQueueFamilyIndices = nullptr;
    // Stored before the planned result, so a failed creation is in the list too and a test can
    // compare the attempts.
    current->swapchains.push_back(std::move(record));
    if (const VkResult result = current->Scripted("vkCreateSwapchainKHR"))
        return result;
    *swapchain = AsHandle<VkSwapchainKHR>(current->NewObject("swapchain"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroySwapchain(VkDevice, VkSwapchainKHR swapchain,
                                            const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(swapchain));
}

VKAPI_ATTR VkResult VKAPI_CALL GetSwapchainImages(VkDevice, VkSwapchainKHR swapchain, std::uint32_t* count,
                                                  VkImage* images) {
    // Image handles follow from the swapchain's own: a swapchain 0x1000 has images 0x1001, 0x1002
    // and so on. NewObject steps by 0x10, so up to 15 images stay clear of the next object. They
    // are not tracked as live, since the swapchain owns them.
    std::vector<VkImage> handles;
    for (std::uint32_t i = 0; i < current->swapchainImageCount; ++i)
        handles.push_back(AsHandle<VkImage>(AsValue(swapchain) + 1 + i)); // owned by the swapchain
    return Enumerate(handles, count, images);
}

VKAPI_ATTR VkResult VKAPI_CALL AcquireNextImage(VkDevice, VkSwapchainKHR, std::uint64_t, VkSemaphore, VkFence,
                                                std::uint32_t* index) {
    // Images come round in turn. The counter lives on between kits, so a test cannot count on
    // index 0 coming first; the lower bound of 1 keeps the remainder defined when the image count
    // is 0.
    static std::uint32_t next = 0;
    *index = next++ % std::max<std::uint32_t>(current->swapchainImageCount, 1);
    // The index is written before this result, so a status such as VK_SUBOPTIMAL_KHR arrives with
    // a usable image.
    return current->Scripted("vkAcquireNextImageKHR");
}

VKAPI_ATTR VkResult VKAPI_CALL QueueSubmit2(VkQueue, std::uint32_t, const VkSubmitInfo2*, VkFence fence) {
    if (const VkResult result = current->Scripted("vkQueueSubmit2"))
        return result;
    // Counts only submits that succeed. A planned failure returns above and leaves the fence
    // unsignaled, so a later wait on it times out.
    ++current->submits;
    // The work counts as finished at once, which is what lets the waits answer without blocking.
    if (fence)
        current->fences[AsValue(fence)] = true;
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL QueuePresent(VkQueue, const VkPresentInfoKHR*) {
    // Counts attempts, failed ones included, unlike `submits`.
    ++current->presents;
    return current->Scripted("vkQueuePresentKHR");
}

VKAPI_ATTR VkResult VKAPI_CALL CreateShaderModule(VkDevice, const VkShaderModuleCreateInfo* info,
                                                  const VkAllocationCallbacks*, VkShaderModule* module) {
    if (const VkResult result = current->Scripted("vkCreateShaderModule"))
        return result;
    // SPIR-V is a stream of 32-bit words, so a code size that is no multiple of 4 cannot be a
    // whole module.
    EXPECT_EQ(info->codeSize % 4, 0u);
    EXPECT_EQ(info->pCode[0], 0x07230203u) << "not SPIR-V";
    *module = AsHandle<VkShaderModule>(current->NewObject("shader module"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyShaderModule(VkDevice, VkShaderModule module,
                                               const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(module));
}

VKAPI_ATTR VkResult VKAPI_CALL CreatePipelineLayout(VkDevice, const VkPipelineLayoutCreateInfo*,
                                                    const VkAllocationCallbacks*, VkPipelineLayout* layout) {
    if (const VkResult result = current->Scripted("vkCreatePipelineLayout"))
        return result;
    *layout = AsHandle<VkPipelineLayout>(current->NewObject("pipeline layout"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyPipelineLayout(VkDevice, VkPipelineLayout layout,
                                                 const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(layout));
}

VKAPI_ATTR VkResult VKAPI_CALL CreateGraphicsPipelines(VkDevice, VkPipelineCache, std::uint32_t count,
                                                       const VkGraphicsPipelineCreateInfo* infos,
                                                       const VkAllocationCallbacks*, VkPipeline* pipelines) {
    if (const VkResult result = current->Scripted("vkCreateGraphicsPipelines"))
        return result;
    for (std::uint32_t i = 0; i < count; ++i) {
        const VkGraphicsPipelineCreateInfo& info = infos[i];
        FakeVulkan::PipelineRecord record;
        // The first chained structure is taken to be the rendering info without a look at its
        // type, so callers have to chain it first.
        const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);
        // With no color attachment, as for a depth-only pipeline, or with several, the recorded
        // format keeps its default.
        if (rendering && rendering->colorAttachmentCount == 1)
            record.colorFormat = rendering->pColorAttachmentFormats[0];
        // Reads the second shader stage, so each pipeline made through this kit needs two stages.
        // The first four bytes of that stage's specialization data go into the record as they are.
        const VkSpecializationInfo* specialization = info.pStages[1].pSpecializationInfo;
        if (specialization && specialization->dataSize >= 4)
            std::memcpy(&record.srgbTarget, specialization->pData, 4);
        record.topology = info.pInputAssemblyState->topology;
        // The count is checked first, since a pipeline without color attachments has no blend
        // entry to read.
        record.blend = info.pColorBlendState->attachmentCount > 0 &&
                       info.pColorBlendState->pAttachments[0].blendEnable == VK_TRUE;
        // Only the first binding's stride is kept; pipelines that take no vertex buffer leave it
        // at the default.
        if (info.pVertexInputState->vertexBindingDescriptionCount > 0)
            record.vertexStride = info.pVertexInputState->pVertexBindingDescriptions[0].stride;
        pipelines[i] = AsHandle<VkPipeline>(current->NewObject("pipeline"));
        record.handle = pipelines[i];
        // Stored with its handle, so a test can go from a recorded draw to the state of the
        // pipeline it used.
        current->pipelines.push_back(record);
    }
    return VK_SUCCESS;
}

VKAPI_ATTR VkResult VKAPI_CALL CreateComputePipelines(VkDevice, VkPipelineCache, std::uint32_t count,
                                                      const VkComputePipelineCreateInfo*,
                                                      const VkAllocationCallbacks*, VkPipeline* pipelines) {
    if (const VkResult result = current->Scripted("vkCreateComputePipelines"))
        return result;
    // Compute pipelines are tracked as live objects but get no entry in `pipelines`.
    for (std::uint32_t i = 0; i < count; ++i)
        pipelines[i] = AsHandle<VkPipeline>(current->NewObject("pipeline"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL CmdClearDepthStencilImage(VkCommandBuffer, VkImage, VkImageLayout,
                                                     const VkClearDepthStencilValue*, std::uint32_t,
                                                     const VkImageSubresourceRange*) {
    // Such commands are counted under their name without the vkCmd prefix, which is the key a test
    // looks up.
    ++current->commands["ClearDepthStencilImage"];
}

VKAPI_ATTR void VKAPI_CALL CmdDispatch(VkCommandBuffer, std::uint32_t x, std::uint32_t, std::uint32_t) {
    // Keeps the group count in x only; y and z are dropped.
    current->dispatches.push_back(x);
}

VKAPI_ATTR VkResult VKAPI_CALL CreateQueryPool(VkDevice, const VkQueryPoolCreateInfo* info,
                                               const VkAllocationCallbacks*, VkQueryPool* pool) {
    if (const VkResult result = current->Scripted("vkCreateQueryPool"))
        return result;
    EXPECT_EQ(info->queryType, VK_QUERY_TYPE_OCCLUSION);
    // Keeps the number of queries of each pool in creation order; the pool's handle is not stored
    // with it.
    current->queryPools.push_back(info->queryCount);
    *pool = AsHandle<VkQueryPool>(current->NewObject("query pool"));
    return VK_SUCCESS;
}

VKAPI_ATTR void VKAPI_CALL DestroyQueryPool(VkDevice, VkQueryPool pool, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(pool));
}

VKAPI_ATTR VkResult VKAPI_CALL GetQueryPoolResults(VkDevice, VkQueryPool, std::uint32_t first, std::uint32_t count,
                                                   std::size_t size, void* data, VkDeviceSize stride,
                                                   VkQueryResultFlags flags) {
    // Unlike the other calls, only errors, which are negative, stop here. A planned VK_NOT_READY
    // is positive, so the words are still written and the code is returned with them, the way
    // Vulkan answers when some queries are unfinished.
    const VkResult result = current->Scripted("vkGetQueryPoolResults");
    if (result < 0)
        return result;
    EXPECT_EQ(flags, VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // Each query takes two 64-bit words, the value and then its availability, so the stride is 16
    // bytes and 3 queries need at least 48.
    EXPECT_EQ(stride, 16u);
    EXPECT_GE(size, count * 16u);
    auto* words = static_cast<std::uint64_t*>(data);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t query = first + i;
        // The test's results are indexed by the absolute query number: first = 4 and i = 1 read
        // entry 5. A query past the end reads as value 0 and not available.
        const auto entry = query < current->queryResults.size() ? current->queryResults[query]
                                                                 : std::pair<std::uint64_t, std::uint64_t>{0, 0};
        words[2 * i] = entry.first;
        words[2 * i + 1] = entry.second;
    }
    return result;
}

VKAPI_ATTR void VKAPI_CALL CmdResetQueryPool(VkCommandBuffer, VkQueryPool, std::uint32_t first, std::uint32_t count) {
    current->queryResets.emplace_back(first, count);
}

VKAPI_ATTR void VKAPI_CALL CmdBeginQuery(VkCommandBuffer, VkQueryPool, std::uint32_t query,
                                         VkQueryControlFlags flags) {
    // The flags are kept with the query number, so a test can see whether a precise count was
    // asked for.
    current->queriesBegun.emplace_back(query, flags);
}

VKAPI_ATTR void VKAPI_CALL CmdEndQuery(VkCommandBuffer, VkQueryPool, std::uint32_t) {
    ++current->queriesEnded;
}

VKAPI_ATTR void VKAPI_CALL DestroyPipeline(VkDevice, VkPipeline pipeline, const VkAllocationCallbacks*) {
    current->DestroyObject(AsValue(pipeline));
}

// The latest pipeline and set 0, shared by all command buffers and cleared neither when recording
// begins nor when a new kit starts. A draw is therefore credited to the last bind in call order.
VkPipeline boundPipeline = VK_NULL_HANDLE;
VkDescriptorSet boundSet = VK_NULL_HANDLE;

VKAPI_ATTR void VKAPI_CALL CmdBeginRendering(VkCommandBuffer, const VkRenderingInfo* info) {
    // Needs a depth attachment in this case. The clear color of the entry stays empty because
    // there is none to record.
    if (info->colorAttachmentCount == 0) { // a depth-only rendering (shadow maps): its depth attachment
        const VkRenderingAttachmentInfo& depth = *info->pDepthAttachment;
        current->renderings.push_back({depth.imageView, depth.loadOp, {}, info->renderArea.extent});
        return;
    }
    // With several color attachments only the first is recorded; the extent is that of the render
    // area and not of the image.
    const VkRenderingAttachmentInfo& attachment = info->pColorAttachments[0];
    current->renderings.push_back(
        {attachment.imageView, attachment.loadOp, attachment.clearValue.color, info->renderArea.extent});
}

VKAPI_ATTR void VKAPI_CALL CmdEndRendering(VkCommandBuffer) {}

VKAPI_ATTR void VKAPI_CALL CmdBindPipeline(VkCommandBuffer, VkPipelineBindPoint, VkPipeline pipeline) {
    ++current->commands["BindPipeline"];
    boundPipeline = pipeline;
}

VKAPI_ATTR void VKAPI_CALL CmdBindDescriptorSets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout,
                                                 std::uint32_t first, std::uint32_t,
                                                 const VkDescriptorSet* sets, std::uint32_t,
                                                 const std::uint32_t*) {
    ++current->commands["BindDescriptorSets"];
    // Only set 0 is followed: binding sets from index 1 up leaves the set that draws are credited
    // to unchanged.
    if (first == 0)
        boundSet = sets[0];
}

VKAPI_ATTR void VKAPI_CALL CmdBindVertexBuffers(VkCommandBuffer, std::uint32_t, std::uint32_t,
                                                const VkBuffer*, const VkDeviceSize*) {
    ++current->commands["BindVertexBuffers"];
}

VKAPI_ATTR void VKAPI_CALL CmdPushConstants(VkCommandBuffer, VkPipelineLayout, VkShaderStageFlags,
                                            std::uint32_t, std::uint32_t size, const void* values) {
    const auto* bytes = static_cast<const std::uint8_t*>(values);
    // The bytes are copied because the caller's block may be gone after the call. One entry per
    // call; the offset within the range is not kept.
    current->pushConstants.emplace_back(bytes, bytes + size);
}

// Viewports and scissors are accepted but leave no trace.
VKAPI_ATTR void VKAPI_CALL CmdSetViewport(VkCommandBuffer, std::uint32_t, std::uint32_t, const VkViewport*) {}

VKAPI_ATTR void VKAPI_CALL CmdSetScissor(VkCommandBuffer, std::uint32_t, std::uint32_t, const VkRect2D*) {}

VKAPI_ATTR void VKAPI_CALL CmdDraw(VkCommandBuffer, std::uint32_t vertexCount, std::uint32_t,
                                   std::uint32_t first, std::uint32_t) {
    // Plain and indexed draws share one list and the same two fields, here a vertex count and
    // first vertex, for the indexed form an index count and first index. Instance counts are
    // dropped.
    current->draws.push_back({boundPipeline, boundSet, vertexCount, first});
}

VKAPI_ATTR void VKAPI_CALL CmdDrawIndexed(VkCommandBuffer, std::uint32_t indexCount, std::uint32_t,
                                          std::uint32_t firstIndex, std::int32_t, std::uint32_t) {
    current->draws.push_back({boundPipeline, boundSet, indexCount, firstIndex});
}

VKAPI_ATTR void VKAPI_CALL CmdBindIndexBuffer(VkCommandBuffer, VkBuffer, VkDeviceSize, VkIndexType) {
    ++current->commands["BindIndexBuffer"];
}
VKAPI_ATTR void VKAPI_CALL CmdSetCullMode(VkCommandBuffer, VkCullModeFlags) {
    ++current->commands["SetCullMode"];
}
VKAPI_ATTR void VKAPI_CALL CmdSetDepthWriteEnable(VkCommandBuffer, VkBool32) {
    ++current->commands["SetDepthWriteEnable"];
}
VKAPI_ATTR void VKAPI_CALL CmdSetDepthCompareOp(VkCommandBuffer, VkCompareOp) {
    ++current->commands["SetDepthCompareOp"];
}
VKAPI_ATTR void VKAPI_CALL CmdSetDepthBias(VkCommandBuffer, float constant, float, float) {
    ++current->commands["SetDepthBias"];
    // Both ways of setting the bias append here, so the list shows the constant factors in
    // recording order whichever command was used.
    current->depthBiases.push_back(constant);
}
VKAPI_ATTR void VKAPI_CALL CmdSetDepthBias2EXT(VkCommandBuffer, const VkDepthBiasInfoEXT* info) {
    // The representation has to be the first structure in the chain; a missing one fails the
    // expectation below and is not dereferenced.
    const auto* representation = static_cast<const VkDepthBiasRepresentationInfoEXT*>(info->pNext);
    EXPECT_TRUE(representation && representation->depthBiasRepresentation == VK_DEPTH_BIAS_REPRESENTATION_FLOAT_EXT);
    ++current->commands["SetDepthBias2EXT"];
    current->depthBiases.push_back(info->depthBiasConstantFactor);
}

VKAPI_ATTR void VKAPI_CALL CmdCopyImageToBuffer(VkCommandBuffer, VkImage image, VkImageLayout layout,
                                                VkBuffer, std::uint32_t count,
                                                const VkBufferImageCopy* regions) {
    EXPECT_EQ(layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The target buffer is not recorded and nothing is written to it, so readback code sees
    // whatever its mapped memory already held.
    for (std::uint32_t i = 0; i < count; ++i)
        current->imageToBufferCopies.push_back({image, regions[i]});
}

struct NamedEntry {
    const char* name;
    PFN_vkVoidFunction function;
};

// The cast to the generic function type switches off the compiler's signature check, so a
// parameter list that differs from Vulkan's goes unnoticed until the call.
#define KARNWICK_FAKE_ENTRY(name, function)                                                                  \
    { name, reinterpret_cast<PFN_vkVoidFunction>(function) }
// The single list of functions that the kit offers. One that is not here resolves to null, so a
// further renderer call needs both an implementation above and a row here under the exact Vulkan
// name.
const NamedEntry Entries[] = {
    KARNWICK_FAKE_ENTRY("vkCreateInstance", CreateInstance),
    KARNWICK_FAKE_ENTRY("vkEnumerateInstanceExtensionProperties", EnumerateInstanceExtensionProperties),
    KARNWICK_FAKE_ENTRY("vkEnumerateInstanceVersion", EnumerateInstanceVersion),
    KARNWICK_FAKE_ENTRY("vkDestroyInstance", DestroyInstance),
    KARNWICK_FAKE_ENTRY("vkEnumeratePhysicalDevices", EnumeratePhysicalDevices),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceProperties", GetPhysicalDeviceProperties),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceFeatures", GetPhysicalDeviceFeatures),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceFeatures2", GetPhysicalDeviceFeatures2),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceFormatProperties", GetPhysicalDeviceFormatProperties),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceMemoryProperties", GetPhysicalDeviceMemoryProperties),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceQueueFamilyProperties", GetPhysicalDeviceQueueFamilyProperties),
    KARNWICK_FAKE_ENTRY("vkEnumerateDeviceExtensionProperties", EnumerateDeviceExtensionProperties),
    KARNWICK_FAKE_ENTRY("vkCreateDevice", CreateDevice),
    KARNWICK_FAKE_ENTRY("vkDestroySurfaceKHR", DestroySurface),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceSurfaceSupportKHR", GetSurfaceSupport),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", GetSurfaceCapabilities),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceSurfaceFormatsKHR", GetSurfaceFormats),
    KARNWICK_FAKE_ENTRY("vkGetPhysicalDeviceSurfacePresentModesKHR", GetSurfacePresentModes),
    KARNWICK_FAKE_ENTRY("vkDestroyDevice", DestroyDevice),
    KARNWICK_FAKE_ENTRY("vkDeviceWaitIdle", DeviceWaitIdle),
    KARNWICK_FAKE_ENTRY("vkGetDeviceQueue", GetDeviceQueue),
    KARNWICK_FAKE_ENTRY("vkAllocateMemory", AllocateMemory),
    KARNWICK_FAKE_ENTRY("vkFreeMemory", FreeMemory),
    KARNWICK_FAKE_ENTRY("vkMapMemory", MapMemory),
    KARNWICK_FAKE_ENTRY("vkUnmapMemory", UnmapMemory),
    KARNWICK_FAKE_ENTRY("vkFlushMappedMemoryRanges", FlushMappedMemoryRanges),
    KARNWICK_FAKE_ENTRY("vkCreateBuffer", CreateBuffer),
    KARNWICK_FAKE_ENTRY("vkDestroyBuffer", DestroyBuffer),
    KARNWICK_FAKE_ENTRY("vkGetBufferMemoryRequirements2", GetBufferMemoryRequirements2),
    KARNWICK_FAKE_ENTRY("vkBindBufferMemory", BindBufferMemory),
    KARNWICK_FAKE_ENTRY("vkCreateImage", CreateImage),
    KARNWICK_FAKE_ENTRY("vkDestroyImage", DestroyImage),
    KARNWICK_FAKE_ENTRY("vkGetImageMemoryRequirements2", GetImageMemoryRequirements2),
    KARNWICK_FAKE_ENTRY("vkBindImageMemory", BindImageMemory),
    KARNWICK_FAKE_ENTRY("vkCreateImageView", CreateImageView),
    KARNWICK_FAKE_ENTRY("vkDestroyImageView", DestroyImageView),
    KARNWICK_FAKE_ENTRY("vkCreateSampler", CreateSampler),
    KARNWICK_FAKE_ENTRY("vkDestroySampler", DestroySampler),
    KARNWICK_FAKE_ENTRY("vkCreateDescriptorSetLayout", CreateDescriptorSetLayout),
    KARNWICK_FAKE_ENTRY("vkDestroyDescriptorSetLayout", DestroyDescriptorSetLayout),
    KARNWICK_FAKE_ENTRY("vkCreatePipelineCache", CreatePipelineCache),
    KARNWICK_FAKE_ENTRY("vkDestroyPipelineCache", DestroyPipelineCache),
    KARNWICK_FAKE_ENTRY("vkGetPipelineCacheData", GetPipelineCacheData),
    KARNWICK_FAKE_ENTRY("vkCmdPipelineBarrier2", CmdPipelineBarrier2),
    KARNWICK_FAKE_ENTRY("vkCmdCopyBufferToImage", CmdCopyBufferToImage),
    KARNWICK_FAKE_ENTRY("vkCmdCopyBuffer", CmdCopyBuffer),
    KARNWICK_FAKE_ENTRY("vkCmdBlitImage", CmdBlitImage),
    KARNWICK_FAKE_ENTRY("vkCmdCopyImage", CmdCopyImage),
    KARNWICK_FAKE_ENTRY("vkCreateDescriptorPool", CreateDescriptorPool),
    KARNWICK_FAKE_ENTRY("vkDestroyDescriptorPool", DestroyDescriptorPool),
    KARNWICK_FAKE_ENTRY("vkAllocateDescriptorSets", AllocateDescriptorSets),
    KARNWICK_FAKE_ENTRY("vkFreeDescriptorSets", FreeDescriptorSets),
    KARNWICK_FAKE_ENTRY("vkUpdateDescriptorSets", UpdateDescriptorSets),
    KARNWICK_FAKE_ENTRY("vkInvalidateMappedMemoryRanges", InvalidateMappedMemoryRanges),
    KARNWICK_FAKE_ENTRY("vkCreateCommandPool", CreateCommandPool),
    KARNWICK_FAKE_ENTRY("vkDestroyCommandPool", DestroyCommandPool),
    KARNWICK_FAKE_ENTRY("vkResetCommandPool", ResetCommandPool),
    KARNWICK_FAKE_ENTRY("vkAllocateCommandBuffers", AllocateCommandBuffers),
    KARNWICK_FAKE_ENTRY("vkBeginCommandBuffer", BeginCommandBuffer),
    KARNWICK_FAKE_ENTRY("vkEndCommandBuffer", EndCommandBuffer),
    KARNWICK_FAKE_ENTRY("vkCreateFence", CreateFence),
    KARNWICK_FAKE_ENTRY("vkDestroyFence", DestroyFence),
    KARNWICK_FAKE_ENTRY("vkResetFences", ResetFences),
    KARNWICK_FAKE_ENTRY("vkWaitForFences", WaitForFences),
    KARNWICK_FAKE_ENTRY("vkGetFenceStatus", GetFenceStatus),
    KARNWICK_FAKE_ENTRY("vkCreateSemaphore", CreateSemaphore),
    KARNWICK_FAKE_ENTRY("vkDestroySemaphore", DestroySemaphore),
    KARNWICK_FAKE_ENTRY("vkCreateSwapchainKHR", CreateSwapchain),
    KARNWICK_FAKE_ENTRY("vkDestroySwapchainKHR", DestroySwapchain),
    KARNWICK_FAKE_ENTRY("vkGetSwapchainImagesKHR", GetSwapchainImages),
    KARNWICK_FAKE_ENTRY("vkAcquireNextImageKHR", AcquireNextImage),
    KARNWICK_FAKE_ENTRY("vkQueueSubmit2", QueueSubmit2),
    KARNWICK_FAKE_ENTRY("vkQueuePresentKHR", QueuePresent),
    KARNWICK_FAKE_ENTRY("vkCreateShaderModule", CreateShaderModule),
    KARNWICK_FAKE_ENTRY("vkDestroyShaderModule", DestroyShaderModule),
    KARNWICK_FAKE_ENTRY("vkCreatePipelineLayout", CreatePipelineLayout),
    KARNWICK_FAKE_ENTRY("vkDestroyPipelineLayout", DestroyPipelineLayout),
    KARNWICK_FAKE_ENTRY("vkCreateGraphicsPipelines", CreateGraphicsPipelines),
    KARNWICK_FAKE_ENTRY("vkDestroyPipeline", DestroyPipeline),
    KARNWICK_FAKE_ENTRY("vkCmdBeginRendering", CmdBeginRendering),
    KARNWICK_FAKE_ENTRY("vkCmdEndRendering", CmdEndRendering),
    KARNWICK_FAKE_ENTRY("vkCmdBindPipeline", CmdBindPipeline),
    KARNWICK_FAKE_ENTRY("vkCmdBindDescriptorSets", CmdBindDescriptorSets),
    KARNWICK_FAKE_ENTRY("vkCmdBindVertexBuffers", CmdBindVertexBuffers),
    KARNWICK_FAKE_ENTRY("vkCmdPushConstants", CmdPushConstants),
    KARNWICK_FAKE_ENTRY("vkCmdSetViewport", CmdSetViewport),
    KARNWICK_FAKE_ENTRY("vkCmdSetScissor", CmdSetScissor),
    KARNWICK_FAKE_ENTRY("vkCmdDraw", CmdDraw),
    KARNWICK_FAKE_ENTRY("vkCmdDispatch", CmdDispatch),
    KARNWICK_FAKE_ENTRY("vkCmdClearDepthStencilImage", CmdClearDepthStencilImage),
    KARNWICK_FAKE_ENTRY("vkCreateComputePipelines", CreateComputePipelines),
    KARNWICK_FAKE_ENTRY("vkCmdDrawIndexed", CmdDrawIndexed),
    KARNWICK_FAKE_ENTRY("vkCmdBindIndexBuffer", CmdBindIndexBuffer),
    KARNWICK_FAKE_ENTRY("vkCmdSetCullMode", CmdSetCullMode),
    KARNWICK_FAKE_ENTRY("vkCmdSetDepthWriteEnable", CmdSetDepthWriteEnable),
    KARNWICK_FAKE_ENTRY("vkCmdSetDepthCompareOp", CmdSetDepthCompareOp),
    KARNWICK_FAKE_ENTRY("vkCmdSetDepthBias", CmdSetDepthBias),
    KARNWICK_FAKE_ENTRY("vkCmdSetDepthBias2EXT", CmdSetDepthBias2EXT),
    KARNWICK_FAKE_ENTRY("vkCmdCopyImageToBuffer", CmdCopyImageToBuffer),
    KARNWICK_FAKE_ENTRY("vkCreateQueryPool", CreateQueryPool),
    KARNWICK_FAKE_ENTRY("vkDestroyQueryPool", DestroyQueryPool),
    KARNWICK_FAKE_ENTRY("vkGetQueryPoolResults", GetQueryPoolResults),
    KARNWICK_FAKE_ENTRY("vkCmdResetQueryPool", CmdResetQueryPool),
    KARNWICK_FAKE_ENTRY("vkCmdBeginQuery", CmdBeginQuery),
    KARNWICK_FAKE_ENTRY("vkCmdEndQuery", CmdEndQuery),
};
#undef KARNWICK_FAKE_ENTRY

PFN_vkVoidFunction Lookup(const char* name) {
    // A Vulkan 1.0 loader does not have this function; the switch lets a test present such a
    // loader.
    if (std::strcmp(name, "vkEnumerateInstanceVersion") == 0 && !current->enumerateVersionPresent)
        return nullptr;
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0 || std::strcmp(name, "vkGetInstanceProcAddr") == 0)
        return nullptr; // handled by the callers below
    // A plain search is enough, since names are unique in the table and resolving them is rare.
    for (const NamedEntry& entry : Entries)
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    return nullptr;
}

// Declared ahead because GetInstanceProcAddr hands out its address before its definition.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice, const char* name);

// The way in: the hook returns this function, and the renderer resolves the rest through it. The
// instance is ignored, so functions are found before one exists, and device functions are found
// here too.
VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetInstanceProcAddr(VkInstance, const char* name) {
    if (std::strcmp(name, "vkGetDeviceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(GetDeviceProcAddr);
    if (std::strcmp(name, "vkGetInstanceProcAddr") == 0)
        return reinterpret_cast<PFN_vkVoidFunction>(GetInstanceProcAddr);
    return Lookup(name);
}

VKAPI_ATTR PFN_vkVoidFunction VKAPI_CALL GetDeviceProcAddr(VkDevice, const char* name) {
    // Uses the same table as the instance lookup, so instance functions resolve here as well, but
    // the two lookup functions themselves come back as null.
    return Lookup(name);
}

// The window system as the kit answers it.
bool HookLoadLibrary() {
    return current->loaderPresent;
}
void HookUnloadLibrary() {
    // Counted so that a test can check that the library is let go on failure paths as well as at
    // shutdown.
    ++current->libraryUnloads;
}
PFN_vkGetInstanceProcAddr HookProcAddress() {
    // A second way for loading to fail: the library is there but offers no entry point.
    return current->procAddressPresent ? GetInstanceProcAddr : nullptr;
}
bool HookInstanceExtensions(std::vector<const char*>& names) {
    names.clear();
    // The pointers refer to the kit's own strings, so they last until the test changes
    // windowExtensions.
    for (const std::string& name : current->windowExtensions)
        names.push_back(name.c_str());
    return true;
}
bool HookWindowSupportsVulkan(SDL_Window*) {
    return current->windowSupportsVulkan;
}
bool HookCreateSurface(SDL_Window*, VkInstance, VkSurfaceKHR& surface) {
    // Set to null first, so a refusal cannot leave the caller with an old handle.
    surface = VK_NULL_HANDLE;
    if (!current->surfaceCreates)
        return false;
    // Tracked as a live object, so a surface that is never destroyed shows up in LiveObjects.
    surface = AsHandle<VkSurfaceKHR>(current->NewObject("surface"));
    return true;
}
bool HookWindowMinimized(SDL_Window*) {
    return current->windowMinimized;
}
bool HookDrawableSize(SDL_Window*, int& width, int& height) {
    width = current->windowWidth;
    height = current->windowHeight;
    // The sizes are written even when the answer is no. A size of 0 in either direction counts as
    // not drawable, so 1280x0 returns false.
    return current->windowSizeKnown && width > 0 && height > 0;
}
const char* HookLastError() {
    return "refused by the fake window system";
}

// Designated initializers have to follow the order in which PlatformHooks declares its members.
const vk::PlatformHooks FakeHooks{
    .loadLibrary = HookLoadLibrary,
    .unloadLibrary = HookUnloadLibrary,
    .instanceProcAddress = HookProcAddress,
    .instanceExtensions = HookInstanceExtensions,
    .windowSupportsVulkan = HookWindowSupportsVulkan,
    .createSurface = HookCreateSurface,
    .windowMinimized = HookWindowMinimized,
    .drawableSize = HookDrawableSize,
    .lastError = HookLastError,
};

} // namespace

// A surface that takes 2 to 8 images and sizes up to 16384. The current extent is left at 0x0 on
// purpose: GetSurfaceCapabilities replaces it with the window's size.
VkSurfaceCapabilitiesKHR FakeVulkan::DefaultSurfaceCapabilities() {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageCount = 2;
    capabilities.maxImageCount = 8;
    capabilities.minImageExtent = {1, 1};
    capabilities.maxImageExtent = {16384, 16384};
    capabilities.maxImageArrayLayers = 1;
    capabilities.supportedTransforms = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.currentTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    capabilities.supportedCompositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    capabilities.supportedUsageFlags = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    return capabilities;
}

// A Vulkan 1.3 adapter with formats, limits and memory filled in, as a starting point; a test then
// removes or changes the one thing it is about.
FakeAdapter FakeAdapter::Capable(const char* name, VkPhysicalDeviceType type) {
    FakeAdapter adapter;
    adapter.properties.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 250);
    adapter.properties.driverVersion = 0x01020304;
    adapter.properties.vendorID = 0x1234;
    adapter.properties.deviceID = 0xABCD;
    adapter.properties.deviceType = type;
    std::strncpy(adapter.properties.deviceName, name, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE - 1);
    // Gives the 16 UUID bytes distinct values, 0xA0 to 0xAF. PipelineCacheData copies them into
    // its header, so a cache made for this adapter matches it and changing one byte makes it
    // foreign.
    for (std::uint8_t i = 0; i < VK_UUID_SIZE; ++i)
        adapter.properties.pipelineCacheUUID[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Vulkan wants flushed and invalidated ranges of non-coherent memory aligned to this size, so
    // the recorded ranges can be checked against 64.
    adapter.properties.limits.nonCoherentAtomSize = 64;
    // 1 << 27 is 134217728 bytes, or 128 MiB.
    adapter.properties.limits.maxStorageBufferRange = 1u << 27;
    adapter.properties.limits.maxImageDimension2D = 16384;
    adapter.depthBias.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DEPTH_BIAS_CONTROL_FEATURES_EXT;
    // The movie pass samples, filters and fills B8G8R8A8 images; the frame's targets render to it.
    adapter.formats[VK_FORMAT_B8G8R8A8_UNORM] = {
        0,
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
            VK_FORMAT_FEATURE_TRANSFER_DST_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_BLIT_SRC_BIT |
            VK_FORMAT_FEATURE_BLIT_DST_BIT,
        0};
    // The scene depth.
    adapter.formats[VK_FORMAT_D32_SFLOAT] = {0, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, 0};
    // The shadow maps.
    adapter.formats[VK_FORMAT_D16_UNORM] = {0,
                                            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                                VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT |
                                                VK_FORMAT_FEATURE_TRANSFER_DST_BIT,
                                            0};
    // The object shadow captures and the shadow masks: sampled, filtered and drawn.
    for (const VkFormat format : {VK_FORMAT_R16_SFLOAT, VK_FORMAT_R5G6B5_UNORM_PACK16})
        adapter.formats[format] = {0,
                                   VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT |
                                       VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT,
                                   0};
    // Type 0 is device-local on a 256 MiB heap, type 1 host-visible and coherent on a 64 MiB heap.
    // No type is both, so data for device-local memory needs a staging copy.
    adapter.SetMemory({{VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0},
                       {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 1}},
                      {256ull << 20, 64ull << 20});
    return adapter;
}

// Replaces the whole memory layout. Each type is a pair of property flags and an index into
// `heaps`, so that index has to be below the number of heaps. Vulkan's arrays are fixed, so at
// most 32 types and 16 heaps fit.
void FakeAdapter::SetMemory(std::vector<std::pair<VkMemoryPropertyFlags, std::uint32_t>> types,
                            std::vector<std::uint64_t> heaps) {
    // Cleared first, so a shorter list leaves no types or heaps of the previous layout behind.
    memory = {};
    memory.memoryTypeCount = static_cast<std::uint32_t>(types.size());
    for (std::size_t i = 0; i < types.size(); ++i)
        memory.memoryTypes[i] = {types[i].first, types[i].second};
    memory.memoryHeapCount = static_cast<std::uint32_t>(heaps.size());
    // The heaps get no flags, so code that looks for a device-local heap has to go by the memory
    // types.
    for (std::size_t i = 0; i < heaps.size(); ++i)
        memory.memoryHeaps[i] = {heaps[i], 0};
}

// Takes over the renderer's globals for the life of the kit. The hooks go in last, when the state
// is already blank.
FakeVulkan::FakeVulkan() : saved_(std::make_unique<SavedState>()) {
    // Overlapping kits are reported as a test failure, but construction goes on and the newer kit
    // becomes the current one.
    EXPECT_EQ(current, nullptr) << "one fake Vulkan kit at a time";
    current = this;
    // Each exchange moves the real state out and leaves a default one, so the code under test
    // starts as if the renderer had never been set up.
    saved_->context = std::exchange(vk::Context(), {});
    saved_->entry = std::exchange(vk::Entry(), {});
    saved_->presentation = std::exchange(vk::CurrentPresentation(), {});
    saved_->rebuild = std::exchange(vk::SwapchainRebuild(), {});
    saved_->allocator = std::exchange(vk::Allocator(), {});
    saved_->cache = std::exchange(vk::PipelineCache(), {});
    saved_->frames = std::exchange(vk::Frames(), {});
    saved_->ui = std::exchange(vk::UIPass::Current(), {});
    saved_->display = std::exchange(vk::Display::Current(), {});
    saved_->movie = std::exchange(vk::MoviePass::Current(), {});
    saved_->sceneTextures = std::exchange(vk::Scene::Textures(), {});
    saved_->water = std::exchange(vk::WaterPass::Current(), {});
    saved_->glow = std::exchange(vk::DeferredEffects::Current(), {});
    saved_->post = std::exchange(vk::PostProcess::Current(), {});
    saved_->heat = std::exchange(vk::HeatShimmer::Current(), {});
    saved_->rift = std::exchange(vk::RiftVortex::Current(), {});
    saved_->halos = std::exchange(vk::HaloPass::Current(), {});
    saved_->objectShadows = std::exchange(vk::ObjectShadowPass::Current(), {});
    saved_->shadowMasks = std::exchange(vk::ShadowMaskPass::Current(), {});
    saved_->debug = std::exchange(vk::DebugPass::Current(), {});
    saved_->transparent = std::exchange(vk::TransparentPass::Current(), {});
    saved_->sceneGpu = std::exchange(vk::Scene::Gpu(), {});
    saved_->passFormat = std::exchange(vk::PassPipelineFormat(), VK_FORMAT_UNDEFINED);
    // The earlier hooks are kept and put back by the destructor, so hooks that someone else
    // installed survive the kit.
    previousHooks_ = vk::SetPlatformHooks(&FakeHooks);
}

// Puts the hooks and the saved globals back. What the test left in the globals is overwritten, not
// destroyed through Vulkan, so a test that checks for leaks has to shut the renderer down and look
// at LiveObjects first.
FakeVulkan::~FakeVulkan() {
    vk::SetPlatformHooks(static_cast<const vk::PlatformHooks*>(previousHooks_));
    vk::Context() = std::move(saved_->context);
    vk::Entry() = saved_->entry;
    vk::CurrentPresentation() = std::move(saved_->presentation);
    vk::SwapchainRebuild() = saved_->rebuild;
    vk::Allocator() = std::move(saved_->allocator);
    vk::PipelineCache() = std::move(saved_->cache);
    vk::Frames() = std::move(saved_->frames);
    vk::UIPass::Current() = std::move(saved_->ui);
    vk::Display::Current() = std::move(saved_->display);
    vk::MoviePass::Current() = std::move(saved_->movie);
    vk::Scene::Textures() = std::move(saved_->sceneTextures);
    vk::WaterPass::Current() = std::move(saved_->water);
    vk::DeferredEffects::Current() = std::move(saved_->glow);
    vk::PostProcess::Current() = std::move(saved_->post);
    vk::HeatShimmer::Current() = std::move(saved_->heat);
    vk::RiftVortex::Current() = std::move(saved_->rift);
    vk::HaloPass::Current() = std::move(saved_->halos);
    vk::ObjectShadowPass::Current() = std::move(saved_->objectShadows);
    vk::ShadowMaskPass::Current() = std::move(saved_->shadowMasks);
    vk::DebugPass::Current() = std::move(saved_->debug);
    vk::TransparentPass::Current() = std::move(saved_->transparent);
    vk::Scene::Gpu() = std::move(saved_->sceneGpu);
    vk::PassPipelineFormat() = saved_->passFormat;
    // Cleared last, so anything that runs while the test's state is replaced above still finds a
    // kit.
    current = nullptr;
}

FakeVulkan& FakeVulkan::Current() {
    // Valid only while a kit exists, because the pointer is not checked.
    return *current;
}

SDL_Window* FakeVulkan::Window() const {
    return reinterpret_cast<SDL_Window*>(&windowStandIn);
}

// Plans a result for one function: `skip` calls succeed, then `times` calls get the result, and 0
// times means from then on. With skip 2 and times 1, calls one and two succeed, the third fails
// and the fourth succeeds. A second plan for the same function replaces the first and counts from
// zero.
void FakeVulkan::Fail(const std::string& function, VkResult result, int skip, int times) {
    scripts_[function] = Script{result, skip, times, 0, 0};
}

// Counts calls under the full Vulkan name, failed ones included. Only functions that go through
// Scripted are logged, so vkDestroyImage or a draw command always counts 0 here.
int FakeVulkan::Calls(const std::string& function) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), function));
}

VkResult FakeVulkan::Scripted(const char* function) {
    // Logged before the plan is looked up, so a call that is made to fail is counted as well.
    calls.emplace_back(function);
    const auto found = scripts_.find(function);
    if (found == scripts_.end())
        return VK_SUCCESS;
    Script& script = found->second;
    // `seen` goes up on each call, whatever the outcome. Skipped calls pass first; after them the
    // limit applies, and only when it is above 0.
    if (script.seen++ < script.skip || (script.times > 0 && script.fired >= script.times))
        return VK_SUCCESS;
    ++script.fired;
    return script.result;
}

// Handles rise in steps of 0x10 and are not reused within a kit, so a stale handle cannot pass for
// a newer object. The gap also leaves room for the image handles derived from a swapchain.
std::uint64_t FakeVulkan::NewObject(const char* kind) {
    const std::uint64_t handle = nextHandle_;
    nextHandle_ += 0x10;
    // The kind serves only the listing of what is left over; destruction does not check it.
    live_[handle] = kind;
    return handle;
}

void FakeVulkan::DestroyObject(std::uint64_t handle) {
    // Vulkan allows destroying a null handle, so shutdown code may call this for objects it never
    // made.
    if (handle == 0)
        return;
    // Erasing returns 0 for a second destroy or a handle the kit never gave out, and the test
    // fails with the handle in hexadecimal.
    EXPECT_EQ(live_.erase(handle), 1u) << "destroying an object that is not alive: " << std::hex << handle;
    objectSizes.erase(handle);
}

const FakeAdapter& FakeVulkan::AdapterOf(VkPhysicalDevice handle) const {
    // The bounds check throws for a handle that did not come from the adapter list, a null one
    // included: 0 minus the base wraps to a huge index.
    return adapters.at(AsValue(handle) - AdapterBase);
}

std::size_t FakeVulkan::LiveObjects() const {
    return live_.size();
}

// Names the kinds of the remaining objects, one word group per object, for the message of a failed
// leak check; empty when nothing is left.
std::string FakeVulkan::DescribeLiveObjects() const {
    std::ostringstream text;
    for (const auto& [handle, kind] : live_)
        text << kind << " ";
    return text.str();
}

// Builds cache data that a Vulkan header check accepts for this adapter: 32 bytes of header and
// then `extra` bytes of payload. Tests can feed it in as a stored cache and damage single fields.
std::vector<std::uint8_t> PipelineCacheData(const VkPhysicalDeviceProperties& adapter, std::size_t extra) {
    std::vector<std::uint8_t> data(32 + extra);
    // Four 32-bit words fill bytes 0 to 15: header size, header version, vendor and device. The 16
    // UUID bytes follow at offset 16, which makes up the 32.
    const std::uint32_t words[4] = {32, VK_PIPELINE_CACHE_HEADER_VERSION_ONE, adapter.vendorID,
                                    adapter.deviceID};
    std::memcpy(data.data(), words, sizeof(words));
    std::memcpy(data.data() + 16, adapter.pipelineCacheUUID, VK_UUID_SIZE);
    // A repeatable pattern that shows shifted or lost bytes: 1, 8, 15 and so on, wrapped to a
    // byte, so index 36 gives 253 and index 37 gives 260 - 256 = 4.
    for (std::size_t i = 0; i < extra; ++i)
        data[32 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    return data;
}

} // namespace Karnwick::Testing
