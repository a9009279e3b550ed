// The script machine's services that the shell drives: timed calls, the natives' current-caller records,
// the script-event gate and the saved-variable and id maps. Timed calls and saved variables belong to the
// native library and stay idle until it is built; instance tracks are run by ai/instances/Tracks.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

namespace Engine::AI {

struct Instance;

struct EngineHooks {
    // The current-caller records through which native functions find the calling object.
    void* callerObject = nullptr;
    Instance* callerInstance = nullptr;
    std::uint32_t callerCount = 0;
    std::uint32_t callerDepth = 0;
    bool tracksRunning = false;
};

EngineHooks& CurrentEngineHooks();
void ClearCurrentCaller();

// Lets scripts send events to objects; closed while a world is unloaded.
std::atomic<bool>& ScriptEventGate();

// Runs the timed entries whose time has come.
void RunDueTimedCalls();
using IdHashMap = std::unordered_map<std::uint32_t, std::uint32_t>;
// The machine's object and world id maps.
IdHashMap& ObjectIdMap();
IdHashMap& WorldIdMap();
// Re-creates the map empty.
void ClearIdMap(IdHashMap& map);

// The saved AI-variable map and the timed-call map.
void ClearSavedVariables();
void ClearTimedCalls();

} // namespace Engine::AI
