#include "core/DeferredReleaseRing.h"

#include "world/GameObject.h"

#include <memory>

namespace Engine::Core {
namespace {

std::unique_ptr<DeferredReleaseRing> ring;

} // namespace

bool DeferredReleaseRing::Push(Render::ObjectVisual* visual, std::uint64_t releaseFrame) {
    const std::uint32_t next = (tail + 1) % SlotCount;
    if (next == head)
        return false;
    slots[tail] = {visual, releaseFrame};
    tail = next;
    return true;
}

void DeferredReleaseRing::Drain() {
    if (disabled)
        return;
    while (head != tail) {
        Slot& slot = slots[head];
        if (slot.releaseFrame > currentFrame)
            break;
        Render::ObjectVisual* visual = slot.visual;
        slot = Slot{};
        head = (head + 1) % SlotCount;
        if (visual)
            World::DeleteObjectVisual(visual);
    }
    if (head == tail) {
        head = 0;
        tail = 0;
    }
}

void DeferredReleaseRing::DrainAll() {
    while (head != tail) {
        Render::ObjectVisual* visual = slots[head].visual;
        slots[head] = Slot{};
        head = (head + 1) % SlotCount;
        if (visual)
            World::DeleteObjectVisual(visual);
    }
    head = 0;
    tail = 0;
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
    if (ring)
        ring->DrainAll();
    ring.reset();
}

} // namespace Engine::Core
