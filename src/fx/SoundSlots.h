// The four sound slots that the effects runtime hands to objects near the listener, each the object's key
// and the sound request it plays (-1 for none). The effects runtime is not built yet, so nothing fills
// them; a restart frees them all.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::FX {

struct SoundSlot {
    std::uint32_t objectKey = 0;
    std::int32_t request = -1;
};

struct SoundSlots {
    std::array<SoundSlot, 4> slots{};

    static SoundSlots& Current();
    // Every slot free: object 0, request -1.
    void Free();
};

} // namespace Engine::FX
