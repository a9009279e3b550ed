// The payload of a kind-37 modifier: a value animator stepped by the per-world effects pass, whose outputs
// the drawing reads. The section reader fills p0-p5, period and current from the section's variant data
// (its eight variant slots) and sets mode to the variant index (0 none, else type + 1).
#pragma once

#include <cstdint>

namespace Engine::World::Components {

struct ValueAnimator {
    // The animator runs only while this is at most 9.
    std::uint32_t value = 0;
    std::uint8_t outputAEnabled = 0;
    std::uint8_t outputBEnabled = 0;
    std::uint8_t reserved0[2] = {};
    float p[6] = {};
    float period = 0.0f;
    float current = 0.0f;
    std::uint8_t mode = 0;
    std::uint8_t reserved1[3] = {};
    std::uint8_t changed = 0;
    std::uint8_t reserved2[3] = {};
    float outputA = 0.0f;
    std::uint8_t outputAValid = 0;
    std::uint8_t reserved3[3] = {};
    float outputB = 0.0f;
    std::uint8_t outputBValid = 0;
    std::uint8_t reserved4[3] = {};
    std::uint8_t frameIndex = 0;
    std::uint8_t frameValid = 0;
    std::uint8_t reserved5[2] = {};
};
static_assert(sizeof(ValueAnimator) == 68);

} // namespace Engine::World::Components
