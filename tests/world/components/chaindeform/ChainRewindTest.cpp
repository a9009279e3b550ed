// The chain across re-binding, drawing, the frame cache and time rewind: the rest pose, the deformed mesh
// copy, the per-step call of the effects pass, the recorded snapshots and the positions played back.
#include "animation/channels/ChannelSet.h"
#include "animation/channels/EventKeys.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/ChainDeformationSection.h"
#include "support/RewindFixtures.h"
#include "support/WaveTrailKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/frame/ObjectEffectsPass.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Karnwick::Testing;
namespace Chain = Engine::World::ChainDeformation;
namespace C = Engine::World::Components;
using Engine::Animation::KeyRecord;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// One chain tick in seconds. Two halves add up to exactly this double, which lets a test expect an
// accumulator of exactly 0.
constexpr double OneTick = 1.0 / 30.0;

// A straight chain whose points rest at z 0, with gravity along negative z. A test can therefore
// tell a stepped chain from a resting one by the z of point 1.
ChainDeformationSection Sagging(std::size_t n) {
    ChainDeformationSection s;
    s.points = StraightChain(n, 1.0f);
    s.segmentLength = 1.0f;
    s.gravity = {0.0f, 0.0f, -25.0f};
    return s;
}

// The cast is not checked at run time, so it relies on this slot holding a chain snapshot. An
// empty slot gives null, and the returned pointer shares ownership with the key.
std::shared_ptr<Chain::Snapshot> SnapshotOf(const KeyRecord& key) {
    return std::static_pointer_cast<Chain::Snapshot>(key.Part(KeyRecord::ChainDeformationPart));
}

// A recorded entry of the positions, lasting the frames.
KeyRecord Entry(std::vector<Vec3> positions, std::uint16_t frames) {
    KeyRecord key(frames, 0);
    auto snapshot = std::make_shared<Chain::Snapshot>();
    snapshot->positions = std::move(positions);
    key.Snapshot().shared[KeyRecord::ChainDeformationPart] = std::move(snapshot);
    return key;
}

TEST(ChainRewind, ReBindingPutsTheRestPoseBackAndMarksTheDrawWords) {
    WorldBuilder world(0);
    GameObject& owner = world.Object().Enter().Get();
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(4));
    EXPECT_EQ(owner.bytes.drawWords[0] & 0x4, 0x4);
    EXPECT_EQ(owner.bytes.drawWords[1] & 0x4, 0x4);
    // A quarter of a second is 7.5 ticks, so the step moves the points and also leaves part of a
    // tick in the accumulator for the rebinding to clear.
    Chain::StepObject(&owner, &world.World(), 0.25);
    chain.restored = 1;
    // Without real movement, the comparisons with the rest pose would pass even if rebinding did
    // nothing.
    ASSERT_NE(chain.positions[1].z, 0.0f);
    ASSERT_NE(chain.accumulator, 0.0);

    C::RebindModifier(&owner, owner.modifiers[0]);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(chain.positions[i].z, chain.restPoints[i].z) << i;
        EXPECT_EQ(chain.previous[i].z, chain.restPoints[i].z) << i;
        EXPECT_EQ(chain.displacement[i].z, 0.0f) << i;
    }
    EXPECT_EQ(chain.restored, 0);
    EXPECT_EQ(chain.accumulator, 0.0);
}

// A binding names a chain point and a weight between it and the next. The first vertex lies
// halfway between points 1 and 2, so it moves by 0.5 * (0.5, 0, -1) + 0.5 * (0, 0, -3) = (0.25, 0,
// -2), from (1, 2, 3) to (1.25, 2, 1).
TEST(ChainDraw, TheMeshCopyGainsTheDisplacementOfBoundVerticesOnly) {
    WorldBuilder world(0);
    GameObject& owner = world.Object().Enter().Get();
    ChainDeformationSection s = Sagging(5);
    s.meshBinding = {{1, 0.5f}, {4, 0.0f}}; // point 4 has no following point; the third vertex no binding
    Chain::Deformation& chain = AddChainDeformation(owner, s);
    chain.displacement[1] = {0.5f, 0.0f, -1.0f};
    chain.displacement[2] = {0.0f, 0.0f, -3.0f};
    chain.displacement[4] = {0.0f, 0.0f, -7.0f};
    Engine::Resource::MeshRecord mesh;
    mesh.vertexCount = 3;
    mesh.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};

    std::vector<float> out;
    ASSERT_TRUE(Chain::Deform(&owner, mesh, out, nullptr));
    EXPECT_EQ(out, (std::vector<float>{1.25f, 2, 1, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(mesh.positions[2], 3.0f) << "the mesh itself is left alone";

    struct Case {
        const char* name;
        std::int32_t vertexCount;
        std::uint32_t flags;
    };
    // Each case must be refused with the output list left as it was. Four vertices would need 12
    // floats and the mesh has 9. The last two have a valid count, so their flags cause the
    // refusal.
    for (const Case& c :
         {Case{"fewer than three floats per vertex", 4, 0u}, Case{"a negative vertex count", -1, 0u},
          Case{"held", 3, C::ModifierHeld}, Case{"a state-group bit", 3, C::ModifierActive}}) {
        mesh.vertexCount = c.vertexCount;
        // Assigned and not or-ed, so no bit carries over from the previous case.
        owner.modifiers[0]->flags = c.flags;
        std::vector<float> untouched{42.0f};
        EXPECT_FALSE(Chain::Deform(&owner, mesh, untouched, nullptr)) << c.name;
        EXPECT_EQ(untouched, std::vector<float>{42.0f}) << c.name;
    }
}

// A mesh wave on the same object is added in modifier order over the whole mesh (a mesh record has no
// range tables); an emitted copy's snapshot waves with its own deformer copies instead.
TEST(ChainDraw, MeshWavesAreAddedAfterTheDisplacementAndASnapshotTakesTheirPlace) {
    namespace Wave = Engine::FX::WaveDeformation;
    WorldBuilder world(0);
    GameObject& owner = world.Object().Enter().Get();
    ChainDeformationSection s = Sagging(5);
    s.meshBinding = {{1, 0.5f}, {4, 0.0f}};
    Chain::Deformation& chain = AddChainDeformation(owner, s);
    chain.displacement[1] = {0.5f, 0.0f, -1.0f};
    chain.displacement[2] = {0.0f, 0.0f, -3.0f};
    Engine::Resource::MeshRecord mesh;
    mesh.vertexCount = 3;
    mesh.positions = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<float> chainOnly;
    ASSERT_TRUE(Chain::Deform(&owner, mesh, chainOnly, nullptr));

    C::Modifier& m = AddKindModifier(owner, Wave::Kind);
    Wave::Deformer& deformer = *C::PayloadAs<Wave::Deformer>(m);
    deformer.axisMode = 3;
    deformer.amplitude = 0.5f;
    deformer.phase = 1.0f;
    std::vector<float> expected = chainOnly;
    // The expected list comes from the same wave function, applied on top of the chain's result.
    // The test therefore checks how Deform combines the two effects, not the shape of the wave.
    Wave::Apply(deformer, &mesh, 0, 3, expected);
    ASSERT_NE(expected, chainOnly) << "the wave moves the vertices";
    std::vector<float> out;
    ASSERT_TRUE(Chain::Deform(&owner, mesh, out, nullptr));
    EXPECT_EQ(out, expected);

    Wave::Snapshot copies;
    copies.deformers.push_back(deformer);
    // The copy's phase differs from the modifier's 1.0, so a result made from the wrong deformer
    // can be told apart.
    copies.deformers[0].phase = 2.5f;
    expected = chainOnly;
    Wave::Apply(copies.deformers[0], &mesh, 0, 3, expected);
    ASSERT_TRUE(Chain::Deform(&owner, mesh, out, &copies));
    EXPECT_EQ(out, expected) << "the snapshot's copy waves in place of the modifier's";

    m.flags |= C::ModifierSuspended;
    ASSERT_TRUE(Chain::Deform(&owner, mesh, out, nullptr));
    EXPECT_EQ(out, chainOnly) << "a switched-off wave adds nothing";
}

// Running one context twice must count as one step, which leaves half a tick and no completed one.
// The second context brings the other half, so one whole tick is spent and the points move.
TEST(ChainFrameCache, TheEffectsPassStepsADrawnChainOncePerStep) {
    WorldBuilder world(0);
    // The sender is not local to this test, so it is put back at the end. An ASSERT in between
    // could return early and skip that.
    Engine::World::ObjectEventSender savedSender = Engine::World::EffectsEventSender();
    Engine::World::EffectsEventSender() = [](GameObject*, std::int32_t, bool) { return true; };
    GameObject& owner =
        world.Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Visual).Enter().Get();
    Engine::Resource::GraphicObject mesh{Engine::Resource::GraphicMesh};
    owner.visual->graphicTree = &mesh;
    world.World().ListForDrawing(&owner);
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(4));

    Engine::World::EffectsStepContext context(OneTick / 2, 10.0, 640, 480, true);
    Engine::World::RunObjectEffectsPass(context, world.World());
    Engine::World::RunObjectEffectsPass(context, world.World()); // the same step: nothing more
    EXPECT_DOUBLE_EQ(chain.accumulator, OneTick / 2);
    Engine::World::EffectsStepContext next(OneTick / 2, 10.0, 640, 480, true);
    Engine::World::RunObjectEffectsPass(next, world.World());
    EXPECT_EQ(chain.accumulator, 0.0);
    EXPECT_LT(chain.positions[1].z, 0.0f);

    // The graphic is declared after the world and so is destroyed before it. Clearing the pointer
    // keeps the visual from referring to a dead object while the world is torn down.
    owner.visual->graphicTree = nullptr;
    Engine::World::EffectsEventSender() = savedSender;
}

TEST(ChainRewind, CaptureMakesASixthKindEntryWithASnapshotOfThePositions) {
    WorldBuilder world(0);
    GameObject& owner = world.Object().Enter().Get();
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(4));
    Chain::StepObject(&owner, &world.World(), 2 * OneTick);

    KeyRecord key(12, 4097);
    std::vector<std::uint8_t> bytes(40, 0xEE);
    // The capture attaches a new snapshot to the key, and CopyPositions then works on that same
    // key, so this order has to be kept.
    ASSERT_TRUE(Chain::CaptureSnapshot(key, bytes, &owner));
    Chain::CopyPositions(key, &owner);
    EXPECT_EQ(key.flags, 0x1000);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{8, 0, 6, 0, 0, 0, 0, 0}));
    // The key points into the caller's buffer and has no copy of it, so the buffer must outlive
    // the key's use.
    EXPECT_EQ(key.record, bytes.data());
    EXPECT_EQ(key.recordLength, 8u);
    EXPECT_EQ(Engine::Animation::EventSubKind(key), 6u);
    const std::shared_ptr<Chain::Snapshot> snapshot = SnapshotOf(key);
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->positions.size(), 4u);
    EXPECT_EQ(snapshot->positions[1].z, chain.positions[1].z);

    // Another capture makes a new snapshot: the recorded one keeps its positions.
    Chain::StepObject(&owner, &world.World(), OneTick);
    ASSERT_TRUE(Chain::CaptureSnapshot(key, bytes, &owner));
    // The local pointer keeps the first snapshot alive, so its address cannot be reused and
    // unequal pointers do mean two snapshots.
    EXPECT_NE(SnapshotOf(key), snapshot);

    KeyRecord none;
    std::vector<std::uint8_t> noBytes;
    EXPECT_FALSE(Chain::CaptureSnapshot(none, noBytes, &world.Object().Enter().Get())) << "no chain";
}

// Records the object at rest, steps it one tick and records again. The newest entry must then hold
// the sagging positions, and the check for a z below 0 rules out the rest pose.
TEST(ChainRewind, TheRecorderKeepsTheChainPositions) {
    WorldBuilder world(0);
    RecorderScope recorder;
    GameObject& owner = Recordable(world.Object(vur::ziz::ObjectFlags::Behaviour).Enter(), {6});
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(4));
    Engine::World::Rewind::RegisterObject(&owner);
    recorder.Record(2);
    Chain::StepObject(&owner, &world.World(), OneTick);
    recorder.Record(30);

    Engine::World::Rewind::Entry* entry = Engine::World::Rewind::FindEntry(&owner);
    ASSERT_NE(entry, nullptr);
    Engine::World::Rewind::HistoryRing* ring = entry->Ring(Engine::World::Rewind::Tracks::ChainDeformation);
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(ring->Last(), nullptr);
    const std::shared_ptr<Chain::Snapshot> snapshot = SnapshotOf(ring->KeyOf(*ring->Last()));
    ASSERT_NE(snapshot, nullptr);
    ASSERT_EQ(snapshot->positions.size(), 4u);
    EXPECT_EQ(snapshot->positions[1].z, chain.positions[1].z);
    EXPECT_LT(snapshot->positions[1].z, 0.0f);
    Engine::World::Rewind::UnregisterObject(&owner);
}

// The first case shows that entries count 60 frames to a second: six frames last 0.1 s, so 0.05 s
// is halfway and z lies midway between -2 and -4, at -3.
TEST(ChainRewind, PlaybackInterpolatesBetweenEntriesOfTheSamePointCount) {
    WorldBuilder world(0);
    GameObject& owner = world.Object().Enter().Get();
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(3));
    const std::vector<Vec3> a = {{0, 0, 0}, {0, 1, -2}, {0, 2, 0}};
    const std::vector<Vec3> b = {{0, 0, 0}, {0, 1, -4}, {0, 2, 0}};
    struct Case {
        const char* name;
        std::uint16_t frames;
        float seconds;
        std::vector<Vec3> second;
        bool noSecond;
        float expected;
    };
    const Case cases[] = {
        {"halfway through six frames", 6, 0.05f, b, false, -3.0f},
        {"no duration takes the second", 0, 0.05f, b, false, -4.0f},
        {"another point count is ignored", 6, 0.05f, {{0, 0, 0}, {0, 1, -8}}, false, -1.0f},
        {"no second entry", 6, 0.05f, b, true, -1.0f},
    };
    for (const Case& c : cases) {
        // This value appears in none of the entries, so finding it afterwards means nothing was
        // written. The last two cases expect that: without a usable second entry, the first is not
        // applied either.
        chain.positions[1].z = -1.0f;
        const KeyRecord from = Entry(a, c.frames);
        const KeyRecord to = Entry(c.second, 6);
        Chain::InterpolateSnapshot(from, c.noSecond ? nullptr : &to, &owner, c.seconds);
        EXPECT_FLOAT_EQ(chain.positions[1].z, c.expected) << c.name;
    }
}

TEST(ChainRewind, DuringPlaybackTheChainRestsAndSwapsItsListsOnTheFirstTickAfter) {
    WorldBuilder world(0);
    RecorderScope recorder;
    GameObject& owner = world.Object().Enter().Get();
    Chain::Deformation& chain = AddChainDeformation(owner, Sagging(3));
    chain.accumulator = 0.01;
    chain.positions[1] = {0.5f, 1.0f, -2.0f}; // as a played-back entry leaves it

    // In this playback state the step runs no tick. It copies the positions to the previous list,
    // drops the leftover time and measures displacement from the rest point: (0.5, 1, -2) minus
    // (0, 1, 0) gives (0.5, 0, -2).
    recorder.Clock().state = 3;
    Chain::StepObject(&owner, &world.World(), OneTick);
    EXPECT_EQ(chain.restored, 1);
    EXPECT_EQ(chain.accumulator, 0.0);
    EXPECT_EQ(chain.previous[1].z, -2.0f);
    EXPECT_EQ(chain.displacement[1].x, 0.5f);
    EXPECT_EQ(chain.displacement[1].y, 0.0f);
    EXPECT_EQ(chain.displacement[1].z, -2.0f);

    recorder.Clock().state = 1;
    // This tick leaves the two lists exchanged, so code that reads positions straight afterwards
    // still gets the played-back -2, while the newly computed point is in previous.
    Chain::StepObject(&owner, &world.World(), OneTick);
    EXPECT_EQ(chain.restored, 0);
    EXPECT_EQ(chain.positions[1].z, -2.0f) << "the positions before the tick";
    EXPECT_NE(chain.previous[1].z, -2.0f) << "the tick's result";
}

} // namespace
