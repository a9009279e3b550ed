// The time-rewind recorder for a test: a fresh clock record with the current game's frame table, game
// time set to a start, and the recorder, the engine clock, the game's time scale, the registration hooks
// and the object destroyer that were in place put back afterwards. Make it after the WorldBuilder (which sets
// the game) so that it goes before the builder's objects do.
//
//   WorldBuilder world(1);
//   RecorderScope recorder;
//   vur::ziz::GameObject& o = Recordable(world.Object().At(1, 0, 0), {8});  // records positions
//   Engine::World::Rewind::RegisterObject(&o);
//   recorder.Record(60);                                                     // one second of ticks
#pragma once

#include "core/Clock.h"
#include "world/objects/GameObject.h"
#include "world/rewind/Rewind.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

namespace Karnwick::Testing {

class RecorderScope {
public:
    explicit RecorderScope(std::int64_t startMicros = 1'000'000);
    ~RecorderScope();
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;

    Engine::World::Rewind::Clock& Clock() { return *Engine::World::Rewind::Current(); }
    // Moves game time on by the recorder's step length and runs a logic step, `steps` times.
    void Record(int steps);
    // Runs world steps until the rewind ends or `limit` steps were taken; returns the steps taken.
    int RewindToEnd(int limit = 100000);

private:
    std::unique_ptr<Engine::World::Rewind::Clock> saved_;
    Engine::Core::Clock::State savedClock_;
    Engine::World::Rewind::RegistrationHooks savedHooks_;
    float savedTimeScale_;
};

// The x of the object's world position, read and set (the position track records it).
float WorldX(const vur::ziz::GameObject& object);
void SetWorldX(vur::ziz::GameObject& object, float x);

// Gives the object the AI-enabled byte and sets the listed rewind setting bytes (s0 to s15) to 1.
vur::ziz::GameObject& Recordable(vur::ziz::GameObject& object, std::initializer_list<int> settingBytes);

} // namespace Karnwick::Testing
