/*
 * Queues object visuals in a circular buffer until their release frame, then passes them to the
 * deleteObjectVisual hook when one is set. Push writes at head, while Drain and DrainAll free from
 * tail, and one shared ring lives from creation to destruction.
 */
#include "core/DeferredReleaseRing.h"

#include "core/RuntimeHooks.h"

#include <memory>

namespace Engine::Core {
namespace {

std::unique_ptr<DeferredReleaseRing> ring;

void ReleaseVisual(Render::ObjectVisual* visual) {
    if (const auto release = Hooks().deleteObjectVisual)
        release(visual);
}

} // namespace

bool DeferredReleaseRing::Push(Render::ObjectVisual* visual, std::uint64_t releaseFrame) {
    if (Full())
        return false;
    Slot& slot = slots[head];
    if (slot.visual)
        ReleaseVisual(slot.visual);
    slot = {visual, releaseFrame};
    head = (head + 1) % SlotCount;
    return true;
}

void DeferredReleaseRing::Drain() {
    while (tail != head) {
        Slot& slot = slots[tail];
        // An entry for frame 12 queued behind one for frame 14 also waits until the counter
        // reaches 14.
        if (slot.releaseFrame > frameCounter)
            break;
        Render::ObjectVisual* visual = slot.visual;
        // The slot is emptied and tail advanced before the release call, so a nested drain cannot
        // reach the same visual again.
        slot = Slot{};
        tail = (tail + 1) % SlotCount;
        if (visual)
            ReleaseVisual(visual);
    }
    if (tail == head) {
        head = 0;
        tail = 0;
    }
}

void DeferredReleaseRing::DrainAll() {
    enabled = 0;
    while (tail != head) {
        Render::ObjectVisual* visual = slots[tail].visual;
        slots[tail] = Slot{};
        tail = (tail + 1) % SlotCount;
        if (visual)
            ReleaseVisual(visual);
    }
    head = 0;
    tail = 0;
    enabled = 1;
}

DeferredReleaseRing* CurrentDeferredReleaseRing() {
    return ring.get();
}

DeferredReleaseRing& CreateDeferredReleaseRing() {
    if (!ring)
        ring = std::make_unique<DeferredReleaseRing>();
    return *ring;
}

void DestroyDeferredReleaseRing() {
    // The slots hold raw pointers, so freeing the ring alone would not release its visuals.
    if (ring)
        ring->DrainAll();
    ring.reset();
}

} // namespace Engine::Core
