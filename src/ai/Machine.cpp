#include "ai/Machine.h"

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

// Idle forms until the script machine is built: no scripts, so nothing is due and nothing runs.
void RunDueTimedCalls() {}

void RunInstanceTracks(Instance&) {}

void ClearFunctionTable() {}

IdMap& ObjectIdMap() {
    static IdMap map;
    return map;
}

IdMap& WorldIdMap() {
    static IdMap map;
    return map;
}

void ClearIdMap(IdMap& map) {
    IdMap empty;
    empty.max_load_factor(1.0f);
    empty.rehash(8);
    map.swap(empty);
}

void ClearSavedVariables() {}

void ClearTimedCalls() {}

} // namespace Engine::AI
