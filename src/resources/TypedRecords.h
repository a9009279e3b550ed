// The small typed resources that game objects name: object lists and object groups, animation-set
// lists, volume tables and object volume records, collision shape sets with their shapes and surface
// tables. Each deserializer builds one record, keeps it in the global owning list of its kind
// (TypedRecords) and returns it; every read is bounded, and a resource that cannot be read or is shorter
// than its fields and counts gives null. Some formats follow the loader's layout: compact while a pack streams, full otherwise.
#pragma once

#include "world/ReaderUtilities.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Animation {
struct AnimationSet;
}

namespace Engine::Resource {

class GameResourceLoader;

// One slot per whole word of the resource, each a game-object request.
struct ObjectList {
    std::vector<vur::ziz::GameObject*> objects;
};

struct ObjectGroup {
    ObjectList* list = nullptr;
    std::uint32_t value = 0;
};

struct AnimationSetList {
    std::vector<Animation::AnimationSet*> sets;
    GameResourceLoader* loader = nullptr;
};

using VolumeBlock = World::ShapeEntryHeader;

struct VolumeTable {
    std::uint8_t count = 0;
    std::uint8_t ids[16];
    std::vector<VolumeBlock> blocks;

    VolumeTable() {
        for (std::uint8_t& id : ids)
            id = 0xFF;
    }
};

// An object's volume record (section mask 0x600).
struct ObjectVolumes {
    VolumeTable* table = nullptr;
    std::uint8_t indexCount = 0;
    std::uint8_t countD = 0;
    std::uint8_t blockCount = 0;
    std::uint8_t value = 0;
    std::vector<std::uint32_t> indices;
    std::vector<VolumeBlock> blocks;
    std::uint32_t idMask = 0;
    std::uint32_t valueB = 0;
    std::uint16_t valueC = 0;
    std::uint8_t flags[6] = {};
    std::uint8_t ready = 0;
};

struct ShapeSurfaceTable {
    std::vector<std::uint32_t> values;
    std::vector<std::array<std::uint8_t, 16>> records;
};

struct CollisionShape {
    struct FaceGroup {
        std::uint16_t value = 0;
        std::uint32_t word = 0;
        std::vector<std::array<std::uint16_t, 6>> items; // two passes of three indices
    };
    struct NodeChild {
        std::uint16_t value = 0;
        std::vector<std::uint16_t> indices;
    };
    struct Node {
        float bounds[2][3] = {}; // stored in the opposite order
        std::vector<NodeChild> children;
    };
    struct Anchor {
        std::uint32_t type = 0;
        std::uint32_t index = 0;
        float vectors[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1.0f}};
        std::uint32_t value = 0;
        std::uint32_t extra = 0;
        float copies[3][3] = {};
    };

    std::uint8_t kind = 0;
    std::uint8_t flags = 0; // bit 0: has a surface table; bit 3: has a node list
    std::uint16_t value16 = 0;
    ShapeSurfaceTable* surfaceTable = nullptr;
    std::uint32_t value = 0;
    std::uint32_t valueCount = 0;
    std::uint32_t values[6] = {};
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<float, 3>> vectors;
    std::vector<FaceGroup> groups;
    std::vector<Node> nodes;
    std::uint8_t hasNodes = 0;
    std::vector<Anchor> anchors;
};

struct CollisionShapeSet {
    std::uint8_t count = 0;
    std::uint32_t valueA = 255;
    std::uint16_t valueB = 0;
    std::vector<CollisionShape*> shapes;
};

template <class T> using RecordList = std::vector<std::unique_ptr<T>>;
struct TypedRecordLists {
    RecordList<ObjectList> objectLists;
    RecordList<ObjectGroup> objectGroups;
    RecordList<AnimationSetList> animationSetLists;
    RecordList<VolumeTable> volumeTables;
    RecordList<ObjectVolumes> objectVolumes;
    RecordList<CollisionShapeSet> collisionShapeSets;
    RecordList<CollisionShape> collisionShapes;
    RecordList<ShapeSurfaceTable> surfaceTables;
};
TypedRecordLists& TypedRecords();
// Frees every typed record.
void ReleaseTypedRecords();

// Deserializers.
void* LoadObjectList(GameResourceLoader& loader, std::uint32_t identity);
void* LoadObjectGroup(GameResourceLoader& loader, std::uint32_t identity);
void* LoadAnimationSetList(GameResourceLoader& loader, std::uint32_t identity);
void* LoadVolumeTable(GameResourceLoader& loader, std::uint32_t identity);
void* LoadObjectVolumes(GameResourceLoader& loader, std::uint32_t identity);
void* LoadCollisionShapeSet(GameResourceLoader& loader, std::uint32_t identity);
void* LoadCollisionShape(GameResourceLoader& loader, std::uint32_t identity);
void* LoadShapeSurfaceTable(GameResourceLoader& loader, std::uint32_t identity);

// Releases an object group with its object list (both taken out of their lists and, when a loader is
// given, out of its cache); a group that is not in the list is not freed.
void DestroyLoadedRecord(GameResourceLoader* loader, ObjectGroup* group);

} // namespace Engine::Resource
