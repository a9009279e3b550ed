// The effects pass over the animated models that an object's model instances show (first game): each
// model gets its events 0 and 1 once per step around the work on its bone objects, which take the
// model's placement first.
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "resources/Handles.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/frame/ObjectEffectsPass.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace C = Engine::World::Components;
namespace MI = Engine::World::ModelInstances;
using Events = std::vector<std::pair<GameObject*, int>>;

// Runs the object effects pass on a small scene and records which object receives which event, in
// order. The fixture makes an owner whose modifier holds two instances and one filled model slot,
// plus an animated model with a single bone. The model is taken off the drawing list, so the pass
// can reach it through the owner alone. Events arrive through a global sender that is a plain
// function pointer and cannot capture the fixture, hence this pointer to the running test's list.
Events* recorded = nullptr;

class ModelInstanceEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sender is shared by the whole program, so the previous one is kept here and put back
        // in TearDown.
        saved = Engine::World::EffectsEventSender();
        recorded = &events;
        Engine::World::EffectsEventSender() = [](GameObject* object, std::int32_t event, bool) {
            recorded->emplace_back(object, event);
            return true;
        };
        Karnwick::Testing::ObjectBuilder built = world.Object(vur::ziz::ObjectFlags::Behaviour);
        owner = &built.Get();
        modifier = new C::Modifier();
        modifier->kind = MI::Kind;
        modifier->owner = owner;
        modifier->flags = C::ModifierActive;
        auto made = std::make_shared<MI::State>();
        state = made.get();
        modifier->payload = std::move(made);
        owner->modifiers.push_back(modifier);
        state->Resize(2);
        built.Enter(); // drawn for its active modifier

        model = &world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated)
                     .At(5, 6, 7)
                     .Enter()
                     .Get();
        world.World().UnlistFromDrawing(model); // reached through the instances only
        // The other slots stay empty, so the pass also has to step over slots without a model.
        state->models[1] = Engine::Resource::References::AcquireByObject(model);
        bone = &world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual).Enter().Get();
        bone->visual->graphicTree = &mesh;
        // Gives the bone transforms of its own, which lets it be processed although the model is
        // not drawn. A later test sets this to zero to show the difference.
        bone->childTransformCount = 2;
        model->animation.partList.parts = {bone};
    }
    void TearDown() override {
        // The mesh is a member declared after the world and so is destroyed before it. Unhooking
        // it here keeps the bone from pointing at a dead mesh while the world is torn down.
        bone->visual->graphicTree = nullptr;
        model->animation.partList.parts.clear();
        Engine::World::EffectsEventSender() = saved;
        recorded = nullptr;
    }
    void RunStep() {
        Engine::World::EffectsStepContext context(1.0 / 60.0, 10.0, 640, 480, true);
        Engine::World::RunObjectEffectsPass(context, world.World());
    }

    WorldBuilder world{0};
    Events events;
    Engine::World::ObjectEventSender saved = nullptr;
    Engine::Resource::GraphicObject mesh{Engine::Resource::GraphicMesh};
    GameObject* owner = nullptr;
    C::Modifier* modifier = nullptr;
    MI::State* state = nullptr;
    GameObject* model = nullptr;
    GameObject* bone = nullptr;
};

TEST_F(ModelInstanceEffectsTest, TheModelsBonesTakeItsPlacementBetweenItsEvents) {
    RunStep();
    // The model's events enclose those of its bone. The bone has its place by then: y is 6 and z
    // is 7, taken from the model at (5, 6, 7).
    EXPECT_EQ(events, (Events{{model, 0}, {bone, 0}, {bone, 1}, {model, 1}}));
    EXPECT_FLOAT_EQ(bone->worldTransform.matrix.m[3][1], 6.0f);
    EXPECT_EQ(bone->follow.token, Engine::World::Objects::TokenOf(model));
    EXPECT_FLOAT_EQ(bone->follow.transform.matrix.m[3][2], 7.0f);
}

TEST_F(ModelInstanceEffectsTest, NothingRunsWhereTheInstancesAreNotShown) {
    struct Case {
        const char* name;
        int game;
        std::uint32_t flags;
        std::size_t instances;
    };
    // Each row changes one condition of the setup that does send events: the game, the active
    // flag, an extra blocking flag or the instance count.
    const Case cases[] = {
        {"the second game", 1, C::ModifierActive, 2},
        {"not active", 0, 0, 2},
        {"suspended", 0, C::ModifierActive | C::ModifierSuspended, 2},
        {"held", 0, C::ModifierActive | C::ModifierHeld, 2},
        {"no instances", 0, C::ModifierActive, 0},
    };
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        modifier->flags = c.flags;
        state->Resize(c.instances);
        events.clear();
        RunStep();
        EXPECT_TRUE(events.empty()) << c.name;
    }
    // The game index is global, so it goes back to the first game before the fixture is torn down.
    Engine::Core::App().gameIndex = 0;
}

TEST_F(ModelInstanceEffectsTest, ABoneWithoutItsOwnTransformsNeedsTheModelDrawn) {
    // The model still gets both events, but the bone gets none and keeps y at 0 until the model is
    // listed for drawing.
    bone->childTransformCount = 0;
    RunStep();
    EXPECT_EQ(events, (Events{{model, 0}, {model, 1}}));
    EXPECT_FLOAT_EQ(bone->worldTransform.matrix.m[3][1], 0.0f) << "not placed";
    events.clear();
    world.World().ListForDrawing(model);
    RunStep();
    // The model is now also an entry of its own: its own pass comes first, the instances' pass finds its
    // bone already processed.
    EXPECT_EQ(events.size(), 4u);
    // The model is now reached in two ways, yet its bone must be handled once in the step.
    EXPECT_EQ(std::count(events.begin(), events.end(), std::make_pair(bone, 0)), 1);
}

TEST_F(ModelInstanceEffectsTest, AModelThatLeavesItsSlotDuringEventZeroGetsNoEventOne) {
    // Static because the sender cannot capture, so the lambda needs another way to reach the
    // state.
    static MI::State* shared = nullptr;
    shared = state;
    Engine::World::EffectsEventSender() = [](GameObject* object, std::int32_t event, bool) {
        recorded->emplace_back(object, event);
        // The flag tells the model from the bone, which is not Animated. Emptying the slot here
        // happens in the middle of the pass, so the pass must look at the slot again after event
        // 0: neither the bone's events nor event 1 may follow.
        if (event == 0 && object->flagWord & vur::ziz::ObjectFlags::Animated)
            shared->models[1].reset();
        return true;
    };
    RunStep();
    EXPECT_EQ(events, (Events{{model, 0}}));
    shared = nullptr;
}

} // namespace
