// Light flares: objects with a halo light (modifier kind 32) are drawn with a camera-facing textured quad
// at the light whose brightness flickers between the light's two intensities. Both renderers read the
// parameters, colour and quad from here.
#pragma once

#include <array>
#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Resource::Textures {
struct Texture;
}

namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render {

struct FlareParameters {
    float size = 4.0f;
    float minIntensity = 255.0f; // 0 to 255
    float maxIntensity = 255.0f;
    Resource::Textures::Texture* texture = nullptr;
    std::uint32_t colour = 0x00FFFFFF; // the image's colour with red and blue exchanged
    std::uint32_t materialFlags = 0x40000;
    std::uint8_t alpha = 255;
    std::uint8_t materialByte = 0;
    bool hasVisual = false;
    bool hasMaterial = false;
};

// The flare of the object's first halo light: the light's size and intensities, then what its image (a
// material, or the first item of a list when that is a material) and the image's first layer give.
// Defaults without a light or an image.
FlareParameters ReadFlareParameters(vur::ziz::GameObject* object);
// The same for one halo-light modifier (kind 32); defaults for another kind or no payload.
FlareParameters ReadFlareParameters(const World::Components::Modifier* light);

// The flickering colour (0xAARRGGBB, alpha 0xFF): the image colour times the intensity at t (0..1)
// between the low and high intensities (each x 1.5 up to 255 when boosted), over 255, times scale.
// White without an image.
std::uint32_t FlareColour(const FlareParameters& parameters, float scale, bool boost, float t);

// The camera's view matrix (row vectors: columns 0 and 1 of the rotation are the camera's right and up
// in world space) and the flare's world position.
struct FlareView {
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint32_t value = 0;
    float position[3] = {};
};
struct FlareVertex {
    float position[3];
    std::int32_t colour;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24);
// The square of side size centred on the flare in the camera's right-up plane, corners right-down,
// left-down, left-up, right-up with UVs (0,0), (1,0), (1,1), (0,1), every one with the colour.
std::array<FlareVertex, 4> BuildFacingQuad(const FlareView& view, float size, std::int32_t colour);

// The flicker generator the callers draw t from: x = x * 214013 + 2531011, t = ((x >> 16) & 0x7FFF) / 32767.
float NextFlareFlicker(std::uint32_t& state);

} // namespace Engine::Render
