/*
 * Keeps the list of displays and derives the start-up video settings from it.
 * InitializeVideoConfiguration drives the rest: it enumerates through the current backend, settles
 * on a display, then on a size, and computes the field of view from that size. The list is one
 * shared static that lookups read and only a successful enumeration replaces. Failures are logged
 * where they occur and reported as false or nullopt.
 */
#include "core/config/Displays.h"

#include "core/Log.h"
#include "core/config/DisplayBackend.h"
#include "core/config/Settings.h"

#include <algorithm>

namespace Engine::Config {
namespace {

constexpr float NarrowFieldOfView = 80.21409f; // 1.4 radians in degrees
constexpr float WideAspect = 1.7777778f;       // 16:9
constexpr float NarrowAspect = 1.3333334f;     // 4:3
// The spans must follow the end points: this one is WideAspect minus NarrowAspect, the next is 95
// minus 80.21409 degrees. Changing an end point alone would put a jump in the curve.
constexpr float NarrowToWide = 0.44444442f;
constexpr float NarrowToWideDegrees = 14.785912f;
constexpr float WideToUltraWide = 0.55555546f; // 16:9 to 21:9

} // namespace

std::vector<Display>& Displays() {
    static std::vector<Display> displays;
    return displays;
}

// The pointer refers into the shared list, so it must not be kept across an EnumerateDisplays
// call, which replaces that list.
const Display* FindDisplay(std::uint32_t id) {
    for (const Display& display : Displays())
        if (display.id == id)
            return &display;
    return nullptr;
}

std::uint32_t DisplayIdOrFirst(std::uint32_t id) {
    if (FindDisplay(id))
        return id;
    return Displays().empty() ? 0 : Displays().front().id;
}

bool EnumerateDisplays() {
    DisplayBackend& backend = CurrentDisplayBackend();
    const auto ids = backend.DisplayIds();
    if (!ids) {
        Log::ErrorFormatted("video configuration: failed to enumerate displays: %s",
                            backend.LastError().c_str());
        return false;
    }
    if (ids->empty()) {
        Log::Error("video configuration: no displays are available");
        return false;
    }
    // Collected aside and moved into place at the end, so a failure on a later display cannot
    // leave a half-filled list.
    std::vector<Display> list;
    list.reserve(ids->size());
    for (const std::uint32_t id : *ids) {
        Display display;
        display.id = id;
        auto name = backend.DisplayName(id);
        if (!name) {
            Log::ErrorFormattedU32Text("video configuration: failed to get the name of display %u: %s", id,
                                       backend.LastError().c_str());
            return false;
        }
        display.name = std::move(*name);
        const auto modes = backend.FullscreenModes(id);
        if (!modes) {
            Log::ErrorFormattedU32Text("video configuration: failed to enumerate modes for display %u: %s",
                                       id, backend.LastError().c_str());
            return false;
        }
        // Sizes that are not positive are dropped and repeats are merged. The sort then puts the
        // widest size last, the higher one on equal width, and InitializeVideoConfiguration relies
        // on that.
        for (const ModeSize& mode : *modes)
            if (mode.width > 0 && mode.height > 0 &&
                std::find(display.sizes.begin(), display.sizes.end(), mode) == display.sizes.end())
                display.sizes.push_back(mode);
        std::sort(display.sizes.begin(), display.sizes.end());
        list.push_back(std::move(display));
    }
    Displays() = std::move(list);
    return true;
}

std::optional<ModeSize> DesktopResolution(std::uint32_t id) {
    DisplayBackend& backend = CurrentDisplayBackend();
    const auto mode = backend.DesktopMode(id);
    if (!mode || mode->width <= 0 || mode->height <= 0) {
        Log::ErrorFormattedU32Text(
            "video configuration: failed to get the desktop resolution for display %u: %s", id,
            backend.LastError().c_str());
        return std::nullopt;
    }
    return mode;
}

// SDL video must be running before this is called. A false return can leave settings partly
// changed, since the renderer and the display id are written before the later checks.
bool InitializeVideoConfiguration() {
    VideoSettings& video = CurrentSettings().video;
    video.renderer = 0;
    if (!CurrentDisplayBackend().VideoInitialized()) {
        Log::Error("video configuration: SDL video is not initialized");
        return false;
    }
    if (!EnumerateDisplays())
        return false;
    // A saved display that is no longer connected falls back to the first one. The list cannot be
    // empty here, because EnumerateDisplays fails on an empty one.
    const Display* display = FindDisplay(video.displayId);
    if (!display)
        display = &Displays().front();
    video.displayId = display->id;
    // Display mode 2 takes the desktop size whatever was saved. Other modes keep a positive saved
    // size and otherwise take the display's largest.
    if (video.displayMode == 2) {
        const auto desktop = DesktopResolution(display->id);
        if (!desktop)
            return false;
        video.width = desktop->width;
        video.height = desktop->height;
    } else if (video.width <= 0 || video.height <= 0) {
        if (display->sizes.empty()) {
            Log::ErrorFormattedU32("video configuration: display %u has no available resolutions",
                                   display->id);
            return false;
        }
        video.width = display->sizes.back().width;
        video.height = display->sizes.back().height;
    }
    video.fov = DefaultFieldOfView(video.width, video.height);
    video.applyFovToCutscenes = IsUltraWideDisplay(display->id);
    Log::InfoFormattedSize("video configuration: discovered %zu display(s)", Displays().size());
    return true;
}

float DefaultFieldOfView(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0)
        return NarrowFieldOfView;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    // Two straight pieces meet at 95 degrees. For 1920x1200 the ratio is 1.6, t is about 0.6 and
    // the result about 89.1; for a 2:1 window t is about 0.4 in the second piece, giving 101.
    if (ratio <= WideAspect) {
        const float t = std::clamp((ratio - NarrowAspect) / NarrowToWide, 0.0f, 1.0f);
        return t * NarrowToWideDegrees + NarrowFieldOfView;
    }
    const float t = std::clamp((ratio - WideAspect) / WideToUltraWide, 0.0f, 1.0f);
    return t * 15.0f + 95.0f;
}

bool IsUltraWideDisplay(std::uint32_t id) {
    const auto desktop = DesktopResolution(id);
    if (!desktop)
        return false;
    // The desktop mode counts here, not the window size: 2560x1080 gives 2.37 and passes,
    // 1920x1080 gives 1.78 and does not.
    return static_cast<double>(desktop->width) / static_cast<double>(desktop->height) >= 2.0;
}

} // namespace Engine::Config
