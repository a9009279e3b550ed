// A seam for tests of the code that plays sounds from modifiers and effects: while a backend is
// installed, the session's readiness, event catalog, voice messages, sound lists, event sounds, the
// streamed-event query and the sound slots go to it instead of the audio session.
#pragma once

#include <cstdint>

namespace Engine::Audio {

class ModifierSoundBackend {
public:
    virtual ~ModifierSoundBackend() = default;
    virtual bool Ready() const = 0;
    virtual bool KnowsEvent(std::uint32_t id) const = 0;
    virtual void QueueVoiceMessage(std::uint32_t setId, const std::uint32_t* ids, std::uint32_t count,
                                   bool firstGame) = 0;
    virtual void CancelVoiceMessage(std::uint32_t setId) = 0;
    virtual bool PlaySoundList(const void* owner, const std::uint32_t* ids, std::uint32_t count,
                               int selector) = 0;
    // An event played at an object: the sound-instance id, or -1 when refused.
    virtual std::int32_t PlayEventAt(const void*, std::uint32_t, std::uint32_t, bool) { return -1; }
    virtual bool IsSoundActive(std::int32_t) const { return false; }
    virtual void SetSoundVolume(std::int32_t, float) {}
    virtual bool IsStreamedEvent(std::uint32_t) const { return false; }
    // A sound on one of the fixed sound slots: what Session::PlayOnSlot gives.
    virtual std::int32_t PlayOnSlot(std::int32_t, std::int32_t, std::int32_t, const void*) { return 0; }
};

// Installs the backend (null removes it); returns the one it replaces.
ModifierSoundBackend* SetModifierSoundBackend(ModifierSoundBackend* backend);
// The installed backend, or null.
ModifierSoundBackend* InstalledModifierSoundBackend();

} // namespace Engine::Audio
