// The video values that a new "Profile.DAT" records, read from the current settings.
#pragma once

#include <cstdint>
#include <functional>

namespace Engine::Profiles {

struct VideoSnapshot {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t gamma = 100;
    std::int32_t contrast = 100;
    std::int32_t brightness = 100;
    bool vsyncEnabled = false;
};

// The settings module installs the source of the current values; without one the built-in defaults
// are recorded.
void SetVideoSnapshotSource(std::function<VideoSnapshot()> source);
VideoSnapshot CurrentVideoSnapshot();

} // namespace Engine::Profiles
