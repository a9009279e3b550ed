// The output service's settings, copied into the service when it starts.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Audio::Output {

struct Settings {
    std::string deviceName; // empty: the system default
    std::int32_t frequency = 48000;
    std::uint64_t activeSlotLimit = 256;
    std::uint64_t sourceLimit = 1024;
    std::int32_t streamFrames = 8192;
    std::uint64_t byteBudget = 33554432;
    std::int32_t virtualizationMode = 0;
    bool loopback = false;
};

} // namespace Engine::Audio::Output
