// How a modifier object's water surface looks in the water pass: the colour and texture of the
// material its visual names (the visual's second graphic object when that is a material, else the first
// material of a material list), or white and untextured.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::Render::DX9 {

struct WaterDrawEntry;

struct WaterLook {
    // Red in the lowest byte, as game data packs it.
    std::uint32_t colour = 0xFFFFFFFFu;
    // The record the material's first layer's texture key shows now; null without one.
    const Resource::Textures::Texture* texture = nullptr;
};

WaterLook WaterLookOf(const vur::ziz::GameObject& object);
// The entry's texture and colour: the packed colour's four bytes, lowest first, each over 255.
void ApplyWaterLook(WaterDrawEntry& entry, const WaterLook& look);

} // namespace Engine::Render::DX9
