// The AI pass of one world within the world step: the due AI messages first, then the AI instance of
// every eligible object of the world's AI list, each once, parents before their children.
//
// The world and every object keep a parity byte: an object whose byte equals the world's has not run in
// this pass; running it (or skipping it for good in this pass) flips the object's byte, and the end of the
// pass flips the world's. An object that a pass skips keeps its byte, so the next pass takes it for run
// and skips it too; it is eligible again in the pass after that.
//
// Main thread only. Scripts run from here may add or remove objects: the list's length is read again
// before every entry.
#pragma once

#include <cstdint>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::AI {
struct Instance;
}

namespace Engine::World {

// The resource key of the deck music trigger, whose AI state the pass logs when it first meets it.
inline constexpr std::uint32_t DeckMusicTriggerKey = 0x0BC04784;

struct WorldAIState {
    std::uint8_t passCounter = 0; // one more per pass, wrapping
    std::uint8_t passRunning = 0; // set by the per-world update around the pass
    // The trigger object logged last (compared only, never followed); kept across passes and worlds.
    const vur::ziz::GameObject* lastLoggedTrigger = nullptr;
    // Runs an instance's tracks; false: a track aborted and the pass stops.
    bool (*runTracks)(AI::Instance* instance) = nullptr;
};
// The pass's state; runTracks starts as AI::RunInstanceTracks (tests put another runner in).
WorldAIState& AIPassState();

// Runs the world's AI pass; returns the world's new parity (the inverse of the one it started with).
bool RunWorldAI(vur::ziz::WorldContainer& world);

} // namespace Engine::World
