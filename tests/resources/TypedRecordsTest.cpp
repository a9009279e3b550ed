/*
 * Builds small binary resources in memory, loads them by key through the typed readers and checks
 * the decoded records and the records they link to. A test opens its entries first and loads
 * afterwards; the last test uses the request queue directly, so that it can pass in any reader.
 * The tables behind Res::TypedRecords() are checked as well, because a record can be listed there
 * even when its load returned null.
 */
#include "resources/TypedRecords.h"

#include "resources/ObjectResourceFixture.h"

namespace Res = Engine::Resource;
using namespace Karnwick::Testing;

namespace {

constexpr std::uint32_t TypedKey = 0x60;
constexpr std::uint32_t TypedSecondKey = 0x61;

using TypedRecords = ObjectResourceTest;

TEST_F(TypedRecords, ObjectListHasOneSlotPerWholeWord) {
    BigWriter big;
    // Ten bytes make two whole words: 0x61 in little-endian order, which is TypedSecondKey, and 0,
    // which keeps its slot but leaves it null. The two trailing 9s are too few for a third slot.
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
    // Destroying the group must also release the list it links to. Both the typed tables and the
    // loader's own lookup are checked, since a record left in either could still be found after it
    // is gone.
    Res::DestroyLoadedRecord(loader.get(), group);
    EXPECT_TRUE(Res::TypedRecords().objectGroups.empty());
    EXPECT_TRUE(Res::TypedRecords().objectLists.empty());
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(TypedKey)).has_value());
    EXPECT_FALSE(loader->FindLoaded(loader->ResolveKey(TypedSecondKey)).has_value());
}

TEST_F(TypedRecords, VolumeRecords) {
    BigWriter big;
    big.Entry(TypedKey, ObjectVolumesBytes(true, TypedSecondKey, 1, {1, 4}, 0x2 | 0x8000));
    big.Entry(TypedSecondKey, VolumeTableBytes(true, {2, 3}));
    Open(big);
    auto* volumes = Load<Res::ObjectVolumes>(TypedKey, Res::LoadObjectVolumes);
    ASSERT_NE(volumes, nullptr);
    EXPECT_EQ(volumes->indexCount, 3);
    EXPECT_EQ(volumes->indices, (std::vector<std::uint32_t>{0xA0, 0xA1, 0xA2}));
    ASSERT_EQ(volumes->blocks.size(), 2u);
    // The block arguments 1 and 4 are not value counts: they give 6 and 0 values here, and the 3
    // passed for the table gives 5 below.
    EXPECT_EQ(volumes->blocks[0].valueCount, 6u);
    EXPECT_EQ(volumes->blocks[1].valueCount, 0u);
    EXPECT_EQ(volumes->idMask, 0x1234u);
    EXPECT_EQ(volumes->valueC, 0x9ABC);
    EXPECT_EQ(std::vector<std::uint8_t>(volumes->flags, volumes->flags + 6),
              (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(volumes->ready, 1);
    ASSERT_NE(volumes->table, nullptr);
    EXPECT_EQ(volumes->table->count, 2);
    EXPECT_EQ(volumes->table->ids[15], 15);
    EXPECT_EQ(volumes->table->blocks[1].valueCount, 5u);
}

TEST_F(TypedRecords, VolumeCountsThatDisagreeReadNothingMore) {
    // n = 3, d = 1, e = 1.
    OpenWith(TypedKey, ByteWriter().U32(NoResource).U8(3).U8(1).U8(1).Take());
    auto* volumes = Load<Res::ObjectVolumes>(TypedKey, Res::LoadObjectVolumes);
    // Disagreeing counts are not a failed load: the record is non-null with its counts at zero,
    // although the bytes held 3, 1 and 1. Code using it must look at ready, not only at the
    // pointer.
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
        // A lone word carries no such value, so the one-shape form reports 255; the longer form
        // reports the 7 it was given.
        std::uint32_t valueA;
    };
    for (const Case& c :
         {Case{WordList({NoResource}), 1, 255}, Case{ShapeSetBytes(7, 9, {NoResource, NoResource}), 2, 7}}) {
        OpenWith(TypedKey, c.bytes);
        auto* set = Load<Res::CollisionShapeSet>(TypedKey, Res::LoadCollisionShapeSet);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->shapes.size(), c.slots);
        EXPECT_EQ(set->count, c.slots);
        EXPECT_EQ(set->valueA, c.valueA);
    }
}

TEST_F(TypedRecords, CollisionShapeKinds) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool loads;
        std::size_t anchors;
        std::size_t secondPass; // index 3 of the first item
        bool nodes;
    };
    // Kinds 4 and 6 are refused. The two kind 5 cases differ only in the marker argument, which
    // decides whether index 3 is filled and whether nodes are present.
    const std::vector<Case> cases = {
        {"kind 4", CollisionShapeBytes(NoResource, 4, 0, true), false, 0, 0, false},
        {"kind 6", CollisionShapeBytes(NoResource, 6, 0, true), false, 0, 0, false},
        {"kind 7", CollisionShapeBytes(NoResource, 7, 0, true, true, {5}), true, 1, 0, false},
        {"kind 5 marker", CollisionShapeBytes(NoResource, 5, 0x08, true, true, {5}), true, 1, 3, true},
        {"kind 5 no marker", CollisionShapeBytes(NoResource, 5, 0x08, true, false, {5}), true, 1, 0, false},
    };
    for (const Case& c : cases) {
        OpenWith(TypedKey, c.bytes);
        // Counted afresh in each case, so the check does not depend on what earlier cases left in
        // the table. Refused kinds make it grow too.
        const std::size_t kept = Res::TypedRecords().collisionShapes.size();
        auto* shape = Load<Res::CollisionShape>(TypedKey, Res::LoadCollisionShape);
        EXPECT_EQ(Res::TypedRecords().collisionShapes.size(), kept + 1) << c.what << ": the record is kept";
        if (!c.loads) {
            EXPECT_EQ(shape, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(shape, nullptr) << c.what;
        EXPECT_EQ(shape->anchors.size(), c.anchors) << c.what;
        // Reading element 0 of an empty vector would be undefined, so a shape without groups skips
        // this check.
        if (!shape->groups.empty())
            EXPECT_EQ(shape->groups[0].items[0][3], c.secondPass) << c.what;
        EXPECT_EQ(shape->hasNodes, c.nodes ? 1 : 0) << c.what;
    }
}

TEST_F(TypedRecords, AnchorIndexWordAndSurfaceTable) {
    BigWriter big;
    // The top bit of an anchor word is a marker, not part of the index: 0x80000005 gives index 5
    // and an extra value, while plain 5 gives the same index and leaves extra at 0.
    big.Entry(TypedKey, CollisionShapeBytes(TypedSecondKey, 2, 0x01, true, true, {0x80000005, 5}));
    big.Entry(TypedSecondKey, SurfaceTableBytes(2));
    Open(big);
    auto* shape = Load<Res::CollisionShape>(TypedKey, Res::LoadCollisionShape);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->valueCount, 4u);
    EXPECT_EQ(shape->values[3], 13u);
    ASSERT_EQ(shape->anchors.size(), 2u);
    EXPECT_EQ(shape->anchors[0].index, 5u);
    EXPECT_EQ(shape->anchors[0].extra, 0xBEEFu);
    EXPECT_EQ(shape->anchors[1].index, 5u);
    EXPECT_EQ(shape->anchors[1].extra, 0u);
    EXPECT_EQ(shape->flags & 1, 1);
    ASSERT_NE(shape->surfaceTable, nullptr);
    EXPECT_EQ(shape->surfaceTable->values, (std::vector<std::uint32_t>{0, 3}));
    EXPECT_EQ(shape->surfaceTable->records[1][0], 16);
}

TEST_F(TypedRecords, ShortOrUnreadableResourcesAreNull) {
    struct Case {
        const char* what;
        Res::Deserializer read;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"group", Res::LoadObjectGroup, ByteWriter().U32(1).Take()},
        {"table", Res::LoadVolumeTable, VolumeTableBytes(true, {1, 2})},
        {"volumes", Res::LoadObjectVolumes, ObjectVolumesBytes(true, NoResource, 0, {3}, 0)},
        {"set", Res::LoadCollisionShapeSet, ShapeSetBytes(0, 0, {1, 2})},
        {"shape", Res::LoadCollisionShape,
         CollisionShapeBytes(NoResource, 5, 0x08, true, true, {0x80000001})},
        {"surfaces", Res::LoadShapeSurfaceTable, SurfaceTableBytes(2)},
    };
    // These readers are tried on an absent resource instead of on cut bytes: TypedKey is opened
    // but TypedSecondKey is requested, so bytes can stay empty.
    const std::vector<Case> unreadable = {{"object list", Res::LoadObjectList, {}},
                                          {"animation set list", Res::LoadAnimationSetList, {}}};
    for (const Case& c : unreadable) {
        OpenWith(TypedKey, {1, 2, 3});
        // Starts non-null, so the null checked below proves that the slot was written. The slot
        // holds the address of record, which must therefore live until Resolve returns.
        void* record = &record;
        Res::Requests::Enqueue(
            TypedSecondKey,
            Res::Requests::ResultSlot{&record, [](void* t, void* o) { *static_cast<void**>(t) = o; }},
            c.read);
        Res::Requests::Resolve(*loader);
        EXPECT_EQ(record, nullptr) << c.what;
    }
    EXPECT_TRUE(Res::TypedRecords().objectLists.empty());
    EXPECT_TRUE(Res::TypedRecords().animationSetLists.empty());
    for (const Case& c : cases) {
        // Tries each proper prefix, from no bytes up to one short of the whole, so a cut falls
        // inside every field.
        for (std::size_t length = 0; length < c.bytes.size(); ++length) {
            // Comparing a const char pointer with a literal would compare addresses, so the label
            // becomes a string first.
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
