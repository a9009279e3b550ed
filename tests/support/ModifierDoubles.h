// Recording doubles of what modifiers reach outside the world: the game sound (session readiness, voice
// messages, sound lists, event catalog). Each installs itself for its lifetime and
// puts back what it replaced.
#pragma once

#include "audio/session/ModifierSound.h"

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace Karnwick::Testing {

// Construction swaps this object in as the modifier sound backend and keeps the one it displaced;
// destruction puts that one back, so nested doubles have to end in the reverse order of their
// creation. The overrides answer from public fields that a test may change between calls, and they
// append what they are given to public vectors in call order.
class RecordingSound : public Engine::Audio::ModifierSoundBackend {
public:
    struct VoiceMessage {
        std::uint32_t setId;
        std::vector<std::uint32_t> ids;
        bool firstGame;
    };
    struct PlayedList {
        const void* owner;
        std::vector<std::uint32_t> ids;
        int selector;
    };

    explicit RecordingSound(bool ready = true) : ready(ready) {
        previous_ = Engine::Audio::SetModifierSoundBackend(this);
    }
    ~RecordingSound() override { Engine::Audio::SetModifierSoundBackend(previous_); }
    // A copy would hold the same previous_ and reinstall it a second time when destroyed.
    RecordingSound(const RecordingSound&) = delete;
    RecordingSound& operator=(const RecordingSound&) = delete;

    bool Ready() const override { return ready; }
    bool KnowsEvent(std::uint32_t id) const override { return knownEvents.count(id) != 0; }
    void QueueVoiceMessage(std::uint32_t setId, const std::uint32_t* ids, std::uint32_t count,
                           bool firstGame) override {
        // The ids are copied during the call, so the record outlives the caller's array.
        queued.push_back({setId, std::vector<std::uint32_t>(ids, ids + count), firstGame});
    }
    void CancelVoiceMessage(std::uint32_t setId) override { cancelled.push_back(setId); }
    bool PlaySoundList(const void* owner, const std::uint32_t* ids, std::uint32_t count,
                       int selector) override {
        played.push_back({owner, std::vector<std::uint32_t>(ids, ids + count), selector});
        return true;
    }
    // Events started at objects get instances 1, 2, ... which play until ended.
    bool IsSoundActive(std::int32_t instance) const override { return playing.count(instance) != 0; }
    std::int32_t PlayEventAt(const void* object, std::uint32_t attachKind, std::uint32_t eventId,
                             bool) override {
        // The request is recorded before the refusal check, so a refused event still shows up here
        // while using up no instance number: accepted, refused, accepted returns 1, -1, 2 and
        // leaves three entries.
        events.push_back({object, attachKind, eventId});
        if (refuseEvents)
            return -1;
        playing.insert(++lastInstance);
        return lastInstance;
    }

    struct StartedEvent {
        const void* object;
        std::uint32_t attachKind;
        std::uint32_t eventId;
    };

    bool ready;
    bool refuseEvents = false;
    std::int32_t lastInstance = 0;
    // Instances still sounding. No method erases from this set, so a test ends a sound by erasing
    // its number.
    std::set<std::int32_t> playing;
    std::vector<StartedEvent> events;
    std::set<std::uint32_t> knownEvents;
    std::vector<VoiceMessage> queued;
    std::vector<std::uint32_t> cancelled;
    std::vector<PlayedList> played;

private:
    Engine::Audio::ModifierSoundBackend* previous_ = nullptr;
};

} // namespace Karnwick::Testing
