// The kind-9 section: version, flags, the bones with their widths, the graphic object's key and, by
// version, the mode, the segment interval, the trail id and the point offset.
#include "world/components/framework/SectionCursor.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::World::Components {

bool ReadTrailSection(Trail& trail, const std::uint8_t*& cursor, const std::uint8_t* end,
                      std::uint32_t& graphicKey) {
    if (!cursor || !end || cursor > end)
        return false;
    SectionCursor in(cursor, end);
    std::uint32_t version = 0;
    std::uint32_t flags = 0;
    std::uint32_t count = 0;
    if (in.Left() < 12 || !in.U32(version) || !in.U32(flags) || !in.U32(count))
        return false;
    // The bones must fit with the key after them.
    if (!in.HasItems(count, 8))
        return false;
    std::vector<TrailBone> bones(count);
    for (TrailBone& bone : bones)
        if (!in.I32(bone.boneIndex) || !in.F32(bone.width))
            return false;
    std::uint32_t key = 0;
    if (!in.U32(key))
        return false;
    std::uint32_t mode = 0;
    if (version >= 1 && (!in.U32(mode) || mode > static_cast<std::uint32_t>(TrailLastMode)))
        return false;
    float interval = 0.0f;
    if (version >= 2 && !in.F32(interval))
        return false;
    std::int32_t id = 0;
    if (version >= 3 && !in.I32(id))
        return false;
    float offset[3] = {};
    if (version >= 4 && !in.Floats(offset, 3))
        return false;

    trail.bones = std::move(bones);
    trail.smooth = (flags & 0x1) ? 1 : 0;
    trail.ownSpace = (flags & 0x2) ? 0 : 1;
    trail.mode = static_cast<std::int32_t>(mode);
    trail.segmentInterval = interval;
    trail.trailId = id;
    trail.pointOffset = {offset[0], offset[1], offset[2]};
    ReleaseGraphicTree(trail.graphicObject);
    trail.graphicObject = nullptr;
    graphicKey = key;
    cursor = in.At();
    return true;
}

} // namespace Engine::World::Components
