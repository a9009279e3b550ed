/*
 * Checks which surface record CollisionPart::FindSurface returns for a part, both with a key
 * passed by pointer and without one. A WorldBuilder is set up first, then a part is built and
 * given a table made by the Surfaces helper from pairs of key and flags. The flags identify the
 * record that was found, and null means no match.
 */
#include "collision/shapes/CollisionSet.h"

#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Engine::Collision::CollisionPart;
using Engine::Collision::SurfaceRecord;
using namespace Karnwick::Testing;

// A table of n keys 100, 200, ... whose records carry their key / 100 as flags.
Engine::Collision::SurfaceTable& Numbered(std::uint32_t n) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    // Bit 16 is set in these keys, so the low half written back to a record differs from the key
    // searched for: i = 1 gives key 0x10064 and a record key of 0x64.
    for (std::uint32_t i = 1; i <= n; ++i)
        entries.push_back({0x10000 + 100 * i, i});
    return Surfaces(entries);
}

TEST(CollisionSurfaces, FindSurfaceSearchesShortTablesLinearlyAndLongOnesByHalving) {
    WorldBuilder world;
    // The expectations are the same for each size, so a change of search method must not show in
    // the results.
    for (std::uint32_t size : {1u, 10u, 11u, 64u}) {
        CollisionPart& part = BoxPart({0, 0, 0}, {1, 1, 1});
        part.surfaceTable = &Numbered(size);
        for (std::uint32_t i = 1; i <= size; ++i) {
            const std::uint32_t key = 0x10000 + 100 * i;
            const SurfaceRecord* record = CollisionPart::FindSurface(&part, &key);
            ASSERT_NE(record, nullptr) << size << " keys, key " << i;
            EXPECT_EQ(record->flags, i);
            EXPECT_EQ(record->key, key & 0xFFFF) << "the low 16 bits of the key are written back";
        }
        // For size 10 these lie below the first key, between the first two, and one step past the
        // last at 0x10000 + 1100.
        for (std::uint32_t missing : {0u, 0x10000u + 150u, 0x10000u + 100u * (size + 1)})
            EXPECT_EQ(CollisionPart::FindSurface(&part, &missing), nullptr) << size << " keys";
    }
}

TEST(CollisionSurfaces, WithoutAKeyAPrimitiveUsesItsSurfaceIdAndAMeshFindsNothing) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& table = Surfaces({{7, 0x70}, {9, 0x90}});
    CollisionPart& sphere = SpherePart({0, 0, 0}, 1);
    sphere.surfaceTable = &table;
    sphere.surfaceId = 9;
    ASSERT_NE(CollisionPart::FindSurface(&sphere, nullptr), nullptr);
    EXPECT_EQ(CollisionPart::FindSurface(&sphere, nullptr)->flags, 0x90u);

    CollisionPart& mesh = MeshBuilder().Quad({0, 0, 0}, {1, 1, 0}, 1, 7).WithSurfaces(table).Build();
    // This id found a record for the sphere, so the null below comes from the part being a mesh
    // and not from an id the table lacks.
    mesh.surfaceId = 9;
    EXPECT_EQ(CollisionPart::FindSurface(&mesh, nullptr), nullptr);
    const std::uint32_t key = 7;
    ASSERT_NE(CollisionPart::FindSurface(&mesh, &key), nullptr);
}

TEST(CollisionSurfaces, NoTableNoRecordsOrATableCutShortFindNothing) {
    WorldBuilder world;
    CollisionPart& part = BoxPart({0, 0, 0}, {1, 1, 1});
    const std::uint32_t key = 2;
    EXPECT_EQ(CollisionPart::FindSurface(&part, &key), nullptr) << "no table";
    EXPECT_EQ(CollisionPart::FindSurface(nullptr, &key), nullptr) << "no part";

    Engine::Collision::SurfaceTable& table = Surfaces({{1, 1}, {2, 2}});
    part.surfaceTable = &table;
    // Key 2 belongs to the second entry, whose record is now gone; the lookup must give null
    // instead of reading past the end.
    table.records.resize(1);
    EXPECT_EQ(CollisionPart::FindSurface(&part, &key), nullptr) << "the key's record is missing";
    table.records.clear();
    const std::uint32_t first = 1;
    EXPECT_EQ(CollisionPart::FindSurface(&part, &first), nullptr) << "no records at all";
}

} // namespace
