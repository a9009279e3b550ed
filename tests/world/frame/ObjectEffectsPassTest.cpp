/*
 * Runs the object effects pass on small hand-built worlds and checks what the payloads hold
 * afterwards and which events were sent. EventLog takes the place of the event sender, so a test
 * sees the order of events and can change the world in the middle of a step. Shown supplies a
 * listed object with a graphic, AddModifier hangs a payload on it, and RunStep runs the pass once
 * with a new context. Tests that reuse a context, or look at what its end releases, build it
 * themselves. The last two tests call the value animator and the noise function directly.
 */
#include "world/frame/ObjectEffectsPass.h"

#include "core/AppState.h"
#include "core/math/Noise.h"
#include "core/math/Noise1D.h"
#include "render/ObjectVisual.h"
#include "support/EffectsPassKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ObjectEffectHooks.h"
#include "world/components/motion/ValueAnimator.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using FixedRateEffect = Engine::FX::EffectShape::Parameters;
using Engine::World::Components::ValueAnimator;
using Karnwick::Testing::MainLoopGuard;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

// Half of a thirtieth of a second, so a fixed-rate effect ticks on every second step.
constexpr double Step = 1.0 / 60.0;

// Records the events the pass sends, and lets a test act inside them; puts the sender back at the end.
struct EventLog {
    // Current() is set before the sender is replaced, because the new sender captures nothing and
    // finds the log through that pointer.
    EventLog() : saved(Engine::World::EffectsEventSender()) {
        Current() = this;
        Engine::World::EffectsEventSender() = [](GameObject* object, std::int32_t event, bool) {
            EventLog& log = *Current();
            // Recorded before the hook runs, so the event is in the log even if the hook changes
            // the world.
            log.events.emplace_back(object, event);
            if (log.onEvent)
                log.onEvent(object, event);
            return true;
        };
    }
    ~EventLog() {
        // The old sender goes back first; after that nothing reaches for the log, and the pointer
        // can be cleared.
        Engine::World::EffectsEventSender() = saved;
        Current() = nullptr;
    }
    static EventLog*& Current() {
        static EventLog* log = nullptr;
        return log;
    }
    Engine::World::ObjectEventSender saved;
    std::vector<std::pair<GameObject*, int>> events;
    std::function<void(GameObject*, int)> onEvent;
};

// An active kind-11 payload stepping its phase by the rate.
FixedRateEffect Stepping(float rate) {
    FixedRateEffect effect;
    effect.active = 1;
    effect.rate = rate;
    return effect;
}

// The payload is copied into shared storage, so a test has to watch the returned reference; the
// value it passed in does not change with the steps.
template <typename Payload>
Payload& AddModifier(GameObject& object, std::uint32_t kind, Payload payload = {}) {
    auto* modifier = new Engine::World::Components::Modifier();
    modifier->kind = kind;
    modifier->owner = &object;
    auto stored = std::make_shared<Payload>(payload);
    // Taken before the pointer is moved into the modifier. Moving a shared_ptr leaves the pointee
    // at its address, so the reference stays good while the modifier keeps the payload.
    Payload& result = *stored;
    modifier->payload = std::move(stored);
    object.modifiers.push_back(modifier);
    return result;
}

// A drawn object whose visual shows the graphic object (a mesh unless given).
struct Shown {
    // Needs a world that outlives it, since the destructor still writes to the object's visual.
    // Declare it after the WorldBuilder and after a graphic object passed in.
    Shown(WorldBuilder& world, Engine::Resource::GraphicObject* graphic = nullptr)
        : object(
              world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual).Enter().Get()) {
        object.visual->graphicTree = graphic ? graphic : &mesh;
        world.World().ListForDrawing(&object);
    }
    // The visual points at the mesh member or at a local of the test; the pointer is dropped
    // before either is gone.
    ~Shown() { object.visual->graphicTree = nullptr; }
    Engine::Resource::GraphicObject mesh{Engine::Resource::GraphicMesh};
    GameObject& object;
};

// Each call has its own context, so the record of worlds and objects already processed starts
// empty and the pass does its work again.
void RunStep(WorldBuilder& world, double seconds = Step) {
    Engine::World::EffectsStepContext context(seconds, 10.0, 640, 480, true);
    Engine::World::RunObjectEffectsPass(context, world.World());
}

TEST(ObjectEffectsPassTest, FixedRateEffectAdvancesByItsRatePerThirtiethOfASecond) {
    WorldBuilder world;
    EventLog log;
    Shown shown(world);
    FixedRateEffect& effect = AddModifier<FixedRateEffect>(shown.object, 11, Stepping(2.5f));
    std::vector<float> phases;
    for (int i = 0; i < 4; ++i) {
        RunStep(world);
        phases.push_back(effect.phase);
    }
    // Ticks fall on the second and fourth steps, each adding the rate: 0, then 2.5, unchanged,
    // then 5.
    EXPECT_EQ(phases, (std::vector<float>{0.0f, 2.5f, 2.5f, 5.0f}));
    // Exactly zero, because two steps of 1/60 fill one tick and leave no remainder.
    EXPECT_EQ(effect.accumulator, 0.0);
    // Events 0 and 1 around each step's work.
    ASSERT_EQ(log.events.size(), 8u);
    EXPECT_EQ(log.events[0], std::make_pair(&shown.object, 0));
    EXPECT_EQ(log.events[1], std::make_pair(&shown.object, 1));

    RunStep(world, 0.1); // three ticks at once
    // 0.1 s holds three thirtieths: 5 + 3 * 2.5 = 12.5.
    EXPECT_FLOAT_EQ(effect.phase, 12.5f);
    shown.object.modifiers.back()->flags = 0x01000000; // held
    RunStep(world, 0.1);
    EXPECT_FLOAT_EQ(effect.phase, 12.5f);
}

// The step is long enough for three ticks, so a phase still at 0 shows that the work was dropped
// and not merely not yet due.
TEST(ObjectEffectsPassTest, ScriptThatUnlistsTheObjectStopsItsWorkAndEventOne) {
    WorldBuilder world;
    EventLog log;
    Shown shown(world);
    FixedRateEffect& effect = AddModifier<FixedRateEffect>(shown.object, 11, Stepping(1.0f));
    log.onEvent = [&](GameObject* object, int event) {
        if (event == 0)
            world.World().UnlistFromDrawing(object);
    };
    RunStep(world, 0.1);
    EXPECT_EQ(log.events, (std::vector<std::pair<GameObject*, int>>{{&shown.object, 0}}));
    EXPECT_EQ(effect.phase, 0.0f);
}

TEST(ObjectEffectsPassTest, ObjectReachedByDrawListAndNodeIsProcessedOnce) {
    WorldBuilder world;
    EventLog log;
    Shown shown(world);
    AddModifier<FixedRateEffect>(shown.object, 11, Stepping(1.0f));
    auto node = std::make_shared<vur::ziz::RenderManagerNode>();
    node->type = vur::ziz::RenderManagerNode::ShowsObject;
    node->flags = vur::ziz::RenderManagerNode::Active;
    node->lifetime = 1.0f;
    // The same object is now reachable twice: Shown listed it for drawing, and this node shows it.
    node->objectCopy.target = &shown.object;
    world.World().nodeLists[1].push_back(node);
    RunStep(world);
    // One event 0 and one event 1; processing it twice would give four.
    EXPECT_EQ(log.events.size(), 2u);

    // A world is processed once per step.
    log.events.clear();
    // Both runs share this context, which remembers the worlds it has seen, so the second adds no
    // events.
    Engine::World::EffectsStepContext context(Step, 10.0, 640, 480, true);
    Engine::World::RunObjectEffectsPass(context, world.World());
    Engine::World::RunObjectEffectsPass(context, world.World());
    EXPECT_EQ(log.events.size(), 2u);
    // The node points at an object of this test, so it is taken out before the world is torn down.
    world.World().nodeLists[1].clear();
}

TEST(ObjectEffectsPassTest, BonesArePlacedOnTheirOwnerBetweenItsEvents) {
    WorldBuilder world;
    EventLog log;
    GameObject& owner =
        world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated).Enter().Get();
    world.World().ListForDrawing(&owner);
    Shown bone(world);
    AddModifier<FixedRateEffect>(bone.object, 11, Stepping(1.0f));
    // The bone is in the draw list as well, through Shown, yet the expected events hold it once,
    // nested between those of its owner.
    owner.animation.partList.parts = {&bone.object};
    std::vector<int> drawStates;
    // Samples the bone's state at each event: the first sample is from the owner's event 0, the
    // second from the bone's own event 0.
    log.onEvent = [&](GameObject*, int) { drawStates.push_back(bone.object.bytes.drawState); };
    RunStep(world);
    const std::vector<std::pair<GameObject*, int>> expected = {
        {&owner, 0}, {&bone.object, 0}, {&bone.object, 1}, {&owner, 1}};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(drawStates.front(), 0);
    EXPECT_EQ(drawStates[1], 255); // placed before its own work
    // The list holds a bare pointer to the bone, so it is emptied before the bone's helper ends.
    owner.animation.partList.parts.clear();
}

TEST(ObjectEffectsPassTest, TextVisualsAdvanceAndStayAliveUntilTheStepEnds) {
    WorldBuilder world;
    EventLog log;
    Engine::World::TextVisual text;
    // The test's own use, which keeps the count of this local object above zero when the context
    // gives its uses back.
    text.useCount = 1;
    text.glyphCapacity = 8;
    text.glyphs.resize(8);
    Shown shown(world, &text);
    AddModifier<ValueAnimator>(shown.object, 37);
    ASSERT_TRUE(Engine::World::TextVisual::SetLine(&shown.object, 0, "hi"));
    text.effects[0] = {2, 0, 0, 0, 1, 0.5f, 0.0f};
    text.effectCount = 1;
    {
        Engine::World::EffectsStepContext context(Step, 10.0, 640, 480, true);
        for (int i = 0; i < 30; ++i) {
            Engine::World::RunObjectEffectsPass(context, world.World());
            // Forgetting the world, the object and the visual lets one context run the pass again.
            // The uses taken so far are not given back by this, hence 1 + 30 = 31 below.
            context.worlds.clear();
            context.processed.clear();
            context.text.visuals.clear();
        }
        EXPECT_EQ(text.useCount, 31);
        // Thirty runs of 1/60 s make half a second, the 0.5 given to the effect above.
        EXPECT_EQ(text.effects[0].visible, 0);
    }
    // The end of the context returned all thirty uses.
    EXPECT_EQ(text.useCount, 1);
    // No text work while the game is held by a menu.
    Engine::World::EffectsStepContext held(Step, 10.0, 640, 480, false);
    Engine::World::RunObjectEffectsPass(held, world.World());
    EXPECT_EQ(text.useCount, 1);
    // A text visual sends event 0 but no event 1.
    EXPECT_EQ(log.events.back(), std::make_pair(&shown.object, 0));
}

// Tries each condition without the other, loop stopped with aiEnabled set and then loop running
// with it clear, before both hold and the output becomes valid.
TEST(ObjectEffectsPassTest, ValueAnimatorsRunOnlyWhileTheMainLoopRunsForScriptedObjects) {
    WorldBuilder world;
    EventLog log;
    Shown shown(world);
    shown.object.flagWord |= vur::ziz::ObjectFlags::Behaviour;
    ValueAnimator animator;
    animator.mode = 5;
    animator.outputAEnabled = 1;
    // p[4] = 2 lies halfway through the window from p[1] = 1 to p[2] = 3, and the expected output
    // of 1 is half of p[0] = 2.
    animator.p[0] = 2, animator.p[1] = 1, animator.p[2] = 3, animator.p[3] = 5, animator.p[4] = 2;
    ValueAnimator& stored = AddModifier<ValueAnimator>(shown.object, 37, animator);
    {
        MainLoopGuard loop(false);
        shown.object.animation.aiEnabled = 1;
        RunStep(world);
        EXPECT_EQ(stored.outputAValid, 0);
    }
    MainLoopGuard loop(true);
    shown.object.animation.aiEnabled = 0;
    RunStep(world);
    EXPECT_EQ(stored.outputAValid, 0);
    shown.object.animation.aiEnabled = 1;
    RunStep(world);
    EXPECT_EQ(stored.outputAValid, 1);
    EXPECT_FLOAT_EQ(stored.outputA, 1.0f);
}

TEST(ObjectEffectsPassTest, ValueAnimatorModes) {
    // In the key rows (mode 3) the first three parameters are values and the last three their
    // times. Between keys the value is interpolated: at 1.5, between 10 at time 1 and 20 at time
    // 2, it is 15. Before the first key it rises from zero: at 1, with 10 at time 2, it is 5. Past
    // the last key 300.7 is cut to 300 and wraps in the byte to 300 - 256 = 44.
    struct Case {
        const char* name;
        std::uint8_t mode;
        float p[6];
        float period, current;
        bool frameValid;
        std::uint8_t frame;
        bool outputValid;
        float output;
        bool changed;
    };
    const Case cases[] = {
        {"keys past the last", 3, {10, 20, 300.7f, 1, 2, 3}, 10, 5, true, 44, false, 0, false},
        {"keys between", 3, {10, 20, 30, 1, 2, 3}, 10, 1.5f, true, 15, false, 0, false},
        {"keys before the first", 3, {10, 20, 30, 2, 4, 6}, 10, 1, true, 5, false, 0, false},
        {"keys, period below the step", 3, {10, 20, 30, 1, 2, 3}, 0.001f, 1, false, 0, false, 0, false},
        {"ramp inside", 5, {2, 1, 3, 5, 2, 0}, 0, 0, false, 0, true, 1.0f, true},
        {"ramp outside", 5, {2, 1, 3, 5, 4, 0}, 0, 0, false, 0, true, 0.0f, false},
        {"ramp, empty window", 5, {2, 2, 2, 5, 2, 0}, 0, 0, false, 0, false, 0.0f, false},
        {"none", 0, {}, 0, 0, false, 0, false, 0, false},
    };
    for (const Case& c : cases) {
        ValueAnimator a;
        a.mode = c.mode;
        a.outputAEnabled = 1;
        std::copy(std::begin(c.p), std::end(c.p), a.p);
        a.period = c.period;
        a.current = c.current;
        // Starts as valid, so that the 0 expected in the short-period row has to come from the run
        // itself.
        a.frameValid = 1;
        Engine::World::RunValueAnimator(a, static_cast<float>(Step), 7.0f);
        EXPECT_EQ(a.frameValid, c.frameValid) << c.name;
        // The index is compared just where it counts; the other rows leave its value open.
        if (c.frameValid)
            EXPECT_EQ(a.frameIndex, c.frame) << c.name;
        EXPECT_EQ(a.outputAValid, c.outputValid) << c.name;
        if (c.outputValid)
            EXPECT_FLOAT_EQ(a.outputA, c.output) << c.name;
        EXPECT_EQ(a.changed, c.changed) << c.name;
    }
    ValueAnimator ramp;
    ramp.mode = 5;
    ramp.p[1] = 1, ramp.p[2] = 3, ramp.p[3] = 5, ramp.p[4] = 2;
    Engine::World::RunValueAnimator(ramp, static_cast<float>(Step), 7.0f);
    // The ramp's own time in p[4] moves on by the step: 2 becomes 2 + 1/60.
    EXPECT_FLOAT_EQ(ramp.p[4], 2.0f + static_cast<float>(Step));
}

TEST(ObjectEffectsPassTest, NoiseSaysWhenItsInputOrResultIsUnusable) {
    // These inputs are exact in float too, so both overloads get the same number and their results
    // can be compared.
    for (const double x : {0.25, 3.5, -17.75, 1000.125}) {
        const Engine::Math::NoiseSample sample = Engine::Math::Noise1D(x);
        EXPECT_TRUE(sample.valid) << x;
        EXPECT_FLOAT_EQ(sample.value, Engine::Math::Noise1D(static_cast<float>(x))) << x;
    }
    EXPECT_EQ(Engine::Math::Noise1D(5.0).value, 0.0f); // zero at lattice points
    // 1e30 is finite but still refused, so the check covers magnitude as well as infinity and NaN.
    for (const double x : {std::numeric_limits<double>::infinity(), std::nan(""), 1e30, -1e30})
        EXPECT_FALSE(Engine::Math::Noise1D(x).valid) << x;
}

} // namespace
