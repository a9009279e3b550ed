// An object decoded with a volume record (section mask 0x600) gets its shape set from that record when it
// is initialised: the spheres of the record's volume table become its entries, which the collision step
// and the dynamics natives read.
#include "world/decode/ObjectResourceFixture.h"

#include "collision/shapes/ShapeSet.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectInitialisation.h"
#include "world/spatial/CollisionRecords.h"

namespace {

namespace Res = Engine::Resource;
namespace Collision = Engine::Collision;
using namespace Karnwick::Testing;

constexpr std::uint32_t ObjectKey = 0x70;   // objects from here
constexpr std::uint32_t VolumesKey = 0x170; // their volume records from here
constexpr std::uint32_t TableKey = 0x270;
constexpr std::uint32_t ShapeFlags =
    vur::ziz::ObjectFlags::ShapeInstance | vur::ziz::ObjectFlags::ShapeInstanceB;

// The shape sets and their loaded parts are freed with the test.
struct ShapeSetsGuard {
    ~ShapeSetsGuard() {
        Collision::ShapeSets::All().clear();
        Collision::ShapeSetResources::All().clear();
    }
};

class VolumeShapeInstance : public ObjectResourceTest {
protected:
    // One object per volume record (mask 0x200), all records naming the one table; each object decoded
    // through the request queue and initialised.
    std::vector<vur::ziz::GameObject*> Loaded(const std::vector<std::vector<std::uint8_t>>& volumes,
                                              const std::vector<std::uint8_t>& table) {
        BigWriter big;
        for (std::uint32_t i = 0; i < volumes.size(); ++i) {
            GaoWriter gao(true, 1);
            gao.mask = vur::ziz::ObjectFlags::ShapeInstance;
            gao.volumeKey = VolumesKey + i;
            big.Entry(ObjectKey + i, gao.Bytes());
            big.Entry(VolumesKey + i, volumes[i]);
        }
        big.Entry(TableKey, table);
        Open(big);
        std::vector<vur::ziz::GameObject*> objects(volumes.size(), nullptr);
        for (std::uint32_t i = 0; i < volumes.size(); ++i)
            Res::Requests::Enqueue(ObjectKey + i, &objects[i], Res::LoadGameObject);
        Res::Requests::Resolve(*loader);
        for (vur::ziz::GameObject* object : objects)
            if (object)
                Engine::World::InitializeLoadedObject(nullptr, object, 0, 0);
        return objects;
    }
};

std::vector<std::uint8_t> Word(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

TEST_F(VolumeShapeInstance, TheTablesSpheresBecomeTheEntriesOfTheObjectsShapeSet) {
    ShapeSetsGuard guard;
    vur::ziz::GameObject* object =
        Loaded({Word(TableKey)}, SphereVolumeTableBytes(true, {{0, 0, 0.25f, 0.5f}, {1, 2, 3, 4}})).front();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->flagWord & ShapeFlags, vur::ziz::ObjectFlags::ShapeInstance);
    const Collision::ShapeSet* set = object->shapeSet;
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->resource, nullptr);
    EXPECT_EQ(set->resource->useCount, 1);
    EXPECT_EQ(set->entryCount, 2);
    EXPECT_EQ(set->usedSlotMask, 0xFFFFu);
    const Collision::Shape* sphere = Collision::ShapeSet::EntryAt(set, 0);
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->kind, Collision::ShapeKind::Sphere);
    EXPECT_EQ(sphere->flags, 0x05);
    EXPECT_EQ(sphere->parameterCount, 4);
    EXPECT_EQ(sphere->Centre().z, 0.25f);
    EXPECT_EQ(sphere->Radius(), 0.5f);
    ASSERT_NE(Collision::ShapeSet::EntryAt(set, 1), nullptr);
    EXPECT_EQ(Collision::ShapeSet::EntryAt(set, 1)->Radius(), 4.0f);

    Engine::World::ReleaseShapeInstance(object);
    EXPECT_EQ(object->shapeSet, nullptr);
    EXPECT_TRUE(Collision::ShapeSets::All().empty());
    EXPECT_TRUE(Collision::ShapeSetResources::All().empty());
}

TEST_F(VolumeShapeInstance,
       ARecordWithoutATableOrWithIndicesBeyondTheSlotsTakesTheObjectOutOfShapeCollision) {
    ShapeSetsGuard guard;
    // No table; a record whose own index table names entry 0xA0.
    const std::vector<vur::ziz::GameObject*> objects =
        Loaded({Word(NoResource), ObjectVolumesBytes(true, TableKey, 1, {}, 0)},
               SphereVolumeTableBytes(true, {{0, 0, 0, 1}}));
    const bool madeSet[] = {false, true};
    for (std::size_t i = 0; i < objects.size(); ++i) {
        ASSERT_NE(objects[i], nullptr) << i;
        EXPECT_EQ(objects[i]->flagWord & ShapeFlags, 0u) << i;
        EXPECT_EQ(objects[i]->shapeSet != nullptr, madeSet[i]) << i;
        Engine::World::ReleaseShapeInstance(objects[i]);
    }
}

} // namespace
