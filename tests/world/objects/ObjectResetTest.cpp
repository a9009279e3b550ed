/*
 * Checks that an object can be put back to its starting state, copied into a world and taken out
 * again. The reset tests push fields away from their first values, call ResetObjectState and
 * compare; the call needs a live object and a current world, and otherwise returns false without
 * touching anything. The spawn tests also need a resource loader, which LoaderScope installs for
 * the length of a test. The current world lives in the global session, so tests that clear it
 * affect every later call that reads it.
 */
#include "world/objects/ObjectReset.h"

#include "animation/objects/ObjectBlendState.h"
#include "animation/tracks/TrackState.h"
#include "resources/GameResourceLoader.h"
#include "support/AnimatedObjectKit.h"
#include "support/CollisionBuilders.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldSession.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Objects = Engine::World::Objects;
namespace World = Engine::World;
namespace Flags = vur::ziz::ObjectFlags;

// The result follows the starting value alone: whatever the object is now, expected equals starts
// in all four rows.
TEST(ResetObjectState, HiddenAndRemovedGoBackToHowTheObjectStarts) {
    WorldBuilder builder;
    struct Case {
        std::uint8_t starts, now, expected;
    };
    const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        GameObject& o = builder.Object(Karnwick::Testing::ShownObject).Enter();
        o.state.startsHidden = o.state.startsRemoved = c.starts;
        o.state.hidden = o.state.removed = c.now;
        // A hidden object is not expected in the draw list, so it is taken out by hand. The row
        // that starts shown then proves that the reset lists it again.
        if (c.now)
            builder.World().UnlistFromDrawing(&o);
        ASSERT_TRUE(World::ResetObjectState(&o, true));
        EXPECT_EQ(o.state.hidden, c.expected) << int(c.starts) << int(c.now);
        EXPECT_EQ(o.state.removed, c.expected) << int(c.starts) << int(c.now);
        if (c.now && !c.starts)
            EXPECT_TRUE(World::ListHolds(builder.World().drawList, &o)) << "shown again";
    }
}

TEST(ResetObjectState, TheObjectTakesTheWorldsViewBytes) {
    WorldBuilder builder;
    GameObject& o = builder.Object(Karnwick::Testing::ShownObject).Enter();
    // All three bytes begin with values other than those expected, so each check shows a write and
    // not a leftover.
    o.bytes.projectedSize = 40;
    o.bytes.culled = 0;
    o.bytes.forcedHidden = 1;
    builder.World().viewBytes = {0, 1, 1};
    ASSERT_TRUE(World::ResetObjectState(&o, true));
    EXPECT_EQ(o.bytes.projectedSize, 0) << "out of view until the view pass says otherwise";
    EXPECT_EQ(o.bytes.culled, 1);
    EXPECT_EQ(o.bytes.forcedHidden, 0) << "the copy of the pass-1 hidden boolean is cleared";
}

TEST(ResetObjectState, ADeadObjectOrADeadWorldChangesNothing) {
    WorldBuilder builder;
    GameObject& o = builder.Object().Enter();
    // These two marks would be cleared by a reset that went ahead, so finding them unchanged shows
    // that the call gave up before its first write.
    o.state.hidden = 1;
    o.activatedOnce = 1;
    World::Session().currentWorld = nullptr;
    EXPECT_FALSE(World::ResetObjectState(&o, true));
    EXPECT_EQ(o.state.hidden, 1);
    EXPECT_EQ(o.activatedOnce, 1);
    // The world is put back so that the refusals below are due to the object and not to the
    // missing world.
    World::Session().currentWorld = &builder.World();

    GameObject& gone = builder.Object();
    Objects::Unregister(&gone);
    EXPECT_FALSE(World::ResetObjectState(&gone, true));
    EXPECT_FALSE(World::ResetObjectState(nullptr, false));
}

// Each member is given a value it would not have at the start, so that every expectation depends
// on the reset. A second object carries the flags without the members behind them.
TEST(ResetObjectState, CollisionMembersAndDynamicsReturnToTheirFirstState) {
    WorldBuilder builder;
    GameObject& o =
        builder.Object(Flags::Behaviour | Flags::Hierarchy | Flags::Dynamics | Flags::TriangleSets)
            .At(2, 3, 4)
            .State(0x20);
    Karnwick::Testing::GiveShapes(o, {Karnwick::Testing::SphereShape({0, 0, 0}, 1)});
    Engine::Collision::CollisionPart& mesh =
        Karnwick::Testing::MeshBuilder()
            .Quad({0, 0, 0}, {1, 1, 0})
            .WithEdge(Karnwick::Testing::Edge({0, 0, 0}, {1, 0, 0}, 0, 2))
            .Build();
    // The mask enables just the two parts given; the reset is expected to widen it to 0xFF,
    // whatever the number of parts.
    Karnwick::Testing::GiveParts(o, {&Karnwick::Testing::BoxPart({-1, -1, -1}, {1, 1, 1}), &mesh}, 0x3);
    // Something bent the mesh and moved its edge away from where they rest.
    const std::vector<Engine::Math::Vec3> rest = mesh.RestVertices();
    for (Engine::Math::Vec3& v : mesh.vertices)
        v.z += 2.0f;
    Engine::Collision::PartEdge& edge = mesh.edges[0];
    // The three rest points belong to a, b and handle in that order, as the checks after the reset
    // show.
    edge.rest[0] = {0, 0, 0};
    edge.rest[1] = {1, 0, 0};
    edge.rest[2] = {0.5f, 0, 0};
    edge.a = edge.b = edge.handle = {9, 9, 9};
    o.animation.aiEnabled = 1;
    // The entry only has to make the list non-empty, so the object itself will do.
    o.contacts.push_back(&o);
    o.shapeSet->usedSlotMask = 0x3;
    o.dynamics->inverseMass = 5.0f;
    o.dynamics->value32 = 9;
    o.dynamics->recordFlags = 0x00C00000u;
    o.behaviour.settings[1] = 1;
    // The reset copies packedCopy over packed, so the 7 written below must give way to 0x1234.
    o.behaviour.packedCopy = 0x1234;
    o.behaviour.packed = 7;
    GameObject& bare = builder.Object(Flags::Behaviour | Flags::TriangleSets | Flags::ShapeInstance);
    bare.animation.aiEnabled = 1;

    ASSERT_TRUE(World::ResetObjectState(&o, false));
    EXPECT_TRUE(o.contacts.empty());
    EXPECT_EQ(o.shapeSet->usedSlotMask, 0xFFFFu);
    // The previous transform is taken from where the object stands, At(2, 3, 4), so no movement is
    // left over from before the reset.
    EXPECT_EQ(o.shapeSet->previousTransform.matrix.Translation().y, 3.0f);
    EXPECT_EQ(o.collisionSet->enableMask, 0xFFu);
    ASSERT_EQ(mesh.vertices.size(), rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(mesh.vertices[i].z, rest[i].z) << "the mesh rests again, vertex " << i;
    EXPECT_EQ(edge.a.x, 0.0f);
    EXPECT_EQ(edge.b.x, 1.0f);
    EXPECT_EQ(edge.handle.x, 0.5f);
    EXPECT_EQ(edge.handle.z, 0.0f);
    EXPECT_EQ(o.dynamics->inverseMass, 1.0f);
    EXPECT_EQ(o.dynamics->value32, 0u);
    // Only the two bits set above are checked; the other record flags are left open.
    EXPECT_EQ(o.dynamics->recordFlags & 0x00C00000u, 0u);
    EXPECT_EQ(o.dynamics->verticalLimit, World::Dynamics::NearMax);
    EXPECT_EQ(o.behaviour.settings[1], 0);
    EXPECT_EQ(o.behaviour.packed, 0x1234);

    ASSERT_TRUE(World::ResetObjectState(&bare, true));
    EXPECT_EQ(bare.flagWord & (Flags::TriangleSets | Flags::ShapeInstance), 0u) << "flags without members go";
}

TEST(ResetObjectState, TheAnimationStartsAgainFromItsFirstValues) {
    WorldBuilder builder;
    Karnwick::Testing::AnimatedObjectKit kit(builder);
    GameObject& o = kit.Object(Flags::Behaviour);
    kit.UseSkeleton(o, kit.Skeleton(1));
    kit.UseSingleAnimation(o, kit.Channels(Karnwick::Testing::BoneHolding({0, 0, 0}, {1, 0, 0}, 600)));
    kit.SetUp(o);
    // Half a second is played so that the clock has something to lose. The check for more than 0.4
    // below guards against a reset that passes because nothing ever ran.
    kit.Step(o, 0.5f);
    Engine::Animation::TrackState* single = o.animation.trackState;
    ASSERT_TRUE(single);
    ASSERT_GT(Engine::Animation::TrackState::Elapsed(single), 0.4f);
    namespace Layer = Engine::Animation::LayerFlags;
    // Adds layers beside the main one, which the reset must switch off while it keeps MainActive.
    o.animation.playback.layerFlags |= Layer::Slot2Active | Layer::OverlaysActive;
    o.animation.layerByte = 0xFF;
    o.animation.blendIndex = 3;
    o.animation.secondLayerIndex = 4;
    // With this entry set, the reset treats the transition record as in use and clears its object
    // links; the last part of the test covers the record without it.
    o.animation.transition.links.scriptSet[0] = 1;
    o.animation.transition.links.objects[0] = &o;

    ASSERT_TRUE(World::ResetObjectState(&o, true));
    // The track state is rewound in place and not replaced, so pointers to it stay valid across a
    // reset.
    EXPECT_EQ(o.animation.trackState, single) << "the same state starts again";
    EXPECT_EQ(Engine::Animation::TrackState::Elapsed(single), 0.0f);
    EXPECT_EQ(o.animation.playback.restarted, 1);
    EXPECT_EQ(o.animation.playback.layerFlags, Layer::MainActive) << "only the main layer stays";
    EXPECT_EQ(o.animation.layerByte, 0);
    // Both indices rest at 0xFFFF and not at 0.
    EXPECT_EQ(o.animation.blendIndex, 0xFFFFu);
    EXPECT_EQ(o.animation.secondLayerIndex, 0xFFFF);
    EXPECT_EQ(o.animation.transition.links.objects[0], nullptr);
    EXPECT_EQ(o.animation.transition.takeAtOnce, 1) << "the renderer jumps to the next values";

    // Without a script-set world the transition record is left alone.
    o.animation.transition = {};
    // The blank record starts with takeAtOnce at 0, so a reset that touched it would show up as a
    // 1.
    ASSERT_TRUE(World::ResetObjectState(&o, true));
    EXPECT_EQ(o.animation.transition.takeAtOnce, 0);
}

// Installs a resource loader for the spawn operations and puts the previous one back.
struct LoaderScope {
    Engine::Resource::GameResourceLoader loader{nullptr};
    // Member initialisers run before the constructor body, so this still reads the earlier loader
    // before it is replaced.
    Engine::Resource::GameResourceLoader* saved = Engine::Resource::GameResourceLoader::Instance();
    LoaderScope() { Engine::Resource::GameResourceLoader::Instance() = &loader; }
    // The destructor body runs before the members are destroyed, so the global stops pointing at
    // this loader while it still exists.
    ~LoaderScope() { Engine::Resource::GameResourceLoader::Instance() = saved; }
};

// The transform passed in is a world position. For a template with a parent it is turned into an
// offset from that parent, and the copy is listed in the template's home world instead of the
// current one.
TEST(SpawnAndActivate, AnAttachedCopyStartsRelativeToItsParentAndMovesHome) {
    WorldBuilder builder;
    LoaderScope loader;
    vur::ziz::WorldContainer& home = builder.OtherWorld();
    GameObject& parent = builder.Object().At(4, 0, 0).Enter();
    GameObject& t = builder.Object(Flags::Hierarchy | Flags::InitialTransform).At(1, 1, 1).Parent(parent);
    t.homeWorld = &home;
    World::TransformValue given;
    given.matrix.SetTranslation({10, 0, 0});
    // The flags describe the matrix, so they have to be worked out again after it has been changed
    // by hand; the line below does the same for the parent.
    Engine::Math::Transform::Classify(given.flags, given.matrix);
    Engine::Math::Transform::Classify(parent.worldTransform.flags, parent.worldTransform.matrix);

    GameObject* copy = World::SpawnAndActivate(&t, nullptr, given);
    ASSERT_NE(copy, nullptr);
    // The parent stands at x = 4, so the offset is 10 - 4 = 6, and following the parent brings the
    // copy back to 6 + 4 = 10.
    EXPECT_EQ(copy->initialTransform.matrix.Translation().x, 6.0f) << "given x inverse(parent)";
    EXPECT_EQ(copy->worldTransform.matrix.Translation().x, 10.0f) << "it follows its parent";
    EXPECT_EQ(copy->homeWorld, &home);
    EXPECT_TRUE(World::ListHolds(home.objects, copy));
    EXPECT_EQ(copy->flagWord & Flags::SpawnedCopy, Flags::SpawnedCopy);

    // The template still names the other world as its home, but this call ignores that and lists
    // the copy in the current world.
    GameObject* plain = World::SpawnCopyInCurrentWorld(&t);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(World::ListHolds(builder.World().objects, plain));
}

TEST(SpawnAndActivate, NothingSpawnsWithoutATemplateAWorldOrALoader) {
    WorldBuilder builder;
    GameObject& t = builder.Object();
    const World::TransformValue given;
    // Has to run before the LoaderScope below exists. From there on a loader is present, so the
    // later nulls come from the missing template or world.
    EXPECT_EQ(World::SpawnAndActivate(&t, nullptr, given), nullptr) << "no loader";
    LoaderScope loader;
    EXPECT_EQ(World::SpawnAndActivate(nullptr, nullptr, given), nullptr);
    // Template and loader are both in place now, which leaves the missing world as the only reason
    // to refuse.
    World::Session().currentWorld = nullptr;
    EXPECT_EQ(World::SpawnAndActivate(&t, nullptr, given), nullptr);
    EXPECT_EQ(World::SpawnCopyInCurrentWorld(&t), nullptr);
}

// The object is listed in two worlds at once, the current one through Enter and its home through
// AddObject, and must vanish from both.
TEST(RemoveAndDestroyObject, LeavesTheCurrentAndTheHomeWorldAndIsDestroyed) {
    WorldBuilder builder;
    vur::ziz::WorldContainer& home = builder.OtherWorld();
    GameObject& o = builder.Object().Enter();
    o.homeWorld = &home;
    home.AddObject(&o, true);
    World::RemoveAndDestroyObject(&o);
    // The object is gone by now, so it serves only as an address to look up and none of its
    // members may be read.
    EXPECT_EQ(Objects::LivePointer(&o), nullptr);
    EXPECT_FALSE(World::ListHolds(builder.World().objects, &o));
    EXPECT_FALSE(World::ListHolds(home.objects, &o));
}

} // namespace
