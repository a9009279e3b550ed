/*
 * Picks a physical device that can run the renderer and present to the surface, then creates the
 * logical device and its queues. SelectDevice drives it: each adapter is tested, the best-scoring
 * one is stored in the context, its optional depth bias support is read, and the device is created
 * from those stored values. The order matters, because device creation takes the adapter, queue
 * families and depth bias features from the context. Failures while testing an adapter only
 * exclude it, whereas failures after the choice end the selection.
 */
#include "render/vulkan/Device.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"

#include <cstring>
#include <vector>

namespace Engine::Render::Vulkan {
namespace {

// The adapter's device extensions; false when either call fails (reported only when labels are given).
bool ReadDeviceExtensions(VkPhysicalDevice adapter, std::vector<VkExtensionProperties>& extensions,
                          const char* countLabel, const char* readLabel) {
    // Without a label the result is only compared with VK_SUCCESS, so VK_INCOMPLETE, returned when
    // the list grew between the two calls, also counts as a failure.
    const auto check = [](VkResult result, const char* label) {
        return label ? CheckResult(result, label) : result == VK_SUCCESS;
    };
    std::uint32_t count = 0;
    if (!check(Entry().vkEnumerateDeviceExtensionProperties(adapter, nullptr, &count, nullptr), countLabel))
        return false;
    extensions.assign(count, VkExtensionProperties{});
    if (!check(Entry().vkEnumerateDeviceExtensionProperties(adapter, nullptr, &count, extensions.data()),
               readLabel))
        return false;
    // The second call may return fewer entries than were counted, so the unused tail is cut off.
    extensions.resize(count);
    return true;
}

bool HasExtension(const std::vector<VkExtensionProperties>& extensions, const char* name) {
    for (const VkExtensionProperties& extension : extensions)
        if (std::strcmp(extension.extensionName, name) == 0)
            return true;
    return false;
}

// The 1.3 feature struct may only be queried on a device that reports that version, so the caller
// has to check apiVersion first. Device creation enables the same three features without asking
// again.
bool HasRequiredFeatures(VkPhysicalDevice adapter) {
    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &features13;
    Entry().vkGetPhysicalDeviceFeatures2(adapter, &features);
    return features13.dynamicRendering && features13.synchronization2 &&
           features13.shaderDemoteToHelperInvocation;
}

// Passing null arrays asks for the counts only. A swapchain needs at least one format and one
// present mode, so zero of either rules the adapter out, just as a failed query does.
bool SurfaceHasFormatsAndModes(VkPhysicalDevice adapter, VkSurfaceKHR surface) {
    std::uint32_t formats = 0;
    std::uint32_t modes = 0;
    return Entry().vkGetPhysicalDeviceSurfaceFormatsKHR(adapter, surface, &formats, nullptr) == VK_SUCCESS &&
           formats > 0 &&
           Entry().vkGetPhysicalDeviceSurfacePresentModesKHR(adapter, surface, &modes, nullptr) ==
               VK_SUCCESS &&
           modes > 0;
}

// Other types, such as virtual or CPU devices, score 0. They can still be chosen, because the
// search starts from -1.
int ScoreOf(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
        return 100;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
        return 50;
    default:
        return 0;
    }
}

// The candidate tests of one adapter; a failed query only rules the adapter out.
std::optional<QueueFamilies>
QualifyAdapter(VkPhysicalDevice adapter, const VkPhysicalDeviceProperties& properties, VkSurfaceKHR surface) {
    // The version test has to stay on the left: for an older device, the short circuit skips the
    // 1.3 feature query.
    if (properties.apiVersion < RequiredApiVersion || !HasRequiredFeatures(adapter))
        return std::nullopt;
    std::vector<VkExtensionProperties> extensions;
    if (!ReadDeviceExtensions(adapter, extensions, nullptr, nullptr) ||
        !HasExtension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
        return std::nullopt;
    const std::optional<QueueFamilies> families = FindQueueFamilies(adapter, surface);
    if (!families || !SurfaceHasFormatsAndModes(adapter, surface))
        return std::nullopt;
    return families;
}

// Expects the context to hold the chosen adapter, both queue families and the depth bias features
// already. The properties are used only for the log line.
bool CreateDevice(DeviceContext& context, const VkPhysicalDeviceProperties& properties) {
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queues[2]{};
    for (VkDeviceQueueCreateInfo& queue : queues) {
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;
    }
    queues[0].queueFamilyIndex = context.graphicsFamily;
    queues[1].queueFamilyIndex = context.presentFamily;
    // Vulkan does not allow the same family twice in this list. Families 0 and 0 therefore request
    // one queue, while 0 and 1 request one from each.
    const std::uint32_t queueCount = context.graphicsFamily == context.presentFamily ? 1 : 2;

    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    features13.dynamicRendering = VK_TRUE;
    features13.synchronization2 = VK_TRUE;
    features13.shaderDemoteToHelperInvocation = VK_TRUE;
    // Every 1.3 device has it; compute shaders compiled to SPIR-V 1.6 state their group size by id.
    features13.maintenance4 = VK_TRUE;
    // Works on a copy, so the struct kept in the context is never linked into the creation chain.
    // The features it reports as present are the ones enabled.
    VkPhysicalDeviceDepthBiasControlFeaturesEXT depthBias = context.depthBiasControl;
    const bool useDepthBias = depthBias.depthBiasControl == VK_TRUE;
    depthBias.pNext = nullptr;
    if (useDepthBias)
        features13.pNext = &depthBias;

    VkPhysicalDeviceFeatures supported{};
    // Requesting an unsupported feature makes device creation fail, so these two are enabled only
    // where the adapter has them. The context flags record the outcome for the rest of the
    // renderer.
    Entry().vkGetPhysicalDeviceFeatures(context.physicalDevice, &supported);
    context.bcTextures = supported.textureCompressionBC == VK_TRUE;
    context.occlusionQueryPrecise = supported.occlusionQueryPrecise == VK_TRUE;
    VkPhysicalDeviceFeatures enabled{};
    enabled.textureCompressionBC = supported.textureCompressionBC;
    enabled.occlusionQueryPrecise = supported.occlusionQueryPrecise;

    // The required extension comes first, so a count of 1 leaves out the optional one. The count
    // and the chained feature struct both follow useDepthBias and have to stay in step.
    const char* extensions[2] = {VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_EXT_DEPTH_BIAS_CONTROL_EXTENSION_NAME};
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &features13;
    info.queueCreateInfoCount = queueCount;
    info.pQueueCreateInfos = queues;
    info.enabledExtensionCount = useDepthBias ? 2 : 1;
    info.ppEnabledExtensionNames = extensions;
    // Vulkan allows this pointer only because the pNext chain holds no VkPhysicalDeviceFeatures2.
    info.pEnabledFeatures = &enabled;
    VkDevice device = VK_NULL_HANDLE;
    if (!CheckResult(Entry().vkCreateDevice(context.physicalDevice, &info, nullptr, &device),
                     "create device"))
        return false;
    context.device = device;
    // The queue calls below go through this table, so it has to be loaded first. When both
    // families are the same, the two calls return the same queue.
    LoadDeviceTable(context.deviceTable, device);
    context.deviceTable.vkGetDeviceQueue(device, context.graphicsFamily, 0, &context.graphicsQueue);
    context.deviceTable.vkGetDeviceQueue(device, context.presentFamily, 0, &context.presentQueue);

    // The version packs major, minor and patch at bits 22, 12 and 0. For 1.3.280 the value is
    // 4206872: shifted by 22 it gives 1, shifted by 12 it gives 1027, which masked with 0x3FF is
    // 3, and the low 12 bits are 280.
    const std::uint32_t version = properties.apiVersion;
    Log::Write(Log::Info, Log::Format("Vulkan: selected %s, device API %u.%u.%u; renderer API 1.3",
                                      properties.deviceName, (version >> 22) & 0x7F, (version >> 12) & 0x3FF,
                                      version & 0xFFF));
    return true;
}

} // namespace

// Prefers one family that does graphics, compute and presentation, and returns as soon as it finds
// one. Otherwise it combines the first graphics family with the first presenting one. If family 0
// only draws, 1 only presents and 2 does both, the result is 2 and 2; without family 2 it is 0 and
// 1.
std::optional<QueueFamilies> FindQueueFamilies(VkPhysicalDevice adapter, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    Entry().vkGetPhysicalDeviceQueueFamilyProperties(adapter, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    Entry().vkGetPhysicalDeviceQueueFamilyProperties(adapter, &count, families.data());
    families.resize(count);

    constexpr VkQueueFlags graphicsAndCompute = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    std::optional<std::uint32_t> graphics;
    std::optional<std::uint32_t> present;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (families[index].queueCount == 0)
            continue;
        VkBool32 canPresent = VK_FALSE;
        // A failed query skips this family only, even if it could have done graphics.
        if (Entry().vkGetPhysicalDeviceSurfaceSupportKHR(adapter, index, surface, &canPresent) != VK_SUCCESS)
            continue;
        const bool doesGraphics = (families[index].queueFlags & graphicsAndCompute) == graphicsAndCompute;
        if (doesGraphics && canPresent)
            return QueueFamilies{index, index};
        if (doesGraphics && !graphics)
            graphics = index;
        if (canPresent && !present)
            present = index;
    }
    if (!graphics || !present)
        return std::nullopt;
    return QueueFamilies{*graphics, *present};
}

// Lacking the extension is not an error; the context then keeps the empty struct. False means that
// the extension list itself could not be read.
bool QueryOptionalDeviceExtensions(DeviceContext& context) {
    context.depthBiasControl = DeviceContext::EmptyDepthBiasControl();
    std::vector<VkExtensionProperties> extensions;
    if (!ReadDeviceExtensions(context.physicalDevice, extensions, "count optional device extensions",
                              "read optional device extensions"))
        return false;
    if (HasExtension(extensions, VK_EXT_DEPTH_BIAS_CONTROL_EXTENSION_NAME)) {
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &context.depthBiasControl;
        Entry().vkGetPhysicalDeviceFeatures2(context.physicalDevice, &features);
        // The struct stays in the context, so any chain pointer is cleared. Support counts only if
        // both the control and the float representation are there; with either missing, the whole
        // struct is emptied and the extension stays off.
        context.depthBiasControl.pNext = nullptr;
        if (!context.depthBiasControl.depthBiasControl || !context.depthBiasControl.floatRepresentation)
            context.depthBiasControl = DeviceContext::EmptyDepthBiasControl();
    }
    // Device creation enables whatever this struct reports, so clearing the field keeps that
    // feature off even where the adapter offers it.
    context.depthBiasControl.leastRepresentableValueForceUnormRepresentation = VK_FALSE;
    return true;
}

bool SelectDevice(DeviceContext& context, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    if (!CheckResult(Entry().vkEnumeratePhysicalDevices(context.instance, &count, nullptr), "count adapters"))
        return false;
    std::vector<VkPhysicalDevice> adapters(count);
    if (!CheckResult(Entry().vkEnumeratePhysicalDevices(context.instance, &count, adapters.data()),
                     "read adapters"))
        return false;
    adapters.resize(count);

    // Starting below the lowest score lets an adapter scoring 0 win when nothing better qualifies.
    int bestScore = -1;
    VkPhysicalDeviceProperties chosen{};
    for (VkPhysicalDevice adapter : adapters) {
        VkPhysicalDeviceProperties properties{};
        Entry().vkGetPhysicalDeviceProperties(adapter, &properties);
        const std::optional<QueueFamilies> families = QualifyAdapter(adapter, properties, surface);
        if (!families)
            continue;
        const int score = ScoreOf(properties.deviceType);
        // Ties keep the earlier adapter: with scores 50, 100 and 100, the second one is chosen.
        if (score <= bestScore)
            continue;
        bestScore = score;
        context.physicalDevice = adapter;
        context.graphicsFamily = families->graphics;
        context.presentFamily = families->present;
        chosen = properties;
    }
    // The handle doubles as the sign that an adapter was found, so it must be null when this
    // function is entered.
    if (!context.physicalDevice) {
        Log::Error("Vulkan: no adapter supports Vulkan 1.3, dynamic rendering, synchronization2, shader "
                   "demotion and window presentation");
        return false;
    }
    // The optional features have to be read first, because CreateDevice decides from them whether
    // to enable depth bias control.
    return QueryOptionalDeviceExtensions(context) && CreateDevice(context, chosen);
}

} // namespace Engine::Render::Vulkan
