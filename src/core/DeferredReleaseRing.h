// Object visuals whose release waits until the renderer no longer uses them: 512 slots of {visual,
// release frame number}, drained at the end of every frame.
#pragma once

#include <array>
#include <cstdint>

namespace Engine::Render {
struct ObjectVisual;
}

namespace Engine::Core {

struct DeferredReleaseRing {
    static constexpr std::uint32_t SlotCount = 512;
    struct Slot {
        Render::ObjectVisual* visual = nullptr;
        std::uint64_t releaseFrame = 0;
    };
    std::array<Slot, SlotCount> slots{};
    std::uint32_t head = 0;
    std::uint32_t tail = 0;
    std::uint64_t currentFrame = 0;
    // While set, the end of the frame releases nothing (a blocking pack load holds the ring back).
    bool disabled = false;

    // False when the ring is full.
    bool Push(Render::ObjectVisual* visual, std::uint64_t releaseFrame);
    // Releases every visual whose frame has come, in order; an empty ring goes back to 0, 0. Nothing while
    // disabled.
    void Drain();
    // Releases everything that is left (teardown).
    void DrainAll();
};

// Null when the ring does not exist.
DeferredReleaseRing* CurrentDeferredReleaseRing();
DeferredReleaseRing& CreateDeferredReleaseRing();
// Drains what is left and frees the ring.
void DestroyDeferredReleaseRing();

} // namespace Engine::Core
