/*
 * Answers the engine's questions about displays and their modes through SDL2, and hands out the
 * backend in use. Each query turns an engine id into an SDL index and reports an SDL failure as an
 * empty optional, after which LastError gives SDL's text.
 */
#include "core/config/DisplayBackend.h"

#include <SDL.h>

namespace Engine::Config {
namespace {

// SDL2 numbers displays from 0; the engine's ids start at 1 so that 0 never names a display.
int IndexOf(std::uint32_t id) {
    // The id 0 becomes -1, which SDL rejects as out of range.
    return static_cast<int>(id) - 1;
}

class SdlDisplayBackend final : public DisplayBackend {
public:
    bool VideoInitialized() override { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

    std::optional<std::vector<std::uint32_t>> DisplayIds() override {
        const int count = SDL_GetNumVideoDisplays();
        if (count < 0)
            return std::nullopt;
        std::vector<std::uint32_t> ids;
        for (int i = 0; i < count; ++i)
            ids.push_back(static_cast<std::uint32_t>(i) + 1);
        return ids;
    }

    std::optional<std::string> DisplayName(std::uint32_t id) override {
        const char* name = SDL_GetDisplayName(IndexOf(id));
        if (!name)
            return std::nullopt;
        return std::string(name);
    }

    std::optional<std::vector<ModeSize>> FullscreenModes(std::uint32_t id) override {
        const int count = SDL_GetNumDisplayModes(IndexOf(id));
        if (count < 0)
            return std::nullopt;
        std::vector<ModeSize> sizes;
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            // One unreadable mode fails the whole query, so callers never get a partial list.
            // Sizes can repeat, since SDL lists modes that differ only in refresh rate or pixel
            // format.
            if (SDL_GetDisplayMode(IndexOf(id), i, &mode) != 0)
                return std::nullopt;
            sizes.push_back({mode.w, mode.h});
        }
        return sizes;
    }

    std::optional<ModeSize> DesktopMode(std::uint32_t id) override {
        SDL_DisplayMode mode{};
        if (SDL_GetDesktopDisplayMode(IndexOf(id), &mode) != 0)
            return std::nullopt;
        return ModeSize{mode.w, mode.h};
    }

    std::string LastError() override { return SDL_GetError(); }
};

DisplayBackend* installed = nullptr;

} // namespace

DisplayBackend& CurrentDisplayBackend() {
    static SdlDisplayBackend sdl;
    return installed ? *installed : sdl;
}

// The pointer is not owned and must stay valid while installed; null brings the SDL backend back.
void SetDisplayBackendForTesting(DisplayBackend* backend) {
    installed = backend;
}

} // namespace Engine::Config
