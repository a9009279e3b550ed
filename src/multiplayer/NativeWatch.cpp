/*
 * Follows the player into a race section by borrowing one script library slot. StartNativeWatch
 * puts WatchedNativeHandler into the slot; the handler recognises the attach, marks it and gives
 * the slot back, and StepNativeWatch then carries the state on until the controller is idle. All
 * of them share the record from NativeWatch, whose generation tells a handler call in progress
 * that its watch has been ended or replaced.
 */
#include "multiplayer/NativeWatch.h"

#include "ai/code/LoadedResources.h"
#include "ai/hooks/HookTerms.h"
#include "ai/machine/HandlerTables.h"
#include "ai/machine/Registers.h"
#include "ai/machine/StackAccess.h"
#include "ai/machine/ValueTypes.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstring>

namespace Engine::Multiplayer {
namespace {

// Keeps the index inside the library table, and small enough for the casts to 16 bits to lose
// nothing.
bool SwapsSlot(std::uint32_t slot) {
    return slot < static_cast<std::uint32_t>(AI::LibrarySlotCount);
}

} // namespace

NativeWatchRecord& NativeWatch() {
    static NativeWatchRecord watch;
    return watch;
}

std::uint32_t WatchedNativeSlot() {
    return AI::IdMapEntry(AttachNativeId);
}

// Clearing savedHandler at the end makes a second call do nothing, so each path that ends a watch
// can call this freely.
void RestoreWatchedNative() {
    NativeWatchRecord& watch = NativeWatch();
    if (!watch.savedHandler)
        return;
    const std::uint32_t slot = WatchedNativeSlot();
    if (SwapsSlot(slot))
        AI::SetLibrarySlot(AI::LibraryTableNumber, static_cast<std::uint16_t>(slot), watch.savedHandler);
    watch.savedHandler = nullptr;
}

void EndNativeWatch() {
    RestoreWatchedNative();
    NativeWatchRecord& watch = NativeWatch();
    ++watch.generation;
    watch.state = WatchIdle;
    watch.controllerToken = 0;
}

void StartNativeWatch(const RaceSection& section) {
    // Must come before the slot is read below: if the slot were still swapped,
    // WatchedNativeHandler would be saved as its own original and would forward to itself without
    // end.
    RestoreWatchedNative();
    NativeWatchRecord& watch = NativeWatch();
    ++watch.generation;
    watch.controllerToken = 0;
    watch.mountKey = section.keyA;
    watch.controllerKey = section.keyB;
    watch.state = WatchAwaitingAttach;
    const std::uint32_t slot = WatchedNativeSlot();
    if (!SwapsSlot(slot))
        return;
    watch.savedHandler = AI::LibraryTable[slot];
    AI::SetLibrarySlot(AI::LibraryTableNumber, static_cast<std::uint16_t>(slot), &WatchedNativeHandler);
}

AI::Node* WatchedNativeHandler(AI::Node* node) {
    NativeWatchRecord& watch = NativeWatch();
    const AI::Handler saved = watch.savedHandler;
    if (!saved) // the slot was handed back while this call was on its way: nothing to forward to
        return node + 1;
    // The tokens are taken before forwarding, since the native may change the script stack and
    // registers.
    const std::uint32_t targetToken =
        AI::Regs.valueCount > 0 ? static_cast<std::uint32_t>(AI::PeekInt(0)) : 0;
    const std::uint32_t playerToken = AI::Designated.slot[0];
    const vur::ziz::GameObject* player = World::Objects::LiveFromToken(playerToken);
    const vur::ziz::GameObject* target = World::Objects::LiveFromToken(targetToken);
    // A call that is not the selected player attaching to the mount object is only forwarded, and
    // the watch goes on waiting.
    if (!player || player != AI::Regs.selectedObject || !target || target->resourceKey != watch.mountKey)
        return saved(node);
    // The forwarded call may end or restart the watch. If it was 4 here and is 5 afterwards, the
    // state belongs to another watch and must not be marked attached.
    const std::uint64_t generation = watch.generation;
    AI::Node* next = saved(node);
    if (watch.generation == generation && watch.state == WatchAwaitingAttach &&
        AI::Designated.slot[0] == playerToken && World::Objects::LiveFromToken(playerToken) &&
        World::Objects::LiveFromToken(targetToken)) {
        watch.state = WatchAttached;
        RestoreWatchedNative();
    }
    return next;
}

bool IsSectionControllerIdle() {
    const vur::ziz::GameObject* controller = World::Objects::LiveFromToken(NativeWatch().controllerToken);
    // A controller that is gone or has no AI instance counts as idle, so it cannot hold the watch
    // open.
    if (!controller || !controller->aiInstance)
        return true;
    const std::uint8_t* busy =
        AI::Hooks::InstanceVariable(*controller->aiInstance, ControllerBusyVariable, ControllerBusyKind);
    if (!busy)
        return true;
    std::uint32_t value = 0;
    std::memcpy(&value, busy, sizeof value);
    return value == 0;
}

void StepNativeWatch(bool worldRuns) {
    NativeWatchRecord& watch = NativeWatch();
    if (!worldRuns)
        return;
    switch (watch.state) {
    // The controller is looked up once, then tested in the same step. Idle now and idle in the
    // next running step ends the watch; busy in that next step returns it to waiting, and two idle
    // steps are needed again.
    case WatchAttached: {
        auto* loaded = static_cast<vur::ziz::GameObject*>(AI::LoadedResource(watch.controllerKey));
        watch.controllerToken = World::Objects::TokenOf(loaded);
        watch.state = WatchAwaitingController;
        [[fallthrough]];
    }
    case WatchAwaitingController:
        if (IsSectionControllerIdle())
            watch.state = WatchControllerIdleOnce;
        break;
    case WatchControllerIdleOnce:
        if (IsSectionControllerIdle())
            EndNativeWatch();
        else
            watch.state = WatchAwaitingController;
        break;
    default:
        break;
    }
}

} // namespace Engine::Multiplayer
