/*
 * Turns a halo light's stored values into what a renderer needs to draw its flare.
 * ReadFlareParameters fills the parameters in stages and returns early with the rest at their
 * defaults, so hasVisual and hasMaterial tell how far it got. FlareColour combines them with a t,
 * which NextFlareFlicker can supply, and BuildFacingQuad stamps a packed colour on its corners.
 * The only state kept between calls is the flicker state, which the caller owns.
 */
#include "render/nodes/Flares.h"

#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierLookup.h"
#include "world/components/payloads/EffectPayloads.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Render {

namespace {

constexpr std::uint32_t HaloKind = 32;
constexpr std::uint32_t FlareLayerAlpha = 0x400;
constexpr std::uint32_t FlareLayerUnused = 0x800;

// The image a flare shows: a material, or a list's first item when that is a material.
const Material* FlareImage(const Resource::GraphicObject* visual) {
    // Only one level is unwrapped: a list whose first item is another list fails the material test
    // below and gives null, as does an empty list.
    if (visual && visual->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(visual)->children;
        visual = children.empty() ? nullptr : children.front();
    }
    if (!visual || visual->type != Resource::GraphicMaterial)
        return nullptr;
    return static_cast<const Material*>(visual);
}

// Alpha and green stay in place, so 0x00112233 becomes 0x00332211; a second call undoes the first.
std::uint32_t SwapRedBlue(std::uint32_t c) {
    return (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
}

std::uint32_t ScaleChannel(std::uint32_t colour, int shift, float e) {
    const float b = std::trunc(static_cast<float>(colour >> shift & 0xFFu) * e);
    if (!(b > 0.0f))
        return 0u; // a negative scale (or NaN) gives no light rather than spilling into the next byte
    // Capping before the shift keeps a bright channel out of its neighbour: 200 at e = 1.5 is 300
    // and becomes 255.
    return (b > 254.0f ? 255u : static_cast<std::uint32_t>(b)) << shift;
}

} // namespace

FlareParameters ReadFlareParameters(vur::ziz::GameObject* object) {
    return ReadFlareParameters(World::FindModifierEntry(object, HaloKind, 1, 0));
}

FlareParameters ReadFlareParameters(const World::Components::Modifier* light) {
    FlareParameters p;
    if (!light || light->kind != HaloKind)
        return p;
    const auto* halo = World::Components::PayloadAs<World::Components::HaloController>(*light);
    if (!halo)
        return p;
    // The payload holds these floats as raw 32-bit patterns, so they are reinterpreted; a numeric
    // conversion would give wrong values.
    p.size = std::bit_cast<float>(halo->field4);
    p.minIntensity = std::bit_cast<float>(halo->field8);
    p.maxIntensity = std::bit_cast<float>(halo->field9);
    const Material* image = FlareImage(World::Components::ModifierGraphicTree(*light));
    if (!image)
        return p;
    p.colour = SwapRedBlue(image->colour);
    p.hasVisual = true;
    if (image->layers.empty())
        return p;
    const MaterialLayer& layer = image->layers.front();
    p.materialFlags = layer.layerFlags;
    // The flags are already stored here, but hasMaterial stays false and the alpha, byte and
    // texture keep their defaults.
    if (layer.layerFlags & FlareLayerUnused)
        return p;
    p.alpha = (layer.layerFlags & FlareLayerAlpha) ? layer.alpha : 255;
    p.materialByte = layer.repeat;
    p.hasMaterial = true;
    if (layer.textureKey != 0)
        p.texture = Resource::Textures::Resolve(layer.textureKey);
    return p;
}

std::uint32_t FlareColour(const FlareParameters& p, float scale, bool boost, float t) {
    if (!p.hasVisual)
        return 0xFFFFFFFFu;
    float lo = p.minIntensity;
    float hi = p.maxIntensity;
    if (boost) {
        lo = std::min(255.0f, lo * 1.5f);
        hi = std::min(255.0f, hi * 1.5f);
    }
    // With intensities 100 and 200, t = 0.5 and scale 1, e is 150 / 255, about 0.588, and a
    // channel of 200 becomes 117. Boosted, the range is 150 to 255 and the same channel becomes
    // 158.
    const float e = ((hi - lo) * t + lo) / 255.0f * scale;
    return 0xFF000000u | ScaleChannel(p.colour, 16, e) | ScaleChannel(p.colour, 8, e) |
           ScaleChannel(p.colour, 0, e);
}

std::array<FlareVertex, 4> BuildFacingQuad(const FlareView& view, float size, std::int32_t colour) {
    const float s = size * 0.5f;
    const float* m = view.view;
    // The columns are used at their own length, so any scale in the view matrix also scales the
    // quad.
    const float right[3] = {m[0], m[4], m[8]};
    const float up[3] = {m[1], m[5], m[9]};
    static constexpr float Signs[4][2] = {{1, -1}, {-1, -1}, {-1, 1}, {1, 1}};
    static constexpr float Uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::array<FlareVertex, 4> quad{};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k)
            quad[i].position[k] = view.position[k] + (right[k] * Signs[i][0] + up[k] * Signs[i][1]) * s;
        quad[i].colour = colour;
        quad[i].u = Uvs[i][0];
        quad[i].v = Uvs[i][1];
    }
    return quad;
}

float NextFlareFlicker(std::uint32_t& state) {
    // The unsigned product wraps modulo 2^32. The result comes from bits 16 to 30, since the low
    // bits of such a generator repeat quickly, and includes both 0 and 1.
    state = state * 214013u + 2531011u;
    return static_cast<float>(state >> 16 & 0x7FFFu) / 32767.0f;
}

} // namespace Engine::Render
