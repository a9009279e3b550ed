#include "ai/machine/Machine.h"

namespace Engine::AI {

EngineHooks& CurrentEngineHooks() {
    static EngineHooks hooks;
    return hooks;
}

void ClearCurrentCaller() {
    EngineHooks& hooks = CurrentEngineHooks();
    hooks.callerObject = nullptr;
    hooks.callerInstance = nullptr;
    hooks.callerCount = 0;
    hooks.callerDepth = 0;
}

std::atomic<bool>& ScriptEventGate() {
    static std::atomic<bool> gate{true};
    return gate;
}

// Idle form until the native library's timed calls are built: nothing is due and nothing runs.
void RunDueTimedCalls() {}

IdHashMap& ObjectIdMap() {
    static IdHashMap map;
    return map;
}

IdHashMap& WorldIdMap() {
    static IdHashMap map;
    return map;
}

void ClearIdMap(IdHashMap& map) {
    IdHashMap empty;
    empty.max_load_factor(1.0f);
    empty.rehash(8);
    map.swap(empty);
}

void ClearSavedVariables() {}

void ClearTimedCalls() {}

} // namespace Engine::AI
