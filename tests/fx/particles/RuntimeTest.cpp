// The particle runtime: resets by restart generation, instance ids, pruning, removal by id and removal
// while a snapshot walks the instances.
#include "fx/particles/Runtime.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;

// Appends an instance directly, without regard to the runtime's instance capacity. The returned
// reference points into the vector, so the next Add or a removal may invalidate it; use it before
// changing the list again.
std::unique_ptr<P::Instance>& Add(P::Runtime& runtime, std::uint32_t id, std::uint32_t budget, bool mark) {
    auto& added = runtime.instances.emplace_back(P::NewInstance());
    added->id = id;
    added->emission.budget = budget;
    added->retireMark = mark;
    return added;
}

TEST(ParticleRuntime, SyncCountResetsOnANewGenerationOnly) {
    struct Case {
        std::uint32_t limit;
        std::uint32_t perInstance;
        std::uint32_t storedLimit;
        std::uint32_t capacity;
        std::size_t instances;
    };
    // A limit of 0 is raised to 1 and written back into the definition, not just into the runtime.
    // With 0 particles per instance the reset creates no instance at all, while the capacity is
    // still set.
    for (const Case c : {Case{0, 32, 1, 1, 1}, Case{5, 32, 5, 5, 1}, Case{3, 0, 3, 3, 0}}) {
        SCOPED_TRACE(c.limit);
        P::Definition definition;
        definition.instanceLimit = c.limit;
        definition.capacity = c.perInstance;
        definition.SetFlag(P::FlagByte::SourceAttached, true);
        const auto runtime = P::MakeRuntime();
        // A new runtime starts at -1, which differs from the definition's starting generation of
        // 0, so the first SyncCount resets it.
        EXPECT_EQ(runtime->generation, -1);
        P::EmitterSet::SyncCount(*runtime, definition);
        EXPECT_EQ(definition.instanceLimit, c.storedLimit);
        EXPECT_EQ(runtime->instanceCapacity, c.capacity);
        EXPECT_EQ(runtime->particlesPerInstance, c.perInstance);
        EXPECT_EQ(runtime->generation, 0);
        ASSERT_EQ(runtime->instances.size(), c.instances);
        if (c.instances) {
            EXPECT_EQ(runtime->instances[0]->id, 1u);
            EXPECT_EQ(runtime->instances[0]->emission.budget, c.perInstance);
            EXPECT_TRUE(runtime->instances[0]->retireMark) << "from the source-attached byte";
            EXPECT_EQ(runtime->instances[0]->transformFlags.hasRotation, 1);
        }
        // The same generation again changes nothing.
        Add(*runtime, 7, 0, false);
        // A reset would throw the extra instance away, so finding it still there shows that
        // SyncCount returned without touching the list.
        P::EmitterSet::SyncCount(*runtime, definition);
        EXPECT_EQ(runtime->instances.size(), c.instances + 1);
    }
}

TEST(ParticleRuntime, ABumpedGenerationLeavesOneInstanceWithIdOneAndFreesTheBlocks) {
    ParticlePoolScope pool;
    P::Definition definition;
    definition.capacity = 40;
    const auto runtime = P::MakeRuntime();
    P::EmitterSet::SyncCount(*runtime, definition);
    ASSERT_TRUE(P::ParticlePool::AllocateRange(runtime->instances[0]->slots, 40, true, false));
    ASSERT_TRUE(P::ParticlePool::AllocateRange(Add(*runtime, 9, 40, false)->slots, 40, false, true));
    // Each range of 40 particles takes two blocks, so the two instances hold blocks 0 to 3.
    EXPECT_EQ(P::ParticlePool::Mask().words[0], 0xFu);
    ++definition.restartGeneration;
    P::EmitterSet::SyncCount(*runtime, definition);
    ASSERT_EQ(runtime->instances.size(), 1u);
    EXPECT_EQ(runtime->instances[0]->id, 1u);
    // The surviving instance is a new one, not the old first one: it has no slots yet, and the
    // blocks of both old instances went back to the pool with them.
    EXPECT_EQ(runtime->instances[0]->slots.allocated, 0);
    EXPECT_EQ(P::ParticlePool::Mask().words[0], 0u);
    EXPECT_EQ(runtime->generation, 1);
    // A shut-down runtime ignores resets.
    P::EmitterSet::Shutdown(runtime.get());
    EXPECT_TRUE(runtime->instances.empty());
    EXPECT_EQ(runtime->generation, -1);
    // The runtime's generation is -1 again, as in a new one, and would differ from the definition
    // even without this bump. The empty list below shows that being shut down overrides the
    // generation check.
    ++definition.restartGeneration;
    P::EmitterSet::SyncCount(*runtime, definition);
    EXPECT_TRUE(runtime->instances.empty());
}

TEST(ParticleRuntime, RemoveFinishedKeepsIndexZeroAndLiveParticles) {
    ParticlePoolScope pool;
    const auto runtime = P::MakeRuntime();
    P::EmitterSet::Reset(*runtime, 0, 8, 4, false);
    runtime->instances[0]->emission.budget = 0; // spent, but first
    Add(*runtime, 2, 0, false);                 // spent
    Add(*runtime, 3, 5, true);                  // marked
    Add(*runtime, 4, 5, false);                 // neither
    // Last to be added, so the reference stays valid for the two calls that give this instance its
    // slots and its live particle.
    auto& busy = Add(*runtime, 5, 0, true);     // spent and marked, but with a live particle
    ASSERT_TRUE(P::ParticlePool::AllocateRange(busy->slots, 4, false, false));
    ASSERT_NE(P::Emitter::SpawnParticle(busy->slots), nullptr);
    // Lists the ids in storage order, because the tests below check where entries end up as well
    // as which ones remain.
    auto ids = [&] {
        std::vector<std::uint32_t> out;
        for (const auto& i : runtime->instances)
            out.push_back(i->id);
        return out;
    };
    // The first flag enables removal of spent instances and the second of marked ones; with both
    // off even those that qualify stay.
    P::EmitterSet::RemoveFinished(*runtime, false, false);
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    // Only id 2 goes. Id 1 is spent too but sits at index 0, and id 5 still has a live particle.
    // Id 5 is moved into index 1, so the order of the list is not kept.
    P::EmitterSet::RemoveFinished(*runtime, true, false);
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 5, 3, 4})) << "the last entry fills the hole";
    P::EmitterSet::RemoveFinished(*runtime, true, true);
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 5, 4}));
    EXPECT_FALSE(P::EmitterList::RemoveById(*runtime, 3));
    // Removal by id ignores live particles: id 5, which RemoveFinished spared twice, goes at once.
    // An id that is already gone just returns false.
    EXPECT_TRUE(P::EmitterList::RemoveById(*runtime, 5));
    EXPECT_EQ(P::ParticlePool::Mask().words[0], 0u) << "removal gives the blocks back";
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{1, 4}));
}

TEST(ParticleRuntime, RemovalDuringAWalkWaitsForTheLastSnapshot) {
    const auto runtime = P::MakeRuntime();
    P::EmitterSet::Reset(*runtime, 0, 4, 4, false);
    for (std::uint32_t id = 2; id <= 4; ++id)
        Add(*runtime, id, 4, false);
    std::vector<std::uint32_t> visited;
    {
        P::InstanceSnapshot outer(runtime);
        {
            // Two snapshots at once raise the depth to 2. The end of the inner one must not free
            // anything the outer one can still reach.
            P::InstanceSnapshot inner(runtime);
            // The snapshot keeps its four entries while the runtime's own list shrinks, so the
            // index remains valid and nobody is skipped or visited twice. Live gives null for an
            // entry removed since, which is why each one is tested before use.
            for (std::size_t i = 0; i < inner.size(); ++i) {
                P::Instance* instance = inner.Live(i);
                if (!instance)
                    continue;
                visited.push_back(instance->id);
                if (instance->id == 2) {
                    // Removes the instance that is next in the walk. It leaves the runtime's list
                    // now but goes to the retired list instead of being destroyed.
                    EXPECT_TRUE(P::EmitterList::RemoveById(*runtime, 3));
                    P::EmitterSet::Clear(nullptr);
                }
            }
        }
        EXPECT_EQ(runtime->retired.size(), 1u) << "the outer snapshot is still out";
        // The removed instance is still readable through the outer snapshot (freed memory would fail
        // under the address sanitizer).
        const P::Instance* removed = *(outer.begin() + 2);
        EXPECT_EQ(removed->id, 3u);
        EXPECT_EQ(outer.Live(2), nullptr);
        // The three remaining instances join id 3 in the retired list, which makes 4, and the
        // outer snapshot can still read them.
        P::EmitterSet::Clear(runtime.get());
        EXPECT_EQ(runtime->retired.size(), 4u);
        EXPECT_EQ((*outer.begin())->id, 1u);
    }
    EXPECT_EQ(visited, (std::vector<std::uint32_t>{1, 2, 4}));
    // The end of the last snapshot brings the depth to 0, and only then are the retired instances
    // freed.
    EXPECT_TRUE(runtime->retired.empty());
    EXPECT_EQ(runtime->snapshotDepth, 0u);
    EXPECT_GE(runtime->spare.capacity(), 4u) << "the storage serves the next snapshot";
    EXPECT_TRUE(runtime->spare.empty());
}

TEST(ParticleRuntime, TriggeredIdsWrapToTwo) {
    InstanceIdScope ids{0x7FFFFFE};
    // 0x7FFFFFF is the highest id handed out. The next one is 2, skipping 0 and also 1, the id
    // that a reset gives to its first instance.
    EXPECT_EQ(P::TakeInstanceId(), 0x7FFFFFEu);
    EXPECT_EQ(P::TakeInstanceId(), 0x7FFFFFFu);
    EXPECT_EQ(P::TakeInstanceId(), 2u);
    EXPECT_EQ(P::TakeInstanceId(), 3u);
}

TEST(ParticleRuntime, ObjectsWithParticleVisualsGetRuntimes) {
    WorldBuilder world;
    P::Definition& definition = DefinitionBuilder{16}.InstanceLimit(3).Build();
    vur::ziz::GameObject& shown = ShowParticles(world.Object(0x5000).Enter(), definition);
    vur::ziz::GameObject& plain = world.Object(0x5000).Enter();
    // Creates a runtime only for an object whose visual holds particles; the plain object and null
    // are accepted and left without one.
    P::SyncRuntime(&shown);
    P::SyncRuntime(&plain);
    P::SyncRuntime(nullptr);
    const std::shared_ptr<P::Runtime> runtime = P::GetRuntime(&shown);
    ASSERT_NE(runtime, nullptr);
    // The limit of 3 only sets the capacity; the runtime still starts with a single instance.
    EXPECT_EQ(runtime->instanceCapacity, 3u);
    EXPECT_EQ(runtime->instances.size(), 1u);
    EXPECT_EQ(P::GetRuntime(&plain), nullptr);
    EXPECT_EQ(P::DefinitionOf(&shown), &definition);
    EXPECT_EQ(P::DefinitionOf(&plain), nullptr);
    // The local shared pointer keeps the runtime alive here, so the null below comes from its
    // shut-down state and not from its destruction.
    P::EmitterSet::Shutdown(runtime.get());
    EXPECT_EQ(P::GetRuntime(&shown), nullptr) << "a shut-down runtime is not handed out";
}

} // namespace
