/*
 * Resolves Vulkan functions by name in three stages, each feeding the next: global names with a
 * null instance, instance names with the instance, device names through the vkGetDeviceProcAddr
 * found in the second stage. The macro lists expand to one assignment per function, so a name that
 * cannot be resolved leaves a null member.
 */
#include "render/vulkan/Loader.h"

namespace Engine::Render::Vulkan {

GlobalEntryPoints& Entry() {
    static GlobalEntryPoints entry;
    return entry;
}

bool InitializeLoader(PFN_vkGetInstanceProcAddr getInstanceProcAddr) {
    GlobalEntryPoints& entry = Entry();
    // Cleared before the null test, so a failed start leaves no pointers from an earlier one.
    entry = {};
    if (!getInstanceProcAddr)
        return false;
    entry.vkGetInstanceProcAddr = getInstanceProcAddr;
#define KARNWICK_VULKAN_LOAD_GLOBAL(name)                                                                    \
    entry.name = reinterpret_cast<PFN_##name>(getInstanceProcAddr(VK_NULL_HANDLE, #name));
    KARNWICK_VULKAN_GLOBAL_FUNCTIONS(KARNWICK_VULKAN_LOAD_GLOBAL)
#undef KARNWICK_VULKAN_LOAD_GLOBAL
    return true;
}

void LoadInstance(VkInstance instance) {
    GlobalEntryPoints& entry = Entry();
    if (!entry.vkGetInstanceProcAddr)
        return;
#define KARNWICK_VULKAN_LOAD_INSTANCE(name)                                                                  \
    entry.name = reinterpret_cast<PFN_##name>(entry.vkGetInstanceProcAddr(instance, #name));
    KARNWICK_VULKAN_INSTANCE_FUNCTIONS(KARNWICK_VULKAN_LOAD_INSTANCE)
#undef KARNWICK_VULKAN_LOAD_INSTANCE
}

void LoadDeviceTable(DeviceTable& table, VkDevice device) {
    // Cleared first, so a table filled before the instance functions are loaded ends up all null.
    table = {};
    const PFN_vkGetDeviceProcAddr lookup = Entry().vkGetDeviceProcAddr;
    if (!lookup)
        return;
#define KARNWICK_VULKAN_LOAD_DEVICE(name) table.name = reinterpret_cast<PFN_##name>(lookup(device, #name));
    KARNWICK_VULKAN_DEVICE_FUNCTIONS(KARNWICK_VULKAN_LOAD_DEVICE)
#undef KARNWICK_VULKAN_LOAD_DEVICE
}

void FinalizeLoader() {
    // This drops the lookup address too, so LoadInstance does nothing until InitializeLoader runs
    // again. Device tables keep their pointers.
    Entry() = {};
}

} // namespace Engine::Render::Vulkan
