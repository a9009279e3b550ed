/*
 * Builds a template in a test world, spawns copies of it and compares them field by field. What
 * the template refers to as a resource, such as the model, the collision parts and the graphic
 * trees, is shared, while the objects that point to it are made anew for each copy. Identity in
 * the world, such as the broad-phase slot, is not inherited. The fixture keeps the world and the
 * loader for one test; the loader also owns the AI instances that spawning creates.
 */
#include "world/objects/ObjectSpawn.h"

#include "ai/code/Model.h"
#include "ai/code/VariableSet.h"
#include "ai/instances/Instance.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjects.h"
#include "support/CollisionBuilders.h"
#include "support/RewindFixtures.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/containers/ObjectLists.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace World = Engine::World;
namespace Flags = vur::ziz::ObjectFlags;

struct SpawnTest : ::testing::Test {
    WorldBuilder builder;
    Engine::Resource::GameResourceLoader loader{nullptr};

    // A null position leaves the copy at the template's place.
    GameObject& Spawn(const GameObject& t, const float* position = nullptr) {
        return *World::SpawnObjectFromTemplate(loader, builder.World(), t, 0, 0, position);
    }
};

TEST_F(SpawnTest, TheCopyIsARegisteredSpawnedObjectOfTheWorld) {
    GameObject& t = builder.Object(Flags::Behaviour | Flags::Navigation).At(1, 2, 3);
    t.resourceKey = 0x1234;
    t.name = "crate";
    // The slot number and the super-world mark would be carried over by a plain copy of the
    // fields; both must come out reset.
    t.headerId = 7;
    t.bytes.superWorld = 1;
    t.behaviour.settings[4] = 1;
    GameObject& copy = Spawn(t);
    EXPECT_NE(&copy, &t);
    EXPECT_NE(World::Objects::LivePointer(&copy), nullptr);
    EXPECT_TRUE(World::ListHolds(builder.World().objects, &copy));
    EXPECT_EQ(copy.flagWord, (t.flagWord | Flags::SpawnedCopy) & ~Flags::Navigation);
    EXPECT_EQ(copy.resourceKey, 0x1234u);
    EXPECT_EQ(copy.name, "crate");
    EXPECT_EQ(copy.headerId, 0xFFFF) << "no broad-phase slot yet";
    EXPECT_EQ(copy.bytes.superWorld, 0);
    EXPECT_EQ(copy.state.active, 1);
    EXPECT_EQ(copy.behaviour.settings[4], 1);
}

TEST_F(SpawnTest, StateBitsComeFromTheTemplateAndContactsArePrepared) {
    struct Case {
        std::uint32_t templateState, copyState, expected;
    };
    const Case cases[] = {
        {0x80FF00, 0, 0x80FF00},
        {0x100000, 0, 0x100020}, // the copy keeps a contacts list
        {0x100000 | 0x20 | 0x80, 0, 0x100020 | 0x80},
        {0x3000000, 0, 0x3000000},
    };
    for (const Case& c : cases) {
        GameObject& t = builder.Object(Flags::Behaviour);
        t.stateWord = c.templateState;
        GameObject& copy = Spawn(t);
        // Masks out bit 26 and the low four bits, which these cases do not compare. In the second
        // case 0x100000 comes back as 0x100020, so spawning has added bit 5.
        EXPECT_EQ(copy.stateWord & ~0x4000000u & 0xFFFFFFF0u, c.expected) << std::hex << c.templateState;
        if (c.expected & 0x20)
            EXPECT_GE(copy.contacts.capacity(), 100u) << "contacts list prepared";
    }
}

TEST_F(SpawnTest, APositionMovesTheWorldTransformAndTheOffsetButNotTheInitialTransform) {
    GameObject& t = builder.Object(Flags::InitialTransform | Flags::FollowsOffset).At(1, 2, 3);
    // The sources hold different numbers, so a value read back tells where it came from: 30 from
    // the position, 7 from the initial transform, 2 from At.
    t.initialTransform.matrix.SetTranslation({7, 8, 9});
    const float position[3] = {10, 20, 30};
    GameObject& moved = Spawn(t, position);
    EXPECT_EQ(moved.worldTransform.matrix.Translation().z, 30.0f);
    EXPECT_EQ(moved.attachmentOffset.matrix.Translation().x, 10.0f);
    EXPECT_EQ(moved.initialTransform.matrix.Translation().x, 7.0f);
    GameObject& kept = Spawn(t);
    EXPECT_EQ(kept.worldTransform.matrix.Translation().y, 2.0f);
    EXPECT_EQ(kept.attachmentOffset.matrix.Translation().y, 2.0f);
}

TEST_F(SpawnTest, TwoCopiesShareWhatTheTemplateRefersToAndOwnTheRest) {
    // The chain is built from the shared end: the model and its 48 variable values, then the
    // instance that points to it and the instance's own variable set. The loader owns these; the
    // raw pointers only refer to them.
    Engine::AI::Model* model = loader.Adopt(std::make_unique<Engine::AI::Model>());
    model->variableSet = loader.Adopt(std::make_unique<Engine::AI::VariableSet>());
    // At 48 the variables pass the 32-byte limit named below, so the copy's defaults have to be
    // packed.
    model->variableSet->values.assign(48, 0);
    Engine::AI::Instance* instance = loader.Adopt(Engine::AI::NewInstance());
    instance->loader = &loader;
    instance->model = model;
    instance->ownVariables = loader.Adopt(std::make_unique<Engine::AI::VariableSet>());
    instance->ownVariables->values = {1, 2, 3};
    instance->storedDefaults = {4, 0, 0, 0, 9, 9, 9, 9};
    instance->defaultsPacked = 1;

    auto tb = builder.Object(Flags::Behaviour | Flags::Scripted | Karnwick::Testing::ShownObject);
    GameObject& t = tb;
    t.aiInstance = instance;
    Karnwick::Testing::GiveShapes(t, {Karnwick::Testing::SphereShape({0, 0, 0}, 1)});
    Engine::Collision::CollisionPart& part = Karnwick::Testing::BoxPart({-1, -1, -1}, {1, 1, 1});
    Karnwick::Testing::GiveParts(t, {&part});
    t.flagWord |= Flags::ShapeInstanceB | Flags::TriangleSets;
    Karnwick::Testing::GiveVisualMesh(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    Engine::Resource::GraphicObject* material =
        Engine::Resource::GraphicObjects()
            .meshes.emplace_back(std::make_unique<Engine::Resource::MeshRecord>())
            .get();
    t.visual->materialTree = material;
    t.visual->instances = {5, 6, 7}; // one per vertex

    Engine::World::Components::Modifier* modifier = Engine::World::Components::NewModifier();
    modifier->kind = 1;
    t.modifiers.push_back(modifier);

    // Two copies are made so that sharing between the copies shows up as well as sharing with the
    // template.
    GameObject& a = Spawn(t);
    GameObject& b = Spawn(t);
    for (GameObject* copy : {&a, &b}) {
        ASSERT_NE(copy->aiInstance, nullptr);
        EXPECT_NE(copy->aiInstance, instance);
        EXPECT_TRUE(loader.Owns(copy->aiInstance)) << "the loader's list owns the copy's instance";
        EXPECT_EQ(copy->aiInstance->model, model);
        EXPECT_EQ(copy->aiInstance->liveVariables.size(), 48u);
        EXPECT_EQ(copy->aiInstance->storedDefaults, instance->storedDefaults);
        EXPECT_EQ(copy->aiInstance->defaultsPacked, 1) << "more than 32 bytes of variables: packed";
        ASSERT_NE(copy->aiInstance->ownVariables, nullptr);
        EXPECT_NE(copy->aiInstance->ownVariables, instance->ownVariables);
        EXPECT_TRUE(loader.Owns(copy->aiInstance->ownVariables));
        EXPECT_EQ(copy->aiInstance->ownVariables->values, instance->ownVariables->values);
        EXPECT_NE(copy->shapeSet, t.shapeSet);
        EXPECT_EQ(copy->shapeSet->resource, t.shapeSet->resource);
        EXPECT_NE(copy->collisionSet, t.collisionSet);
        EXPECT_EQ(copy->collisionSet->parts[0], &part);
        EXPECT_NE(copy->visual, t.visual);
        EXPECT_EQ(copy->visual->graphicTree, t.visual->graphicTree);
        EXPECT_EQ(copy->visual->materialTree, material);
        EXPECT_EQ(copy->visual->instances, t.visual->instances);
        // Equal contents at a different address: the per-vertex list is a real copy and can change
        // without the template's.
        EXPECT_NE(copy->visual->instances.data(), t.visual->instances.data());
    }
    ASSERT_EQ(a.modifiers.size(), 1u);
    ASSERT_EQ(b.modifiers.size(), 1u);
    EXPECT_NE(a.modifiers[0], modifier);
    EXPECT_NE(a.modifiers[0], b.modifiers[0]);
    EXPECT_EQ(b.modifiers[0]->kind, 1u);
    // The owner must be the new object; carried over from the template it would tie the copy's
    // modifier to the wrong object.
    EXPECT_EQ(b.modifiers[0]->owner, &b);
    EXPECT_NE(a.aiInstance, b.aiInstance);
    EXPECT_NE(a.aiInstance->ownVariables, b.aiInstance->ownVariables);
    EXPECT_NE(a.shapeSet, b.shapeSet);
    EXPECT_NE(a.collisionSet, b.collisionSet);
    // One use for the template and one for each of the two copies, so that releasing one of them
    // leaves what the others need.
    EXPECT_EQ(model->useCount, 3);
    EXPECT_EQ(part.useCount, 3);
}

TEST_F(SpawnTest, AScriptedTemplateWithoutAnInstanceGivesACopyWithout) {
    GameObject& t = builder.Object(Flags::Behaviour | Flags::Scripted);
    t.aiInstance = nullptr;
    // The count shows that no unused instance is left in the loader's list, which the null pointer
    // alone would not tell.
    const std::size_t instances = loader.Owned<Engine::AI::Instance>().size();
    GameObject& copy = Spawn(t);
    EXPECT_EQ(copy.aiInstance, nullptr);
    EXPECT_EQ(loader.Owned<Engine::AI::Instance>().size(), instances);
}

TEST_F(SpawnTest, ACopyIsRecordedForTheRewindUntilItIsDestroyed) {
    // The recorder has to exist before the spawn, as the copy's entry is expected right after it.
    Karnwick::Testing::RecorderScope recorder;
    GameObject& t = Karnwick::Testing::Recordable(builder.Object(Flags::Behaviour).At(1, 0, 0), {8});
    GameObject& copy = Spawn(t);
    EXPECT_EQ(copy.animation.aiEnabled, 1);
    EXPECT_NE(World::Rewind::FindEntry(&copy), nullptr);
    EXPECT_EQ(World::Rewind::FindEntry(&t), nullptr) << "the template registers on its own terms";
    World::DestroyObject(&copy, 0);
    // The address serves only as a search key here, as the object is gone. An entry left behind
    // would point to a destroyed object.
    EXPECT_EQ(World::Rewind::FindEntry(&copy), nullptr);
}

} // namespace
