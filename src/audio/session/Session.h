// The game's audio session: the sound archives of the game folder and of the language packs, the voice
// packs, the audio project with its catalog of banks and the request scheduler, and the sounds started
// through it by sound-instance id. Start-up builds it (InitializeGameAudio), the shell drives it each
// step and frame, and teardown destroys it. Everything runs on the main thread; a session is usable
// while it exists with its scheduler, and every operation returns its fallback value otherwise.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {
struct SpatialSoundController;
}

namespace Engine::Audio {

class Session {
public:
    // The owner of a sound: kind 0 none (used as kind 2, global), 1 an object with its token as value,
    // 3 and 4 the third game's music keys. Stored in 64 bits with the kind in the low half; the owner
    // key, which is also the scheduler's identity key, has the kind in the high half.
    struct SoundKey {
        std::uint32_t kind = 0;
        std::uint32_t value = 0;

        static SoundKey FromStorage(std::uint64_t stored) {
            return {static_cast<std::uint32_t>(stored), static_cast<std::uint32_t>(stored >> 32)};
        }
        static SoundKey Object(std::uint32_t token) { return {1, token}; }
        std::uint64_t Storage() const { return (std::uint64_t{value} << 32) | kind; }
        std::uint64_t OwnerKey() const { return (std::uint64_t{kind} << 32) | value; }
        // Kind 0 becomes the global key (2, 0).
        SoundKey Resolved() const { return kind == 0 ? SoundKey{2, 0} : *this; }
        bool operator==(const SoundKey&) const = default;
    };

    // A sound started through the session, by sound-instance id.
    struct SoundEntry {
        std::uint64_t handle = 0; // the scheduler's request
        SoundKey key;
        std::int32_t category = 0;        // 0 music, 1 voices, 2 effects, 3 the third game's fourth
        std::int32_t attachmentKind = -1; // -1 none, 1 sound-list box centre, 2 effect attachment point
        std::uint32_t suspendCount = 0;
        std::uint8_t attach = 0;
        bool paused = false; // what the scheduler was last told
        float fadeOverride = 0.0f;
    };

    // A spoken-language variant of the game's sound: a folder under "sound" of a SoundLocal archive.
    struct VoicePack {
        std::string id; // "soundlocal/<folder>" or the lower-cased pack name, "/", the folder
        std::string displayName;
        std::string folder;
        std::filesystem::path packFolder; // empty for the game folder
    };

    // What a caller asks PlayEvent for.
    struct PlayRequest {
        std::uint32_t eventId = 0;
        std::int32_t category = 2;
        SoundKey key;
        std::int32_t attachmentKind = -1;
        float fadeOverride = 0.0f; // above 0: replaces the fades of the event's play and sequence nodes
        std::uint8_t attach = 0;   // 0 treats the attachment kind as -1
        std::uint8_t journal = 0;  // record the start in the start journal
    };

    // The level of one sound category: 16.16 dB and the float dB it came from.
    struct CategoryVolume {
        std::int32_t level = 0;
        float decibels = 0.0f;
    };

    // Where an effect's sound is anchored: the object's token (0 free), the sound (-1 none), the place.
    struct AttachmentPoint {
        std::uint32_t token = 0;
        std::int32_t soundId = -1;
        Math::Vec3 position{};
    };

    // The listener's place and axes as the scheduler gets them.
    struct ListenerFrame {
        Math::Vec3 position{};
        Math::Vec3 velocity{};
        Math::Vec3 forward{0.0f, 1.0f, 0.0f};
        Math::Vec3 side{1.0f, 0.0f, 0.0f};
    };

    // The third game's level markers that event graphs emit: the current lists by the emitting request's
    // category, and the batches moved out of them at each update, acted on at the end of the update.
    struct MarkerBatches {
        using Batch = std::array<std::vector<std::string>, 4>;
        Batch current;
        std::deque<Batch> queued;

        // Null outside the third game and before CreateGameSoundTables.
        static MarkerBatches* Current();
    };

    struct StartJournalEntry {
        std::int32_t soundId = -1;
        std::int64_t gameMicros = 0;
    };

    // A sound type: its channel (past the last: none), priority (higher wins), whether its sound plays on
    // when superseded, whether the caller's parameter is dropped, whether its changes count for the
    // snapshots, its fade-in and release times (s) and its category.
    struct SoundType {
        std::int32_t channel = 0;
        std::int32_t priority = 0;
        std::uint8_t finishWhenSuperseded = 0;
        std::uint8_t noParameter = 0;
        std::uint8_t tracked = 0;
        float fadeIn = 0.0f;
        float release = 0.0f;
        std::int32_t category = 0;
    };
    // A numbered sound slot: its type, action (0 unused, 1 play, 2 stop, 3 update, 4 clear, 5 save and
    // clear, 6 restore, 7 query), whether it acts during a rewind, and its channel mode (1 channel 0, 2
    // channels 0 to 3).
    struct SlotDefinition {
        std::int32_t type = 0;
        std::int32_t action = 0;
        std::int32_t duringRewind = 0;
        std::int32_t channelMode = 0;
    };
    // The game's tables: the first two games share theirs (12 types, 30 slots), the third game has its own
    // (14 types, 35 slots).
    static std::span<const SoundType> SoundTypes(int game);
    static std::span<const SlotDefinition> SlotDefinitions(int game);
    // The transition operation when an entry of the new type meets a channel whose top has the top type
    // (0 refuse and stop, 1 nothing, 2 push, 3 take the top off, 4 replace the top, 5 insert below, 6
    // update or insert below); a top outside the table reads as its nearest row.
    static std::int32_t TransitionOperation(int game, std::int32_t top, std::int32_t type);

    struct ChannelEntry {
        std::int32_t type = 0;
        std::int32_t sound = 0;
        std::int32_t parameter = -1;
        SoundKey key;
        std::int32_t instance = -1;

        bool operator==(const ChannelEntry&) const = default;
    };
    // A stack of entries of which the top one sounds, a release record for the entry fading out, and
    // timers.
    struct SoundChannel {
        std::vector<ChannelEntry> entries; // bottom first
        std::int32_t index = 0;
        bool extended = false; // the third game's: an empty channel reads sound -1
        bool changed = false;
        float holdTime = 0.0f;
        std::int32_t currentInstance = -1;
        float releaseLeft = 0.0f;
        ChannelEntry release;
        float idleTime = 0.0f;
        float ambienceTime = 0.0f;

        // The top entry, or an empty entry (type 0, sound 0, in the third game -1) for an empty stack.
        ChannelEntry Top() const {
            return entries.empty() ? ChannelEntry{0, extended ? -1 : 0, -1, {}, -1} : entries.back();
        }
        bool Push(std::int32_t type, std::int32_t sound, std::int32_t parameter, SoundKey key);
        bool TakeTop(bool noReplay, bool force);
        void RemoveType(std::int32_t type);
        bool InsertBelowTop(std::int32_t type, std::int32_t sound, std::int32_t parameter, SoundKey key);
        bool UpdateEntries(std::int32_t type, std::int32_t sound, std::int32_t parameter, SoundKey key);
        void Clear();
        void ReleaseEntry(const ChannelEntry& entry, bool force);
        // One channel of a third-game slot; false stops the channel loop's counting of a start.
        bool ApplyExtendedSlot(std::int32_t slot, std::int32_t sound, std::int32_t parameter, SoundKey key);
    };
    // The channel stacks at a game time.
    struct ChannelSnapshot {
        std::vector<std::vector<ChannelEntry>> stacks;
        std::array<float, 4> levels{}; // the third game's category levels in dB
        bool ducked = false;
        std::int64_t gameMicros = 0;
    };
    // Starts an entry's sound: the id, or -1.
    static std::int32_t PlayChannelEntry(std::int32_t type, std::int32_t sound, std::int32_t parameter,
                                         SoundKey key);
    static void SaveChannelSnapshot();
    static void RestoreChannelSnapshot();
    static void DropChannelSnapshot();

    // What the game sound keeps between steps: the channels with their tables and snapshots, whether
    // sounds may start, the id the last slot start left, whether a channel entry is being started, the
    // journal of starts a rewind takes back.
    struct GameSoundState {
        static constexpr std::size_t MostJournalEntries = 499;
        bool extended = false; // the third game
        std::vector<SoundChannel> channels;
        std::span<const SlotDefinition> slots;
        std::span<const SoundType> types;
        std::deque<ChannelSnapshot> snapshots;
        bool anyChanged = false;
        bool suspended = false;
        std::array<std::int32_t, 14> lastSound{};
        std::optional<std::int32_t> queryResult;
        bool soundsEnabled = true;
        std::int32_t lastStarted = -1;
        bool startingChannel = false;
        std::deque<StartJournalEntry> journal;
        // The third game's: which music key (3 or 4) the next music entry uses, the duck of the music under
        // a dialogue with the level before it, and the count of what blocks the idle ambience.
        bool musicKeyToggle = false;
        bool ducked = false;
        float savedMusicLevel = 0.0f;
        std::int32_t ambienceBlocks = 0;

        // Null until CreateGameSoundTables and after ReleaseGameSound.
        static GameSoundState* Current();
        // The type's record; none outside the table.
        const SoundType* Type(std::int32_t type) const;
        // Non-empty stacks plus channels releasing a sound.
        std::size_t BusyCount() const;
    };

    // A layer of the first game's music: the music index (0 base, 1 to 5 situations, 6 the cue, 7 none),
    // its sound and the sound-instance id playing it (-1 none).
    struct MusicLayer {
        std::uint32_t index = 7;
        std::uint32_t sound = 0;
        std::int32_t instance = -1;

        // An index of at most 6 whose instance is active.
        bool IsPlaying() const;
        bool operator==(const MusicLayer&) const = default;
    };

    // The first game's music: the current layer, two older layers fading out, a cue on top, and the
    // sound recorded for each music index. One global record in the first game only.
    struct FirstGameMusic {
        // While the current layer plays this sound, indices 3 to 5 cannot be selected.
        static constexpr std::uint32_t HeldSound = 0x70130;
        bool voiceLinePlaying = false;
        bool pending = false; // the current layer waits until the fading layers are silent
        bool locked = false;  // a cue whose event node is a sequence plays
        MusicLayer current;
        MusicLayer previous;
        MusicLayer older;
        MusicLayer cue;
        std::uint32_t deferred = 7;
        std::array<std::uint32_t, 7> sounds{};

        // Null outside the first game and before CreateGameSoundTables.
        static FirstGameMusic* Current();
    };

    // Whom the game sound listens from: the object whose place is the listener's, the object whose axes
    // are, and an anchor object that scripts may keep the listener between two distances of (stored
    // squared) while the anchor switch is on. One global record.
    struct ListenerBinding {
        std::uint32_t positionToken = 0;
        std::uint32_t orientationToken = 0;
        std::uint32_t anchorToken = 0;
        float minimumSquared = 0.0f;
        float maximumSquared = 0.0f;
        std::uint8_t anchorSwitch = 0;
        std::uint8_t initialised = 0;

        static ListenerBinding& Current();
        // A destroyed object stops being the anchor.
        void Forget(std::uint32_t token);
    };

    // One spoken line: its speaker's token (0 none), sound, sound-instance id (-1 until started), and
    // the game seconds it may start at, was started at (third game), waits and was queued at.
    struct VoiceLine {
        std::uint32_t speaker = 0;
        std::uint32_t sound = 0;
        std::int32_t instance = -1;
        float start = 0.0f;
        float started = 0.0f;
        float delay = 0.0f;
        float queued = 0.0f;
    };

    // A numbered group of voice sounds whose banks are the bank set "VM_%05d". States: 0 ready without
    // banks, 1 banks unloaded, 2 loading, 3 unloading, 4 loaded; usable for speaking in 0 and 4.
    struct VoiceMessage {
        std::uint32_t number = 0;
        std::vector<std::int32_t> ids;
        std::int32_t state = 0;
        std::uint32_t bankSet = 0; // 1-based index among the session's bank sets; 0 unknown

        // Loads or unloads the message's bank set (RebindBanks unless keepBinding).
        void Play(bool load, bool keepBinding);
    };

    // The first and third game's voice queue: declared messages (at most 19) and spoken lines (at most
    // 10 or 20) played one after another. One global record.
    struct VoiceQueue {
        static constexpr std::size_t MostMessages = 19;
        bool firstGame = false;
        std::vector<VoiceLine> lines;
        std::vector<VoiceMessage> messages;
        std::size_t current = 0; // lines before it are finished
        bool hold = false;

        // Null in the second game and before CreateGameSoundTables.
        static VoiceQueue* Current();
        std::size_t MostLines() const { return firstGame ? 10 : 20; }
        // Removes the speaker's lines (a destroyed object's); current moves back by one for each removed
        // line before it.
        void EraseSpeaker(std::uint32_t token);
    };

    // How long the session waits for the stream reader: the project read and a waited bank set give up
    // after the limit, logging a warning each interval while they wait.
    struct WaitLimits {
        double limitSeconds = 60.0;
        double warnEverySeconds = 5.0;
    };
    static WaitLimits& Waits();

    // --- Start-up and teardown (audio/session/Construction.cpp) -------------------------------------

    // Start-up's game-audio step: the scratch pool, the application active, the wind registry, the
    // category levels, the listener binding, the session, the volumes, the attachment points and the
    // game sound tables. False ends start-up; the teardown releases what was made.
    static bool InitializeGameAudio();
    // Builds the session from the game folder's sound archives, the language packs' and
    // "sound/gamesnd.sp0"; on failure the error holds the reason.
    static bool Initialize(std::string& error);
    // Destroys the scheduler, then the session.
    static void Destroy();
    // True when the session and its request scheduler exist.
    static bool HasScheduler();
    // True when a session exists, usable or not (a failed Initialize leaves one until Destroy).
    static bool Exists();

    // --- Voice packs (audio/session/VoicePacks.cpp) --------------------------------------------------

    // The session's voice packs in discovery order (an empty list without a session).
    static const std::vector<VoicePack>& VoicePacks();
    // The pack "voice_pack" names, else the selected text language's pack, else the one named after the
    // text language, else the first; none without a session or a pack.
    static std::optional<std::size_t> SelectedVoicePack();
    // The selected pack's folder, else the text language's name in lower case.
    static std::string VoiceFolder();
    // Rebuilds the file set for the selected voice pack and lets the catalog reload what changed.
    static void ReloadVoicePack();

    // --- Bank sets (audio/session/BankSets.cpp) ------------------------------------------------------

    // Applies the catalog's pending bank-set changes; requests that used a released bank stop.
    static void RebindBanks();
    // Asks for a bank set to be loaded or unloaded: the name's index + 1, or 0 when unknown or refused.
    static std::int32_t SetBankSetLoaded(std::string_view name, bool load, bool defer);
    // The catalog's state of the set at index - 1 (0 for index 0, an unknown index or no session).
    static std::uint32_t BankSetStateAt(std::int32_t index);
    // True while a bank set of the session loads or unloads.
    static bool IsBankSetLoading();
    // Makes the bank set "0x%08x" of the world pack the loaded content set, unloading the previous one;
    // with wait, blocks until it is loaded (at most the wait limit).
    static void LoadContentBankSet(std::uint32_t contentId, bool wait);
    // The names of the session's bank sets: the project's, then those defined at run time.
    static std::vector<std::string> BankSetNames();

    // --- Queries ---------------------------------------------------------------------------------------

    // True when a loaded bank holds the event.
    static bool KnowsEvent(std::uint32_t id);
    // Whether the event's graph reaches audio streamed from a file (audio/session/StreamedEvents.cpp).
    static bool IsStreamedEvent(std::uint32_t eventId);

    // --- Sound control (audio/session/SoundControl.cpp) ---------------------------------------------

    // Steps the scheduler and forgets the sounds whose requests ended.
    static void UpdateRequests(double seconds);
    // True for an id of a sound that has not been reported ended.
    static bool IsSoundActive(std::int32_t id);
    // Stops every sound; the ids stay active until the next UpdateRequests.
    static void StopAllSounds();
    // Stops every request started under the owner key and forgets the key.
    static void StopSoundsForKey(SoundKey key);
    // Stops every sound of the category; the ids stay active until the next UpdateRequests.
    static void StopCategorySounds(std::int32_t category);
    // Sets at once the level of the key's sounds in the category. The key is registered as PlayEvent
    // registers it, so that the scheduler's callbacks find its object.
    static void SetKeyCategoryLevel(SoundKey key, std::int32_t category, float level);
    // Fades the sound out over the seconds and ends it: 0 at once, -1 the project's default fade.
    static void FadeOutSound(std::int32_t id, float seconds);
    // Also known as FadeOutSound.
    static void SetSoundVolume(std::int32_t id, float seconds);
    // -1 for id -1; -2 for an unknown id or no session; -1 while no position is known; else seconds.
    static float QuerySoundProgress(std::int32_t id);
    static void FadeOutCategory(std::uint32_t category, float seconds);
    static void FadeOutAllCategories(float seconds, std::int32_t curve);
    // Kind 0 suspends sounds (nesting, by category or all), 1 is the debug pause, 2 movies; other kinds
    // count per category only.
    static void SuspendSounds(std::int32_t kind, std::optional<std::int32_t> category = std::nullopt);
    static void ResumeSounds(std::int32_t kind, std::optional<std::int32_t> category, float fadeSeconds);
    // SuspendSounds (kind, every category); the movie driver's call.
    static void SuspendKind(std::int32_t kind);
    // ResumeSounds (kind, every category, no fade), then RefreshMusic.
    static void ResumeKind(std::int32_t kind);
    // ResumeSounds (2, every category, the fade), then RefreshMusic; after a movie.
    static void ResumeAfterMovie(float fadeSeconds);
    // Pauses or resumes the sounds with the application's focus and waits for the playback thread.
    static void SetApplicationActive(bool active);
    static bool ApplicationActive();
    // The configured category levels, reverb and virtualization mode.
    static void ApplyVolumes();
    // 20 log10(x) clamped to -96..0; -96 at or below 0.
    static float LinearToDecibels(float x);
    // The suspension counter of a category (0 outside the categories).
    static std::uint32_t CategorySuspendCount(std::int32_t category);

    // One playing or paused voice of a sound.
    struct PlayingSound {
        std::uint32_t soundId = 0;
        double position = 0.0; // seconds
        bool held = false;     // the sound, its request or the voice is paused
    };
    // The voices of the sounds, in id order; empty without a session.
    static std::vector<PlayingSound> ListVoicePositions();

    // --- Play requests (audio/session/PlayEvent.cpp) ------------------------------------------------

    // Starts the event: its sound-instance id, or -1.
    static std::int32_t PlayEvent(const PlayRequest& request);
    // Plays an event at an object in category 0, 1 or 2 (anything else is 2): the id, or -1.
    static std::int32_t PlayEventAt(const vur::ziz::GameObject* object, std::int32_t category,
                                    std::uint32_t eventId, bool force);
    // Plays an entry of an object's sound list (attachment kind 1 at the list's volume, or -1) in the list
    // category's sound category: the id, or -1 (also for an event the catalog does not know).
    static std::int32_t PlayListEntry(const vur::ziz::GameObject* object, std::int32_t attachmentKind,
                                      std::int32_t listCategory, std::uint32_t eventId, bool force);
    // The sounds started and not yet reported ended, by id.
    static std::vector<std::pair<std::int32_t, SoundEntry>> Sounds();

    // --- Category levels, listener and attachment points (audio/session/Listener.cpp) ---------------

    // Creates the four category levels (0 dB); false when they cannot be made.
    static bool CreateCategoryVolumes();
    static void DestroyCategoryVolumes();
    // Null while the table does not exist.
    static const std::array<CategoryVolume, 4>* CategoryVolumes();
    static float CategoryVolumeDb(std::int32_t category);
    static void SetCategoryVolumeDb(std::int32_t category, float decibels, bool alsoFloat);
    // Script category numbers to level indices.
    static std::int32_t ScriptCategoryToVolumeIndex(std::int32_t category);
    static std::array<AttachmentPoint, 4>& AttachmentPoints();
    // The listener's position while the game sound has a listener binding.
    static std::optional<Math::Vec3> ListenerPosition();
    static ListenerFrame BuildListenerFrame();
    // The game-value query of the event graphs about an object (null: none).
    static std::int32_t QueryObjectValue(const vur::ziz::GameObject* object, std::int32_t kind);

    // --- Game sound ----------------------------------------------------------------------------------

    // Creates the game sound state (replacing one) and its tables; false when they cannot be made.
    static bool CreateGameSoundTables();
    static void ReleaseGameSound();
    // The game step's sound work before Update: the first game's music (cue ends, deferred selections,
    // pending starts); the slots' ticks come with them.
    static void StepGameSound(float seconds);
    // The voice queue's step: message bank states (first game), the current line started or advanced,
    // finished lines pruned after 13 s (first game) or 10.5 s (third).
    static void StepVoiceLines();
    // First game: restarts the current music when the sound recorded for its index changed.
    static void RefreshMusic();
    // First game: records a music sound for the index (0 may restart the base music; 6 plays the cue):
    // the id started, or -1.
    static std::int32_t PlayMusicCue(std::uint32_t index, std::uint32_t sound);
    // First game: switches the current music to the index's recorded sound: the id started, or -1.
    static std::int32_t SelectMusic(std::uint32_t index);
    // The playing layers among current, previous, older and cue (0 without the music state).
    static std::uint32_t PlayingMusicLayers();
    // The per-update game sound work: the listener, the bank sets and the category levels to the
    // scheduler, the sounds of objects that are gone stopped, every sound's parameters built again (so
    // it follows its object), then UpdateRequests by the time since the previous update.
    static void Update();
    // After a world rewind has set the game time back: the journaled sounds started after it fade out
    // (the project's default fade), and the suspended sounds resume.
    static void OnWorldRewound();
    // Drops the start journal's entries older than the game time minus the span the rewind keeps (9 s in
    // the first game, 7 s in the others).
    static void TrimStartJournal(std::int64_t gameMicros);

    // What modifiers use of the game sound. Ready: the session is usable (Construction.cpp).
    static bool IsReady();
    // Declares a voice message (mode set: its banks start unloaded in the first game); nothing without a
    // queue, with 19 messages already, or when a non-zero count comes without ids.
    static void QueueVoiceMessage(std::uint32_t number, const std::uint32_t* ids, std::uint32_t count,
                                  bool mode);
    // Removes the first message of the number; the last message takes its place.
    static void CancelVoiceMessage(std::uint32_t number);
    // Queues a line for the speaker: mode 0 appends, 1 goes next (fading a playing line), 2 interrupts,
    // 3 replaces the queued lines; it may start after the delay.
    static void OnVoiceMessageEvent(const vur::ziz::GameObject* speaker, std::uint32_t sound,
                                    std::int32_t mode, float delaySeconds);
    // Cuts the line queue: a playing line fades out over 0.03 s and the lines after it go.
    static void AdvanceVoiceMessages();
    // After a world rewind: lines queued after the rewound time go, a line cut short starts again.
    static void RewindVoiceLines();
    static void ClearVoiceQueue();
    static void ResizeVoiceLines(std::size_t count);
    // 0 no current line, 1 playing, 2 ready, 3 waiting, 4 finished.
    static std::int32_t CurrentVoiceLineState();
    static bool IsVoiceMessageUsable(std::uint32_t number);
    // True when every line is finished (or there is no usable session).
    static bool NoVoiceLinePending();
    // Plays every entry of one list (0 on entering the volume, 1 on leaving) of an object's kind-15
    // record (audio/session/SoundLists.cpp): the first game as list entries by the list's categories (its
    // music entries need a music index the record does not carry, so they are skipped), the second game
    // on the list's slots, the third game on its slots with every entry, zero sounds too. True without a
    // usable session.
    static bool PlaySoundList(const vur::ziz::GameObject* object,
                              const World::Components::SpatialSoundController& record, int list);
    // Plays, stops, updates, clears, saves or restores sounds of one of the fixed sound slots 0 to 29 (first
    // two games) for an object: 1 when a play started a sound or a stop ran, the progress in microseconds
    // for the query, else 0. The id started last is left in the state's last-started field. The third
    // game's call goes to PlayOnSlotExtended with the object's key.
    static std::int32_t PlayOnSlot(std::int32_t slot, std::int32_t soundId, std::int32_t parameter,
                                   const vur::ziz::GameObject* object);
    // The third game's slots 1 to 34 (0x0FFFFFFF is no sound): play, stop, fade out a category (slot 30),
    // clear, save and clear, restore, query, remember, release an object, block the ambience (slot 31)
    // or reset all game sound; the result by action.
    static std::int32_t PlayOnSlotExtended(std::int32_t slot, std::int32_t sound, std::int32_t parameter,
                                           SoundKey key);
    // The third game's music level back from under a dialogue.
    static void RestoreDuckedMusic();
};

} // namespace Engine::Audio
