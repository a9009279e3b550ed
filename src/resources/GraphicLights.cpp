// Lights (graphic objects of type 2).
#include "core/AppState.h"
#include "resources/GraphicObjectReaders.h"
#include "resources/TransformRecords.h"

namespace Engine::Resource {
namespace {

// Smallest sizes of a list entry: 16 is a 4-byte key and three 4-byte values. They bound a stored
// count before the list is resized.
constexpr std::size_t ProjectorBytes = 16;
constexpr std::size_t PlacementBytes = 12 + 12 + 64 + 4;

// The count is checked by division, so a huge one cannot overflow: 40 bytes left admit at most 2
// projectors. That check also covers the reads in the loop, whose results are therefore ignored.
bool ReadProjectors(GraphicCursor& c, LightNode& light) {
    std::uint32_t count = 0;
    if (!c.ReadU32(count) || count > c.Remaining() / ProjectorBytes)
        return false;
    light.projectors.resize(count);
    for (LightNode::Projector& projector : light.projectors) {
        c.ReadU32(projector.key);
        // Keys 0 and 0xFFFFFFFF acquire no reference, and the handle keeps its default.
        if (projector.key != 0 && projector.key != 0xFFFFFFFF)
            projector.handle = References::AcquireByKey(projector.key);
        c.ReadWords(3, projector.values);
    }
    return true;
}

bool ReadPlacements(GraphicCursor& c, LightNode& light) {
    std::uint32_t count = 0;
    if (!c.ReadU32(count) || count > c.Remaining() / PlacementBytes)
        return false;
    light.transforms.resize(count);
    for (LightNode::Placement& placement : light.transforms) {
        std::span<const std::uint8_t> transform;
        c.ReadWords(3, placement.words);
        c.ReadWords(3, placement.values);
        c.Take(TransformRecordBytes, transform);
        ReadTransformRecord(placement.transform, placement.flags, transform.first<TransformRecordBytes>());
    }
    return true;
}

bool ReadLightFields(GraphicCursor& c, std::uint32_t v, LightNode& light) {
    std::uint32_t flags = 0;
    if (!c.ReadU32(flags))
        return false;
    // Versions 0 and 1 have bit 3 moved to bit 21. This must come before the kind is taken from
    // the low four bits: 0x9 becomes 0x200001, then 0x200101 below, and reads as kind 1 instead of
    // 9.
    if (v <= 1 && (flags & 8))
        flags = (flags & ~8u) | 0x200000;
    if (v <= 2)
        flags = (flags & ~0x8FE60u) | 0x100;
    light.lightFlags = flags;
    std::uint32_t colour = 0;
    if (!c.ReadU32(colour))
        return false;
    // Before version 4 each colour byte is halved; the mask drops the bit shifted in from the byte
    // above, so 0xFF80FF40 gives 0x7F407F20.
    light.colour = v < 4 ? (colour >> 1) & 0x7F7F7F7F : colour;
    if (Core::App().gameIndex != 0 && v > 9 && !c.ReadU32(light.secondColour))
        return false;
    if (!c.ReadF32(light.nearDistance) || !c.ReadF32(light.farDistance) || !c.ReadF32(light.parameters[0]) ||
        !c.ReadF32(light.parameters[1]))
        return false;
    if (v >= 1 && !c.ReadF32(light.parameters[2]))
        return false;
    const std::uint32_t kind = flags & 0xF;
    // The stored value is still read above, which keeps the cursor in step, and then overridden.
    if (v <= 6 && kind == 3)
        light.parameters[0] = 1.0f;
    if (kind == 0) {
        // Pulls the near distance back when the range is under 1 and starts in its last quarter:
        // near 2.8 and far 3.0 give 2.25, while near 1.0 and far 1.5 stay.
        if (light.farDistance - light.nearDistance < 1.0f && light.nearDistance >= 0.75f * light.farDistance)
            light.nearDistance = 0.75f * light.farDistance;
        return true;
    }
    if (kind != 3)
        return true;
    light.parameters[1] = 0.0f;
    light.parameters[2] = 0.0f;
    if (v < 8)
        return true;
    if (!ReadProjectors(c, light))
        return false;
    // Version 8 ends after the projectors; placements follow from version 9 on.
    return v < 9 || ReadPlacements(c, light);
}

} // namespace

// The light joins the shared list before its fields are read, so that list owns it even when null
// is returned.
GraphicObject* ReadLightObject(GraphicCursor& c, std::uint32_t v) {
    LightNode* light = GraphicObjects().lights.emplace_back(std::make_unique<LightNode>()).get();
    return ReadLightFields(c, v, *light) ? light : nullptr;
}

} // namespace Engine::Resource
