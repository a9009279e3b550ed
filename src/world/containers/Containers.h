// The world registry: every world container, owned through one shared allocation block each, with a
// world token of the same shape as object tokens (base + 4 x slot, never reused in a process) and a base
// of its own. Resolvers never throw. Main thread, or the world loader thread while the main thread waits.
#pragma once

#include "world/containers/WorldContainer.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace Engine::World::Containers {

// The heap block of one container: the container, then its constructed and live flags.
struct Allocation {
    Allocation();
    ~Allocation();
    Allocation(const Allocation&) = delete;
    Allocation& operator=(const Allocation&) = delete;

    static Allocation& Of(vur::ziz::WorldContainer* world) { return *reinterpret_cast<Allocation*>(world); }
    static const Allocation& Of(const vur::ziz::WorldContainer* world) {
        return *reinterpret_cast<const Allocation*>(world);
    }
    void DestroyMembers();

    union {
        vur::ziz::WorldContainer container;
    };
    std::uint8_t constructed = 0;
    std::uint8_t live = 0;
};

// Gives the slot array room for 4 slots; true.
bool ReserveRegistry();
// A new, live, registered container. Throws a length error "World container token range exhausted" when
// the next token would not fit 32 bits.
vur::ziz::WorldContainer* Allocate();
// 0 for null and for a container that no slot holds.
std::uint32_t TokenOf(const vur::ziz::WorldContainer* world);
// The slot's container (null for an emptied slot).
vur::ziz::WorldContainer* FromToken(std::uint32_t token);
// The world loaded under a key: what the global game resource loader holds for the key's identity (after
// the campaign overlay's redirection) when the world reader built it (or it was entered without a kind);
// null when nothing is loaded for it, when another reader built what is cached there, or without a loader.
vur::ziz::WorldContainer* FindByKey(std::uint32_t key);
// Empty when no slot holds the container.
std::shared_ptr<vur::ziz::WorldContainer> SharedFromPointer(const vur::ziz::WorldContainer* world);
vur::ziz::WorldContainer* LiveGet(const std::shared_ptr<vur::ziz::WorldContainer>& world);
inline bool IsLive(const vur::ziz::WorldContainer* world) {
    return world && Allocation::Of(world).live != 0;
}
// Frees every container and moves the token base.
void ClearRegistry();
// Takes a world out of use: the debug tools forget it, its broad phase and streaming zones are released
// and, when it is registered, every global that names it is cleared and its slot emptied; the world is
// freed when nothing else holds it. Null does nothing.
void Unregister(vur::ziz::WorldContainer* world);
// Every registered container in slot order (a copy: destroying objects may change the registry).
std::vector<vur::ziz::WorldContainer*> Registered();
// Every registered world whose camera object is this object forgets it.
void ForgetCameraObject(const vur::ziz::GameObject* object);

std::size_t SlotCount();
std::uint64_t TokenBase();
// Moves the token base; only while the registry holds no slots (tests of the token range).
void SetTokenBase(std::uint64_t base);

} // namespace Engine::World::Containers
