// The streaming choice of each step, with a running streamer and a scripted pack load: the nearest zone in
// reach streams its pack with 4 ms slices, ties go to the first zone, a given-up zone leaves the loader its
// 2 ms slice, the race skips the zones it does not count, and crossing a zone's plane messages its objects
// and applies its pack at once.

#include "world/streaming/StreamingChoice.h"

#include "ai/machine/ValueTypes.h"
#include "ai/objects/MessageInbox.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "multiplayer/Race.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingFlags.h"
#include "world/streaming/StreamingZone.h"
#include "world/streaming/WorldStreamer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

namespace Streaming = Engine::World::Streaming;
using Engine::Math::Vec3;
using Streaming::StreamingZone;

std::uint64_t ticks = 0;
std::uint64_t ReadTicks() {
    return ticks;
}

// A long background load: 50 units of a millisecond with a budget check after each.
std::vector<std::uint32_t> loads;
vur::ziz::WorldContainer* LongPackLoad(std::uint32_t key, bool) {
    loads.push_back(key);
    for (int i = 0; i < 50; ++i) {
        ticks += 1'000'000;
        Streaming::YieldIfOverBudget();
    }
    return nullptr;
}

// The race counts no zone whose owner has this resource key, and keeps the keys of entered zones.
constexpr std::uint32_t UncountedOwnerKey = 0x0B000001;
std::vector<std::uint32_t> entered;
bool Counts(std::uint32_t ownerKey) {
    return ownerKey != UncountedOwnerKey;
}
void Entered(std::uint32_t ownerKey) {
    entered.push_back(ownerKey);
}

class StreamingChoiceThreadedTest : public ::testing::Test {
protected:
    void SetUp() override {
        loads.clear();
        entered.clear();
        ticks = 1'000'000'000;
        Engine::Core::Clock::SetTickSourceForTesting(&ReadTicks);
        Streaming::SetPackLoaderForTesting(&LongPackLoad);
        savedDesignated = Engine::AI::Designated;
        savedLoading = Engine::Core::App().loadingActive;
        Engine::Core::App().loadingActive = false;
        savedClock = Engine::Core::Clock::Data();
        Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player.Get());
        hooks.zoneCondition = &Counts;
        hooks.zoneEntered = &Entered;
        ASSERT_TRUE(Streaming::Start(&world.World()));
    }
    void TearDown() override {
        Streaming::Stop();
        Streaming::ForgetCachedZone();
        world.World().ReleaseStreamingZones();
        Engine::Core::Clock::Data() = savedClock;
        Engine::Core::App().loadingActive = savedLoading;
        Engine::AI::Designated = savedDesignated;
        Streaming::FirstPackPending() = false;
        Streaming::ClearScriptFunctionsOnNextPack() = false;
        Streaming::WorldRewindAllowed() = false;
        Streaming::SetPackLoaderForTesting(nullptr);
        Engine::Core::Clock::SetTickSourceForTesting(nullptr);
    }

    // A zone around a centre with the entry plane z = 0 facing +z and the box x, z in [-1, 1].
    StreamingZone& Zone(std::uint32_t packKey, const Vec3& centre, float radius, std::uint32_t ownerKey = 0) {
        auto zone = std::make_unique<StreamingZone>();
        zone->centre = centre;
        zone->radiusSquared = radius * radius;
        zone->normal = {0, 0, 1};
        zone->SetBox({-1, 0, -1}, {1, 1, 1});
        zone->packKey = packKey;
        if (ownerKey) {
            vur::ziz::GameObject& owner = world.Object();
            owner.resourceKey = ownerKey;
            zone->ownerToken = Engine::World::Objects::TokenOf(&owner);
        }
        world.World().streamingZones.push_back(std::move(zone));
        return *world.World().streamingZones.back();
    }
    void PlayerAt(const Vec3& position) { player->worldTransform.matrix.SetAxis(3, position); }
    static Streaming::WorldStreamer& Streamer() { return *Streaming::CurrentStreamer(); }

    Karnwick::Testing::WorldBuilder world{0};
    Karnwick::Testing::ObjectBuilder player = world.Object();
    Engine::Multiplayer::RaceHooks hooks;
    Engine::AI::DesignatedObjects savedDesignated;
    Engine::Core::Clock::State savedClock;
    bool savedLoading = false;
};

TEST_F(StreamingChoiceThreadedTest, TheNearestZoneInReachStreamsWithNearbySlicesAndTiesGoFirst) {
    Zone(0x47000001, {0, 0.5f, -9}, 2.0f); // out of reach
    Zone(0x47000002, {-1, 0.5f, -4}, 5.0f);
    Zone(0x47000003, {1, 0.5f, -4}, 5.0f); // as near as the one before
    PlayerAt({0, 0.5f, -4});
    for (int step = 0; step < 3; ++step) {
        Engine::World::UpdateStreamingFromPlayerUnchecked();
        EXPECT_EQ(Streamer().requestedPack, 0x47000002u);
        EXPECT_EQ(Streamer().sliceLength, Streaming::NearbySliceNs);
    }
    EXPECT_EQ(loads, std::vector<std::uint32_t>{0x47000002});
    EXPECT_FALSE(Streamer().idle.load());
    EXPECT_EQ(Streaming::CachedZone(), world.World().streamingZones[1].get());

    // Out of every sphere, behind the cached zone's plane: the zone is given up and the load goes on in
    // 2 ms slices.
    PlayerAt({0, 0.5f, -20});
    Engine::World::UpdateStreamingFromPlayerUnchecked();
    EXPECT_EQ(Streaming::CachedZone(), nullptr);
    EXPECT_EQ(Streamer().sliceLength, Streaming::IdleSliceNs);
    EXPECT_EQ(Streamer().requestedPack, 0x47000002u);
}

TEST_F(StreamingChoiceThreadedTest, TheRaceSkipsZonesItDoesNotCount) {
    Zone(0x47000011, {0, 0.5f, -4}, 5.0f, UncountedOwnerKey);
    Zone(0x47000012, {0, 0.5f, -3}, 5.0f, 0x0B000002);
    PlayerAt({0, 0.5f, -4});
    Engine::World::UpdateStreamingFromPlayer(hooks);
    EXPECT_EQ(Streamer().requestedPack, 0x47000012u);
    Engine::World::UpdateStreamingFromPlayerUnchecked();
    EXPECT_EQ(Streamer().requestedPack, 0x47000011u);
    EXPECT_TRUE(entered.empty());
}

TEST_F(StreamingChoiceThreadedTest, CrossingTheEntryPlaneMessagesTheZoneAndAppliesItsPack) {
    StreamingZone& zone = Zone(0x47000021, {0, 0.5f, 0}, 5.0f, 0x0B000003);
    vur::ziz::GameObject& listener = world.Object(0x8000 | 0x2000);
    listener.animation.aiEnabled = 1;
    listener.state.active = 1;
    vur::ziz::GameObject& asleep = world.Object(0x8000 | 0x2000); // not active: gets nothing
    asleep.animation.aiEnabled = 1;
    zone.objects = {Engine::World::Objects::TokenOf(&listener), Engine::World::Objects::TokenOf(&asleep),
                    0x7FFFFFFC};

    PlayerAt({0, 0.5f, -0.5f});
    Engine::World::UpdateStreamingFromPlayer(hooks); // near, not through: cached
    EXPECT_EQ(Streaming::CachedZone(), &zone);
    EXPECT_EQ(listener.resourceSlots.inbox->count, 0u);

    PlayerAt({0, 0.5f, 0.5f});
    Engine::World::UpdateStreamingFromPlayer(hooks);
    EXPECT_EQ(entered, std::vector<std::uint32_t>{0x0B000003});
    ASSERT_EQ(listener.resourceSlots.inbox->count, 1u);
    const Engine::AI::Message& message = listener.resourceSlots.inbox->slots[0];
    EXPECT_EQ(message.id, 206u);
    EXPECT_EQ(message.argument, 0x47000021u);
    EXPECT_EQ(message.kind, 2u);
    EXPECT_EQ(message.subject, 0u);
    EXPECT_EQ(asleep.resourceSlots.inbox->count, 0u);
    // The pack was loaded to the end while the step waited.
    EXPECT_TRUE(Streamer().idle.load());
    EXPECT_EQ(Streamer().loadedPack, 0x47000021u);
    EXPECT_EQ(Streaming::CachedZone(), nullptr);
}

TEST_F(StreamingChoiceThreadedTest, NoPlayerNoChoice) {
    Zone(0x47000031, {0, 0.5f, 0}, 5.0f);
    Engine::AI::Designated.slot[0] = 0;
    Engine::World::UpdateStreamingFromPlayerUnchecked();
    EXPECT_EQ(Streamer().requestedPack, 0u);
    EXPECT_EQ(Streamer().sliceLength, Streaming::IdleSliceNs);
}

} // namespace
