/*
 * Pins down when two collision objects count as overlapping, from the coarse volume forms (box,
 * sphere, cylinder), through plain box and cylinder helpers and oriented boxes, to the entries of
 * a shape set. The table-driven tests place one shape at the origin and the other at an offset
 * just inside or just outside the limit, then ask in both argument orders, so a result that
 * depends on order fails. Whether exact touching counts differs by pair of kinds: boxes that touch
 * overlap, spheres that touch do not. Entry tests need an enabled object with an attached shape
 * set, which WithEntries prepares.
 */
#include "collision/shapes/Overlap.h"

#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/spatial/Broadphase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

using Engine::Collision::OrientedBox;
using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

// The sine and cosine of 45 degrees, about 0.7071, so that the rows of the plank's rotation below
// have length 1 and add no scaling.
const float Diagonal = std::sqrt(0.5f);

TEST(CollisionOverlap, VolumeFormsOverlapByPairOfForms) {
    struct Case {
        const char* name;
        // Callbacks rather than finished objects, because each row builds its two objects in a
        // world of its own.
        std::function<void(ObjectBuilder&)> a, b;
        Vec3 at; // b's position; a stays at the origin
        bool overlap;
    };
    const auto box = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
    const auto sphere = [](ObjectBuilder& o) { o.Sphere({0, 0, 0}, 1); };
    const auto cylinder = [](ObjectBuilder& o) { o.Cylinder({0, 0, 0}, 1, 1); };
    const auto bigBox = [](ObjectBuilder& o) { o.Box({-5, -5, -1}, {5, 5, 1}); };
    // The offsets sit close to each pair's limit. A sphere at 1.9 on all three axes is 0.9 *
    // sqrt(3) = 1.56 from the box corner, further than its radius 1, yet it overlaps, so this pair
    // is compared axis by axis. A cylinder is measured by distance: 0.6 * sqrt(2) = 0.85 from the
    // corner is in, 0.8 * sqrt(2) = 1.13 is out. At height 1.01 the cylinder still reaches into
    // the box, but the box's middle is further away than the half height 1, so the answer is
    // false.
    const Case cases[] = {
        {"boxes touching on a face", box, box, {2, 0, 0}, true},
        {"boxes apart", box, box, {2.01f, 0, 0}, false},
        {"sphere near a box corner", sphere, box, {1.9f, 1.9f, 1.9f}, true},
        {"sphere beyond a box face", box, sphere, {2.1f, 0, 0}, false},
        {"spheres exactly touching", sphere, sphere, {2, 0, 0}, false},
        {"spheres overlapping", sphere, sphere, {1.99f, 0, 0}, true},
        {"cylinder near a box corner", cylinder, box, {1.6f, 1.6f, 0}, true},
        {"cylinder beyond a box corner", cylinder, box, {1.8f, 1.8f, 0}, false},
        {"cylinder above the box's middle", box, cylinder, {0, 0, 1.01f}, false},
        // The horizontal test measures to the box corner nearest the centre, even from inside.
        {"cylinder inside a wide box's footprint", cylinder, bigBox, {0, 0, 0}, false},
        {"sphere beside a cylinder", sphere, cylinder, {2, 0, 0}, true},
        {"sphere above a cylinder", cylinder, sphere, {0, 0, 2}, true},
        {"sphere beyond a cylinder's top", cylinder, sphere, {0, 0, 2.01f}, false},
        {"cylinders side by side", cylinder, cylinder, {2, 0, 0}, true},
        {"cylinders stacked", cylinder, cylinder, {0, 0, 2}, true},
        {"cylinders apart", cylinder, cylinder, {0, 0, 2.01f}, false},
    };
    for (const Case& c : cases) {
        // A new world for each row keeps objects of earlier rows out of the result.
        WorldBuilder world;
        ObjectBuilder a = world.Object();
        c.a(a);
        ObjectBuilder b = world.Object().At(c.at.x, c.at.y, c.at.z);
        c.b(b);
        EXPECT_EQ(C::VolumeFormsOverlap(a, b), c.overlap) << c.name;
        EXPECT_EQ(C::VolumeFormsOverlap(b, a), c.overlap) << c.name << " (swapped)";
    }
}

TEST(CollisionOverlap, SmallVolumeTests) {
    const Vec3 min{-1, -1, -1}, max{1, 1, 1};
    // The sphere's centre is 0.5 from the face x = 1, so radius 0.6 reaches in while radius 0.5
    // only touches. The third check is 0.5 * sqrt(2) = 0.707 from the edge at (1, 1), just beyond
    // radius 0.7. A comparison per axis would accept it, as VolumeFormsOverlap does for its sphere
    // and box.
    EXPECT_TRUE(C::SphereTouchesBox({1.5f, 0, 0}, 0.6f, min, max));
    EXPECT_FALSE(C::SphereTouchesBox({1.5f, 0, 0}, 0.5f, min, max)) << "touching is not enough";
    EXPECT_FALSE(C::SphereTouchesBox({1.5f, 1.5f, 0}, 0.7f, min, max)) << "a distance test at corners";

    // The last argument is a margin that widens the cylinder both sideways and in height: with 0.1
    // the limits become 1.1, so 1.05 is inside on both counts and 1.15 is outside on either one.
    EXPECT_TRUE(C::PointInCylinder({0, 0, 0}, 1, 1, {1.05f, 0, 1.05f}, 0.1f));
    EXPECT_FALSE(C::PointInCylinder({0, 0, 0}, 1, 1, {1.15f, 0, 0}, 0.1f));
    EXPECT_FALSE(C::PointInCylinder({0, 0, 0}, 1, 1, {0, 0, -1.15f}, 0.1f));

    // The vertical test compares the half height with the box's vertical middle, not its extent.
    EXPECT_FALSE(C::BoxOverlapsCylinder({0, 0, 0}, 1, 1, {-1, -1, 0.5f}, {1, 1, 3}));
    // The box's vertical middle is 0.5, within the half height 1, and its nearest corner (1, 1) is
    // 0.1 * sqrt(2) = 0.14 from the centre, within the radius, so both parts of the test pass.
    EXPECT_TRUE(C::BoxOverlapsCylinder({0.9f, 0.9f, 0}, 1, 1, {-1, -1, -0.5f}, {1, 1, 1.5f}));
}

TEST(CollisionOverlap, OrientedBoxesSeparateOnFaceAndEdgeAxes) {
    // Builds a box turned about z by an angle in radians. Only the first two axes are written; the
    // third keeps the value OrientedBox starts with, so these cases depend on that default being
    // the z axis.
    const auto turned = [](Vec3 centre, float angle, Vec3 half) {
        OrientedBox box;
        box.centre = centre;
        box.axes[0] = {std::cos(angle), std::sin(angle), 0};
        box.axes[1] = {-std::sin(angle), std::cos(angle), 0};
        box.halfExtents = half;
        return box;
    };
    const OrientedBox unit = turned({0, 0, 0}, 0, {1, 1, 1});
    // Along x the unit box reaches 1 and the 45 degree box 1.414, so the limit between their
    // centres is 2.414: 2.4 overlaps and 2.45 does not. The flat box has a half extent of 0 on z
    // and must still be found, since it passes through the unit box's middle.
    struct Case {
        const char* name;
        OrientedBox other;
        bool overlap;
    } cases[] = {
        {"touching faces", turned({2, 0, 0}, 0, {1, 1, 1}), true},
        {"apart", turned({2.01f, 0, 0}, 0, {1, 1, 1}), false},
        // Turned by 45 degrees, the other box reaches sqrt(2) along x.
        {"a turned box corner in", turned({2.4f, 0, 0}, 0.785398f, {1, 1, 1}), true},
        {"a turned box corner out", turned({2.45f, 0, 0}, 0.785398f, {1, 1, 1}), false},
        // Parallel boxes give zero edge axes, which are skipped rather than separating.
        {"parallel, overlapping", turned({0.5f, 0.5f, 0.5f}, 0, {1, 1, 1}), true},
        {"flat box crossing", turned({0, 0, 0}, 0.3f, {3, 3, 0}), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(C::OrientedBoxesOverlap(unit, c.other), c.overlap) << c.name;
        // The separating axes come from both boxes, so exchanging them must not change the answer.
        EXPECT_EQ(C::OrientedBoxesOverlap(c.other, unit), c.overlap) << c.name;
    }
}

TEST(CollisionOverlap, TestObjectOverlapReadsThePairBitsOfRegisteredColliders) {
    WorldBuilder world;
    // A pair has one bit whichever id comes first. The number 3069 is used directly below, so it
    // is checked before anything relies on it.
    EXPECT_EQ(Engine::World::Broadphase::PairBitNumber(3, 7), 3069u);
    EXPECT_EQ(Engine::World::Broadphase::PairBitNumber(7, 3), 3069u);
    std::vector<GameObject*> objects;
    // Eight objects are needed for the ids 3 and 7 to exist, as ids follow the order of
    // registration from 0.
    for (int i = 0; i < 8; ++i) {
        // Far apart, so the broad phase sets no bits of its own.
        GameObject& o = world.BoxAt(100.0f * static_cast<float>(i), 0, 0, 1, 0x80);
        world.World().EnsureInBroadphase(&o);
        objects.push_back(&o);
    }
    GameObject& a = *objects[3];
    GameObject& b = *objects[7];
    // The bit number 3069 belongs to ids 3 and 7 only, so other ids would make the checks below
    // meaningless; hence an assertion that stops the test.
    ASSERT_EQ(a.headerId, 3);
    ASSERT_EQ(b.headerId, 7);
    // While this bit is set on b, the pair bits are consulted; clearing it further down sends the
    // same call to the volumes.
    b.stateWord |= 0x20;

    EXPECT_FALSE(C::TestObjectOverlap(a, b, true)) << "no bits";
    // Sets the pair's bit on each axis: 3069 / 32 gives word 95 and 3069 % 32 gives bit 29. The
    // objects are 400 apart, so a positive answer can come only from these bits.
    for (auto& axis : world.World().broadphase.pairs)
        axis[3069 / 32] |= 1u << (3069 % 32);
    EXPECT_TRUE(C::TestObjectOverlap(a, b, true)) << "all three bits, whatever the volumes";
    EXPECT_TRUE(C::TestObjectOverlap(b, a, true));
    EXPECT_FALSE(C::TestObjectOverlap(a, b, false)) << "without the broad phase the volumes decide";
    // Clears the word on one axis and leaves the others set, which shows that the bits are
    // combined with "and".
    world.World().broadphase.pairs[1][3069 / 32] = 0;
    EXPECT_FALSE(C::TestObjectOverlap(a, b, true)) << "one axis clear";

    // The cleared axis stays cleared, so the pair bits would still say no. Moving b to x = 301,
    // beside a at 300, makes the volumes overlap, and the positive answer proves that they were
    // used.
    b.stateWord &= ~0x20u;
    ObjectBuilder(world.World(), b).At(301, 0, 0);
    EXPECT_TRUE(C::TestObjectOverlap(a, b, true)) << "without collider entries the volumes decide";
}

TEST(CollisionOverlap, OrientedLocalBoxesRefineTheCoarseTest) {
    WorldBuilder world;
    // A thin plank turned by 45 degrees: its volume (the box around it) reaches the other box, its
    // local box does not.
    GameObject& plank = world.Object(0x80000)
                            .Rotation({{{Diagonal, Diagonal, 0}, {-Diagonal, Diagonal, 0}, {0, 0, 1}}})
                            .Box({-2.2f, -2.2f, -0.2f}, {2.2f, 2.2f, 0.2f});
    // The view array holds the minimum in elements 0 to 2 and the maximum in 3 to 5. The local box
    // is 3 by 0.1 by 0.1 in half extents, and turned by 45 degrees it reaches (3 + 0.1) * 0.7071 =
    // 2.19 along x and y, which the volume above rounds up to 2.2.
    for (int i = 0; i < 3; ++i) {
        plank.bounds.view[i] = i == 0 ? -3.0f : -0.1f;
        plank.bounds.view[3 + i] = i == 0 ? 3.0f : 0.1f;
    }
    // The box covers x from 1.5 to 2.5 and so enters the volume's corner. Its centre is 2.83 from
    // the plank's long axis, though, while the box reaches at most 0.71 in that direction and the
    // plank 0.1.
    GameObject& box = world.Object().At(2, -2, 0).Box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    EXPECT_TRUE(C::VolumeFormsOverlap(plank, box));
    EXPECT_FALSE(C::TestObjectOverlap(plank, box, false));
    // Now the box sits on the plank's long axis, 2.12 from its centre and within the half length
    // 3, so the local boxes meet too. The arguments are exchanged, so the refinement has to work
    // from either side.
    ObjectBuilder(world.World(), box).At(1.5f, 1.5f, 0);
    EXPECT_TRUE(C::TestObjectOverlap(box, plank, false));
}

// An object with the enabled byte whose shape set holds these entries.
GameObject& WithEntries(WorldBuilder& world, Vec3 at, std::vector<Engine::Collision::Shape> entries) {
    // The state matters as much as the shapes: ShapeEntriesOverlap returns false once an object's
    // drawn byte is 0, so without it the positive cases would fail.
    GameObject& o = world.Object().At(at.x, at.y, at.z).State(EnabledState);
    GiveShapes(o, std::move(entries));
    return o;
}

TEST(CollisionOverlap, EntryForNeedsAUsedSlotAndAUsableEntry) {
    WorldBuilder world;
    // The second sphere gets flags 0x01 alone, without the 0x04 that makes an entry usable. Its
    // slot is in use, so only the entry's own flags can reject it.
    GameObject& o = WithEntries(world, {}, {SphereShape({0, 0, 0}, 1), SphereShape({0, 0, 0}, 1, 0x01)});
    EXPECT_NE(C::EntryFor(o, 0), nullptr);
    EXPECT_EQ(C::EntryFor(o, 1), nullptr) << "not usable (0x04)";
    EXPECT_EQ(C::EntryFor(o, 2), nullptr) << "slot not in use";
    EXPECT_EQ(C::EntryFor(o, 16), nullptr) << "beyond the slot table";
    // Slot 3 is made to name entry 0 and then marked as used; both steps are needed. The equal
    // pointers show that the number passed in is a slot, not a position in the entry array.
    o.shapeSet->resource->slots[3] = 0;
    o.shapeSet->usedSlotMask |= 1u << 3;
    EXPECT_EQ(C::EntryFor(o, 3), C::EntryFor(o, 0)) << "slots name entries";
    // The set, its slots and its entries stay in place, so the null result comes from the object's
    // flag word alone.
    o.flagWord &= ~0x600u;
    EXPECT_EQ(C::EntryFor(o, 0), nullptr) << "no shape-set flag";
}

TEST(CollisionOverlap, ShapeEntriesOverlapByKinds) {
    struct Case {
        const char* name;
        Engine::Collision::Shape a, b;
        Vec3 at;
        bool overlap;
    };
    // At 1.6 on x and y the sphere's centre is 0.85 from the box's edge, inside its radius 1; at
    // 1.8 it is 1.13 away and misses, though each axis alone would still overlap.
    const Case cases[] = {
        {"spheres exactly touching", SphereShape({0, 0, 0}, 1), SphereShape({0, 0, 0}, 1), {2, 0, 0}, false},
        {"spheres overlapping", SphereShape({0, 0, 0}, 1), SphereShape({0, 0, 0}, 1), {1.9f, 0, 0}, true},
        {"boxes touching",
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         {2, 0, 0},
         true},
        {"boxes apart",
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         {2.1f, 0, 0},
         false},
        // A distance test against the box's form: the corner region is round.
        {"sphere at a box corner",
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         SphereShape({0, 0, 0}, 1),
         {1.6f, 1.6f, 0},
         true},
        {"sphere off a box corner",
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         SphereShape({0, 0, 0}, 1),
         {1.8f, 1.8f, 0},
         false},
        {"box after sphere",
         SphereShape({0, 0, 0}, 1),
         BoxShape({-1, -1, -1}, {1, 1, 1}),
         {1.9f, 0, 0},
         true},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& a = WithEntries(world, {}, {c.a});
        GameObject& b = WithEntries(world, c.at, {c.b});
        EXPECT_EQ(C::ShapeEntriesOverlap(a, 0, b, 0), c.overlap) << c.name;
        EXPECT_EQ(C::ShapeEntriesOverlap(b, 0, a, 0), c.overlap) << c.name;
        // Checked only where the shapes overlap, because elsewhere false would prove nothing about
        // the enabled state or the missing entry.
        if (c.overlap) {
            b.state.drawn = 0;
            EXPECT_FALSE(C::ShapeEntriesOverlap(a, 0, b, 0)) << c.name << ": b not enabled";
            EXPECT_FALSE(C::ShapeEntriesOverlap(a, 0, a, 1)) << c.name << ": no entry 1";
        }
    }
}

TEST(CollisionOverlap, EntriesArePlacedByTheirObjectsTransform) {
    WorldBuilder world;
    // A long box entry along local x, turned to lie along world y, and scaled by 2.
    GameObject& a = WithEntries(world, {0, 0, 0}, {BoxShape({-2, -0.5f, -0.5f}, {2, 0.5f, 0.5f})});
    // The rotation's first row sends local x to world y. With the scale, the half length becomes 2
    // * 2 = 4 along y and the half width 0.5 * 2 = 1 along x. The far sphere starts at 4.5 - 0.6 =
    // 3.9 and is reached; the side sphere starts at 2 - 0.6 = 1.4 and is not.
    ObjectBuilder(world.World(), a).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Scale(2, 2, 2);
    GameObject& far = WithEntries(world, {0, 4.5f, 0}, {SphereShape({0, 0, 0}, 0.6f)});
    GameObject& side = WithEntries(world, {2, 0, 0}, {SphereShape({0, 0, 0}, 0.6f)});
    EXPECT_TRUE(C::ShapeEntriesOverlap(a, 0, far, 0)) << "reaches 4 along y";
    EXPECT_FALSE(C::ShapeEntriesOverlap(a, 0, side, 0)) << "only 1 wide along x";

    a.shapeSet->resource->entries[0].flags |= 0x08;
    EXPECT_FALSE(C::ShapeEntriesOverlap(a, 0, far, 0)) << "an entry that ignores the scale reaches 2";
    // Flag 0x08 drops the scale but not the rotation: the half extent stays 2 while the box's
    // first axis still points along world y.
    const OrientedBox box = C::EntryOrientedBox(a.shapeSet->resource->entries[0], a);
    EXPECT_NEAR(box.halfExtents.x, 2, 1e-6f);
    EXPECT_NEAR(box.axes[0].y, 1, 1e-6f);
}

TEST(CollisionOverlap, EntryOverlapsVolumeByVolumeForm) {
    struct Case {
        const char* name;
        Engine::Collision::Shape entry;
        std::function<void(ObjectBuilder&)> volume;
        Vec3 at; // the volume object's position; the entry's object stays at the origin
        bool overlap;
    };
    const auto sphereVolume = [](ObjectBuilder& o) { o.Sphere({0, 0, 0}, 1); };
    // Radius 1 and half height 2. Against a sphere of radius 1 the limits are 2 sideways and 3 in
    // height, and reaching them exactly counts.
    const auto cylinderVolume = [](ObjectBuilder& o) { o.Cylinder({0, 0, 0}, 1, 2); };
    const auto boxVolume = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
    const auto sphere = SphereShape({0, 0, 0}, 1);
    const auto box = BoxShape({-1, -1, -1}, {1, 1, 1});
    // Which side is the sphere matters for box and sphere. A box entry measures the distance to a
    // sphere volume, so 1.8 on two axes is 1.13 from the edge and misses. A sphere entry against a
    // box volume is compared per axis, so 1.9 on all three axes still overlaps.
    const Case cases[] = {
        {"sphere entry, sphere volume", sphere, sphereVolume, {1.9f, 0, 0}, true},
        {"sphere entry, sphere volume touching", sphere, sphereVolume, {2, 0, 0}, false},
        {"box entry, sphere volume near a face", box, sphereVolume, {1.9f, 0, 0}, true},
        {"box entry, sphere volume off a corner", box, sphereVolume, {1.8f, 1.8f, 0}, false},
        {"sphere entry, cylinder volume beside", sphere, cylinderVolume, {2, 0, 1}, true},
        {"sphere entry, cylinder volume above", sphere, cylinderVolume, {0, 0, -3}, true},
        {"sphere entry, cylinder volume beyond its top", sphere, cylinderVolume, {0, 0, -3.01f}, false},
        {"box entry, cylinder volume", box, cylinderVolume, {1.9f, 0, 0}, true},
        {"box entry, cylinder volume apart", box, cylinderVolume, {2.1f, 0, 0}, false},
        {"sphere entry, box volume at a corner (per axis)", sphere, boxVolume, {1.9f, 1.9f, 1.9f}, true},
        {"box entry, box volume touching", box, boxVolume, {2, 0, 0}, true},
        {"box entry, box volume apart", box, boxVolume, {2.1f, 0, 0}, false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& owner = WithEntries(world, {}, {c.entry});
        ObjectBuilder other = world.Object().At(c.at.x, c.at.y, c.at.z).State(EnabledState);
        c.volume(other);
        // The last argument says which object owns the entry: false for the first, true for the
        // second. The index always refers to that owner, so both calls look up the same entry.
        EXPECT_EQ(C::EntryOverlapsVolume(owner, 0, other, false), c.overlap) << c.name;
        EXPECT_EQ(C::EntryOverlapsVolume(other, 0, owner, true), c.overlap) << c.name << " (swapped)";
        EXPECT_FALSE(C::EntryOverlapsVolume(owner, 0, other, true)) << c.name << ": the other has no entry";
    }
}

TEST(CollisionOverlap, EntryContainsPointStrictlyInside) {
    struct Case {
        const char* name;
        Engine::Collision::Shape entry;
        Vec3 at; // the point object's position
        bool useCentre;
        bool contained;
    };
    const auto box = BoxShape({-1, -1, -1}, {1, 1, 1});
    // Containment is strict, which is why a size of 0 contains nothing: the point at the very
    // centre has distance 0, and 0 is not less than 0.
    const Case cases[] = {
        {"inside a box", box, {0.5f, 0.5f, 0.5f}, false, true},
        {"on a box face", box, {1, 0, 0}, false, false},
        {"outside a box", box, {1.5f, 0, 0}, false, false},
        {"a flat box contains nothing", BoxShape({-1, -1, 0}, {1, 1, 0}), {0, 0, 0}, false, false},
        {"inside a sphere", SphereShape({0, 0, 0}, 1), {0.9f, 0, 0}, false, true},
        {"on a sphere", SphereShape({0, 0, 0}, 1), {1, 0, 0}, false, false},
        {"a sphere of radius 0", SphereShape({0, 0, 0}, 0), {0, 0, 0}, false, false},
        // The point object's volume is offset by (2, 0, 0): its centre leaves the box.
        {"the volume centre instead", box, {0, 0, 0}, true, false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& owner = WithEntries(world, {}, {c.entry});
        // The volume's offset is there in all rows, so those that use the position also show that
        // it is ignored: (0.5, 0.5, 0.5) counts as inside although the volume's centre lies at x =
        // 2.5.
        GameObject& point =
            world.Object().At(c.at.x, c.at.y, c.at.z).State(EnabledState).Box({1.5f, -1, -1}, {2.5f, 1, 1});
        EXPECT_EQ(C::EntryContainsPoint(owner, 0, point, false, c.useCentre), c.contained) << c.name;
        EXPECT_EQ(C::EntryContainsPoint(point, 0, owner, true, c.useCentre), c.contained)
            << c.name << " (swapped)";
    }
}

TEST(CollisionOverlap, ABoxEntryTakesTheObjectsScaleOnlyWhenItIgnoresTheScale) {
    WorldBuilder world;
    GameObject& owner = WithEntries(world, {}, {BoxShape({-1, -1, -1}, {1, 1, 1})});
    ObjectBuilder(world.World(), owner).Scale(2, 2, 2);
    GameObject& point = world.Object().At(1.5f, 0, 0).State(EnabledState);
    // With half extent 1 the point at x = 1.5 is outside. Setting 0x08 makes the scale count,
    // giving 2, and the point is inside. In ShapeEntriesOverlap the same flag has the opposite
    // effect, so the two must not be assumed to share one rule.
    EXPECT_FALSE(C::EntryContainsPoint(owner, 0, point, false, false));
    owner.shapeSet->resource->entries[0].flags |= 0x08;
    EXPECT_TRUE(C::EntryContainsPoint(owner, 0, point, false, false));
}

TEST(CollisionOverlap, AVolumeCentreIsTurnedByTheObjectsRotation) {
    WorldBuilder world;
    GameObject& owner = WithEntries(world, {}, {SphereShape({0, 0, 0}, 1)});
    // The sphere volume's centre (3, 0, 0) turns to (0, 3, 0), then moves by the position (0, -3, 0).
    GameObject& point = world.Object()
                            .At(0, -3, 0)
                            .State(EnabledState)
                            .Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}})
                            .Sphere({3, 0, 0}, 1);
    // The turned and moved centre lands on the origin, inside the sphere. The object's own
    // position is 3 away, so the second check fails unless the volume is left out.
    EXPECT_TRUE(C::EntryContainsPoint(owner, 0, point, false, true));
    EXPECT_FALSE(C::EntryContainsPoint(owner, 0, point, false, false));
}

} // namespace
