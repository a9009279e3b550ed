// The session record behind Audio::Session's operations, for the session's own files only.
#pragma once

#include "audio/assets/Archive.h"
#include "audio/assets/Catalog.h"
#include "audio/assets/Files.h"
#include "audio/requests/Scheduler.h"
#include "audio/session/Session.h"
#include "audio/vusk/Project.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Audio::SessionDetail {

struct Record {
    std::shared_ptr<const Assets::Files> files;
    std::shared_ptr<const Vusk::Project> project;
    std::unique_ptr<Assets::Catalog> catalog;
    std::unique_ptr<Requests::Scheduler> scheduler;
    std::map<std::int32_t, Session::SoundEntry> sounds;
    std::map<std::uint64_t, std::uint64_t> owners; // owner key -> stored sound key
    std::vector<std::string> bankSets;
    std::shared_ptr<const Assets::Archive> soundArchive;
    std::vector<std::shared_ptr<const Assets::Archive>> voiceArchives;
    std::vector<Session::VoicePack> voicePacks;
    std::vector<std::uint64_t> voicePackArchive;
    std::uint32_t contentId = 0;
    bool hasContent = false;
    std::string contentBankSet;
    std::array<std::uint32_t, 4> categorySuspend{};
    bool debugPause = false;
    bool moviePause = false;
    std::int64_t lastUpdate = 0; // steady-clock nanoseconds
};

std::unique_ptr<Record>& Global();
// The session while it is usable (it and its scheduler exist); null otherwise.
Record* Usable();
// 3, or 4 in the third game.
std::size_t CategoryCount();
std::string LowerAscii(std::string text);
// Sleeps 1 ms at a time (calling afterSleep) until done, at most the wait limit, logging "Audio: still
// waiting for <what> after <seconds> s" each warning interval; false when the limit ran out.
bool WaitWithWarnings(const std::function<bool()>& done, const std::function<void()>& afterSleep,
                      const std::string& what);
// The file set for the selected voice pack: loose files first, the Sound archive, the pack's archive,
// then the other voice archives.
std::shared_ptr<const Assets::Files> MakeFiles();
// Steady-clock nanoseconds.
std::int64_t SteadyNanos();

// The paused rule: the application is inactive, a pause flag is set, or the sound is suspended.
bool ShouldPause(const Record& session, const Session::SoundEntry& entry);
// Applies the rule to every sound, telling the scheduler of each change (resumes with the fade).
void ApplyPausedRule(Record& session, double fadeSeconds);

// The next sound-instance id: counts up from 1, never reused; past 0x7fffffff every start is refused (64
// bits, so counting on never wraps).
std::int64_t& NextSoundId();

using EventLookup = std::function<std::optional<Assets::Catalog::EventReference>(std::uint32_t)>;
// Whether the event's graph reaches audio streamed from a file: play nodes' items (samples from a named
// file, multichannel items whose data is a named file, and the children of tables and child lists),
// sequences' next nodes, and switches' cases (by lookup) and default. Every event and item is visited
// once, so cycles end; indices past their tables answer false.
bool EventReachesStreamedAudio(const Assets::Bank& bank, std::uint64_t event, const EventLookup& lookup);

// The voice queue (created with the game sound tables in the first and third game).
std::unique_ptr<Session::VoiceQueue>& VoiceQueueStorage();
// The first game's music state (created with the game sound tables in the first game).
std::unique_ptr<Session::FirstGameMusic>& FirstGameMusicStorage();
// A time rewind plays back (rewind states 3 to 5).
bool Rewinding();
// The first game's part of the step: cue ends, deferred selections, pending starts.
void StepFirstGameMusic();
// The game's channels (4, the third game 5), slot and type tables and last sounds.
void SetUpChannels(Session::GameSoundState& state, int game);
// After a rewind: the first game's base music starts again when it no longer plays.
void RestartBaseMusicAfterRewind();

// The scheduler's callbacks, reading the global session.
Requests::SchedulerCallbacks MakeSchedulerCallbacks();

// The velocity of the object's motion record (Math::Vec3 of world units per second); none without a
// record or when a component is not finite, so that such a velocity is sent as none.
std::optional<Math::Vec3> MotionVelocity(const vur::ziz::GameObject* object);

// The play parameters of a sound's start description.
Requests::PlayParameters MakePlayParameters(const Session::SoundEntry& description, bool startPaused);

} // namespace Engine::Audio::SessionDetail
