// The object inspector's categories: which objects of the world become geometry, trigger, light, FX and
// NPC entries and labels, the family searches, the corners of their boxes, and what bad data drops.
#include "debug/inspector/Categories.h"
#include "debug/DebugGeometry.h"
#include "debug/inspector/ObjectBounds.h"
#include "debug/inspector/ObjectGeometry.h"
#include "render/ObjectVisual.h"
#include "support/CollisionBuilders.h"
#include "world/objects/GameObject.h"

#include "InspectorFixture.h"

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Adds nothing to the inspector fixture; it gives these tests a suite name of their own.
class CategoriesTest : public InspectorTest {};

TEST_F(CategoriesTest, WithEveryCategoryOffNothingIsComputedOrDrawn) {
    kit.Geometry({0, 0, 0}, "fx_crate");
    kit.Trigger({3, 0, 0}, 1.0f, 0x1000u);
    Debug::DebugGeometry geometry;
    // Leftovers of an earlier frame. With everything switched off the update must still clear
    // them, or the last drawing would stay on screen.
    geometry.lines.resize(2);
    geometry.triangles.resize(3);
    geometry.width = 5;
    State().labels.resize(1);
    Debug::UpdateObjectInspector(geometry);
    EXPECT_TRUE(geometry.Empty());
    EXPECT_EQ(geometry.width, 0u);
    EXPECT_TRUE(State().entries.empty());
    EXPECT_TRUE(State().labels.empty());
    EXPECT_EQ(State().inspectedWorld, nullptr) << "not even the world was looked at";
}

TEST_F(CategoriesTest, AnFxObjectThatIsGeometryGetsAnFxLabelAndAGeometryEntry) {
    MeshObjectKit& crate = kit.Geometry({0, 0, 0}, "fx_crate");
    AllSwitches();
    List();
    EXPECT_EQ(KindOf(crate.Object()), Debug::InspectGeometry);
    // The object matches two categories, and the FX match adds a label without taking the geometry
    // entry away.
    const auto labels = LabelsOf(crate.Object());
    ASSERT_EQ(labels.size(), 1u) << "geometry entries get no label";
    EXPECT_EQ(labels[0]->kind, Debug::InspectFx);
    EXPECT_FLOAT_EQ(labels[0]->distance, 10.0f) << "from the camera to the object's position";
    // With geometry switched off the entry goes but the label stays, so the FX label doesn't
    // depend on the object being listed.
    Switch({Debug::InspectFx});
    List();
    EXPECT_EQ(EntryOf(crate.Object()), nullptr);
    EXPECT_EQ(LabelsOf(crate.Object()).size(), 1u);
}

TEST_F(CategoriesTest, ThePlayerAndTheSecondMainObjectAreNeverClassified) {
    // Built as a complete NPC, so the first listing proves it would be classified if it were not a
    // main object.
    InspectorWorldKit::Npc player = kit.MakeNpc({0, 0, 0}, InspectorWorldKit::Family::PartList, "Tovrin");
    MeshObjectKit& second = kit.Geometry({2, 0, 0}, "Companion");
    GameObject& trigger = kit.Trigger({-3, 0, 0}, 1.0f, 0x1000u, "Door");
    AllSwitches();
    List();
    EXPECT_EQ(KindOf(player.object), Debug::InspectNpc) << "a main object only by its session slot";
    EXPECT_EQ(KindOf(second.Object()), Debug::InspectGeometry);
    // From here on both objects are main objects; nothing else about them has changed.
    kit.MainObjects(&player.object, &second.Object());
    List();
    EXPECT_EQ(EntryOf(player.object), nullptr);
    EXPECT_EQ(EntryOf(second.Object()), nullptr);
    EXPECT_EQ(KindOf(trigger), Debug::InspectTrigger);
    // The FX label comes first in the step, before the main objects are skipped.
    player.object.name = "Tovrin_fx";
    List();
    EXPECT_EQ(EntryOf(player.object), nullptr);
    ASSERT_EQ(LabelsOf(player.object).size(), 1u);
    EXPECT_EQ(LabelsOf(player.object)[0]->kind, Debug::InspectFx);
}

TEST_F(CategoriesTest, AnNpcNeedsItsComponentsAnAiModelAndASkinnedFamilyMember) {
    using Family = InspectorWorldKit::Family;
    // Each case starts from a valid NPC, and spoil takes away at most one condition, so a wrong
    // result points at that condition.
    struct Case {
        const char* name;
        Family family;
        void (*spoil)(InspectorWorldKit::Npc&);
        bool npc;
    };
    // The first three cases show the ways a body can belong to an NPC: in its part list, among its
    // child objects or paired to it. The others break either the object itself (a flag, the AI
    // data) or its body, which needs flag 0x200000, bones, a skin and a usable texture.
    const Case cases[] = {
        {"in the part list", Family::PartList, [](InspectorWorldKit::Npc&) {}, true},
        {"in the child objects", Family::ChildObjects, [](InspectorWorldKit::Npc&) {}, true},
        {"paired to it", Family::Paired, [](InspectorWorldKit::Npc&) {}, true},
        {"without Animation", Family::PartList, [](InspectorWorldKit::Npc& n) { n.object.flagWord &= ~0x2u; },
         false},
        {"without Collision", Family::PartList,
         [](InspectorWorldKit::Npc& n) { n.object.flagWord &= ~0x100u; }, false},
        {"without an AI model", Family::PartList,
         [](InspectorWorldKit::Npc& n) { n.object.aiInstance->model = nullptr; }, false},
        {"without an AI instance", Family::PartList,
         [](InspectorWorldKit::Npc& n) { n.object.aiInstance = nullptr; }, false},
        {"a part object", Family::PartList, [](InspectorWorldKit::Npc& n) { n.object.flagWord |= 0x1u; },
         false},
        {"a body without flag 0x200000", Family::PartList,
         [](InspectorWorldKit::Npc& n) { n.body.Object().flagWord &= ~0x200000u; }, false},
        {"a body without bones", Family::PartList,
         [](InspectorWorldKit::Npc& n) { InspectorWorldKit::Skin(n.body.Mesh(), 0); }, false},
        {"a body without a skin", Family::PartList,
         [](InspectorWorldKit::Npc& n) { n.body.Mesh().bones.reset(); }, false},
        {"a body without a usable texture", Family::ChildObjects,
         [](InspectorWorldKit::Npc& n) { n.body.Material().layers[0].textureKey = MissingTextureKey; },
         false},
    };
    Switch({Debug::InspectNpc});
    for (const Case& c : cases) {
        InspectorWorldKit::Npc npc = kit.MakeNpc({0, 0, 0}, c.family, c.name);
        c.spoil(npc);
        List();
        EXPECT_EQ(KindOf(npc.object), c.npc ? Debug::InspectNpc : -1) << c.name;
        // Emptying the object list keeps the bodies and objects of earlier cases out of the next
        // family search.
        kit.World().objects.clear();
    }
    // Paired to a partner without flag 0x1 it is no NPC; with it, it is.
    InspectorWorldKit::Npc rider = kit.MakeNpc({0, 0, 0}, Family::PartList, "Rider");
    GameObject& mount = kit.Builder().Object().At(0, 0, 0).Box({-1, -1, -1}, {1, 1, 1});
    kit.List(mount);
    // A pairing takes both the flag 0x400000 and the parent pointer.
    rider.object.flagWord |= 0x400000u;
    rider.object.attachParent = &mount;
    List();
    EXPECT_EQ(KindOf(rider.object), -1);
    // The flag goes on the partner. On the NPC itself the same flag would rule it out, as the part
    // object case above shows.
    mount.flagWord |= 0x1u;
    List();
    EXPECT_EQ(KindOf(rider.object), Debug::InspectNpc);
    // An NPC is never listed as anything else: with its own switch off it is skipped.
    Switch({Debug::InspectGeometry, Debug::InspectTrigger, Debug::InspectLight});
    // The rider still meets the NPC rule, but the NPC switch is off now. It must not fall through
    // to the categories that are on.
    List();
    EXPECT_EQ(EntryOf(rider.object), nullptr);
}

TEST_F(CategoriesTest, TheTriggerRuleFollowsItsModelKeySecondFlagWordAndCollisionResources) {
    struct Case {
        const char* name;
        std::uint32_t model;
        // Stands for bit 0x2000000 of the state word, which the kit's trigger comes with and the
        // loop clears for the other cases.
        bool preserved;
        // The count and the list are separate values and may disagree. The smaller one decides how
        // many resources are read.
        std::uint8_t count;
        std::vector<bool> resources; // none: no collision set
        bool trigger;
    };
    // The two special models decide first: one refuses even a preserved volume, the other accepts
    // without it. For other models either the preserved bit or one non-empty resource is enough.
    // With resources {false, true}, a count of 1 stops before the filled one, while a count of 9
    // is cut to the 2 that exist.
    const Case cases[] = {
        {"preserved volume", 0x1000u, true, 0, {}, true},
        {"never a trigger", Debug::NeverTriggerModel, true, 0, {}, false},
        {"a sector volume", Debug::SectorVolumeModel, false, 0, {}, true},
        {"an unknown model", 0, true, 0, {}, true},
        {"no rule", 0x1000u, false, 0, {}, false},
        {"a collision resource", 0x1000u, false, 2, {false, true}, true},
        {"a collision resource past the count", 0x1000u, false, 1, {false, true}, false},
        {"a count past the list", 0x1000u, false, 9, {false, true}, true},
        {"empty collision resources", 0x1000u, false, 2, {false, false}, false},
    };
    Switch({Debug::InspectTrigger});
    for (const Case& c : cases) {
        GameObject& trigger = kit.Trigger({0, 0, 0}, 1.0f, c.model, c.name);
        if (!c.preserved)
            trigger.stateWord &= ~0x2000000u;
        // An empty list means that no collision set is attached at all, which is not the same as a
        // set of empty resources.
        if (!c.resources.empty())
            InspectorWorldKit::CollisionResources(trigger, c.count, c.resources);
        List();
        EXPECT_EQ(KindOf(trigger), c.trigger ? Debug::InspectTrigger : -1) << c.name;
        kit.World().objects.clear();
    }
}

TEST_F(CategoriesTest, ATriggerNeedsAUsableVolumeAndNoVisualInItsFamily) {
    struct Case {
        const char* name;
        // Changes a trigger that would otherwise be listed, so the result depends on this one
        // change.
        void (*shape)(InspectorWorldKit&, GameObject&);
        bool trigger;
    };
    // A volume is usable when it has extent along at least two axes: a flat box passes, a line
    // doesn't. The later cases look for a visual that belongs to the trigger, since such a trigger
    // is already represented by something drawn.
    const Case cases[] = {
        {"a box", [](InspectorWorldKit&, GameObject&) {}, true},
        {"a flat box",
         [](InspectorWorldKit&, GameObject& t) { t.bounds.working[2] = t.bounds.working[5] = 0; }, true},
        {"a box of one long axis",
         [](InspectorWorldKit&, GameObject& t) {
             // The box is stored as three low values followed by three high ones, so 1 and 4 are
             // the y pair and 2 and 5 the z pair. Zeroing both pairs leaves an extent along x
             // only.
             t.bounds.working[1] = t.bounds.working[4] = t.bounds.working[2] = t.bounds.working[5] = 0;
         },
         false},
        {"a box with a NaN", [](InspectorWorldKit&, GameObject& t) { t.bounds.working[0] = NaN; }, false},
        {"a sphere",
         [](InspectorWorldKit& k, GameObject& t) {
             // The builder wraps the existing trigger and replaces its shape, so its model and
             // state bits stay as they were.
             ObjectBuilder(k.World(), t).Sphere({0, 0, 0}, 0.5f);
         },
         true},
        {"a tiny sphere",
         [](InspectorWorldKit& k, GameObject& t) {
             ObjectBuilder(k.World(), t).Sphere({0, 0, 0}, 0.0005f);
         },
         false},
        {"a cylinder",
         [](InspectorWorldKit& k, GameObject& t) {
             ObjectBuilder(k.World(), t).Cylinder({0, 0, 0}, 1, 2);
         },
         true},
        {"a flat cylinder",
         [](InspectorWorldKit& k, GameObject& t) {
             ObjectBuilder(k.World(), t).Cylinder({0, 0, 0}, 1, 0);
         },
         false},
        {"extended bounds of a usable local box",
         [](InspectorWorldKit&, GameObject& t) {
             // Flag 0x80000 makes the bounds come from the local box in bounds.view instead of the
             // working box.
             t.flagWord |= 0x80000u;
             const float box[6] = {-1, -1, 0, 1, 1, 0};
             std::copy(box, box + 6, t.bounds.view);
             t.bounds.working[0] = t.bounds.working[3] = 0; // the working box is not read
         },
         true},
        {"extended bounds of a thin local box",
         [](InspectorWorldKit&, GameObject& t) {
             t.flagWord |= 0x80000u;
             // Extent along x only, so this fails for the same reason as the box of one long axis,
             // although the working box is still good.
             const float box[6] = {-1, 0, 0, 1, 0, 0};
             std::copy(box, box + 6, t.bounds.view);
         },
         false},
        {"the Visual flag", [](InspectorWorldKit&, GameObject& t) { t.flagWord |= 0x4000u; }, false},
        {"a part object", [](InspectorWorldKit&, GameObject& t) { t.flagWord |= 0x1u; }, false},
        {"a visual paired to it",
         [](InspectorWorldKit& k, GameObject& t) {
             GameObject& door = k.Geometry({0, 0, 0}, "Door").Object();
             // The door points at the trigger, not the other way round, so the family search has
             // to find objects by their parent.
             door.flagWord |= 0x400000u;
             door.attachParent = &t;
         },
         false},
        {"a visual paired to its pair",
         [](InspectorWorldKit& k, GameObject& t) {
             // A chain of two pairings, door to hinge to trigger. The hinge has no visual, so
             // looking at direct partners alone would miss the door.
             GameObject& hinge = k.Builder().Object().At(0, 0, 0).Get();
             hinge.flagWord |= 0x400000u;
             hinge.attachParent = &t;
             k.List(hinge);
             GameObject& door = k.Geometry({0, 0, 0}, "Door").Object();
             door.flagWord |= 0x400000u;
             door.attachParent = &hinge;
         },
         false},
        {"a visual level group paired to it",
         [](InspectorWorldKit& k, GameObject& t) {
             MeshObjectKit& door = k.Geometry({0, 0, 0}, "Door");
             // The inner group holds the mesh and becomes the second level of the outer one, whose
             // first level is empty. The search has to pass the empty level and go down into the
             // nested group.
             Engine::Resource::LevelNode& inner = k.Levels(door.Object(), {0}, {&door.Mesh()});
             k.Levels(door.Object(), {200, 0}, {nullptr, &inner}); // the mesh one group deeper
             door.Object().flagWord |= 0x400000u;
             door.Object().attachParent = &t;
         },
         false},
        {"a visual without triangles paired to it",
         [](InspectorWorldKit& k, GameObject& t) {
             MeshObjectKit& door = k.Geometry({0, 0, 0}, "Door");
             // Two indices can't form a triangle, so this visual doesn't count and the trigger
             // stays a trigger.
             door.Mesh().elements = {{0, 0, 2}};
             door.Object().flagWord |= 0x400000u;
             door.Object().attachParent = &t;
         },
         true},
        {"a visual in its child list (not its family)",
         [](InspectorWorldKit& k, GameObject& t) {
             // Child objects count when a body is searched for an NPC, but not here.
             t.childObjects.push_back(&k.Geometry({0, 0, 0}, "Door").Object());
         },
         true},
    };
    Switch({Debug::InspectTrigger});
    for (const Case& c : cases) {
        GameObject& trigger = kit.Trigger({0, 0, 0}, 1.0f, 0x1000u, c.name);
        c.shape(kit, trigger);
        List();
        EXPECT_EQ(KindOf(trigger), c.trigger ? Debug::InspectTrigger : -1) << c.name;
        kit.World().objects.clear();
    }
}

TEST_F(CategoriesTest, LightsOfTheLightTestBecomeLightEntriesWithLabels) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool light;
    };
    // The low bits hold the light type and bit 0x200000 enables the light. An enabled light is
    // listed for one of three reasons: bit 0x200 with a type of 0 to 2, bit 0x80000, or the value
    // 2 in bits 22 and 23. For example, 0xA00000 is 0x800000 + 0x200000, so its field is 2, while
    // 0x600000 is 0x400000 + 0x200000, so its field is 1.
    const Case cases[] = {
        {"omni", 0x200200, true},
        {"directional", 0x200201, true},
        {"spot", 0x200202, true},
        {"type 3", 0x200203, false},
        {"type 5", 0x200205, false},
        {"disabled", 0x000200, false},
        {"a shadow projector", 0x280000, true},
        {"bits 22-23 of 2", 0xA00000, true},
        {"bits 22-23 of 1", 0x600000, false},
        {"none of the three", 0x200000, false},
    };
    Switch({Debug::InspectLight});
    for (const Case& c : cases) {
        GameObject& light = kit.Light({0, 0, 0}, c.flags, c.name);
        List();
        EXPECT_EQ(KindOf(light), c.light ? Debug::InspectLight : -1) << c.name;
        EXPECT_EQ(LabelsOf(light).size(), c.light ? 1u : 0u) << c.name;
        kit.World().objects.clear();
        // Lights are in two lists, and both have to be emptied or the last case's light would be
        // listed again.
        kit.World().lightList.clear();
    }
    GameObject& lamp = kit.Light({0, 0, 0}, 0x200200);
    lamp.state.active = 0;
    List();
    EXPECT_EQ(EntryOf(lamp), nullptr) << "not world-active";
    // Each condition is restored before the next one is broken, so each check fails for one reason
    // alone.
    lamp.state.active = 1;
    lamp.bytes.forcedHidden = 1;
    List();
    EXPECT_EQ(EntryOf(lamp), nullptr) << "hidden by the view pass";
    lamp.bytes.forcedHidden = 0;
    // The lamp is still in the world's object list here. That isn't enough, since lights are taken
    // from the light list.
    kit.World().lightList.clear();
    List();
    EXPECT_EQ(EntryOf(lamp), nullptr) << "only the light list's objects";
}

TEST_F(CategoriesTest, GeometryNeedsAMeshWithTrianglesAndAUsableMaterial) {
    struct Case {
        const char* name;
        // Receives a textured quad that is listed as it stands, and changes it through the kit or
        // the mesh.
        void (*change)(InspectorWorldKit&, MeshObjectKit&);
        bool geometry;
    };
    // The cases follow the path from object to pixels: the material's layers and their textures,
    // the choice from a material list, the mesh's elements, the object's flags, and last the
    // replacement buffers that can take the place of the mesh's own.
    const Case cases[] = {
        {"a textured quad", [](InspectorWorldKit&, MeshObjectKit&) {}, true},
        {"a missing texture",
         [](InspectorWorldKit&, MeshObjectKit& m) { m.Material().layers[0].textureKey = MissingTextureKey; },
         false},
        {"texture key 0xFFFFFFFF",
         [](InspectorWorldKit&, MeshObjectKit& m) { m.Material().layers[0].textureKey = 0xFFFFFFFFu; },
         false},
        {"a layer hidden by its first flag word",
         [](InspectorWorldKit&, MeshObjectKit& m) { m.Material().layers[0].extraFlags = 0x10000; }, false},
        {"a layer disabled by its second flag word",
         [](InspectorWorldKit&, MeshObjectKit& m) { m.Material().layers[0].layerFlags = 0x800; }, false},
        {"a second visible layer",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // The disabled layer is copied and the copy enabled, so the first layer fails and the
             // second passes. One usable layer is enough.
             m.Material().layers[0].layerFlags = 0x800;
             m.Material().layers.push_back(m.Material().layers[0]);
             m.Material().layers[1].layerFlags = 0;
         },
         true},
        {"a texture of type 4 with data",
         [](InspectorWorldKit& k, MeshObjectKit& m) {
             // The kit hands out its texture records as const, so the cast is needed to change
             // one. A key of its own is used so that the quad's normal texture stays untouched.
             auto& texture =
                 const_cast<Engine::Resource::Textures::Texture&>(k.Render().TextureRecord(0x0C000004u));
             // A size of zero normally makes a texture unusable, as the next case shows. Type 4 is
             // accepted without one.
             texture.width = texture.height = 0;
             texture.type = 4;
             m.Material().layers[0].textureKey = 0x0C000004u;
         },
         true},
        {"a texture of no size",
         [](InspectorWorldKit& k, MeshObjectKit& m) {
             auto& texture =
                 const_cast<Engine::Resource::Textures::Texture&>(k.Render().TextureRecord(0x0C000005u));
             texture.width = 0;
             m.Material().layers[0].textureKey = 0x0C000005u;
         },
         false},
        {"no material set", [](InspectorWorldKit&, MeshObjectKit& m) { m.UseNoMaterial(); }, false},
        {"a list entry clamped to the last",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // The list has entries 0 and 1, and the index 7 is cut to 1. Entry 0 is spoiled, so
             // falling back to the first entry instead of the last would fail the case.
             m.UseMaterialList(2);
             m.ListMaterial(0).layers[0].textureKey = MissingTextureKey;
             m.Mesh().elements[0].material = 7;
         },
         true},
        {"a list entry of no usable material",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             m.UseMaterialList(2);
             // The mirror image of the case above: entry 0 is good but the element picks the
             // spoiled entry 1, so a usable material elsewhere in the list doesn't help.
             m.ListMaterial(1).layers[0].textureKey = MissingTextureKey;
             m.Mesh().elements[0].material = 1;
         },
         false},
        {"elements of fewer than 3 indices",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // The third number of an element is its index count, and a triangle needs 3.
             m.Mesh().elements = {{0, 0, 2}};
         },
         false},
        {"a state field of 0", [](InspectorWorldKit&, MeshObjectKit& m) { m.Mesh().vertexCount = 0; }, false},
        {"the Visual flag cleared",
         [](InspectorWorldKit&, MeshObjectKit& m) { m.Object().flagWord &= ~0x4000u; }, false},
        {"a part object", [](InspectorWorldKit&, MeshObjectKit& m) { m.Object().flagWord |= 0x1u; }, false},
        {"replacement elements with triangles over own elements without",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // The mesh's own elements have no triangle left, so the quad can be listed only
             // through the replacement.
             m.Mesh().elements = {{0, 0, 2}};
             InspectorWorldKit::Replace(m.Mesh(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {{0, 0, 3}});
         },
         true},
        {"replacement elements without triangles over own elements with",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // The replacement wins even when that makes things worse: the mesh's own triangles
             // are ignored as long as replacement elements exist.
             InspectorWorldKit::Replace(m.Mesh(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {{0, 0, 2}});
         },
         false},
        {"replacement buffers of state field 0",
         [](InspectorWorldKit&, MeshObjectKit& m) {
             // There are indices and an element here but no positions, so no vertex stands behind
             // the triangle.
             InspectorWorldKit::Replace(m.Mesh(), {}, {0, 1, 2}, {{0, 0, 3}});
         },
         false},
        {"empty replacement elements",
         [](InspectorWorldKit&, MeshObjectKit& m) { InspectorWorldKit::Replace(m.Mesh(), {}, {}, {}); },
         true},
    };
    Switch({Debug::InspectGeometry});
    for (const Case& c : cases) {
        MeshObjectKit& quad = kit.Geometry({0, 0, 0}, c.name);
        c.change(kit, quad);
        List();
        EXPECT_EQ(KindOf(quad.Object()), c.geometry ? Debug::InspectGeometry : -1) << c.name;
        kit.World().objects.clear();
    }
    // Paired to a partner: only when the partner has flag 0x1.
    MeshObjectKit& sword = kit.Geometry({0, 0, 0}, "Sword");
    GameObject& hand = kit.Builder().Object().At(0, 0, 0).Get();
    kit.List(hand);
    // The same pairing rule as for NPCs: a paired object is skipped until its partner carries flag
    // 0x1.
    sword.Object().flagWord |= 0x400000u;
    sword.Object().attachParent = &hand;
    List();
    EXPECT_EQ(KindOf(sword.Object()), -1);
    hand.flagWord |= 0x1u;
    List();
    EXPECT_EQ(KindOf(sword.Object()), Debug::InspectGeometry);
}

TEST_F(CategoriesTest, TheCurrentGeometryOfALevelGroupFollowsTheDetailValue) {
    MeshObjectKit& tree = kit.Geometry({0, 0, 0}, "Tree");
    // A graphic that is not a mesh. It tells the levels apart, because geometry is listed only
    // while the middle level is current.
    Engine::Resource::GraphicObject particles(Engine::Resource::GraphicParticles);
    Engine::Resource::LevelNode& group =
        kit.Levels(tree.Object(), {200, 100, 50}, {&particles, &tree.Mesh(), &particles});
    struct Case {
        std::uint8_t detail;
        const Engine::Resource::GraphicObject* current;
    };
    // The first level whose threshold lies below the detail value, else the last.
    const Case cases[] = {{255, &particles}, {201, &particles}, {200, &tree.Mesh()}, {101, &tree.Mesh()},
                          {100, &particles}, {51, &particles},  {50, &particles},    {0, &particles}};
    Switch({Debug::InspectGeometry});
    for (const Case& c : cases) {
        // The detail value is a byte of the object, so 255 is its largest value.
        tree.Object().bytes.projectedSize = c.detail;
        EXPECT_EQ(Debug::CurrentGeometry(tree.Object()), c.current) << int{c.detail};
        List();
        EXPECT_EQ(KindOf(tree.Object()), c.current == &tree.Mesh() ? Debug::InspectGeometry : -1)
            << int{c.detail};
    }
    group.childCount = 0;
    EXPECT_EQ(Debug::CurrentGeometry(tree.Object()), nullptr) << "an empty group";
    // A count larger than the six slots a group has. Without the limit the last level would be
    // read at index 8, past the slots.
    group.childCount = 9;
    group.children[5] = &particles;
    // A detail value of 0 lies above no threshold, so the choice falls to the last level.
    tree.Object().bytes.projectedSize = 0;
    EXPECT_EQ(Debug::CurrentGeometry(tree.Object()), &particles) << "at most 6 levels: the sixth is the last";
    // The particles object is local to this test while the tree belongs to the kit, which lives
    // longer. Cutting the link keeps the kit from reaching a destroyed object.
    tree.Object().visual->graphicTree = nullptr;
}

TEST_F(CategoriesTest, CornersAreTheSortedBoxWithThinAxesWidened) {
    // The x values are given high before low, so the result has to be sorted. The z extent of
    // 0.00005 is too thin and is widened by 0.1 on both sides.
    GameObject& crate = kit.Builder().Object().At(1, 2, 3).Box({1, -2, 0.5f}, {-1, 2, 0.50005f});
    Debug::BoxCorners corners;
    ASSERT_TRUE(Debug::ObjectBoundsCorners(crate, corners));
    const Vec3 low{1 - 1, 2 - 2, 3 + 0.5f - 0.1f};
    const Vec3 high{1 + 1, 2 + 2, 3 + 0.50005f + 0.1f};
    // The corner number is a bit pattern: bit 0 picks the high x, bit 1 the high y and bit 2 the
    // high z. Corner 5 is high x, low y, high z.
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, (i & 1) ? high.x : low.x) << i;
        EXPECT_FLOAT_EQ(corners[i].y, (i & 2) ? high.y : low.y) << i;
        EXPECT_NEAR(corners[i].z, (i & 4) ? high.z : low.z, 1e-5f) << i;
    }
    // Extended bounds: the local box, widened, turned by the world matrix (a quarter turn about z).
    GameObject& turned = kit.Builder().Object().At(10, 0, 0).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    turned.flagWord |= 0x80000u;
    // Flat at z = -2, so widening gives -2.1 to -1.9. It happens in local space, before the matrix
    // is applied.
    const float local[6] = {0, -1, -2, 2, 1, -2};
    std::copy(local, local + 6, turned.bounds.view);
    ASSERT_TRUE(Debug::ObjectBoundsCorners(turned, corners));
    for (int i = 0; i < 8; ++i) {
        // Corner 7 as an example: local (2, 1, -1.9) becomes x = 10 - 1 = 9, y = 2, z = -1.9.
        const Vec3 p{(i & 1) ? 2.0f : 0.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? -1.9f : -2.1f};
        // Row vectors: world = x row0 + y row1 + z row2 + position.
        EXPECT_NEAR(corners[i].x, 10 - p.y, 1e-5f) << i;
        EXPECT_NEAR(corners[i].y, p.x, 1e-5f) << i;
        EXPECT_NEAR(corners[i].z, p.z, 1e-5f) << i;
    }
    // Spheres and cylinders: the box around them.
    GameObject& ball = kit.Builder().Object().At(0, 0, 1).Sphere({1, 0, 0}, 2);
    ASSERT_TRUE(Debug::ObjectBoundsCorners(ball, corners));
    EXPECT_FLOAT_EQ(corners[0].x, -1);
    EXPECT_FLOAT_EQ(corners[7].x, 3);
    EXPECT_FLOAT_EQ(corners[0].z, -1);
    EXPECT_FLOAT_EQ(corners[7].z, 3);
    // The last argument is half the height: the centre lies at z = 1 and the box runs from 1 - 3 =
    // -2 to 1 + 3 = 4.
    GameObject& column = kit.Builder().Object().At(0, 0, 0).Cylinder({0, 0, 1}, 0.5f, 3);
    ASSERT_TRUE(Debug::ObjectBoundsCorners(column, corners));
    EXPECT_FLOAT_EQ(corners[0].y, -0.5f);
    EXPECT_FLOAT_EQ(corners[7].y, 0.5f);
    EXPECT_FLOAT_EQ(corners[0].z, -2);
    EXPECT_FLOAT_EQ(corners[7].z, 4);
}

TEST_F(CategoriesTest, ANonFiniteCornerDropsEveryEntryButALightsLabel) {
    MeshObjectKit& crate = kit.Geometry({0, 0, 0}, "Crate");
    GameObject& gate = kit.Trigger({3, 0, 0}, 1.0f, Debug::SectorVolumeModel);
    GameObject& lamp = kit.Light({-3, 0, 0}, 0x200200);
    InspectorWorldKit::Npc grunt = kit.MakeNpc({0, 5, 0}, InspectorWorldKit::Family::PartList);
    AllSwitches();
    // The first listing shows that the objects checked here are accepted before their bounds are
    // spoiled.
    List();
    EXPECT_EQ(KindOf(crate.Object()), Debug::InspectGeometry);
    EXPECT_EQ(KindOf(grunt.object), Debug::InspectNpc);
    EXPECT_EQ(KindOf(lamp), Debug::InspectLight);
    crate.Object().bounds.working[4] = NaN;
    // Infinity must be refused just like NaN, so the test has to be for finite values.
    grunt.object.bounds.working[0] = std::numeric_limits<float>::infinity();
    lamp.bounds.working[2] = NaN;
    gate.flagWord |= 0x80000u; // its local box is read for its corners and its volume
    gate.bounds.view[0] = NaN;
    List(&lamp);
    EXPECT_EQ(EntryOf(crate.Object()), nullptr);
    EXPECT_EQ(EntryOf(grunt.object), nullptr);
    EXPECT_EQ(EntryOf(gate), nullptr);
    EXPECT_EQ(EntryOf(lamp), nullptr);
    ASSERT_EQ(LabelsOf(lamp).size(), 1u) << "a light keeps its label";
    // The distance is measured to the lamp's position, not to its box, and so it stays valid with
    // a NaN in the bounds.
    EXPECT_FLOAT_EQ(LabelsOf(lamp)[0]->distance, Engine::Math::Length3(Vec3{-3, 0, 0} - kit.Eye()));
    EXPECT_TRUE(List(&lamp)) << "a light without corners is still listed";
    EXPECT_FALSE(List(&crate.Object())) << "geometry without corners is not";
}

} // namespace
