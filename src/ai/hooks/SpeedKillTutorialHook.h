// Caldreth's speed-kill tutorial: when the tutorial's entry has run on track 2, its object stops listening
// for the tutorial's two events, so that the tutorial does not start again.
#pragma once

#include "ai/hooks/Hook.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::AI::Hooks {

// Slot 7: for the script 0x66038DDF with its track 4 at 0x66038DE9 and the tutorial entry block
// 0x4E00156B loaded, the first event-11 listener of key 0x4E001568 whose object runs this instance.
class CaldrethSpeedKillTutorialHook : public Hook {
public:
    std::unique_ptr<Observation> ObserveTrackRun(Instance& instance) const override;
};

// After the run, when track 2 runs the entry block: the object's listener entries (event 10, key
// 0x4E001567) and (event 11, key 0x4E001568) become free.
class TutorialEntryObservation : public Observation {
public:
    TutorialEntryObservation(const void* entryBlock, vur::ziz::GameObject* object, std::uint32_t objectToken)
        : entryBlock_(entryBlock), object_(object), objectToken_(objectToken) {}
    void Notify(Instance& instance) override;

private:
    const void* entryBlock_;
    vur::ziz::GameObject* object_;
    std::uint32_t objectToken_;
};

} // namespace Engine::AI::Hooks
