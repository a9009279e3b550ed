/*
 * Turns a world's light objects into value records and computes packed light colours from them.
 * Gathering filters the light list by flags, builds one record per accepted light and copies it
 * into the lists it qualifies for. One set of lists is shared by the whole frame, and each gather
 * replaces its contents, so references to its records do not outlast the next gather. The two
 * colour functions differ: one adds packed bytes over gathered records, the other sums floats over
 * light objects directly.
 */
#include "render/scene/WorldLights.h"

#include "core/AppState.h"
#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "resources/GraphicObjects.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/containers/WorldSession.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render {
namespace {

GatheredLights frameLights;

constexpr std::size_t GatherCap(bool perPixel) {
    return perPixel ? 200 : 100;
}

// Per byte: (a / 2 + b / 2) * 2, saturated at 255.
std::uint32_t AddSaturated(std::uint32_t a, std::uint32_t b) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // Halving drops the lowest bit of each byte, so 255 plus 0 gives 254, while 255 plus 255
        // gives 508 and is cut to 255. The top byte is added like the others.
        const std::uint32_t sum = (((a >> (8 * i)) & 0xFF) >> 1) + (((b >> (8 * i)) & 0xFF) >> 1);
        out |= std::min<std::uint32_t>(sum * 2, 255) << (8 * i);
    }
    return out;
}

} // namespace

void ColourFloats(std::uint32_t colour, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<float>((colour >> (8 * i)) & 0xFF) / 255.0f;
}

const Resource::LightNode* LightDataOf(const vur::ziz::GameObject& object) {
    const Resource::GraphicObject* tree = object.resourceSlots.graphicTree;
    if (!tree || tree->type != Resource::GraphicLight)
        return nullptr;
    return static_cast<const Resource::LightNode*>(tree);
}

WorldLight BuildWorldLight(const vur::ziz::GameObject& object, const Resource::LightNode& light) {
    WorldLight out;
    auto* self = const_cast<vur::ziz::GameObject*>(&object);
    out.object = self;
    LightEntry& e = out.entry;
    e.object = self;
    const std::uint32_t flags = light.lightFlags;
    const std::uint32_t type = flags & 0xF;
    // Type 0 gives 3, or 2 when 0x2000 is set; types 1 and 2 give 1 and 4, and the rest 0. The
    // flag has no effect on the other types.
    e.kind = type == 0 ? ((flags & LightPointAsDirectional) ? 2 : 3) : type == 1 ? 1 : type == 2 ? 4 : 0;
    e.flags = flags;
    e.colour = light.colour;
    const Math::Transform::Value& m = object.worldTransform.matrix;
    e.position = m.Translation();
    Math::Vec3 axis = m.Axis(1);
    // With hasScale set, the length of this axis is kept in the fourth element of its row, so it
    // is multiplied back in before the raw direction is stored.
    if (object.worldTransform.flags.hasScale)
        axis = axis * m.m[1][3];
    e.rawDirection = axis;
    // A near-zero axis is kept as it is, since normalising would divide by almost nothing.
    e.direction = Math::Length3(axis) > 1e-8f ? Math::Normalize3(axis) : axis;
    e.transform = m;
    e.classification = object.worldTransform.classification;
    e.transformFlags = object.worldTransform.flags;
    ColourFloats(light.colour, e.colourA);
    ColourFloats(light.secondColour, e.colourB);
    e.rangeStart = light.nearDistance;
    e.rangeEnd = light.farDistance;
    e.rangeScale = 1.0f / (light.farDistance - light.nearDistance);
    e.innerAngle = light.parameters[0];
    e.outerAngle = light.parameters[1];
    e.outerCosine = Math::FastCos(e.outerAngle);
    // Equal angles would make the cosine difference zero, so the largest float stands in for the
    // quotient.
    e.coneFactor = e.innerAngle == e.outerAngle ? 3.4028235e38f
                                                : 1.0f / (Math::FastCos(e.innerAngle) - e.outerCosine);
    for (int i = 0; i < 3; ++i)
        out.extents[i] = object.bounds.loaded[i];
    return out;
}

// The lists are emptied before the null check, so a null world leaves them empty, not stale. The
// cap applies to each list separately, and a full list does not stop the others from filling.
void GatherWorldLights(const vur::ziz::WorldContainer* world, bool perPixel, bool collectLightObjects,
                       GatheredLights& out) {
    out.vertexLit.clear();
    out.perPixel.clear();
    out.lightObjects.clear();
    if (!world)
        return;
    const std::size_t cap = GatherCap(perPixel);
    for (const vur::ziz::ObjectEntry& listed : world->lightList) {
        vur::ziz::GameObject* object = listed.object;
        if (!object || !object->state.active || object->state.hidden)
            continue;
        const Resource::LightNode* light = LightDataOf(*object);
        if (!light)
            continue;
        const std::uint32_t f = light->lightFlags;
        const std::uint32_t type = f & 0xF;
        if (!(f & LightEnabledBit) || type == 3)
            continue;
        // Such a light leaves the loop here even when it is not collected or the list is full, so
        // it never reaches the record lists. In a frame that is not per-pixel the flag is ignored
        // and the light is judged by the tests below.
        if (perPixel && (f & LightPerPixelObject)) {
            if (collectLightObjects && out.lightObjects.size() < cap)
                out.lightObjects.push_back(object);
            continue;
        }
        const bool vertexLit = (f & LightVertexLit) && type != LightSpecialType;
        // Both bits of the mask count: 0x800000 passes, 0xC00000 does not. A light can pass this
        // and the vertex-lit test, and then its record goes into both lists.
        const bool perPixelLight = perPixel && (f & LightPerPixelMask) == LightPerPixel;
        if (!vertexLit && !perPixelLight)
            continue;
        const WorldLight record = BuildWorldLight(*object, *light);
        if (vertexLit && out.vertexLit.size() < cap)
            out.vertexLit.push_back(record);
        if (perPixelLight && out.perPixel.size() < cap)
            out.perPixel.push_back(record);
    }
}

GatheredLights& FrameLights() {
    return frameLights;
}

void GatherCurrentWorldLights(bool perPixel) {
    GatherWorldLights(World::Session().currentWorld, perPixel, perPixel, frameLights);
}

void ClearFrameLights() {
    // A null world makes the gather empty the lists and return.
    GatherWorldLights(nullptr, false, false, frameLights);
}

std::uint32_t VertexLightColour(const vur::ziz::GameObject& object, std::span<const WorldLight> lights,
                                std::uint32_t base, bool allowDirectional, std::uint8_t exclude) {
    std::uint32_t acc = base;
    const Math::Vec3 at = object.worldTransform.matrix.Translation();
    for (const WorldLight& light : lights) {
        const LightDescriptor d = DescribeLight(light.entry.flags);
        // Groups 8 and above have a group bit of 0, so no exclude mask can drop them.
        if (d.lightClass == 3 || (d.groupBit & exclude))
            continue;
        if (d.directional && (!allowDirectional || d.restricted))
            continue;
        // Class 1 adds its full colour whatever the distance. A point light with 0x2000 passes the
        // directional test above but still fades with distance below.
        if (d.lightClass == 1) {
            acc = AddSaturated(acc, light.entry.colour);
            continue;
        }
        if (!light.object)
            continue;
        // Reads the light's present transform, not the position stored in the record, so the
        // object must still be alive. Spot lights are treated by distance alone, without their
        // cone.
        const Math::Vec3 delta = light.object->worldTransform.matrix.Translation() - at;
        const float d2 = Math::Dot(delta, delta);
        const float end2 = light.entry.rangeEnd * light.entry.rangeEnd;
        const float start2 = light.entry.rangeStart * light.entry.rangeStart;
        if (d2 > end2)
            continue;
        std::uint32_t colour = light.entry.colour;
        if (d2 > start2)
            colour = FX::ScaleColor(colour, (end2 - d2) / (end2 - start2));
        acc = AddSaturated(acc, colour);
    }
    return acc;
}

std::uint32_t SumLightColours(const Math::Vec3& position, const vur::ziz::GameObject* const* lights,
                              std::size_t count) {
    float sums[3] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const Resource::LightNode* light = lights[i] ? LightDataOf(*lights[i]) : nullptr;
        if (!light)
            continue;
        float w = 1.0f;
        // These are bits of the light type, so types 0 and 2 fade while types such as 1, 3 and 5
        // count fully. The enabled bit is not tested.
        if (!(light->lightFlags & (0x1 | 0x4 | 0x8))) {
            const float d = Math::Length3(lights[i]->worldTransform.matrix.Translation() - position);
            if (d > light->farDistance)
                w = 0.0f;
            else if (d > light->nearDistance)
                w = (light->farDistance - d) / (light->farDistance - light->nearDistance);
        }
        for (int c = 0; c < 3; ++c)
            sums[c] += w * static_cast<float>((light->colour >> (8 * c)) & 0xFF);
    }
    std::uint32_t out = 0xFF000000u;
    for (int c = 0; c < 3; ++c)
        out |= std::min<std::uint32_t>(255, static_cast<std::uint32_t>(sums[c])) << (8 * c);
    return out;
}

} // namespace Engine::Render
