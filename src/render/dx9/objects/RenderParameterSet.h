// What an object's render modifiers ask of its material layers for one draw: per layer slot (0 to 9) a
// texture-coordinate offset in u and v, and an alpha that replaces the layer's own.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Render::DX9 {

struct RenderParameterSet {
    static constexpr std::size_t Slots = 10;
    struct Alpha {
        std::uint8_t value = 0;
        std::uint8_t set = 0;
    };
    std::uint8_t offsetsPresent = 0;
    std::array<float, Slots> uOffsets{};
    std::array<float, Slots> vOffsets{};
    std::array<Alpha, Slots> alphas{};

    // Flag, offsets and set bytes cleared; the alpha values stay.
    void Clear() {
        offsetsPresent = 0;
        uOffsets.fill(0.0f);
        vOffsets.fill(0.0f);
        for (Alpha& alpha : alphas)
            alpha.set = 0;
    }
};

} // namespace Engine::Render::DX9
