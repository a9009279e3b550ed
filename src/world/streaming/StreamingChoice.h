// The choice, once per fixed step, of the world pack the player needs: the streaming zone nearest to the
// player streams its pack, and passing through a zone's entry plane applies it at once.
#pragma once

namespace Engine::Multiplayer {
struct RaceHooks;
}

namespace Engine::World {

// While a race runs: zones that the race does not count are skipped, and it is told of every zone entered.
void UpdateStreamingFromPlayer(const Multiplayer::RaceHooks& hooks);
void UpdateStreamingFromPlayerUnchecked();

} // namespace Engine::World
