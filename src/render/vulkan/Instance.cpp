/*
 * Brings up the Vulkan instance in a fixed order: platform library, lookup address and extension
 * list, global entry points, checks, vkCreateInstance, instance-level functions. The checks call
 * through Entry(), so they can run only after InitializeLoader has filled it. Any failing step
 * returns false at once without unwinding; the flags and handle in the context tell how far it
 * got.
 */
#include "render/vulkan/Instance.h"

#include "core/Log.h"
#include "render/vulkan/CheckResult.h"
#include "render/vulkan/PlatformHooks.h"

#include <cstring>
#include <vector>

namespace Engine::Render::Vulkan {
namespace {

bool LoaderSupportsVulkan13() {
    std::uint32_t version = VK_API_VERSION_1_0;
    // Loaders that offer only Vulkan 1.0 do not export this function, so a null pointer already
    // means the version is too old and must be tested before the call.
    const PFN_vkEnumerateInstanceVersion enumerateVersion = Entry().vkEnumerateInstanceVersion;
    if (!enumerateVersion || !CheckResult(enumerateVersion(&version), "query loader version") ||
        version < RequiredApiVersion) {
        Log::Error("Vulkan: the loader does not support Vulkan 1.3");
        return false;
    }
    return true;
}

// Stops at the first missing name, so one failure logs one line. An empty list of required names
// passes.
bool HasAllExtensions(const std::vector<const char*>& required) {
    std::uint32_t count = 0;
    if (!CheckResult(Entry().vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr),
                     "count instance extensions"))
        return false;
    std::vector<VkExtensionProperties> available(count);
    if (!CheckResult(Entry().vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data()),
                     "read instance extensions"))
        return false;
    // The second query writes back how many entries it filled, so the vector is cut to that count
    // before names are compared.
    available.resize(count);
    for (const char* name : required) {
        bool found = false;
        for (const VkExtensionProperties& extension : available)
            found = found || std::strcmp(extension.extensionName, name) == 0;
        if (!found) {
            Log::Error(Log::Format("Vulkan: missing instance extension %s", name));
            return false;
        }
    }
    return true;
}

} // namespace

bool CreateInstance(DeviceContext& context) {
    const PlatformHooks& platform = Platform();
    if (!platform.loadLibrary()) {
        Log::Error(Log::Format("Vulkan: cannot load SDL Vulkan driver: %s", platform.lastError()));
        return false;
    }
    context.loaderLoaded = true;

    const PFN_vkGetInstanceProcAddr lookup = platform.instanceProcAddress();
    std::vector<const char*> extensions;
    if (!lookup || !platform.instanceExtensions(extensions)) {
        Log::Error(Log::Format("Vulkan: cannot query SDL Vulkan loader: %s", platform.lastError()));
        return false;
    }
    // The lookup was found non-null above, the only condition InitializeLoader can fail on, so its
    // result needs no test here.
    InitializeLoader(lookup);
    context.volkInitialized = true;

    if (!LoaderSupportsVulkan13() || !HasAllExtensions(extensions))
        return false;

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Karnwick";
    application.applicationVersion = 0;
    application.pEngineName = "Karnwick";
    application.engineVersion = 0;
    application.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    // Only pointers are handed over here, so the vector and the application struct must outlive
    // the vkCreateInstance call.
    info.ppEnabledExtensionNames = extensions.data();
    VkInstance instance = VK_NULL_HANDLE;
    if (!CheckResult(Entry().vkCreateInstance(&info, nullptr, &instance), "create instance"))
        return false;
    context.instance = instance;
    // Needs the new handle. Until this runs the instance-level entries are null, vkDestroyInstance
    // among them.
    LoadInstance(instance);
    return true;
}

} // namespace Engine::Render::Vulkan
