// The script machine's services that the shell drives: timed calls, instance tracks, the hooks'
// current-caller records, the script-event gate and the machine's tables.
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
// Runs an instance's five timed tracks.
void RunInstanceTracks(Instance& instance);
// Deletes all function descriptors and clears the call-descriptor stack.
void ClearFunctionTable();

using IdMap = std::unordered_map<std::uint32_t, std::uint32_t>;
// The machine's two id maps.
IdMap& ObjectIdMap();
IdMap& WorldIdMap();
// Re-creates the map empty.
void ClearIdMap(IdMap& map);

// The saved AI-variable map and the timed-call map.
void ClearSavedVariables();
void ClearTimedCalls();

} // namespace Engine::AI
