/*
 * Checks the sort-based broad phase against answers worked out directly from the objects'
 * transforms and bounds. EnsureInBroadphase gives an object a slot, kept in its headerId, and
 * Broadphase::Update then brings the endpoints of each axis into order, sets the pair bits and
 * fills the contacts lists. A moved object counts at its new place only after the next update,
 * whereas RemoveVolume clears the lists at once. The random test compares the whole state with
 * VolumeOn and OverlapOn for each pair; the others fix single cases such as hysteresis, slot
 * reuse, the limit of 512 and the disabled state.
 */
#include "world/spatial/Broadphase.h"

#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

using Engine::World::Broadphase;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

constexpr std::uint32_t Tracks = 0x20; // the object keeps a contacts list

struct Interval {
    float min, max;
};

// The volume of an object on an axis as the broad phase computes it.
Interval VolumeOn(const GameObject& o, int axis) {
    const auto& m = o.worldTransform.matrix.m;
    // For a box the six values are the minimum and maximum offsets from the object's position; for
    // a sphere the first three are the local centre and the fourth is the radius.
    const float* b = o.bounds.working;
    if (!vur::ziz::BoundsAreSphere(o.bounds))
        return {m[3][axis] + b[axis], m[3][axis] + b[3 + axis]};
    // The matrix rows are the images of the local axes and row 3 is the position, so the centre
    // goes through the full transform. The radius is used unscaled.
    const float c = b[0] * m[0][axis] + b[1] * m[1][axis] + b[2] * m[2][axis] + m[3][axis];
    return {c - b[3], c + b[3]};
}

// Overlap on an axis, or nothing when some endpoints of the two lie within the hysteresis (there the
// order depends on history).
std::optional<bool> OverlapOn(const GameObject& a, const GameObject& b, int axis) {
    const Interval i = VolumeOn(a, axis), j = VolumeOn(b, axis);
    // All four pairings count. Volumes from -1 to 1 and from 1.0005 to 3.0005 come within 0.0005
    // and give nothing, while 1.5 to 3.5 gives false. Two equal volumes also give nothing, since
    // minimum meets minimum.
    for (float x : {i.min, i.max})
        for (float y : {j.min, j.max})
            if (std::fabs(x - y) <= 0.002f)
                return std::nullopt;
    return i.min < j.max && j.min < i.max;
}

// After an update: every axis list is in order, the pair bits of every clear-cut pair match the volumes
// on each axis, and every contacts list holds exactly the objects overlapping on all three axes.
void ExpectMatchesBruteForce(const vur::ziz::WorldContainer& world, const std::vector<GameObject*>& objects) {
    const Broadphase& bp = world.broadphase;
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(bp.endpoints[axis].size(), bp.endpointCount);
        // Neighbours may stand the wrong way round by up to the hysteresis, because the sort
        // leaves such endpoints as they were.
        for (std::size_t i = 1; i < bp.endpoints[axis].size(); ++i)
            ASSERT_LE(bp.endpoints[axis][i - 1].value, bp.endpoints[axis][i].value + Broadphase::Hysteresis);
    }
    for (GameObject* a : objects) {
        for (GameObject* b : objects) {
            if (a == b)
                continue;
            // The value of all is used only if every axis was clear-cut. One undecided axis leaves
            // the contact open, yet the bits of the other axes are still checked.
            bool clearCut = true, all = true;
            for (int axis = 0; axis < 3; ++axis) {
                const std::optional<bool> overlap = OverlapOn(*a, *b, axis);
                if (!overlap) {
                    clearCut = false;
                    continue;
                }
                ASSERT_EQ(bp.PairBit(axis, a->headerId, b->headerId), *overlap) << "axis " << axis;
                all = all && *overlap;
            }
            const bool listed = std::count(a->contacts.begin(), a->contacts.end(), b) > 0;
            if (clearCut && (a->stateWord & Tracks)) {
                ASSERT_EQ(listed, all);
            }
            if (!(a->stateWord & Tracks)) {
                ASSERT_TRUE(a->contacts.empty());
            }
        }
        // The search above only asks whether b is listed, so an object listed twice would pass it.
        // Sorting a copy brings repeats side by side and leaves the real list in its order.
        std::vector<GameObject*> sorted = a->contacts;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no duplicates";
    }
}

// Four normal deviates scaled to unit length make a uniformly distributed unit quaternion. The
// rows are laid out as VolumeOn reads them: x = y = 0 and z = w = 0.7071 give the first row {0, 1,
// 0}, a quarter turn about z.
std::array<std::array<float, 3>, 3> RandomRotation(std::mt19937& random) {
    std::normal_distribution<float> n;
    float q[4] = {n(random), n(random), n(random), n(random)};
    const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (float& v : q)
        v /= len;
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
             {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
             {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}}};
}

// Random boxes and spheres move, appear and disappear; after every update the broad phase agrees with a
// brute-force test of every pair.
TEST(Broadphase, AgreesWithABruteForcePairTestAfterEveryUpdate) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> where(0.0f, 40.0f), size(0.2f, 6.0f), step(-1.5f, 1.5f);
    std::vector<GameObject*> objects;
    auto spawn = [&] {
        auto o = builder.Object().At(where(random), where(random), where(random));
        if (random() % 2) {
            o.Sphere({step(random), step(random), step(random)}, size(random) / 2);
            o.Rotation(RandomRotation(random));
        } else {
            // The corners lie on opposite sides of the position, so no box is inverted: each side
            // is between 0.4 and 12 long.
            o.Box({-size(random), -size(random), -size(random)}, {size(random), size(random), size(random)});
        }
        o.State(random() % 3 ? Tracks : 0);
        world.EnsureInBroadphase(&o.Get());
        objects.push_back(&o.Get());
    };
    for (int i = 0; i < 60; ++i)
        spawn();
    for (int round = 0; round < 150; ++round) {
        for (GameObject* o : objects) {
            if (random() % 4 == 0)
                continue;
            auto& m = o->worldTransform.matrix.m;
            for (int axis = 0; axis < 3; ++axis)
                m[3][axis] += step(random);
            if (vur::ziz::BoundsAreSphere(o->bounds) && random() % 2)
                Karnwick::Testing::ObjectBuilder(world, *o).Rotation(RandomRotation(random));
        }
        if (round % 10 == 3) {
            // The removal comes after the moves and before the update, so the endpoints still hold
            // older values. The other lists must lose the object straight away, and the spawn
            // below keeps the number of objects at 60.
            GameObject* gone = objects[random() % objects.size()];
            Broadphase::RemoveVolume(world, *gone);
            EXPECT_EQ(gone->headerId, 0xFFFF);
            for (GameObject* o : objects)
                ASSERT_EQ(std::count(o->contacts.begin(), o->contacts.end(), gone), 0);
            std::erase(objects, gone);
            spawn();
        }
        Broadphase::Update(&world);
        // An ASSERT inside a helper leaves only the helper, so this wrapper is what ends the test
        // at the first bad round.
        ASSERT_NO_FATAL_FAILURE(ExpectMatchesBruteForce(world, objects)) << "round " << round;
    }
}

// With a half-size of 1, a ends at 1 on x while b starts at 1.0005, then 0.9995, then 0.5. The
// first crossing is too small to swap the endpoints and the pair bit stays clear; the second sets
// it. On y and z the volumes coincide, so x alone decides the contact.
TEST(Broadphase, EndpointsWithinTheHysteresisKeepTheirOrder) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    GameObject& a = builder.BoxAt(0, 0, 0, 1, Tracks);
    GameObject& b = builder.BoxAt(2.0005f, 0, 0, 1, Tracks); // b.min is 0.0005 beyond a.max on x
    world.EnsureInBroadphase(&a);
    world.EnsureInBroadphase(&b);
    Broadphase::Update(&world);
    EXPECT_FALSE(world.broadphase.PairBit(0, a.headerId, b.headerId));
    b.worldTransform.matrix.m[3][0] = 1.9995f; // now 0.0005 inside: still within the hysteresis
    Broadphase::Update(&world);
    EXPECT_FALSE(world.broadphase.PairBit(0, a.headerId, b.headerId));
    EXPECT_TRUE(a.contacts.empty());
    b.worldTransform.matrix.m[3][0] = 1.5f;
    Broadphase::Update(&world);
    EXPECT_TRUE(world.broadphase.PairBit(0, a.headerId, b.headerId));
    EXPECT_EQ(a.contacts, std::vector<GameObject*>{&b});
    EXPECT_EQ(b.contacts, std::vector<GameObject*>{&a});
}

TEST(Broadphase, AVolumeThatPassesAnotherWithinOneUpdateLeavesNoContact) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    GameObject& a = builder.BoxAt(0, 0, 0, 1, Tracks);
    world.EnsureInBroadphase(&a);
    Broadphase::Update(&world);
    // A new volume that overlaps a on x and y: sorting it in on z carries its minimum past a (the pair
    // starts to overlap on all three axes) and then its maximum (it stops again).
    GameObject& b = builder.BoxAt(0, 0, -10, 1, Tracks);
    world.EnsureInBroadphase(&b);
    Broadphase::Update(&world);
    EXPECT_TRUE(a.contacts.empty());
    EXPECT_TRUE(b.contacts.empty());
    // Each axis keeps its own bits, so x and y stay set. On z b ends at -9 and a starts at -1,
    // which is what keeps the pair apart.
    EXPECT_TRUE(world.broadphase.PairBit(0, a.headerId, b.headerId));
    EXPECT_TRUE(world.broadphase.PairBit(1, a.headerId, b.headerId));
    EXPECT_FALSE(world.broadphase.PairBit(2, a.headerId, b.headerId));
}

TEST(Broadphase, RemovingAnObjectWithoutAContactsListLeavesTheOthersLists) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    GameObject& keeper = builder.BoxAt(0, 0, 0, 1, Tracks);
    GameObject& plain = builder.BoxAt(0.5f, 0.5f, 0.5f, 1, 0);
    // On z this volume covers 8 to 10, while keeper ends at 1 and plain at 1.5, so it is no
    // contact of theirs although it overlaps both on x and y.
    GameObject& far = builder.BoxAt(0.5f, 0.5f, 9.0f, 1, Tracks);
    for (GameObject* o : {&keeper, &plain, &far})
        world.EnsureInBroadphase(o);
    Broadphase::Update(&world);
    EXPECT_EQ(keeper.contacts, std::vector<GameObject*>{&plain});
    EXPECT_TRUE(plain.contacts.empty());
    // The removed object's own list is empty and so does not name keeper, yet keeper's list must
    // still lose it.
    Broadphase::RemoveVolume(world, plain);
    EXPECT_TRUE(keeper.contacts.empty());
    // Endpoints are counted per axis: two volumes remain with two each.
    EXPECT_EQ(world.broadphase.endpointCount, 4);
    EXPECT_EQ(world.broadphase.slots[1], nullptr);
    // The slot goes to the next volume, with its pair bits cleared.
    GameObject& next = builder.BoxAt(30, 30, 30, 1, Tracks);
    world.EnsureInBroadphase(&next);
    EXPECT_EQ(next.headerId, 1);
    Broadphase::Update(&world);
    EXPECT_TRUE(next.contacts.empty());
}

TEST(Broadphase, HoldsAtMost512Volumes) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    std::vector<GameObject*> objects;
    for (int i = 0; i < 513; ++i) {
        objects.push_back(&builder.BoxAt(static_cast<float>(i) * 3, 0, 0, 1));
        world.EnsureInBroadphase(objects.back());
    }
    // 512 volumes with two endpoints each; the refused object adds none and has the same headerId
    // as a removed one.
    EXPECT_EQ(world.broadphase.endpointCount, 1024);
    EXPECT_EQ(objects[511]->headerId, 511);
    EXPECT_EQ(objects[512]->headerId, 0xFFFF) << "the 513th is refused";
    Broadphase::Update(&world);
    Broadphase::RemoveVolume(world, *objects[0]);
    // A refused object can be offered again, and takes slot 0 now that it is free.
    world.EnsureInBroadphase(objects[512]);
    EXPECT_EQ(objects[512]->headerId, 0);
}

TEST(Broadphase, UpdatesOfADisabledOrEmptyBroadphaseChangeNothing) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    Broadphase::Update(&world);
    Broadphase::Update(nullptr);
    GameObject& a = builder.BoxAt(0, 0, 0, 1, Tracks);
    GameObject& b = builder.BoxAt(5, 0, 0, 1, Tracks);
    world.EnsureInBroadphase(&a);
    world.EnsureInBroadphase(&b);
    world.broadphase.enabled = 0;
    b.worldTransform.matrix.m[3][0] = 0.5f;
    Broadphase::Update(&world);
    EXPECT_TRUE(a.contacts.empty());
    // Entry 3 on x is b's maximum from when it was added, 5 + 1 = 6. An update would have made it
    // 1.5 and found the contact with a.
    EXPECT_EQ(world.broadphase.endpoints[0][3].value, 6.0f) << "values are not recomputed";
}

// A sphere's centre turns with its object; a box only follows the position.
TEST(Broadphase, SpheresFollowTheRotationAndBoxesOnlyThePosition) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& world = builder.World();
    // Both volumes start out over x 13 to 15 and y -1 to 1: the sphere's centre is at 10 + 4 = 14
    // and its radius is 1.
    GameObject& sphere = builder.Object().At(10, 0, 0).Sphere({4, 0, 0}, 1).State(Tracks).Enter();
    GameObject& box = builder.Object().At(10, 0, 0).Box({3, -1, -1}, {5, 1, 1}).State(Tracks).Enter();
    GameObject& target = builder.BoxAt(10, 4, 0, 0.5f, Tracks);
    for (GameObject* o : {&sphere, &box, &target})
        world.EnsureInBroadphase(o);
    Broadphase::Update(&world);
    EXPECT_TRUE(target.contacts.empty());
    // A quarter turn about z carries the sphere's centre from +x to +y; the box stays where it was.
    for (GameObject* o : {&sphere, &box})
        Karnwick::Testing::ObjectBuilder(world, *o).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    Broadphase::Update(&world);
    // The centre is now 4 times the first row plus the position, (10, 4, 0), which is also the
    // middle of target. The box still begins at 13 on x, beyond target's end at 10.5.
    EXPECT_EQ(target.contacts, std::vector<GameObject*>{&sphere});
    for (const Broadphase::Endpoint& e : world.broadphase.endpoints[1]) {
        if (e.object == &sphere) {
            EXPECT_EQ(e.value, (e.kind & Broadphase::Minimum) ? 3.0f : 5.0f);
        }
    }
}

} // namespace
