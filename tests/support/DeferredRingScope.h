// Makes sure the deferred visual release ring exists for a test and puts the process back as it was:
// a ring made here is destroyed (its pending visuals freed), an existing one gets its bytes and frame
// counter back after its pending visuals are freed.
#pragma once

#include "core/DeferredReleaseRing.h"

namespace Karnwick::Testing {

class DeferredRingScope {
public:
    DeferredRingScope() : made_(!Engine::Core::CurrentDeferredReleaseRing()) {
        ring_ = &Engine::Core::CreateDeferredReleaseRing();
        saved_ = {ring_->frameCounter, ring_->enabled, ring_->deferAll};
        ring_->DrainAll();
    }
    ~DeferredRingScope() {
        if (made_) {
            Engine::Core::DestroyDeferredReleaseRing();
            return;
        }
        ring_->DrainAll();
        ring_->frameCounter = saved_.frameCounter;
        ring_->enabled = saved_.enabled;
        ring_->deferAll = saved_.deferAll;
    }
    DeferredRingScope(const DeferredRingScope&) = delete;
    DeferredRingScope& operator=(const DeferredRingScope&) = delete;

    Engine::Core::DeferredReleaseRing& operator*() { return *ring_; }
    Engine::Core::DeferredReleaseRing* operator->() { return ring_; }

private:
    struct Saved {
        std::uint64_t frameCounter;
        std::uint8_t enabled;
        std::uint8_t deferAll;
    };
    bool made_;
    Engine::Core::DeferredReleaseRing* ring_;
    Saved saved_{};
};

} // namespace Karnwick::Testing
