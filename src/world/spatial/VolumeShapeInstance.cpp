/*
 * Gives a game object its collision shape set, built from the volume record it carries. The
 * record's table becomes a shape set resource, and the set points at that resource while the
 * record itself fills the set's own fields. Two registries own the new resource and set; the
 * object and the set hold plain pointers, which stay valid when a registry grows because each
 * entry is a separate heap object.
 */
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/spatial/CollisionRecords.h"

#include <algorithm>
#include <cstring>

namespace Engine::World {
namespace {

// A volume block as a shape entry: the head word's low byte is the entry's flags, its high byte the kind;
// the values fill the first and the second vector in order (a sphere: its centre, then its radius).
Collision::Shape ShapeOf(const Resource::VolumeBlock& block) {
    Collision::Shape shape;
    // A type word of 0x0203 gives flags 0x03 and kind 0x02.
    shape.flags = static_cast<std::uint8_t>(block.typeWord & 0xFF);
    shape.kind = static_cast<std::uint8_t>(block.typeWord >> 8);
    float values[6] = {};
    // At most six values are copied, and the rest stay zero. A sphere with four values puts its
    // centre in first and its radius in second.x, with a parameter count of 4.
    const std::size_t count = std::min<std::size_t>(block.valueCount, 6);
    std::memcpy(values, block.values, count * sizeof(float));
    shape.first = {values[0], values[1], values[2]};
    shape.second = {values[3], values[4], values[5]};
    shape.parameterCount = static_cast<std::uint8_t>(count);
    return shape;
}

std::vector<Collision::Shape> ShapesOf(const std::vector<Resource::VolumeBlock>& blocks) {
    std::vector<Collision::Shape> shapes;
    shapes.reserve(blocks.size());
    for (const Resource::VolumeBlock& block : blocks)
        shapes.push_back(ShapeOf(block));
    return shapes;
}

} // namespace

void ShapeInstanceFromVolumes(vur::ziz::GameObject* object) {
    // An object that already has a shape set is left as it is, so a repeated call adds nothing to
    // the registries.
    if (!object || object->shapeSet || !object->volumeRecord || !object->volumeRecord->table)
        return;
    const Resource::ObjectVolumes& volumes = *object->volumeRecord;
    const Resource::VolumeTable& table = *volumes.table;

    Collision::ShapeSetResource* resource = Collision::ShapeSetResources::All()
                                                .emplace_back(std::make_unique<Collision::ShapeSetResource>())
                                                .get();
    resource->shapeCount = table.count;
    // The size comes from the destination, so the table's ids must cover at least that many bytes.
    std::memcpy(resource->slots, table.ids, sizeof resource->slots);
    resource->entries = ShapesOf(table.blocks);

    object->collisionResourceFlag = 1;
    Collision::ShapeSet* set =
        Collision::ShapeSets::All().emplace_back(std::make_unique<Collision::ShapeSet>()).get();
    set->resource = resource;
    object->shapeSet = set;
    // The set is already linked to the object here: a record that is not ready leaves it with its
    // resource only.
    if (!volumes.ready)
        return;
    set->entryCount = volumes.indexCount;
    set->entryCountCopy = volumes.countD;
    set->thirdByte = volumes.blockCount;
    set->entryIndices = volumes.indices;
    set->alternatives = ShapesOf(volumes.blocks);
    set->usedSlotMask = volumes.idMask;
    set->alternativeMask = volumes.valueB;
}

} // namespace Engine::World
