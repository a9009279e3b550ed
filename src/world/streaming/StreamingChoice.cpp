/*
 * Picks one streaming zone per call from the player's home world and acts on it. The nearest zone
 * whose sphere holds the player wins, and ActOnZone requests its pack and checks for a crossing.
 * If the player has not crossed, the zone is cached, so that a player who leaves the sphere and
 * passes the plane within one step is still caught on the next call. When neither a near nor a
 * cached zone applies, a pending load just gets its next slice.
 */
#include "world/streaming/StreamingChoice.h"

#include "ai/machine/ValueTypes.h"
#include "multiplayer/Race.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/streaming/Streaming.h"
#include "world/streaming/StreamingZone.h"

#include <algorithm>

namespace Engine::World {

namespace {

using Streaming::StreamingZone;

// The first distance any zone in reach beats.
constexpr float FarthestDistanceSquared = 3.402822e38f;

// Stays squared to match the zones' radiusSquared: an offset of (3, 0, 4) gives 25, which is
// inside a squared radius of 36.
float DistanceSquared(const Math::Vec3& a, const Math::Vec3& b) {
    const Math::Vec3 d = a - b;
    return Math::Dot(d, d);
}

const vur::ziz::GameObject* LiveOwner(const StreamingZone& zone) {
    return zone.ownerToken ? Objects::LiveFromToken(zone.ownerToken) : nullptr;
}

// A zone whose owner is gone always counts.
bool RaceCounts(const Multiplayer::RaceHooks* hooks, const StreamingZone& zone) {
    if (!hooks || !hooks->zoneCondition)
        return true;
    const vur::ziz::GameObject* owner = LiveOwner(zone);
    return !owner || hooks->zoneCondition(owner->resourceKey);
}

void NotifyRace(const Multiplayer::RaceHooks* hooks, std::uint32_t ownerKey) {
    if (hooks && hooks->zoneEntered)
        hooks->zoneEntered(ownerKey);
}

// Compares addresses only and never reads the zone, so a cached pointer can be tested even after
// its zone is gone.
bool Lists(const vur::ziz::WorldContainer& world, const StreamingZone* zone) {
    return std::any_of(world.streamingZones.begin(), world.streamingZones.end(),
                       [zone](const std::unique_ptr<StreamingZone>& listed) { return listed.get() == zone; });
}

// Streams the zone's pack; when the player has passed through its entry plane, applies it and moves the
// player into the zone's world. Works on a copy: the messages and the load may remove the zone.
void ActOnZone(const Multiplayer::RaceHooks* hooks, const StreamingZone& zone, std::uint32_t playerToken) {
    const StreamingZone copy = zone;
    Streaming::RequestNearbyPack(copy.packKey, copy.teardownYield != 0);
    // The player is looked up from its token after the request and again after the load, so no
    // object pointer is carried across either.
    const vur::ziz::GameObject* player = Objects::LiveFromToken(playerToken);
    if (!player || !copy.PlayerCrossed(*player)) {
        // Caches the address of the listed zone; the local copy ends with this call.
        Streaming::CachedZone() = &zone;
        return;
    }
    if (hooks) {
        const vur::ziz::GameObject* owner = LiveOwner(copy);
        // A zone whose owner is gone reports key 0.
        NotifyRace(hooks, owner ? owner->resourceKey : 0);
    }
    copy.SendEnterMessages();
    Streaming::RequestWorld(copy.packKey);
    // Looked up after the request, so that a world which the load brings in can be found. If there
    // is none, the player keeps its home world.
    if (auto* home = Containers::FindByKey(copy.homeWorldKey))
        if (vur::ziz::GameObject* moved = Objects::LiveFromToken(playerToken))
            moved->homeWorld = home;
    Streaming::ForgetCachedZone();
}

void ChooseStreaming(const Multiplayer::RaceHooks* hooks) {
    const std::uint32_t playerToken = AI::Designated.slot[0];
    const vur::ziz::GameObject* player = Objects::LiveFromToken(playerToken);
    if (!player || !player->homeWorld)
        return;
    const vur::ziz::WorldContainer& home = *player->homeWorld;
    const Math::Vec3 position = Streaming::PlayerPosition(*player);

    const StreamingZone* nearest = nullptr;
    float best = FarthestDistanceSquared;
    for (const std::unique_ptr<StreamingZone>& zone : home.streamingZones) {
        if (!zone || !RaceCounts(hooks, *zone))
            continue;
        const float distance = DistanceSquared(zone->centre, position);
        // Both tests are strict: a player exactly on the sphere is outside, and of two equally
        // near zones the earlier one stays. With squared distances 25 and 16 and squared radii 36
        // and 9, the second zone is nearer but out of reach, so the first wins.
        if (zone->radiusSquared > distance && distance < best) {
            best = distance;
            nearest = zone.get();
        }
    }
    if (nearest) {
        ActOnZone(hooks, *nearest, playerToken);
        return;
    }

    const StreamingZone* cached = Streaming::CachedZone();
    // The list test must come first, since the cached zone may have been removed or belong to
    // another world.
    if (cached && Lists(home, cached)) {
        const bool keep = RaceCounts(hooks, *cached) && cached->PlayerCrossed(*player);
        if (keep) {
            if (hooks)
                if (const vur::ziz::GameObject* owner = LiveOwner(*cached))
                    NotifyRace(hooks, owner->resourceKey);
            ActOnZone(hooks, *cached, playerToken);
            return;
        }
    }
    Streaming::ForgetCachedZone();
    // No pack was requested in this step, so a load already under way gets its time here.
    Streaming::Continue();
}

} // namespace

void UpdateStreamingFromPlayer(const Multiplayer::RaceHooks& hooks) {
    ChooseStreaming(&hooks);
}

void UpdateStreamingFromPlayerUnchecked() {
    // Without hooks every zone counts and no race is told.
    ChooseStreaming(nullptr);
}

} // namespace Engine::World
