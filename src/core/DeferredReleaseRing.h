// Object visuals whose release waits until the renderer no longer holds them for interpolation: a ring
// of 512 slots of {visual, release frame}. Object destruction writes at the head; the end of every frame
// frees from the tail every visual whose frame has come (through the runtime hooks, core/RuntimeHooks.h).
// One ring exists, made by the world session; the world code knows it as
// Engine::World::DeferredVisualRelease.
//
//   if (ring->enabled && !ring->Full()) ring->Push(visual, ring->frameCounter + 4);
//   ++ring->frameCounter;  // at the start of every render frame
//   ring->Drain();         // at the end of every frame
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::Core {

struct DeferredReleaseRing {
    static constexpr std::uint64_t SlotCount = 512;
    struct Slot {
        Render::ObjectVisual* visual = nullptr;
        std::uint64_t releaseFrame = 0;
    };
    std::array<Slot, SlotCount> slots{};
    std::uint64_t tail = 0; // the oldest entry
    std::uint64_t head = 0; // the next slot written
    std::uint64_t frameCounter = 0;
    // While 0 nothing is deferred. deferAll makes every destruction defer its visual (set while an
    // object that defers is destroyed, so that its children and parts defer too).
    std::uint8_t enabled = 1;
    std::uint8_t deferAll = 0;

    // Full with 511 entries: one slot always stays free.
    bool Full() const { return (head + 1) % SlotCount == tail; }
    std::uint64_t Pending() const { return (head + SlotCount - tail) % SlotCount; }
    // Writes the visual at the head (a visual still held by that slot is freed first); false, with
    // nothing written, when the ring is full.
    bool Push(Render::ObjectVisual* visual, std::uint64_t releaseFrame);
    // Frees every visual from the tail on whose release frame is not after the frame counter, stopping at
    // the first later one; an emptied ring starts again at 0, 0.
    void Drain();
    // Frees every pending visual now and starts again at 0, 0 (a blocking pack load, the teardown); the
    // ring is disabled while it does.
    void DrainAll();
};

// Null when the ring does not exist.
DeferredReleaseRing* CurrentDeferredReleaseRing();
DeferredReleaseRing& CreateDeferredReleaseRing();
// Drains what is left and frees the ring.
void DestroyDeferredReleaseRing();

} // namespace Engine::Core

namespace Engine::World {
using DeferredVisualRelease = Core::DeferredReleaseRing;
}
