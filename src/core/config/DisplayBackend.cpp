/*
 * Answers the configuration's display queries from the platform layer, turning its success flag
 * and output argument into an optional. CurrentDisplayBackend chooses the answering object on each
 * call: the installed override if there is one, otherwise a single platform object created on
 * first use. A caller that gets nullopt asks LastError for the reason.
 */
#include "core/config/DisplayBackend.h"

#include "core/platform/Displays.h"
#include "core/platform/Sdl.h"

namespace Engine::Config {
namespace {

// The platform layer's displays (SDL).
class PlatformDisplayBackend final : public DisplayBackend {
public:
    bool VideoInitialized() override { return Platform::VideoInitialized(); }

    std::optional<std::vector<std::uint32_t>> DisplayIds() override {
        std::vector<Platform::DisplayId> ids;
        if (!Platform::GetDisplays(ids))
            return std::nullopt;
        return ids;
    }

    std::optional<std::string> DisplayName(std::uint32_t id) override {
        std::string name;
        if (!Platform::GetDisplayName(id, name))
            return std::nullopt;
        return name;
    }

    std::optional<std::vector<ModeSize>> FullscreenModes(std::uint32_t id) override {
        std::vector<Platform::DisplayMode> modes;
        if (!Platform::GetFullscreenModes(id, modes))
            return std::nullopt;
        std::vector<ModeSize> sizes;
        sizes.reserve(modes.size());
        // Only width and height are kept, so modes that differ in other properties become equal
        // entries; EnumerateDisplays drops those repeats.
        for (const Platform::DisplayMode& mode : modes)
            sizes.push_back({mode.width, mode.height});
        return sizes;
    }

    std::optional<ModeSize> DesktopMode(std::uint32_t id) override {
        Platform::DisplayMode mode;
        if (!Platform::GetDesktopMode(id, mode))
            return std::nullopt;
        return ModeSize{mode.width, mode.height};
    }

    std::string LastError() override { return Platform::LastError(); }
};

// Not owned: whoever installs a backend keeps it alive until another one or null is installed.
DisplayBackend* installed = nullptr;

} // namespace

DisplayBackend& CurrentDisplayBackend() {
    static PlatformDisplayBackend platform;
    return installed ? *installed : platform;
}

void SetDisplayBackendForTesting(DisplayBackend* backend) {
    installed = backend;
}

} // namespace Engine::Config
