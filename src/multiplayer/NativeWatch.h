// The watch over the attach native while the player passes from one race section to the next: the
// library slot of native 8155 holds WatchedNativeHandler from the section change until the player has
// attached to the section's mount object, and the watch then follows the section's controller until its
// busy variable reads 0 on two world-running steps in a row. Main thread only.
#pragma once

#include "ai/machine/Node.h"
#include "multiplayer/CourseTable.h"

#include <cstdint>

namespace Engine::Multiplayer {

enum NativeWatchState : std::uint32_t {
    WatchIdle = 0,
    WatchAwaitingAttach = 1, // waiting for the player to attach to the section's mount object
    WatchAttached = 2,
    WatchAwaitingController = 3, // waiting for the section's controller to be idle
    WatchControllerIdleOnce = 4,
};

struct NativeWatchRecord {
    AI::Handler savedHandler = nullptr; // the slot's own handler while the slot holds ours; else null
    std::uint64_t generation = 0;       // every start, end or restart of a watch adds one
    std::uint32_t state = WatchIdle;
    std::uint32_t controllerToken = 0; // the section's loaded controller object, 0 when none
    std::uint32_t mountKey = 0;        // the key of the object the player attaches to
    std::uint32_t controllerKey = 0;   // the resource key of the section's controller object
};

inline constexpr std::uint32_t AttachNativeId = 8155;
// The controller's variable that reads non-zero while the section's controller is busy, and its kind.
inline constexpr std::uint32_t ControllerBusyVariable = 0xf9eb1425;
inline constexpr std::uint16_t ControllerBusyKind = 33;

NativeWatchRecord& NativeWatch();

// The watched library slot: the id map's slot of the attach native (the swap uses it only below 1451).
std::uint32_t WatchedNativeSlot();
// Puts the saved handler back into the watched slot, when one is saved.
void RestoreWatchedNative();
// Restores the native and ends the watch: generation + 1, state idle, no controller.
void EndNativeWatch();
// A section change: a new watch for the section's mount and controller keys, the slot swapped.
void StartNativeWatch(const RaceSection& section);
// The step hook's share: the watch's state machine for one world step.
void StepNativeWatch(bool worldRuns);

// Called by the script machine in place of the attach native: forwards to the saved handler and, when the
// player attached itself to the mount object, marks the watch attached and restores the native.
AI::Node* WatchedNativeHandler(AI::Node* node);
// False only while the controller object is live with an AI instance whose busy variable (one element of
// kind 33) holds a non-zero value.
bool IsSectionControllerIdle();

} // namespace Engine::Multiplayer
