// The emitter transform history of one frame: captures, records, identity by token and system, the
// renderer's take.
#include "fx/EmitterHistory.h"

#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "support/ParticleKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace Hx = Engine::FX::Particles;
using vur::ziz::GameObject;

// Leaves the history empty and not recording, as a world unload does.
struct HistoryScope {
    HistoryScope() { Reset(); }
    ~HistoryScope() { Reset(); }
    static void Reset() {
        Hx::ClearEmitterHistory();
        Hx::History().recording = false;
    }
};

// The translation sits in the fourth row of the matrix, so At(2) is read back as matrix[3][0] ==
// 2. The flag set here is the one the test finds again as flags == 1.
Engine::World::TransformValue At(float x) {
    Engine::World::TransformValue t;
    t.matrix.SetTranslation({x, 0, 0});
    t.flags.hasTranslation = 1;
    return t;
}

struct HistoryWorld {
    // Only bit 21 of state is looked at, and it becomes the hidden flag. The drawn and active
    // flags are set before SyncRuntime, so the runtime is made for an object already in its final
    // state.
    GameObject& System(std::uint32_t state = 0) {
        Hx::Definition& d = DefinitionBuilder{4}.FlagBytes({Hx::FlagByte::Emitting}).Build();
        d.flagByte = 0x80;
        GameObject& o = ShowParticles(world.Object(0x4000).Enter(), d);
        o.state.drawn = o.state.active = 1;
        o.state.hidden = (state & (1u << 21)) ? 1 : 0;
        Hx::SyncRuntime(&o);
        return o;
    }
    // Members are destroyed in reverse order, so the history is emptied while the world and its
    // objects still exist.
    WorldBuilder world;
    HistoryScope history;
};

TEST(EmitterHistory, RecordsKeepOneEntryPerObjectAndSystem) {
    HistoryWorld w;
    GameObject& a = w.System();
    GameObject& hidden = w.System(1u << 21);
    GameObject unregistered;
    Hx::RecordEmitterTransform(&a, At(1), false);
    EXPECT_TRUE(Hx::History().entries.empty()) << "not recording before a capture";

    // A capture without a world has no systems to list, but it still turns recording on.
    Hx::CaptureEmitterTransforms(nullptr);
    EXPECT_TRUE(Hx::History().recording);
    // The two records of one object fold into one entry: the second overwrites the matrix (1
    // becomes 2) but does not take back the forced mark. The hidden object is refused because its
    // record is not forced.
    Hx::RecordEmitterTransform(&a, At(1), true);
    Hx::RecordEmitterTransform(&a, At(2), false);
    Hx::RecordEmitterTransform(&hidden, At(3), false);
    Hx::StoreEmitterTransform(&unregistered, true, At(4));
    const std::vector<Hx::EmitterHistoryEntry>& entries = Hx::History().entries;
    ASSERT_EQ(entries.size(), 1u) << "the hidden unforced record and the unregistered object are dropped";
    EXPECT_EQ(entries[0].token, Engine::World::Objects::TokenOf(&a));
    EXPECT_EQ(entries[0].matrix[3][0], 2.0f) << "the last transform";
    EXPECT_EQ(entries[0].forced, 1u) << "forced once, forced for the frame";
    EXPECT_EQ(entries[0].flags, 1u);

    // Another system on the same object is a second entry.
    a.visual->emitterSet = Hx::MakeRuntime();
    // The token is the same as before, but the runtime was replaced, and entries are matched on
    // both.
    Hx::RecordEmitterTransform(&a, At(5), false);
    EXPECT_EQ(Hx::History().entries.size(), 2u);

    std::vector<Hx::EmitterHistoryEntry> taken;
    // Taking hands the entries over and ends recording, so later records are dropped until the
    // next capture.
    Hx::TakeEmitterHistory(taken);
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(Hx::History().entries.empty());
    EXPECT_FALSE(Hx::History().recording);
}

TEST(EmitterHistory, ACaptureRecordsTheWorldsSystemsForced) {
    HistoryWorld w;
    GameObject& shown = w.System();
    GameObject& hidden = w.System(1u << 21);
    GameObject& swapped = w.System();
    hidden.worldTransform = At(7);
    vur::ziz::WorldContainer& world = w.world.World();
    for (GameObject* o : {&shown, &hidden, &swapped})
        world.particleSystems.push_back({Engine::World::Objects::TokenOf(o), Hx::GetRuntime(o)});
    swapped.visual->emitterSet = Hx::MakeRuntime();  // no longer the listed system
    Hx::StoreEmitterTransform(&shown, false, At(1)); // last frame's entry goes
    // Three systems are listed and two are recorded: the listed runtime of the third no longer
    // matches the one its object holds.
    Hx::CaptureEmitterTransforms(&world);
    const std::vector<Hx::EmitterHistoryEntry>& entries = Hx::History().entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].token, Engine::World::Objects::TokenOf(&shown));
    EXPECT_EQ(entries[1].token, Engine::World::Objects::TokenOf(&hidden)) << "a capture is always forced";
    EXPECT_EQ(entries[1].matrix[3][0], 7.0f);
    EXPECT_EQ(entries[1].forced, 1u);
    world.particleSystems.clear();
}

} // namespace
