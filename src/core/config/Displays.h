// The displays and their fullscreen sizes, and the video values derived from the machine.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Config {

struct ModeSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    auto operator<=>(const ModeSize&) const = default;
};

struct Display {
    std::uint32_t id = 0;
    std::string name;
    std::vector<ModeSize> sizes; // distinct, ascending by width then height
};

// In SDL's order; the first entry is the fallback display. Main thread only.
std::vector<Display>& Displays();
const Display* FindDisplay(std::uint32_t id);
// The id of the display when listed, else the first display's id (0 when the list is empty).
std::uint32_t DisplayIdOrFirst(std::uint32_t id);

// Rebuilds the list; false (after logging) leaves the old one.
bool EnumerateDisplays();
// Start-up: discovers the displays and fills renderer, display, size, fov and apply_fov_to_cutscenes.
bool InitializeVideoConfiguration();
// Horizontal field of view in degrees for a window size: 80.21409 up to 4:3, 95 at 16:9, 110 from 21:9.
float DefaultFieldOfView(std::int32_t width, std::int32_t height);
// True when the display's desktop mode is at least twice as wide as high.
bool IsUltraWideDisplay(std::uint32_t id);
// The display's desktop size; logs and gives nullopt when it cannot be read or is not positive.
std::optional<ModeSize> DesktopResolution(std::uint32_t id);

} // namespace Engine::Config
