/*
 * Loads typed records (object lists and groups, volumes, collision sets and shapes, surface
 * tables) from small archives built in memory, and checks their fields, the links between them and
 * their release. A test stores encoded bytes under one or more keys, opens them as an archive and
 * runs a loader function for the outermost key; the records it refers to are expected to be linked
 * in by then. Loaded records live in registries reached through Res::TypedRecords() and
 * TriangleSets::All(), which the tests inspect to see what a release or a failed load leaves
 * behind. Where requests are queued by hand, Resolve has to run before a result slot is read.
 */
#include "world/decode/TypedRecords.h"

#include "collision/queries/ObjectRaycast.h"
#include "support/ModifierChainWriter.h"
#include "support/VectorExpect.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RoomPortalItems.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/objects/GameObject.h"
#include "world/spatial/CollisionRecords.h"

#include <bit>

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t TypedKey = 0x60;
constexpr std::uint32_t TypedSecondKey = 0x61;

using TypedRecords = ObjectResourceTest;

TEST_F(TypedRecords, ObjectListHasOneSlotPerWholeWord) {
    BigWriter big;
    // Ten bytes hold two whole words, TypedSecondKey and 0, and the two bytes left over make no
    // slot. The zero key keeps its place as a null entry, so positions in the list still match
    // positions in the data.
    big.Entry(TypedKey, std::vector<std::uint8_t>{0x61, 0, 0, 0, 0, 0, 0, 0, 9, 9});
    big.Entry(TypedSecondKey, GaoWriter(true).Bytes());
    Open(big);
    auto* list = Load<Res::ObjectList>(TypedKey, Res::LoadObjectList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->objects.size(), 2u);
    ASSERT_NE(list->objects[0], nullptr);
    EXPECT_EQ(list->objects[0]->resourceKey, TypedSecondKey);
    EXPECT_EQ(list->objects[1], nullptr);
}

TEST_F(TypedRecords, ObjectGroupAndItsRelease) {
    BigWriter big;
    big.Entry(TypedKey, ObjectGroupBytes(TypedSecondKey, 5));
    big.Entry(TypedSecondKey, WordList({0}));
    Open(big);
    auto* group = Load<Res::ObjectGroup>(TypedKey, Res::LoadObjectGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->list, nullptr);
    EXPECT_EQ(group->value, 5u);
    // The group is the list's one holder, so both records go, and both keys leave the loader's
    // cache as well. A key left there would hand a freed pointer to the next load.
    Res::DestroyLoadedRecord(loader.get(), group);
    EXPECT_TRUE(Res::TypedRecords().objectGroups.empty());
    EXPECT_TRUE(Res::TypedRecords().objectLists.empty());
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(TypedKey)).has_value());
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(TypedSecondKey)).has_value());
}

// An object group and a kind-36 item that read the same list key share the loader's one list: the
// group's destruction leaves it to the item, whose release frees it and takes it out of the cache.
TEST_F(TypedRecords, AnObjectListSharedByAGroupAndAKind36ItemGoesWithItsLastHolder) {
    namespace C = Engine::World::Components;
    constexpr std::uint32_t ObjectKey = 0x62;
    BigWriter big;
    big.Entry(TypedKey, ObjectGroupBytes(TypedSecondKey, 5));
    big.Entry(TypedSecondKey, WordList({ObjectKey}));
    big.Entry(ObjectKey, GaoWriter(true).Bytes());
    Open(big);
    // The item's read and release take no loader argument, so the global instance points at this
    // test's loader until the end, where the previous one is put back.
    Res::GameResourceLoader* const kept = Res::GameResourceLoader::Instance();
    Res::GameResourceLoader::Instance() = loader.get();

    auto* group = Load<Res::ObjectGroup>(TypedKey, Res::LoadObjectGroup);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->list, nullptr);
    Res::ObjectList* list = group->list;
    EXPECT_EQ(list->uses, 1u);

    vur::ziz::GameObject owner;
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    // CreatePayload is told the kind by the modifier alone, so it has to be set first.
    m->kind = 36;
    m->owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    const std::vector<std::uint8_t> section = ModifierSections::ResourceItem(2, 0, TypedSecondKey);
    C::SectionCursor in(section.data(), section.data() + section.size());
    C::SectionContext context{true, false, 1, &owner, section.data() + section.size()};
    ASSERT_EQ(C::ReadSection(in, *m, context), 0);
    // The slot is looked at after the queue is resolved. The list's key is already loaded, so the
    // item must get that same list with its use count raised from 1 to 2, not a second copy.
    Res::Requests::Resolve(*loader);
    ASSERT_EQ(m->resourceSlot, list) << "the item takes the list the group loaded";
    EXPECT_EQ(list->uses, 2u);

    // This drops one of the two uses. The list must stay registered, and the object in it must
    // still be reachable through the owner's item.
    Res::DestroyLoadedRecord(loader.get(), group);
    EXPECT_TRUE(Res::TypedRecords().objectGroups.empty());
    ASSERT_EQ(Res::TypedRecords().objectLists.size(), 1u);
    const C::Kind36Items items = C::FindKind36Items(&owner);
    EXPECT_TRUE(items.found);
    ASSERT_EQ(items.objects.size(), 1u);
    EXPECT_EQ(items.objects[0]->resourceKey, ObjectKey);

    // The item's release takes the count to zero, which frees the list and removes its key from
    // the cache.
    C::ReleasePayload(&owner, m, 0.0f);
    EXPECT_TRUE(Res::TypedRecords().objectLists.empty());
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(TypedSecondKey)).has_value());
    Res::GameResourceLoader::Instance() = kept;
}

TEST_F(TypedRecords, VolumeRecords) {
    BigWriter big;
    // The blocks have kinds 1 and 4, which carry six values and none. The count argument 1 plus
    // these two blocks gives the three indices expected below.
    big.Entry(TypedKey, ObjectVolumesBytes(true, TypedSecondKey, 1, {1, 4}, 0x2 | 0x8000));
    big.Entry(TypedSecondKey, VolumeTableBytes(true, {2, 3}));
    Open(big);
    auto* volumes = Load<Res::ObjectVolumes>(TypedKey, Res::LoadObjectVolumes);
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->indexCount, 3);
    EXPECT_EQ(volumes->indices, (std::vector<std::uint32_t>{0xA0, 0xA1, 0xA2}));
    ASSERT_EQ(volumes->blocks.size(), 2u);
    EXPECT_EQ(volumes->blocks[0].valueCount, 6u);
    EXPECT_EQ(volumes->blocks[1].valueCount, 0u);
    EXPECT_EQ(volumes->idMask, 0x1234u);
    EXPECT_EQ(volumes->valueC, 0x9ABC);
    // The two bits set in the flag word, 0x2 and 0x8000, are spread over six separate bytes, here
    // the first and the last.
    EXPECT_EQ(std::vector<std::uint8_t>(volumes->flags, volumes->flags + 6),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(volumes->ready, 1);
    ASSERT_NE(volumes->table, nullptr);
    EXPECT_EQ(volumes->table->count, 2);
    EXPECT_EQ(volumes->table->ids[15], 15);
    // The table's second block has kind 3, which carries five values.
    EXPECT_EQ(volumes->table->blocks[1].valueCount, 5u);
}

TEST_F(TypedRecords, VolumeCountsThatDisagreeReadNothingMore) {
    // n = 3, d = 1, e = 1.
    OpenWith(TypedKey, ByteWriter().U32(NoResource).U8(3).U8(1).U8(1).Take());
    // The counts must satisfy n = d + e, and 1 + 1 is not 3. The record is still returned, with
    // its counts at zero and ready at 0, so a caller has to test ready and not just the pointer.
    auto* volumes = Load<Res::ObjectVolumes>(TypedKey, Res::LoadObjectVolumes);
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->indexCount, 0);
    EXPECT_EQ(volumes->countD, 0);
    EXPECT_EQ(volumes->blockCount, 0);
    EXPECT_EQ(volumes->ready, 0);
}

TEST_F(TypedRecords, CollisionShapeSets) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::size_t slots;
        std::uint32_t valueA;
    };
    // A set of four bytes is one key without a header: it gets a single slot and a mask of 255.
    // The longer form brings its own mask, here 7, ahead of its keys. Slots whose key is
    // NoResource still count, so the second case has two.
    for (const Case& c :
         {Case{WordList({NoResource}), 1, 255}, Case{ShapeSetBytes(7, 9, {NoResource, NoResource}), 2, 7}}) {
        OpenWith(TypedKey, c.bytes);
        auto* set = Load<Engine::Collision::CollisionSet>(TypedKey, Res::LoadCollisionShapeSet);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->parts.size(), c.slots);
        EXPECT_EQ(set->partCount, c.slots);
        EXPECT_EQ(set->enableMask, c.valueA);
    }
}

TEST_F(TypedRecords, CollisionShapeKinds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool loads;
        std::size_t anchors;
        std::int16_t
            neighbour; // the first neighbour of the first triangle: -1 unless the second pass was read
        bool nodes;
    };
    // Kinds 4 and 6 give null, kinds 5 and 7 load. For kind 5 the marker decides whether the
    // second pass follows: with it the first neighbour is 3 and the grid is there, without it the
    // neighbour stays -1 and there is no grid.
    const std::vector<Case> cases = {
        {"kind 4", CollisionShapeBytes(NoResource, 4, 0, true), false, 0, 0, false},
        {"kind 6", CollisionShapeBytes(NoResource, 6, 0, true), false, 0, 0, false},
        {"kind 7", CollisionShapeBytes(NoResource, 7, 0, true, true, {5}), true, 1, 0, false},
        {"kind 5 marker", CollisionShapeBytes(NoResource, 5, 0x08, true, true, {5}), true, 1, 3, true},
        {"kind 5 no marker", CollisionShapeBytes(NoResource, 5, 0x08, true, false, {5}), true, 1, -1, false},
    };
    for (const Case& c : cases) {
        OpenWith(TypedKey, c.bytes);
        // Counted just before the load, so the check below is for exactly one new record whatever
        // was kept earlier. It applies to the kinds that give null too: their record is registered
        // all the same.
        const std::size_t kept = Engine::World::TriangleSets::All().size();
        auto* shape = Load<Engine::Collision::CollisionPart>(TypedKey, Res::LoadCollisionShape);
        EXPECT_EQ(Engine::World::TriangleSets::All().size(), kept + 1) << c.what << ": the record is kept";
        if (!c.loads) {
            EXPECT_EQ(shape, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(shape, nullptr) << c.what;
        EXPECT_EQ(shape->edges.size(), c.anchors) << c.what;
        if (!shape->groups.empty())
            EXPECT_EQ(shape->groups[0].triangles[0].neighbours[0], c.neighbour) << c.what;
        EXPECT_EQ(shape->hasGrid, c.nodes ? 1 : 0) << c.what;
    }
}

TEST_F(TypedRecords, AnchorIndexWordAndSurfaceTable) {
    BigWriter big;
    // The top bit of an anchor's index word says that one more word follows. It is stripped from
    // the stored flags, so 0x80000005 and 5 both give 5, but the first anchor's lastValue is
    // 0xBEEF and the second's is 0.
    big.Entry(TypedKey, CollisionShapeBytes(TypedSecondKey, 2, 0x01, true, true, {0x80000005, 5}));
    big.Entry(TypedSecondKey, SurfaceTableBytes(2));
    Open(big);
    auto* shape = Load<Engine::Collision::CollisionPart>(TypedKey, Res::LoadCollisionShape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->parameterCount, 4u);
    EXPECT_EQ(shape->surfaceId, 7u);
    // The parameter is stored as a float, so its bits are compared: the raw word 13 must come
    // through unconverted.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(shape->parameters[3]), 13u);
    ASSERT_EQ(shape->edges.size(), 2u);
    EXPECT_EQ(shape->edges[0].flags, 5u);
    EXPECT_EQ(shape->edges[0].lastValue, 0xBEEFu);
    EXPECT_EQ(shape->edges[1].flags, 5u);
    EXPECT_EQ(shape->edges[1].lastValue, 0u);
    EXPECT_EQ(shape->edges[0].value, 0xCAFEu);
    EXPECT_EQ(shape->edges[0].b.x, 3.5f);
    EXPECT_EQ(shape->edges[0].handle.z, 8.5f);
    EXPECT_EQ(shape->flags & 1, 1);
    ASSERT_NE(shape->surfaceTable, nullptr);
    EXPECT_EQ(shape->surfaceTable->keys, (std::vector<std::uint32_t>{0, 3}));
    // Read as little-endian, flags is the bytes 10 11 12 13 and key is 1E 1F in hex, so the
    // expected numbers show which bytes of the record each field took.
    EXPECT_EQ(shape->surfaceTable->records[1].flags, 0x13121110u);
    EXPECT_EQ(shape->surfaceTable->records[1].key, 0x1F1E);
}

// A decoded object's collision set is the one the casts read: a wall of two triangles facing -x, placed
// at x = 10 by the object, with its group's surface in the part's table.
TEST_F(TypedRecords, ADecodedCollisionSetTakesRayCasts) {
    constexpr std::uint32_t ObjectKey = 0x5100, SetKey = 0x5101, MeshKey = 0x5102, SurfacesKey = 0x5103;
    namespace C = Engine::Collision;
    C::CastFilter twoSided, masked;
    twoSided.twoSided = 1;
    masked.skipMaskedSurfaces = 1;
    struct Case {
        const char* name;
        Engine::Math::Vec3 origin, direction;
        // Held by reference, so the three filters are named variables that outlive the table.
        const C::CastFilter& filter;
        std::uint16_t mask;
        bool allowMesh;
        bool hit;
    };
    const C::CastFilter plain;
    // The wall covers y and z from -1 to 1 at x = 10, so rays from x = 0 and x = 20 both have 10
    // to go, and y = 1.5 passes beside it. The wall's surface has flags 0x50: mask 0x40 shares a
    // bit with them and drops the hit, while 0x20 shares none. The table's other surface has flags
    // 0x20, so picking the wrong one would turn both mask cases round.
    const Case cases[] = {
        {"front face", {0, 0.5f, 0.2f}, {1, 0, 0}, plain, 0, true, true},
        {"back face", {20, 0.5f, 0.2f}, {-1, 0, 0}, plain, 0, true, false},
        {"back face, two-sided", {20, 0.5f, 0.2f}, {-1, 0, 0}, twoSided, 0, true, true},
        {"beside the wall", {0, 1.5f, 0.2f}, {1, 0, 0}, plain, 0, true, false},
        {"meshes not allowed", {0, 0.5f, 0.2f}, {1, 0, 0}, plain, 0, false, false},
        {"surface masked off", {0, 0.5f, 0.2f}, {1, 0, 0}, masked, 0x40, true, false},
        {"surface outside the mask", {0, 0.5f, 0.2f}, {1, 0, 0}, masked, 0x20, true, true},
    };
    // The same casts run over the part with and without its grid, since both searches have to
    // agree on what is hit.
    for (bool grid : {false, true}) {
        GaoWriter gao(true);
        gao.mask = 0x100;
        gao.shapeSetKey = SetKey;
        // Element 12 is the x translation of the object's matrix; the mesh itself lies at x = 0.
        gao.world[12] = 10;
        BigWriter big;
        big.Entry(ObjectKey, gao.Bytes());
        big.Entry(SetKey, ShapeSetBytes(0x01, 0, {MeshKey, NoResource}));
        // The winding sets the facing: for triangle 0, 2, 1 the cross product of (0, 2, 2) and (0,
        // 2, 0) is (-4, 0, 0), towards -x. The rays meet the wall at y = 0.5, z = 0.2, off the
        // diagonal y = z that the two triangles share, so the hit belongs to one triangle.
        big.Entry(MeshKey, MeshShapeBytes(SurfacesKey, {{0, -1, -1}, {0, 1, -1}, {0, 1, 1}, {0, -1, 1}},
                                          {{0, 2, 1}, {0, 3, 2}}, 5, true, grid));
        big.Entry(SurfacesKey, SurfaceRecordsBytes({{2, 0x20}, {5, 0x50}}));
        Open(big);
        auto* object = Load<vur::ziz::GameObject>(ObjectKey, Res::LoadGameObject);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->collisionSet, nullptr);
        // The slot with NoResource is counted but null, so code that walks the parts has to check
        // each pointer.
        ASSERT_EQ(object->collisionSet->partCount, 2);
        EXPECT_EQ(object->collisionSet->parts[1], nullptr);
        const C::CollisionPart* wall = object->collisionSet->PartAt(0);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->hasGrid, grid ? 1 : 0);
        for (const Case& c : cases) {
            const std::string what = std::string(c.name) + (grid ? ", grid" : "");
            C::RayHit hit;
            // Starts at the length of the cast, beyond the expected 10, so the hit has to bring it
            // down.
            hit.t = 20;
            std::uint8_t stop = 0;
            const bool result = C::RaycastObjectParts(nullptr, *object, c.origin, c.direction, 20, c.mask,
                                                      c.filter, c.allowMesh, true, hit, stop);
            ASSERT_EQ(result, c.hit) << what;
            if (!c.hit)
                continue;
            EXPECT_EQ(hit.object, object) << what;
            EXPECT_NEAR(hit.t, 10, 1e-4f) << what;
            ExpectNear(hit.point, {10, 0.5f, 0.2f}, what.c_str(), 1e-4f);
            // The normal is the triangle's own and is not turned towards the ray: the two-sided
            // cast from x = 20 travels along -x and still gets -x.
            ExpectNear(hit.normal, {-1, 0, 0}, what.c_str());
            // A grid search finds the surface only to filter by it.
            if (grid && !c.filter.skipMaskedSurfaces) {
                EXPECT_EQ(hit.surface, nullptr) << what;
                continue;
            }
            ASSERT_NE(hit.surface, nullptr) << what;
            EXPECT_EQ(hit.surface->flags, 0x50u) << what;
            EXPECT_EQ(hit.surface->key, 5) << what;
        }
    }
}

TEST_F(TypedRecords, ShortOrUnreadableResourcesAreNull) {
    struct Case {
        const char* what;
        Res::Deserializer read;
        std::vector<std::uint8_t> bytes;
    };
    // The last bytes are chosen so that cuts fall in optional parts too: the volumes' block has
    // kind 3 with its five values, and the shape's anchor has the top bit set and so an extra
    // word.
    const std::vector<Case> cases = {
        {"group", Res::LoadObjectGroup, ByteWriter().U32(1).Take()},
        {"table", Res::LoadVolumeTable, VolumeTableBytes(true, {1, 2})},
        {"volumes", Res::LoadObjectVolumes, ObjectVolumesBytes(true, NoResource, 0, {3}, 0)},
        {"set", Res::LoadCollisionShapeSet, ShapeSetBytes(0, 0, {1, 2})},
        {"shape", Res::LoadCollisionShape,
         CollisionShapeBytes(NoResource, 5, 0x08, true, true, {0x80000001})},
        {"surfaces", Res::LoadShapeSurfaceTable, SurfaceTableBytes(2)},
    };
    const std::vector<Case> unreadable = {{"object list", Res::LoadObjectList, {}},
                                          {"animation set list", Res::LoadAnimationSetList, {}}};
    std::vector<void*> records;
    for (const Case& c : unreadable) {
        // The archive holds TypedKey while the request asks for TypedSecondKey, so the loader
        // function finds no data for its key.
        OpenWith(TypedKey, {1, 2, 3});
        // Starts non-null, so a null afterwards proves that the request wrote its result.
        void* record = &record;
        Res::Requests::Enqueue(
            TypedSecondKey,
            Res::Requests::ResultSlot{&record, [](void* t, void* o) { *static_cast<void**>(t) = o; }},
            c.read);
        Res::Requests::Resolve(*loader);
        records.push_back(record);
    }
    EXPECT_EQ(records[0], nullptr);
    // A list that failed to load must not stay registered either.
    EXPECT_TRUE(Res::TypedRecords().objectLists.empty());
    // An animation-set list that cannot be read is an empty list.
    ASSERT_EQ(Res::TypedRecords().animationSetLists.size(), 1u);
    EXPECT_EQ(records[1], Res::TypedRecords().animationSetLists.front().get());
    EXPECT_TRUE(Res::TypedRecords().animationSetLists.front()->sets.empty());
    for (const Case& c : cases) {
        // Stops one byte short of the full record, so the sweep covers the empty resource and each
        // partial length.
        for (std::size_t length = 0; length < c.bytes.size(); ++length) {
            const std::string what = c.what;
            if ((what == "set" || what == "volumes") && length == 4)
                continue; // four bytes are a whole record of these kinds
            std::vector<std::uint8_t> cut(c.bytes.begin(), c.bytes.begin() + static_cast<long>(length));
            OpenWith(TypedKey, cut);
            void* record = nullptr;
            Res::Requests::Enqueue(
                TypedKey,
                Res::Requests::ResultSlot{&record, [](void* t, void* o) { *static_cast<void**>(t) = o; }},
                c.read);
            Res::Requests::Resolve(*loader);
            EXPECT_EQ(record, nullptr) << c.what << " at " << length;
        }
    }
}

} // namespace
