/*
 * Turns the light selection of an object or a boned container into the flat light records of a
 * LightSet. Both selectors ask whether the object is lit for the first time in this world frame,
 * have the lighting code prepare a light block, and hand that block to LightRecordsFromBlock. The
 * caller owns the set; only its light records and its count are written here.
 */
#include "render/dx9/objects/ObjectLights.h"

#include "render/ObjectVisual.h"
#include "render/dx9/PcRenderContext.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/LightingCallbacks.h"
#include "render/scene/WorldLights.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <algorithm>

namespace Engine::Render::DX9 {

namespace {

LightRecord LightRecordOf(const LightEntry& entry) {
    LightRecord light;
    light.matrix = entry.transform;
    light.matrixFlags = entry.transformFlags;
    light.type = entry.kind;
    light.flags = entry.flags;
    light.packedColour = entry.colour;
    const float position[3] = {entry.position.x, entry.position.y, entry.position.z};
    const float direction[3] = {entry.direction.x, entry.direction.y, entry.direction.z};
    std::copy_n(position, 3, light.position);
    std::copy_n(direction, 3, light.direction);
    std::copy_n(entry.colourA, 3, light.colour);
    std::copy_n(entry.colourB, 3, light.specular);
    light.innerRadius = entry.rangeStart;
    light.outerRadius = entry.rangeEnd;
    light.rangeScale = entry.rangeScale;
    light.coneInner = entry.innerAngle;
    light.coneOuter = entry.outerAngle;
    light.cosineOffset = entry.outerCosine;
    light.cosineScale = entry.coneFactor;
    return light;
}

} // namespace

void LightRecordsFromBlock(const LightBlock& block, std::size_t limit, LightSet& out) {
    // The block's count, the caller's limit and the set's capacity all bound the copy: 6 lights
    // with limit 4 and room for 8 give 4.
    const std::size_t count = std::min<std::size_t>({block.count, limit, out.lights.size()});
    std::size_t used = 0;
    for (; used < count; ++used)
        out.lights[used] = LightRecordOf(block.lights[used]);
    // The fallback light does not count against the limit: with limit 2 and 3 lights in the block,
    // lights 0 and 1 are copied and the fallback becomes record 2, if the set has room.
    if (block.fallback && used < out.lights.size())
        out.lights[used++] = LightRecordOf(block.fallbackLight);
    out.lightCount = static_cast<std::uint32_t>(used);
}

void SelectObjectLights(const vur::render::PcRenderContext& renderer, vur::ziz::GameObject& object,
                        const PlacedTransform& objectTransform, const Math::Vec3& eye, std::size_t limit,
                        LightSet& out) {
    // Cleared first, so that a failed preparation below leaves the set with no lights instead of
    // those of an earlier draw.
    out.lightCount = 0;
    const bool firstThisFrame = FirstLitInFrame(&object, renderer.clearedWorldFrames);
    CachedObjectLighting kept;
    if (!PrepareKeptLighting(object, objectTransform.value, firstThisFrame, eye, World::RenderedWorld(),
                             FrameLights().vertexLit, false, kept))
        return;
    LightRecordsFromBlock(kept.lights, limit, out);
}

void SelectContainerLights(const vur::render::PcRenderContext& renderer, vur::ziz::GameObject& container,
                           const PlacedTransform& transform, const Math::Vec3& eye, LightSet& out) {
    out.lightCount = 0;
    const bool firstThisFrame = FirstLitInFrame(&container, renderer.clearedWorldFrames);
    // Only the low eight bits of the visual's flags are passed on; a container without a visual
    // passes zero.
    const std::uint8_t exclude =
        container.visual ? static_cast<std::uint8_t>(container.visual->visualFlags) : 0;
    LightBlock block;
    AnimatedLighting::PrepareObject(container, transform.value, firstThisFrame, eye, 0, exclude,
                                    transform.value.Translation(), FrameLights().vertexLit, 0, block);
    // The limit is the set's whole capacity, so a block that fills the set leaves no room for the
    // fallback light.
    LightRecordsFromBlock(block, out.lights.size(), out);
}

} // namespace Engine::Render::DX9
