// The world session: the one-time set-up of what worlds need (the object and world registries with
// their reserved room, the deferred visual release ring, the session slots), the session slots through
// which scripts name worlds, and the session's worlds and flags.
//
// A session slot holds the world token of a registered container and whether the world is stepped; a
// script holds the slot's index as a plain integer, so there are never more slots than a script integer
// can count. The slots are emptied at every world unload.
#pragma once

#include "world/containers/WorldContainer.h"

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace Engine::Animation {
class AnimatedObjectPass;
}

namespace Engine::AI {
struct Instance;
}

namespace Engine::World {

struct SessionSlot {
    std::uint32_t worldToken = 0; // 0: a slot without a world
    std::uint8_t active = 0;      // the world is stepped
};

// The most slots a script index can name.
inline constexpr std::size_t MaxSessionSlots = 0x7FFFFFFF;

struct SessionState {
    bool initialised = false;
    std::vector<SessionSlot> slots;
    // The container the loaded packs are merged into, the world the game and scripts treat as current,
    // and the world whose view is drawn.
    vur::ziz::WorldContainer* superWorld = nullptr;
    vur::ziz::WorldContainer* currentWorld = nullptr;
    vur::ziz::WorldContainer* viewWorld = nullptr;
    // The current world's script instance (its tracks run each running step).
    AI::Instance* worldScriptInstance = nullptr;
    // A world was loaded or the session reset; the first running step consumes it.
    bool firstStepPending = false;
    // The world set changed (packs loaded, worlds committed): the next world step runs the activation
    // events.
    bool deferredActivationRequested = false;
    bool broadphaseRefresh = false;
    // Numbers the names of super worlds, from 0 per process.
    std::uint32_t superWorldCounter = 0;
};

SessionState& Session();
// The world the renderers draw: the session's view world.
vur::ziz::WorldContainer* RenderedWorld();

// Starts the session once: reserves both registries, creates the deferred visual release ring, gives the
// slots room for 4, opens the script event gate and asks for the first world load. False, with the reason
// logged at error level, when there is no game resource loader or storage cannot be had.
bool InitWorldSession();
// Appends a slot for a registered world (null: a slot without a world). Throws an invalid-argument error
// "World session slot requires a registered container" for an unregistered world and a length error
// "World session slot count exceeds the VM index range" when the slots are full.
void RegisterSessionSlot(vur::ziz::WorldContainer* world);
// Cuts the slots to count or extends them with empty slots.
void ResizeSessionSlots(std::size_t count);
// Enters the objects of a slot's world whose flag word shares a bit with the mask into the world's lists
// again and sorts the world's AI list when that left it unsorted. An index that names no slot, or a slot
// whose world no longer resolves, does nothing.
void RefreshSlotWorldObjects(std::uint32_t slotIndex, std::uint32_t flagMask);
// The reverse: the listed objects of a slot's world whose flag word shares a bit with the mask (and whose
// second flag word does not keep them listed) are marked excluded and leave the world's lists, their
// modifiers (and their parts' when they carry them) get the group bit; the world's objects-changed byte
// is set. An index that names no slot, or a slot whose world no longer resolves, does nothing.
void RetireSlotWorldObjects(std::uint32_t slotIndex, std::uint32_t flagMask);
// Teardown: frees the slots; the next start sets the session up again.
void EndWorldSession();
// Clears the session's references to a world that goes away (super, current and view world).
void ForgetWorld(const vur::ziz::WorldContainer* world);

// Tears the whole world down in its fixed order (world/load/WorldUnload.cpp): the streamer stops first,
// then everything that references objects lets go, then the objects, the containers and the slots go.
// Never throws; a second call finds nothing to do.
void UnloadCurrentWorld();
// Loads a world by key (0xFFFFFFFF: a world without an AI resource) inside a loading phase: the current
// world is unloaded, a super world is created with its streamer, and the world's AI instance is loaded.
// The world reload request is set while the world is built and cleared when it is. Throws a logic error
// "World session is not initialized" before anything is touched when the session was not started or
// there is no game resource loader.
void LoadWorld(std::uint32_t worldKey);
// A new registered super world of capacity 4000 in a new session slot, named "SuperWorld %d", with its
// streamer started. Throws a runtime error "Unable to initialize world streaming" when the streamer does
// not start; the slots and the container are rolled back on any error.
vur::ziz::WorldContainer* CreateSuperWorld();
// The session restart in place (world/load/SessionRestart.cpp): every session world and object goes
// back to its starting state, spawned copies go, and the activation events run when the main loop runs.
void ResetWorldSession();
void ResetWorldForRestart(vur::ziz::WorldContainer* world);
// Events 5 then 4 to every scripted object of every session world; nothing unless the world set changed
// or a restart was asked for.
void RunActivationEvents();
// What the worlds updated in one world step share: the step's one animated-object pass, and the rewind's
// world step, which plays back the recorded objects of every world and so runs once per step, in the
// first world that updates while the recorder plays back.
struct WorldStepShared {
    explicit WorldStepShared(Animation::AnimatedObjectPass& pass) : animated(pass) {}
    Animation::AnimatedObjectPass& animated;
    bool rewindStepped = false;
};
// The per-world update of one world within a world step. The world step hands every world what the step
// shares; without it, the update takes this world alone for a step.
void UpdateWorld(vur::ziz::WorldContainer& world, std::pmr::memory_resource& scratch);
void UpdateWorld(vur::ziz::WorldContainer& world, std::pmr::memory_resource& scratch,
                 Animation::AnimatedObjectPass& animated);
void UpdateWorld(vur::ziz::WorldContainer& world, std::pmr::memory_resource& scratch, WorldStepShared& step);
// The key of the live home world of the player object (0 when none).
std::uint32_t PlayerWorldKey();
void ClearObjectHomeWorlds();

} // namespace Engine::World
