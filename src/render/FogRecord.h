// The fog of one draw as both renderers read it (20 bytes, offsets fixed).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Engine::Render {

struct FogRecord {
    std::uint8_t enabled = 0;
    std::uint8_t reserved[3] = {};
    std::uint32_t colour = 0; // packed, red in bits 0-7
    float start = 0.0f;
    float end = 0.0f;
    float maximum = 0.0f; // fog amount at and beyond the end distance
};
static_assert(sizeof(FogRecord) == 20);
static_assert(offsetof(FogRecord, colour) == 4);
static_assert(offsetof(FogRecord, start) == 8);
static_assert(offsetof(FogRecord, maximum) == 16);

} // namespace Engine::Render
