/*
 * Swaps in a fresh rewind recorder for the life of a scope and steps it by hand. Recording moves
 * game time and runs logic steps, while rewinding runs world steps until the recorder's state says
 * it is over.
 */
#include "support/RewindFixtures.h"

#include "core/AppState.h"

namespace Karnwick::Testing {

namespace Rewind = Engine::World::Rewind;

RecorderScope::RecorderScope(std::int64_t startMicros)
    : savedClock_(Engine::Core::Clock::Data()), savedHooks_(Rewind::Hooks()),
      savedTimeScale_(Engine::Core::App().timeScale) {
    auto clock = std::make_unique<Rewind::Clock>();
    clock->frameCount = Engine::Core::CurrentGame() == 0 ? 26 : 21;
    clock->entries.reserve(20);
    saved_ = Rewind::Install(std::move(clock));
    Rewind::Hooks() = {};
    Rewind::SetObjectDestroyer(nullptr);
    Engine::Core::Clock::Data().gameMicros = startMicros;
}

RecorderScope::~RecorderScope() {
    // The test's recorder is destroyed before the saved one is installed in its place.
    Rewind::DestroyRecorder();
    Rewind::Install(std::move(saved_));
    Rewind::Hooks() = savedHooks_;
    Rewind::SetObjectDestroyer(nullptr);
    Engine::Core::Clock::Data() = savedClock_;
    Engine::Core::App().timeScale = savedTimeScale_;
}

void RecorderScope::Record(int steps) {
    for (int i = 0; i < steps; ++i) {
        // Time moves before the step, so the first step already sees the start time plus one step
        // length.
        Engine::Core::Clock::Data().gameMicros += Clock().stepMicros;
        Rewind::LogicStep();
    }
}

// States 3 and 4 count as still rewinding. A result equal to the limit can mean that the rewind
// had not finished.
int RecorderScope::RewindToEnd(int limit) {
    int steps = 0;
    while (steps < limit && (Clock().state == 3 || Clock().state == 4)) {
        Rewind::WorldStep();
        ++steps;
    }
    return steps;
}

float WorldX(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.m[3][0];
}

void SetWorldX(vur::ziz::GameObject& object, float x) {
    object.worldTransform.matrix.m[3][0] = x;
    object.worldTransform.flags.hasTranslation = 1;
}

vur::ziz::GameObject& Recordable(vur::ziz::GameObject& object, std::initializer_list<int> settingBytes) {
    object.animation.aiEnabled = 1;
    // The numbers index the settings directly, so they must be within its range.
    for (int byte : settingBytes)
        object.behaviour.settings[byte] = 1;
    return object;
}

} // namespace Karnwick::Testing
