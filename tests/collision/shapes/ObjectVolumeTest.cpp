/*
 * Checks how UpdateObjectVolume works out the volume of an object and when it leaves the old one
 * alone. The volume is six floats in bounds.working, read as a box unless the sixth holds the
 * marker of a sphere or a cylinder, so the form set beforehand steers the calculation. The source
 * is a visual node, collision parts, the children of a group or a light, and a unit default may
 * follow. For objects with flag 0x80000, bounds.view holds a local box that is turned into the
 * volume, and bounds.loaded receives a copy of computed mesh boxes. Volumes are relative to the
 * object's position.
 */
#include "collision/shapes/ObjectVolume.h"

#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <memory>

namespace {

using Engine::Collision::Vec3;
using Engine::Collision::VolumeForm;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

using Six = std::array<float, 6>;

// For a box these are the minimum x, y, z and then the maximum x, y, z; for a sphere the first
// three are the centre and the fourth is the radius.
Six VolumeOf(const GameObject& o) {
    return {o.bounds.working[0], o.bounds.working[1], o.bounds.working[2],
            o.bounds.working[3], o.bounds.working[4], o.bounds.working[5]};
}
Six StoredOf(const GameObject& o) {
    return {o.bounds.loaded[0], o.bounds.loaded[1], o.bounds.loaded[2],
            o.bounds.loaded[3], o.bounds.loaded[4], o.bounds.loaded[5]};
}
Six LocalOf(const GameObject& o) {
    return {o.bounds.view[0], o.bounds.view[1], o.bounds.view[2],
            o.bounds.view[3], o.bounds.view[4], o.bounds.view[5]};
}

void ExpectSix(const Six& actual, const Six& expected, const char* what) {
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " value " << i;
}

// Writes the sixth float and leaves the other five. The marker is a bit pattern, which bit_cast
// carries over unchanged where a conversion would not. Box writes nothing, so it cannot turn a
// sphere back into a box.
void SetForm(GameObject& o, VolumeForm form) {
    if (form == VolumeForm::Sphere)
        o.bounds.working[5] = std::bit_cast<float>(C::SphereMarker);
    if (form == VolumeForm::Cylinder)
        o.bounds.working[5] = std::bit_cast<float>(C::CylinderMarker);
}

// The corners of the box from (-1, -2, 0) to (3, 2, 0.5) as a visual mesh of two triangles.
const std::vector<Vec3> BoxCorners = {{-1, -2, 0}, {3, -2, 0}, {3, 2, 0.5f}, {-1, 2, 0.5f}};

// A box is judged empty by its maximum alone: here the minimum is -1 on all three axes and the
// volume still counts as empty.
TEST(CollisionVolumes, FormAndEmptinessComeFromTheSixthFloat) {
    WorldBuilder world;
    GameObject& box = world.Object().Box({-1, -1, -1}, {0, 0, 0});
    GameObject& sphere = world.Object().Sphere({0, 0, 0}, 0);
    GameObject& cylinder = world.Object().Cylinder({0, 0, 0}, 2, 0);
    EXPECT_EQ(C::FormOf(box.bounds.working), VolumeForm::Box);
    EXPECT_TRUE(C::VolumeIsEmpty(box.bounds.working)) << "all three maximum values 0";
    EXPECT_EQ(C::FormOf(sphere.bounds.working), VolumeForm::Sphere);
    EXPECT_TRUE(C::VolumeIsEmpty(sphere.bounds.working));
    EXPECT_EQ(C::FormOf(cylinder.bounds.working), VolumeForm::Cylinder);
    EXPECT_FALSE(C::VolumeIsEmpty(cylinder.bounds.working));
    // Read as a float this pattern is not a number, yet the form is Box: a value close to a marker
    // is not enough, the bits have to match exactly.
    box.bounds.working[5] = std::bit_cast<float>(0xFFFFFFFDu);
    EXPECT_EQ(C::FormOf(box.bounds.working), VolumeForm::Box);
}

// Mode 0 recomputes a full volume, while modes 1 and 2 fill an empty one and keep a full one. The
// lock, bit 0x2000000 of stateWord, stops modes 0 and 2 but not mode 1 on an empty volume.
TEST(CollisionVolumes, ModesAndTheLockDecideWhetherAVolumeIsComputed) {
    struct Case {
        const char* name;
        bool empty;
        bool locked;
        int mode;
        bool computed;
    } cases[] = {
        {"mode 0 recomputes a full volume", false, false, 0, true},
        {"mode 1 keeps a full volume", false, false, 1, false},
        {"mode 2 keeps a full volume", false, false, 2, false},
        {"mode 1 fills an empty volume", true, false, 1, true},
        {"mode 2 fills an empty volume", true, false, 2, true},
        {"the lock holds against mode 0", false, true, 0, false},
        {"the lock holds against mode 2", true, true, 2, false},
        {"mode 1 ignores the lock", true, true, 1, true},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = world.Object(ShownObject);
        GiveVisualMesh(o, BoxCorners, {0, 1, 2, 0, 2, 3});
        if (!c.empty)
            ObjectBuilder(world.World(), o).Box({-9, -9, -9}, {9, 9, 9});
        if (c.locked)
            o.stateWord |= 0x2000000;
        C::UpdateObjectVolume(&o, c.mode);
        const Six computed{-1, -2, 0, 3, 2, 0.5f};
        // An object that was given no box starts with six zeros, which counts as empty.
        const Six before = c.empty ? Six{} : Six{-9, -9, -9, 9, 9, 9};
        ExpectSix(VolumeOf(o), c.computed ? computed : before, c.name);
    }
    C::UpdateObjectVolume(nullptr, 0); // nothing happens
}

TEST(CollisionVolumes, AMeshVolumeTakesTheTurnedScaledVerticesAndStoresTheBox) {
    WorldBuilder world;
    // A quarter turn about z (x goes to y) and a scale of 2 on x.
    GameObject& o = world.Object(ShownObject).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Scale(2, 1, 1);
    GiveVisualMesh(o, BoxCorners, {0, 1, 2, 0, 2, 3});
    // The scale comes before the turn: the corner (3, 2, 0.5) becomes (6, 2, 0.5) and then (-2, 6,
    // 0.5). In the other order it would end at (-4, 3, 0.5).
    C::UpdateObjectVolume(&o, 0);
    // x spans -2 .. 6 after the scale and becomes y; y spans -2 .. 2 and becomes -x.
    ExpectSix(VolumeOf(o), {-2, -2, 0, 2, 6, 0.5f}, "volume");
    ExpectSix(StoredOf(o), {-2, -2, 0, 2, 6, 0.5f}, "stored box");
}

TEST(CollisionVolumes, AFlatMeshGetsItsMinimumLowered) {
    WorldBuilder world;
    // The position is there to show that it stays out of the volume. The mesh is flat at z 3, so
    // the box runs from 2.99 to 3 and keeps some thickness.
    GameObject& o = world.Object(ShownObject).At(50, 0, 7);
    GiveVisualMesh(o, {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {0, 1, 2});
    C::UpdateObjectVolume(&o, 0);
    ExpectSix(VolumeOf(o), {0, 0, 3 - 0.01f, 1, 1, 3}, "flat on z");
}

TEST(CollisionVolumes, ASphereFormEnclosesTheMeshVertices) {
    WorldBuilder world;
    GameObject& o = world.Object(ShownObject).Sphere({0, 0, 0}, 0);
    // The sphere starts as a point at the origin. The vertex at distance 2 moves the centre by
    // half of that and makes the radius 1.
    GiveVisualMesh(o, {{0, 0, 0}, {2, 0, 0}}, {0, 1, 0});
    C::UpdateObjectVolume(&o, 0);
    EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Sphere);
    EXPECT_FLOAT_EQ(o.bounds.working[0], 1);
    EXPECT_FLOAT_EQ(o.bounds.working[3], 1);
}

// With a visual mesh the cylinder marker is overwritten by the maximum z of a box. Objects
// measured by their collision parts behave differently and keep the form.
TEST(CollisionVolumes, ACylinderFormBecomesAMeshBox) {
    WorldBuilder world;
    GameObject& o = world.Object(ShownObject).Cylinder({0, 0, 0}, 0, 0);
    GiveVisualMesh(o, BoxCorners, {0, 1, 2});
    C::UpdateObjectVolume(&o, 0);
    EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Box);
    ExpectSix(VolumeOf(o), {-1, -2, 0, 3, 2, 0.5f}, "box");
}

TEST(CollisionVolumes, AnOrientedBoxObjectKeepsItsLocalBoxAndTurnsItIntoTheVolume) {
    WorldBuilder world;
    GameObject& o =
        world.Object(ShownObject | 0x80000).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Scale(2, 1, 1);
    GiveVisualMesh(o, BoxCorners, {0, 1, 2, 0, 2, 3});
    // The scale goes into the local box, where x -1 to 3 becomes -2 to 6; the volume then adds the
    // turn and nothing else.
    C::UpdateObjectVolume(&o, 0);
    ExpectSix(LocalOf(o), {-2, -2, 0, 6, 2, 0.5f}, "the local box, scaled");
    ExpectSix(VolumeOf(o), {-2, -2, 0, 2, 6, 0.5f}, "the local box turned, not scaled again");
    ExpectSix(StoredOf(o), VolumeOf(o), "stored box");

    SetForm(o, VolumeForm::Sphere);
    C::UpdateObjectVolume(&o, 0);
    EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Sphere);
    // The centre is the middle of the local box without the turn, (-2 + 6) / 2 = 2 on x, where the
    // turned box would give 0. The local box measures 8 by 4 by 0.5, so the radius is sqrt(80.25)
    // / 2, about 4.48.
    EXPECT_FLOAT_EQ(o.bounds.working[0], 2);
    EXPECT_NEAR(o.bounds.working[3], std::sqrt(8 * 8 + 4 * 4 + 0.25f) / 2, 1e-5f)
        << "half the local diagonal";
}

TEST(CollisionVolumes, MeshPartsExtendAVisualMeshVolumeUnscaled) {
    WorldBuilder world;
    GameObject& o = world.Object(ShownObject).Scale(2, 2, 2);
    GiveVisualMesh(o, {{0, 0, 0}, {1, 1, 1}}, {0, 1, 0});
    // The vertex at x -3 tells the two sources apart: scaled like the visual mesh, it would push
    // the minimum to -6.
    CollisionPart& part =
        MeshBuilder().Vertices({{-3, 0, 0}, {0, 0, 0}, {0, 1, 0}}).Group(0, {{0, 1, 2}}).Build();
    GiveParts(o, {&part});
    C::UpdateObjectVolume(&o, 0);
    ExpectSix(VolumeOf(o), {-3, 0, 0, 2, 2, 2}, "visual scaled to 2, part points as they are");
}

TEST(CollisionVolumes, CollisionPartsGiveTheVolumeOfObjectsWithoutAVisual) {
    WorldBuilder world;
    GameObject& o = world.Object().Scale(1, 1, 3);
    // Far larger than the mesh part, so it would show in the result at once if box parts counted.
    CollisionPart& box = BoxPart({-10, -10, -10}, {10, 10, 10});
    CollisionPart& mesh =
        MeshBuilder().Vertices({{0, 0, 0}, {2, 0, 0}, {0, 1, 1}}).Group(0, {{0, 1, 2}}).Build();
    GiveParts(o, {&box, &mesh});
    // The scale of 3 turns the mesh height of 1 into 3; scaling a second time would give 9.
    C::UpdateObjectVolume(&o, 0);
    ExpectSix(VolumeOf(o), {0, 0, 0, 2, 1, 3}, "only mesh parts count, scaled once");

    SetForm(o, VolumeForm::Sphere);
    C::UpdateObjectVolume(&o, 0);
    EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Sphere);
    // The scaled points (2, 0, 0) and (0, 1, 3) are sqrt(14), about 3.74, apart, so a sphere
    // around both needs a radius of at least 1.87. The check is a loose lower bound, not the exact
    // result.
    EXPECT_GT(o.bounds.working[3], 1.5f);

    GameObject& cylinder = world.Object().Cylinder({0, 0, 0}, 0, 0);
    GiveParts(cylinder, {&mesh});
    C::UpdateObjectVolume(&cylinder, 0);
    EXPECT_EQ(C::FormOf(cylinder.bounds.working), VolumeForm::Cylinder) << "a cylinder form stays as it is";
    EXPECT_EQ(cylinder.bounds.working[3], 0);

    // ShownObject gives a visual, but its graphicTree is not set, so there is no mesh to measure
    // and the parts step in.
    GameObject& visualWithoutNode = world.Object(ShownObject);
    GiveParts(visualWithoutNode, {&mesh});
    C::UpdateObjectVolume(&visualWithoutNode, 0);
    ExpectSix(VolumeOf(visualWithoutNode), {0, 0, 0, 2, 1, 1}, "a visual without a node uses the parts");
}

// ApplyFlagChange takes the new flag word first and the old one second. The volume is computed
// again when bit 0x80000 differs between them, whether it is gained or lost.
TEST(CollisionVolumes, AChangeOfTheOrientedBoxFlagComputesTheVolumeAgain) {
    WorldBuilder world;
    GameObject& o = world.Object(ShownObject).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    GiveVisualMesh(o, BoxCorners, {0, 1, 2, 0, 2, 3});
    ObjectBuilder(world.World(), o).Box({-9, -9, -9}, {9, 9, 9});

    o.ApplyFlagChange(o.flagWord | 0x4, o.flagWord);
    ExpectSix(VolumeOf(o), {-9, -9, -9, 9, 9, 9}, "another bit leaves the volume");

    o.ApplyFlagChange(o.flagWord | 0x80000, o.flagWord);
    ExpectSix(LocalOf(o), {-1, -2, 0, 3, 2, 0.5f}, "gaining the bit: the local box");
    ExpectSix(VolumeOf(o), {-2, -1, 0, 2, 3, 0.5f}, "gaining the bit: the local box turned");

    // The right result is the same box as before this change, so the values are overwritten first;
    // otherwise a volume that was left alone would pass too.
    ObjectBuilder(world.World(), o).Box({-9, -9, -9}, {9, 9, 9});
    o.ApplyFlagChange(o.flagWord & ~0x80000u, o.flagWord);
    EXPECT_EQ(o.flagWord & 0x80000u, 0u);
    ExpectSix(VolumeOf(o), {-2, -1, 0, 2, 3, 0.5f}, "losing the bit: the mesh turned");
}

TEST(CollisionVolumes, AUnitBoxNodeGivesHalfUnitVolumes) {
    for (VolumeForm form : {VolumeForm::Box, VolumeForm::Sphere, VolumeForm::Cylinder}) {
        WorldBuilder world;
        GameObject& o = world.Object(ShownObject | 0x80000);
        SetForm(o, form);
        // These lists own the nodes through unique_ptr, and the visual gets a plain pointer, which
        // stays good when a list grows because the node itself does not move.
        Engine::Resource::GraphicObjectLists& lists = Engine::Resource::GraphicObjects();
        o.visual->graphicTree =
            lists.fourValues.emplace_back(std::make_unique<Engine::Resource::FourValueNode>()).get();
        C::UpdateObjectVolume(&o, 0);
        ExpectSix(LocalOf(o), {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, "local box");
        if (form == VolumeForm::Sphere) {
            EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Sphere);
            // This radius is not half the diagonal as with a mesh: for a box of side 1 that would
            // be about 0.87.
            EXPECT_EQ(o.bounds.working[3], 0.5f);
            ExpectSix(StoredOf(o), {}, "a sphere leaves the stored box");
        } else {
            ExpectSix(VolumeOf(o), {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, "box, also from a cylinder form");
            ExpectSix(StoredOf(o), VolumeOf(o), "stored box");
        }
    }
}

TEST(CollisionVolumes, ALevelNodeUsesItsFirstMeshChild) {
    WorldBuilder world;
    GameObject& o = world.Object(ShownObject);
    Engine::Resource::MeshRecord& mesh = GiveVisualMesh(o, BoxCorners, {0, 1, 2});
    auto& levels = *Engine::Resource::GraphicObjects().levels.emplace_back(
        std::make_unique<Engine::Resource::LevelNode>());
    levels.childCount = 1;
    levels.children[0] = &mesh;
    // The level node takes the mesh's place as the object's node, so the mesh is now reached
    // through children[0].
    o.visual->graphicTree = &levels;
    C::UpdateObjectVolume(&o, 0);
    ExpectSix(VolumeOf(o), {-1, -2, 0, 3, 2, 0.5f}, "from the child mesh");
    EXPECT_EQ(o.visual->graphicTree, &levels) << "the node stays the object's";
}

// Flag 0x80 asks for the default. In mode 0 it overwrites the box just taken from the mesh; in
// mode 1 it acts if the volume is still empty, so the mesh has to come first for its box to
// survive.
TEST(CollisionVolumes, TheUnitDefaultRunsAfterTheComputedVolume) {
    struct Case {
        const char* name;
        int mode;
        bool meshHasVertices;
        Six expected;
    } cases[] = {
        {"mode 0 always ends with the default", 0, true, {-1, -1, -1, 1, 1, 1}},
        {"mode 1 keeps a computed volume", 1, true, {-1, -2, 0, 3, 2, 0.5f}},
        {"mode 1 fills a volume left empty", 1, false, {-1, -1, -1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = world.Object(ShownObject | 0x80);
        // A mesh without vertices yields nothing, which is how the volume can still be empty when
        // the default is reached.
        GiveVisualMesh(o, c.meshHasVertices ? BoxCorners : std::vector<Vec3>{}, {0, 1, 2});
        C::UpdateObjectVolume(&o, c.mode);
        ExpectSix(VolumeOf(o), c.expected, c.name);
    }
    WorldBuilder world;
    GameObject& sphere = world.Object(0x80).Sphere({0, 0, 0}, 0);
    C::UpdateObjectVolume(&sphere, 0);
    EXPECT_EQ(C::FormOf(sphere.bounds.working), VolumeForm::Sphere);
    EXPECT_EQ(sphere.bounds.working[3], 1.0f);
    // With the oriented box flag as well, the default goes into bounds.view and is not turned into
    // a volume, so the working values keep their zeros.
    GameObject& oriented = world.Object(0x80 | 0x80000);
    C::UpdateObjectVolume(&oriented, 0);
    ExpectSix(LocalOf(oriented), {-1, -1, -1, 1, 1, 1}, "only the local box");
    ExpectSix(VolumeOf(oriented), {}, "the volume stays");
}

// Children are measured from the group's position: left spans x 7 to 9, which is -3 to -1 seen
// from x 10, and up adds z 5 to 6. The null entry and the sphere are passed over; counted, the
// ball would stretch the box to x 140.
TEST(CollisionVolumes, AGroupTakesTheBoxAroundItsChildren) {
    WorldBuilder world;
    GameObject& group = world.Object(0x2).At(10, 0, 0);
    group.hierarchyFlag = 1;
    GameObject& left = world.Object().At(8, 0, 0).Box({-1, -1, -1}, {1, 1, 1});
    GameObject& up = world.Object().At(10, 0, 5).Box({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 1});
    GameObject& ball = world.Object().At(100, 0, 0).Sphere({0, 0, 0}, 50);
    group.animation.partList.parts = {&left, nullptr, &up, &ball};
    C::UpdateObjectVolume(&group, 0);
    ExpectSix(VolumeOf(group), {-3, -1, -1, 0.5f, 1, 6}, "the zero box grown by the box children");
    ExpectSix(StoredOf(group), VolumeOf(group), "stored box");
}

TEST(CollisionVolumes, AGroupMovesAttachedChildrenAndTurnsTheirLocalBoxes) {
    WorldBuilder world;
    GameObject& group = world.Object(0x2).At(0, 0, 0);
    group.hierarchyFlag = 1;
    GameObject& child = world.Object(0x80000).Parent(group).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    child.localTransform = Engine::World::TransformValue::Identity();
    // Sets the local transform alone. The update has to carry it into the world transform before
    // it measures the child, or the box would be taken at the old place.
    child.localTransform.matrix.SetTranslation({0, 0, 4});
    for (int i = 0; i < 3; ++i) {
        child.bounds.view[i] = 0;
        child.bounds.view[3 + i] = 1;
    }
    group.animation.partList.parts = {&child};
    // Turned, the child's box runs from -1 to 0 on x and from 0 to 1 on y. On z it covers 4 to 5,
    // but the group starts from a zero box at its own origin, so the result reaches down to 0.
    C::UpdateObjectVolume(&group, 0);
    EXPECT_FLOAT_EQ(child.worldTransform.matrix.m[3][2], 4) << "the child follows its parent";
    // The local box turned by the child's rotation (x goes to y), then moved up with the child.
    ExpectSix(VolumeOf(group), {-1, 0, 0, 0, 1, 5}, "the local box at the child's new place");
}

// A group without children still has its working values overwritten, while the stored box keeps
// what Box gave it; with box children both are written.
TEST(CollisionVolumes, AGroupWithoutChildrenEndsAsAZeroBox) {
    WorldBuilder world;
    GameObject& group = world.Object(0x2).Box({-2, -2, -2}, {2, 2, 2});
    C::UpdateObjectVolume(&group, 0);
    ExpectSix(VolumeOf(group), {}, "zero box");
    ExpectSix(StoredOf(group), {-2, -2, -2, 2, 2, 2}, "the stored box is left");
}

// The light goes before the visual mesh, and the low bits of lightFlags choose the case. The test
// sets no range, so 5 is what a new LightNode brings. With kind 4 neither the light nor the mesh
// touches the box of 3.
TEST(CollisionVolumes, AnActiveLightSizesASphereByItsRange) {
    struct Case {
        const char* name;
        std::uint32_t lightFlags;
        bool changed;
        float radius;
    } cases[] = {
        {"a light kind without 1, 2, 4 or 8", 0x200100, true, 5},
        {"kind 1 gives radius 0", 0x200101, true, 0},
        {"kind 4 leaves the volume", 0x200104, false, 0},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = world.Object(0x10 | ShownObject).Box({-3, -3, -3}, {3, 3, 3});
        GiveVisualMesh(o, BoxCorners, {0, 1, 2});
        o.state.active = 1;
        auto& light = *Engine::Resource::GraphicObjects().lights.emplace_back(
            std::make_unique<Engine::Resource::LightNode>());
        light.lightFlags = c.lightFlags;
        o.resourceSlots.graphicTree = &light;
        C::UpdateObjectVolume(&o, 0);
        if (c.changed) {
            EXPECT_EQ(C::FormOf(o.bounds.working), VolumeForm::Sphere) << c.name;
            EXPECT_EQ(o.bounds.working[3], c.radius) << c.name;
        } else {
            ExpectSix(VolumeOf(o), {-3, -3, -3, 3, 3, 3}, c.name);
        }
        // The node belongs to the shared list and not to the object, so the slot is emptied before
        // the world goes out of scope.
        o.resourceSlots.graphicTree = nullptr;
    }
}

// A turn of 45 degrees takes the corner (1, 1) to (0, 2s), about 1.41, so x and y grow while z
// stays at 1. The scale of 3 must not count here, since an update has already put it into the
// local box, and the position is not added either.
TEST(CollisionVolumes, WorldBoxFromLocalBoxBoundsTheTurnedCorners) {
    WorldBuilder world;
    const float s = std::sqrt(0.5f);
    GameObject& o =
        world.Object(0x80000).At(40, 0, 0).Rotation({{{s, s, 0}, {-s, s, 0}, {0, 0, 1}}}).Scale(3, 3, 3);
    for (int i = 0; i < 3; ++i) {
        o.bounds.view[i] = -1;
        o.bounds.view[3 + i] = 1;
    }
    C::ComputeWorldBoxFromLocalBox(o);
    ExpectSix(VolumeOf(o), {-2 * s, -2 * s, -1, 2 * s, 2 * s, 1}, "turned, not scaled, not moved");
}

// A point outside moves the centre towards it by half the overshoot and adds the same amount to
// the radius, so the far side of the old sphere stays put. With radius 1 and a point at distance 3
// the overshoot is 2, giving centre 1 and radius 2. A point inside changes nothing. The scale
// applies to the point and not to the sphere: 1.5 times 2 is again 3. A null scale leaves the
// point as it is.
TEST(CollisionVolumes, EncloseMovesTheCentreHalfTheOvershoot) {
    struct Case {
        C::Sphere start;
        Vec3 point;
        const Vec3* scale;
        C::Sphere expected;
    };
    const Vec3 two{2, 2, 2};
    const Case cases[] = {
        {{{0, 0, 0}, 0}, {2, 0, 0}, nullptr, {{1, 0, 0}, 1}},
        {{{0, 0, 0}, 1}, {0, 3, 0}, nullptr, {{0, 1, 0}, 2}},
        {{{0, 0, 0}, 5}, {0, 3, 0}, nullptr, {{0, 0, 0}, 5}},
        {{{0, 0, 0}, 1}, {0, 0, 1.5f}, &two, {{0, 0, 1}, 2}},
    };
    for (const Case& c : cases) {
        // Enclose changes the sphere it is given, so it works on a copy and the table row stays as
        // written.
        C::Sphere sphere = c.start;
        C::Sphere::Enclose(sphere, c.point, c.scale);
        EXPECT_NEAR(sphere.centre.x, c.expected.centre.x, 1e-6f);
        EXPECT_NEAR(sphere.centre.y, c.expected.centre.y, 1e-6f);
        EXPECT_NEAR(sphere.centre.z, c.expected.centre.z, 1e-6f);
        EXPECT_NEAR(sphere.radius, c.expected.radius, 1e-6f);
    }
}

} // namespace
