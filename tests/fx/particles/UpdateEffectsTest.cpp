// The per-step effects pass over two worlds: each particle system, burst and trigger is stepped once per
// step however many worlds, entries or bindings reach it; bound systems step through their binding only;
// frozen systems keep their particles; the distance level; the record's done byte; the worlds'
// particle-system lists.
#include "fx/particles/UpdateEffects.h"

#include "core/AppState.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "render/nodes/RenderManagerNode.h"
#include "support/EffectsPassKit.h"
#include "support/ParticleKit.h"
#include "support/RewindFixtures.h"
#include "support/TestImage.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/Burst.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/containers/Containers.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
namespace C = Engine::World::Components;
using vur::ziz::GameObject;

struct PassWorld {
    explicit PassWorld(int game = 1) : world(game) {}

    // A system that emits 60 particles a second that live ten seconds.
    P::Definition& Definition() {
        const P::SpawnContext spawn = SpawnContextBuilder{Engine::Core::CurrentGame()}
                                          .Shape(1, 0.5f, 0.5f)
                                          .Timing({0, 0, 10, 10, 1, 1})
                                          .Build();
        return DefinitionBuilder{64}.Spawn(spawn).Rate(60.0f).FlagBytes({P::FlagByte::Emitting}).Build();
    }
    GameObject& System(float x = 0.0f) {
        return ShowParticles(world.Object(0x4000 | 0x2000).At(x, 0, 0).Enter(), Definition());
    }
    // An object whose visual is the quad mesh.
    GameObject& MeshObject(float x = 0.0f) {
        GameObject& o = world.Object(0x4000 | 0x2000).At(x, 0, 0).Enter();
        if (!o.visual)
            o.visual = Engine::World::Objects::NewObjectVisual();
        o.visual->graphicTree = &mesh.Mesh();
        return o;
    }
    void Run(int steps = 1) {
        for (int i = 0; i < steps; ++i)
            RunEffectsPass({&world.World()});
    }

    MeshKit mesh = MeshKit::Quad(1.0f); // outlives the objects that show it
    WorldBuilder world;
    RandomStateScope seed{11};
    ParticlePoolScope pool;
    InstanceIdScope ids;
    MainLoopGuard loop{true};
};

float FirstLifeLeft(const GameObject& o) {
    const auto runtime = P::GetRuntime(&o);
    return runtime && !runtime->instances.empty() && runtime->instances[0]->slots.count
               ? runtime->instances[0]->slots.At(0).phaseTimeLeft
               : -1.0f;
}

// However a system is reached in one step (its own world entry, a second world, a shown node, bindings),
// it emits once per reaching binding and steps once.
TEST(EffectsPass, EachSystemStepsOncePerStep) {
    enum Reach {
        OwnEntry,
        TwoWorlds,
        OwnEntryAndNode,
        NodeOnly,
        HiddenNodeOnly,
        OneBinding,
        EntryAndBinding,
        TwoBindings,
        MeshlessSource
    };
    struct Case {
        Reach reach;
        std::uint32_t particles; // after one step
        const char* what;
    };
    const Case cases[] = {
        {OwnEntry, 1, "its own entry: one emission"},
        {TwoWorlds, 1, "listed in two worlds of the step"},
        {OwnEntryAndNode, 1, "its own entry and a shown kind-17 node"},
        {NodeOnly, 1, "only a shown kind-17 node"},
        {HiddenNodeOnly, 0, "only a kind-17 node hidden by 0x88"},
        {OneBinding, 1, "bound: the binding emits and steps"},
        {EntryAndBinding, 1, "bound: its own entry does not step it too"},
        {TwoBindings, 2, "each binding emits, one steps"},
        {MeshlessSource, 0, "a source without a mesh: not stepped at all"},
    };
    float singleLife = 0.0f; // of the particle of a system with one binding, after one step
    {
        PassWorld reference;
        GameObject& single = reference.System();
        BindParticles(reference.MeshObject(1.0f), single);
        reference.Run();
        singleLife = FirstLifeLeft(single);
        ASSERT_GT(singleLife, 0.0f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassWorld w;
        GameObject& system = w.System();
        std::vector<vur::ziz::WorldContainer*> worlds{&w.world.World()};
        std::shared_ptr<vur::ziz::RenderManagerNode> node;
        if (c.reach == TwoWorlds) {
            vur::ziz::WorldContainer& other = w.world.OtherWorld();
            other.objects.push_back({&system, system.flagWord});
            worlds.push_back(&other);
        }
        if (c.reach == OwnEntryAndNode || c.reach == NodeOnly || c.reach == HiddenNodeOnly) {
            node = std::make_shared<vur::ziz::RenderManagerNode>();
            node->type = vur::ziz::RenderManagerNode::ShowsObject;
            node->flags = c.reach == HiddenNodeOnly ? 0x89 : vur::ziz::RenderManagerNode::Active;
            node->lifetime = 1.0f;
            node->objectCopy.target = &system;
            w.world.World().nodeLists[0].push_back(node);
        }
        if (c.reach == OneBinding || c.reach == EntryAndBinding || c.reach == TwoBindings)
            BindParticles(w.MeshObject(1.0f), system);
        if (c.reach == TwoBindings)
            BindParticles(w.MeshObject(2.0f), system);
        if (c.reach == MeshlessSource)
            BindParticles(w.world.Object(0x4000 | 0x2000).Enter(), system);
        if (c.reach == OneBinding || c.reach == NodeOnly || c.reach == HiddenNodeOnly) {
            // Only the binding or the node reaches it: the system is not in the world's object list.
            auto& list = w.world.World().objects;
            std::erase_if(list, [&](const vur::ziz::ObjectEntry& e) { return e.object == &system; });
        }
        if (worlds.size() == 2)
            RunEffectsPass({worlds[0], worlds[1]});
        else
            w.Run();
        EXPECT_EQ(LiveParticles(system), c.particles);
        if (c.reach == TwoBindings) {
            // Stepped once: both particles have lived as long as a single binding's one.
            const auto runtime = P::GetRuntime(&system);
            ASSERT_EQ(runtime->instances.size(), 1u);
            for (std::uint32_t i = 0; i < runtime->instances[0]->slots.count; ++i)
                EXPECT_EQ(runtime->instances[0]->slots.At(i).phaseTimeLeft, singleLife) << i;
        }
        if (node)
            w.world.World().nodeLists[0].clear();
    }
}

// A paused system, or a hidden system or source, keeps its particles as they are: not stepped, not
// emitted into, not pruned.
TEST(EffectsPass, FrozenSystemsKeepTheirParticles) {
    enum Freeze { Paused, SystemHidden, SourceHidden };
    for (const Freeze freeze : {Paused, SystemHidden, SourceHidden}) {
        SCOPED_TRACE(static_cast<int>(freeze));
        PassWorld w;
        GameObject& system = w.System();
        GameObject& source = w.MeshObject(3.0f);
        BindParticles(source, system);
        w.Run(5);
        const std::uint32_t before = LiveParticles(system);
        const float lifeBefore = FirstLifeLeft(system);
        ASSERT_GT(before, 0u);
        if (freeze == Paused)
            P::DefinitionOf(&system)->SetFlag(P::FlagByte::Paused, true);
        else
            (freeze == SystemHidden ? system : source).state.hidden = 1;
        w.Run(3);
        EXPECT_EQ(LiveParticles(system), before);
        EXPECT_EQ(FirstLifeLeft(system), lifeBefore);
    }
}

// While the rewind plays back, a system without a source steps (and emits) by the rewind's step in the
// later games, by the frame time in the first.
TEST(EffectsPass, TheRewindsPlaybackStepsUnboundSystemsByItsStep) {
    struct Case {
        int game;
        int rewindState;
        std::uint32_t particles; // after one pass at 60 a second
    };
    const Case cases[] = {{1, 3, 6}, {1, 5, 6}, {1, 0, 1}, {0, 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game * 10 + c.rewindState);
        PassWorld w(c.game);
        RecorderScope recorder;
        recorder.Clock().state = c.rewindState;
        recorder.Clock().stepMicros = 100000; // six frames a step
        GameObject& system = w.System();
        w.Run();
        EXPECT_EQ(LiveParticles(system), c.particles);
    }
}

// The record runs once, and only while the main loop runs.
TEST(EffectsPass, ARecordRunsOnceAndOnlyInTheMainLoop) {
    PassWorld w;
    GameObject& system = w.System();
    Engine::FX::EffectsPassArgs args = MakeEffectsPassArgs({&w.world.World()});
    Engine::FX::UpdateEffects(args);
    EXPECT_EQ(args.done, 1u);
    Engine::FX::UpdateEffects(args);
    EXPECT_EQ(LiveParticles(system), 1u) << "the second call with the same record did nothing";

    const MainLoopGuard stopped{false};
    w.Run(3);
    EXPECT_EQ(LiveParticles(system), 1u);
}

// Bursts and triggers of one object reached from two worlds step once; the bound systems of a world are
// listed once each with their object's token.
TEST(EffectsPass, BurstsStepOnceAndTheWorldListsTheBoundSystems) {
    PassWorld w;
    GameObject& owner = w.MeshObject();
    auto* fx = C::PayloadAs<C::FxController>(AddEffectModifier(owner, 28));
    fx->c = std::make_unique<Engine::FX::Burst::Record>(Engine::FX::Burst::Create(1));
    fx->c->requests[0] = 1;
    fx->c->duration = 10.0f;
    vur::ziz::WorldContainer& other = w.world.OtherWorld();
    other.objects.push_back({&owner, owner.flagWord});
    GameObject& system = w.System();
    C::Modifier& first = BindParticles(owner, system);
    C::Modifier& second = BindParticles(w.MeshObject(5.0f), system);
    RunEffectsPass({&w.world.World(), &other}, 1.0f / 60.0f, 3.5);
    EXPECT_EQ(fx->c->requests[0], 0u);
    EXPECT_EQ(fx->c->pending, 1u);
    EXPECT_EQ(fx->c->burstTime, 3.5);

    const auto& list = w.world.World().particleSystems;
    ASSERT_EQ(list.size(), 1u) << "two bindings, one runtime";
    EXPECT_EQ(list[0].token, Engine::World::Objects::TokenOf(&system));
    EXPECT_EQ(list[0].runtime.lock(), P::GetRuntime(&system));
    EXPECT_EQ(other.particleSystems.size(), 1u) << "the first binding's owner is in the other world too";

    // Switched-off bindings leave the list (one is not gathered, the other dropped after the gathering); the
    // system is then stepped through its own entry.
    first.flags |= 0x4000000;
    second.flags |= 0x2000000; // gathered, then dropped before the lists are filled
    const float lifeBefore = FirstLifeLeft(system);
    w.Run();
    EXPECT_TRUE(w.world.World().particleSystems.empty());
    EXPECT_LT(FirstLifeLeft(system), lifeBefore) << "stepped through its own entry";
}

TEST(EffectsPass, DistanceLevel) {
    PassWorld w;
    vur::ziz::WorldContainer& world = w.world.World();
    GameObject& camera = w.world.Object().At(0, 0, 0).Enter();
    GameObject& near = w.world.Object().At(0, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter();
    GameObject& far = w.world.Object().At(0, 100, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter();
    GameObject& huge = w.world.Object().At(0, 2, 0).Box({-50, -50, -50}, {50, 50, 50}).Enter();
    EXPECT_EQ(P::DistanceLevel(&far, &world), 255) << "no camera";
    world.view.cameraObject = &camera;
    world.SetFov(1.0f);
    const double h = std::tan(static_cast<double>(world.EffectiveFov()) * 0.5);
    ASSERT_GT(h, 0.0);
    EXPECT_EQ(P::DistanceLevel(&near, &world), 255) << "at the camera";
    const double expected = std::sqrt(12.0 / (100.0 * 100.0 * h * h)) * 127.5;
    EXPECT_EQ(P::DistanceLevel(&far, &world), static_cast<std::uint8_t>(std::max(1.0, expected)));
    EXPECT_EQ(P::DistanceLevel(&huge, &world), 255) << "clamped";
    far.worldTransform.matrix.m[3][1] = NAN;
    EXPECT_EQ(P::DistanceLevel(&far, &world), 255) << "not finite";
    world.view.cameraObject = nullptr;
}

// A fountain stepped by the pass alone for two seconds, seen from above, for a person to look at.
TEST(EffectsPass, AFountainSteppedByThePassAloneFromAbove) {
    PassWorld w;
    GameObject& system = w.System();
    P::Definition& d = *P::DefinitionOf(&system);
    d.shape.kind = 2;
    d.shape.extentA = 0.2f;
    d.shape.velocityMode = 2; // a cone
    d.shape.angleA = 0.6f;
    d.shape.angleB = 0.6f;
    d.shape.speedMin = 2.0f;
    d.shape.speedMax = 3.0f;
    d.motion.gravity = {0, 0, -9.8f};
    // Row 1 points down, so the fan opens upward and spreads around the object seen from above.
    system.worldTransform.matrix.SetAxis(1, {0, 0, -1});
    system.worldTransform.matrix.SetAxis(2, {0, 1, 0});
    system.worldTransform.flags.hasRotation = 1;
    TestImage image(200, 200, 0xFF101018);
    for (int step = 0; step < 120; ++step) {
        w.Run();
        const auto runtime = P::GetRuntime(&system);
        ASSERT_TRUE(runtime);
        for (const auto& instance : runtime->instances)
            for (std::uint32_t i = 0; i < instance->slots.count; ++i) {
                const P::Particle& p = instance->slots.At(i);
                image.Plot(static_cast<int>(100 + p.position.x * 40),
                           static_cast<int>(100 - p.position.y * 40),
                           0xFF000000u | (0x40u + static_cast<std::uint32_t>(step) * 0x010101u));
            }
    }
    image.Write("effects-pass-fountain-top");
    EXPECT_EQ(LiveParticles(system), 64u) << "the instance's budget of 64, spent over 120 steps";
}

} // namespace
