// The Direct3D 9 particle pass: which recorded systems are gathered, sorted and unsorted systems, the layer
// they leave, the render flags, template particles drawn through the per-object draw, and the shadow-map
// byte put back however the draw ends.
#include "render/dx9/particles/ParticlePass.h"

#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/ParticleKit.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Engine::Render::DX9;
using namespace Karnwick::Testing;

// Definition flag for particles that are drawn as copies of a template object through the
// per-object draw instead of as sprites.
constexpr std::uint32_t TemplateParticles = 1u << 28;

// A particle-system object of the drawn world with `live` particles in its one instance and a template
// object; the emitter history is emptied before and after.
struct ParticleSetup : ObjectDrawSetup {
    // The base class builds the context and world, then the members open the particle pool, and
    // only then does this body allocate slots. The range holds 8 slots, so `live` should not
    // exceed 8: the result of each spawn is dereferenced directly.
    explicit ParticleSetup(int game = 1, std::uint32_t live = 2) : ObjectDrawSetup(game) {
        P::ClearEmitterHistory();
        definition = &DefinitionBuilder{8}.Flags(TemplateParticles).Build();
        system = &RunParticles(world.Builder().Object(0x4000 | 0x2000).At(0, 0, -10).Enter(), *definition);
        templateObject = &world.Builder().Object(0x4000).At(-5, -5, -5).Enter().Get();
        templateObject->visual = Engine::World::Objects::NewObjectVisual();
        // The definition now points at an object of the world. The destructor takes that pointer
        // out again before the world goes away.
        definition->templateObject = templateObject;
        system->bytes.particleDraw = 1;
        runtime = P::GetRuntime(system);
        EXPECT_TRUE(P::ParticlePool::AllocateRange(runtime->instances.front()->slots, 8, true, false));
        for (std::uint32_t i = 0; i < live; ++i) {
            P::Particle& p = *P::Emitter::SpawnParticle(runtime->instances.front()->slots);
            // Particles stand one unit apart along x, ten units down the z axis from the identity
            // view used by the pass.
            p.position = {static_cast<float>(i), 0, -10};
            p.drawSize = 1.0f;
        }
    }
    ~ParticleSetup() {
        definition->templateObject = nullptr;
        P::ClearEmitterHistory();
    }
    // The main pass's record of the system's transform.
    void Record(bool forced) { P::StoreEmitterTransform(system, forced, system->worldTransform); }
    // The pass with a per-object draw that counts the template draws.
    std::size_t Pass() {
        std::size_t drawn = 0;
        // Does not draw anything; it checks that each call names the template object as a nested
        // entry and counts it. The count is therefore the number of particles that got as far as
        // the object draw.
        const ObjectDrawCallback count = [&](vur::ziz::GameObject* object, ObjectEntry entry,
                                             const PlacedTransform*, bool,
                                             const Engine::FX::WaveDeformation::Snapshot*) {
            EXPECT_EQ(object, templateObject);
            EXPECT_EQ(entry, ObjectEntry::Nested);
            ++drawn;
        };
        // The scope takes the address of `count`, which is declared first and so outlives it. On
        // return the counter is uninstalled, and later draws need a scope of their own.
        ParticleTemplateDrawScope scope(&count);
        // The identity view puts the eye at the origin.
        DrawParticleSystems(context, world.World(), Engine::Math::Transform::Value::Identity());
        return drawn;
    }

    ParticlePoolScope pool;
    P::Definition* definition = nullptr;
    vur::ziz::GameObject* system = nullptr;
    vur::ziz::GameObject* templateObject = nullptr;
    std::shared_ptr<P::Runtime> runtime;
};

TEST(Dx9ParticlePassTest, ARecordedSystemIsGatheredOnlyWhileItStillShowsLiveParticles) {
    // `forced` goes into the history record, whereas `change` alters the live objects. The table
    // shows that forcing overrides the draw list and the suspend byte, but not hiding, a disabled
    // definition, an empty instance or a visual that now shows another runtime.
    struct Case {
        const char* name;
        void (*change)(ParticleSetup&);
        bool forced, gathered;
    } cases[] = {
        {"drawn", [](ParticleSetup&) {}, false, true},
        {"not in the particle-draw list", [](ParticleSetup& s) { s.system->bytes.particleDraw = 0; }, false,
         false},
        {"forced though not listed", [](ParticleSetup& s) { s.system->bytes.particleDraw = 0; }, true, true},
        {"suspended", [](ParticleSetup& s) { s.system->bytes.particleSuspend = 1; }, false, false},
        {"suspended but forced", [](ParticleSetup& s) { s.system->bytes.particleSuspend = 1; }, true, true},
        {"hidden", [](ParticleSetup& s) { s.system->state.hidden = 1; }, true, false},
        {"definition switched off", [](ParticleSetup& s) { s.definition->enabled = 0; }, true, false},
        {"no live particles", [](ParticleSetup& s) { s.runtime->instances.front()->slots.count = 0; }, true,
         false},
        {"another system shown",
         [](ParticleSetup& s) { s.system->visual->emitterSet = std::make_shared<P::Runtime>(); }, true,
         false},
    };
    for (const Case& c : cases) {
        ParticleSetup setup;
        ASSERT_NE(setup.context, nullptr);
        setup.Record(c.forced);
        // The change comes after the recording on purpose: the conditions are judged when the
        // history is gathered, not when the transform was stored.
        c.change(setup);
        ASSERT_EQ(P::History().entries.size(), 1u);
        std::shared_ptr<P::Runtime> runtime;
        // Gathering reports a rejected entry by returning null and leaves the history as it is, so
        // the pass below can judge the same entry again.
        EXPECT_EQ(GatherEmitter(P::History().entries[0], runtime) != nullptr, c.gathered) << c.name;
        EXPECT_EQ(setup.Pass(), c.gathered ? 2u : 0u) << c.name << ": one template draw per visible particle";
        // The history is empty also when the entry was rejected, so a skipped system is not tried
        // again by the next pass.
        EXPECT_TRUE(P::History().entries.empty()) << "the pass takes the history";
    }
}

TEST(Dx9ParticlePassTest, SortedSystemsQueueWithTheirLayerAndUnsortedOnesDrawAtOnce) {
    struct Case {
        std::int8_t layerByte;
        bool sorted;
        std::int32_t layer;
    } cases[] = {{3, true, 7}, {5, true, 7}, {-2, true, 2}, {0, false, 4}};
    // The layer follows the same rule as for objects, the byte capped at 3 plus 4: both 3 and 5
    // give 7, and -2 gives 2.
    for (const Case& c : cases) {
        ParticleSetup setup;
        ASSERT_NE(setup.context, nullptr);
        setup.system->visual->sortByte = c.layerByte;
        // Bit 0 of the options asks for sorting.
        setup.definition->options = c.sorted ? 1 : 0;
        setup.Record(false);
        const std::size_t drawn = setup.Pass();
        std::vector<SortedDrawEntry>& sorted = WorldFrameQueues().sorted;
        // Unlike the per-object draw, the particle pass leaves its layer in the queues, for sorted
        // and unsorted systems alike.
        EXPECT_EQ(WorldFrameQueues().sortedLayer, c.layer) << int(c.layerByte);
        if (!c.sorted) {
            EXPECT_EQ(drawn, 2u);
            EXPECT_TRUE(sorted.empty());
            continue;
        }
        EXPECT_EQ(drawn, 0u) << "a sorted system waits for the sorted pass";
        ASSERT_EQ(sorted.size(), 1u);
        EXPECT_EQ(sorted[0].particle, 1);
        EXPECT_EQ(sorted[0].layer, c.layer);
        // The flags are computed when the entry is queued, here with the rule for game 1, which is
        // the default of the setup.
        EXPECT_EQ(sorted[0].renderFlags, ParticleRenderFlags(setup.system->visual->visualFlags, 1));
        EXPECT_NE(setup.context->flagWords.scene & SortedAdmissionLatch, 0u);
        // The sorted pass draws it through the particle draw the pass installed.
        std::size_t later = 0;
        // The counter inside Pass() is already uninstalled, so the sorted pass needs a new one to
        // show that the two particles are drawn now.
        const ObjectDrawCallback count = [&](vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*, bool,
                                             const Engine::FX::WaveDeformation::Snapshot*) { ++later; };
        ParticleTemplateDrawScope scope(&count);
        DrawSortedList(setup.frame->Context());
        EXPECT_EQ(later, 2u);
    }
}

TEST(Dx9ParticlePassTest, ASortedSystemAtTheEyesDepthIsQueuedWithKeyZero) {
    ParticleSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.definition->options = 1;
    // Moves the system onto the eye. This has to happen before recording, because the pass works
    // from the recorded transform; the distance of 0 then has to give key 0 and still be queued.
    setup.system->worldTransform.matrix.SetTranslation({0, 0, 0});
    setup.Record(false);
    setup.Pass();
    ASSERT_EQ(WorldFrameQueues().sorted.size(), 1u);
    EXPECT_EQ(WorldFrameQueues().sorted[0].depthKey, 0u);
}

TEST(Dx9ParticlePassTest, TheWorldFrameRecordsADrawnSystemAndDrawsItsTemplateParticles) {
    // The case without live particles shows that the step itself runs but draws no template.
    for (const std::uint32_t live : {0u, 3u}) {
        ObjectDrawSetup setup;
        ASSERT_NE(setup.context, nullptr);
        ParticlePoolScope pool;
        P::Definition& definition = DefinitionBuilder{8}.Flags(TemplateParticles).Build();
        definition.flagByte |= 0x80; // recorded by the main pass
        vur::ziz::GameObject& system = RunParticles(setup.world.DrawnObject(0, -10, 0), definition);
        system.state.drawn = system.state.active = 1;
        system.visual->enabled = 1;
        system.bytes.particleDraw = 1;
        vur::ziz::GameObject& templateObject = setup.world.Builder().Object(0x4000).Enter().Get();
        templateObject.visual = Engine::World::Objects::NewObjectVisual();
        definition.templateObject = &templateObject;
        const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&system);
        ASSERT_TRUE(P::ParticlePool::AllocateRange(runtime->instances.front()->slots, 8, true, false));
        for (std::uint32_t i = 0; i < live; ++i)
            P::Emitter::SpawnParticle(runtime->instances.front()->slots)->drawSize = 1.0f;

        std::vector<std::string> journal;
        vur::render::SetStepJournal(&journal);
        // Runs the complete frame, so the history entry comes from the main pass here and not from
        // a direct call to StoreEmitterTransform.
        RenderWorldFrame(setup.context);
        // The journal is detached before it is read and before the local vector goes out of scope.
        vur::render::SetStepJournal(nullptr);
        definition.templateObject = nullptr;
        const auto particles = std::find(journal.begin(), journal.end(), "particles");
        ASSERT_NE(particles, journal.end());
        // Object draws also occur elsewhere in the frame. Counting only between the particle step
        // and the one after it leaves those out.
        const auto next = std::find(particles, journal.end(), "optimised meshes");
        EXPECT_EQ(std::count(particles, next, std::string("object draw")), static_cast<long>(live))
            << "one template draw per visible particle";
    }
}

TEST(Dx9ParticlePassTest, TheRenderFlagsLoseBit7AndInTheFirstGameBit10) {
    // Clearing bit 7 (0x80) and bit 10 (0x400) removes 0x480 and leaves 0xFFFFFB7F. The other two
    // games lose only 0x80, which leaves 0xFFFFFF7F.
    EXPECT_EQ(ParticleRenderFlags(0xFFFFFFFFu, 0), 0xFFFFFB7Fu);
    EXPECT_EQ(ParticleRenderFlags(0xFFFFFFFFu, 1), 0xFFFFFF7Fu);
    EXPECT_EQ(ParticleRenderFlags(0xFFFFFFFFu, 2), 0xFFFFFF7Fu);
}

TEST(Dx9ParticlePassTest, TheShadowMapByteComesBackAlsoWhenTheDrawFails) {
    ParticleSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.context->screenEffectBytes.shadowMapPerObject = 1;
    // Starts at 1, so the 0 expected later proves both that the callback ran and that the byte was
    // cleared while it did.
    std::uint8_t during = 1;
    const ObjectDrawCallback fail = [&](vur::ziz::GameObject*, ObjectEntry, const PlacedTransform*, bool,
                                        const Engine::FX::WaveDeformation::Snapshot*) {
        during = setup.context->screenEffectBytes.shadowMapPerObject;
        throw std::runtime_error("template draw failed");
    };
    ParticleTemplateDrawScope scope(&fail);
    const PlacedTransform at{setup.system->worldTransform.matrix, setup.system->worldTransform.flags};
    // Calls the draw directly, without history or gathering, so the exception from the first
    // template particle comes straight out of the function under test.
    EXPECT_THROW(DrawParticleSystem(setup.context, *setup.system, setup.runtime, at, 0), std::runtime_error);
    EXPECT_EQ(during, 0);
    // The byte returns to its value from before the draw, although the exception skipped the
    // normal end.
    EXPECT_EQ(setup.context->screenEffectBytes.shadowMapPerObject, 1);
}

} // namespace
