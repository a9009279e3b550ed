// The four sound slots of particle sounds (a floor kill's): each the object's token, the sound instance
// it plays (-1 for none) and the particle's position in the object's space. A restart frees them all.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::FX {

struct SoundSlot {
    std::uint32_t token = 0;
    std::int32_t instance = -1;
    float position[3] = {};
};

struct SoundSlots {
    std::array<SoundSlot, 4> slots{};

    static SoundSlots& Current();
    // Every slot free: token 0, instance -1.
    void Free();
};

} // namespace Engine::FX
