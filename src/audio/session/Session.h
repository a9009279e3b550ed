// The game's audio session as the shell drives it: its start-up and teardown, the per-step and
// per-frame updates, pausing and suspending, and the voice-message history.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Audio {

class Session {
public:
    struct VoiceMessage {
        std::int64_t timeMicros = 0;
    };

    // The music selection: the situation selected (0 to 6, NoSituation for none) with its current music
    // entry and request, three saved selections, one more situation index and one music entry per
    // situation. One global record.
    struct MusicSelection {
        static constexpr std::uint32_t NoSituation = 7;
        struct Selected {
            std::uint32_t situation = NoSituation;
            std::uint32_t entry = 0;
            std::int32_t request = -1;
        };
        std::uint16_t flags = 0;
        std::uint8_t flagByte = 0;
        Selected current;
        std::array<Selected, 3> saved{};
        std::uint32_t nextSituation = NoSituation;
        std::array<std::uint32_t, 7> entries{};

        static MusicSelection& Current();
        // Nothing selected, no entry, no request, an empty table.
        void Reset();
    };

    // Whom the game sound listens from: the primary listener object's token, a secondary object's token
    // with two squared distances that scripts set, and a flag. One global record.
    struct ListenerBinding {
        std::uint32_t primaryToken = 0;
        std::uint32_t secondaryToken = 0;
        float squaredDistances[2] = {};
        std::uint8_t flag = 0;

        static ListenerBinding& Current();
        // A destroyed object stops being the secondary object.
        void Forget(std::uint32_t token);
    };

    // The voice messages waiting or playing, each with the object it belongs to, and the position of
    // the one playing.
    struct VoiceMessageQueue {
        struct Entry {
            const vur::ziz::GameObject* object = nullptr;
            std::uint32_t setId = 0;
        };
        std::vector<Entry> entries;
        std::size_t position = 0;

        static VoiceMessageQueue& Current();
        // Erases the object's messages (later ones move down); the position moves back by one for each
        // erased message before it.
        void EraseObject(const vur::ziz::GameObject* object);
    };

    // The game sound's queue of pending audio events (at most MostEvents), each with its own values,
    // plus a second list, a count and a flag.
    struct PendingEvents {
        static constexpr std::size_t MostEvents = 19;
        struct Event {
            std::vector<std::uint32_t> values;
        };
        std::vector<Event> events;
        std::vector<std::uint32_t> second;
        std::uint32_t count = 0;
        std::uint8_t flag = 0;

        static PendingEvents& Current();
        // Frees the queued events with their values and empties both lists.
        void Clear();
    };

    // Creates the scratch pool, sets the application active and builds the session from
    // "sound/gamesnd.sp0"; start-up runs the engine core set-up and resets the clock right after.
    static bool InitializeGameAudio();
    // True when the game's audio session and its request scheduler exist.
    static bool HasScheduler();
    static void Destroy();
    static void ReleaseGameSound();
    static void ReloadVoicePack();
    static void SetApplicationActive(bool active);
    static void StepMessageTimers(float seconds);
    static void StepPendingSounds();
    static void StopAllSounds();
    // Stops every request started under a 64-bit key and forgets the key; a game object's key is
    // (token << 32) | 1.
    static void StopSoundsForKey(std::uint64_t key);
    static void SuspendSounds(int kind);
    static void ResumeSounds(int kind, float fadeSeconds);
    static void RefreshMusic();
    // Applies the configured music, voices and effects volumes again.
    static void ApplyVolumes();
    static void RebindBanks();
    // Loads the sound banks that a world pack's content needs (blocking: the caller waits for them).
    static void LoadContentBankSet(std::uint32_t packKey, bool blocking);
    static void Update();
    // Oldest first.
    static std::deque<VoiceMessage>& MessageHistory();
    // The listener's position while the game sound has a listener binding.
    static std::optional<Math::Vec3> ListenerPosition();

    // What modifiers use of the game sound (audio/session/ModifierSound.cpp). Ready: the session exists
    // and its catalog is loaded.
    static bool IsReady();
    // True when a loaded bank holds the event.
    static bool KnowsEvent(std::uint32_t id);
    // Appends a voice message for the set; nothing when the queue holds 19 messages already or a
    // non-zero count comes without ids.
    static void QueueVoiceMessage(std::uint32_t setId, const std::uint32_t* ids, std::uint32_t count,
                                  bool firstGame);
    // Removes the queued voice message of the set, if any.
    static void CancelVoiceMessage(std::uint32_t setId);
    // Plays the sound ids of a list (selector 0 the first, 1 the second) at the owner.
    static bool PlaySoundList(const void* owner, const std::uint32_t* ids, std::uint32_t count, int selector);
    // Plays an event bound to the object with the attachment kind: the sound-instance id, or -1 when the
    // session is not ready or refuses it.
    static std::int32_t PlayEventAt(const vur::ziz::GameObject* object, std::uint32_t attachmentKind,
                                    std::uint32_t eventId, bool force);
    // True while the instance plays.
    static bool IsSoundActive(std::int32_t instance);
    static void SetSoundVolume(std::int32_t instance, float volume);
    // Plays a sound (-1: stops the slot) on one of the fixed sound slots 0 to 29 for an object.
    static void PlayOnSlot(std::int32_t slot, std::int32_t soundId, std::int32_t parameter,
                           const vur::ziz::GameObject* object);

    // One playing or paused item of a live sound instance.
    struct PlayingSound {
        std::uint32_t soundId = 0;
        double position = 0.0; // seconds
        bool held = false;     // the instance or its request or the item is paused
    };
    // A copy of the items being played, in ascending instance id order and each request's item order;
    // empty without a session or a request scheduler (audio/session/PlayingSoundPositions.cpp).
    static std::vector<PlayingSound> PlayingSoundPositions();
};


} // namespace Engine::Audio
