// The first game's music entries as scripts set and select them: entry 0 is the base music, 1 to 5 the
// situations, 6 the cue. -1 while the audio session is not usable.
#include "ai/natives/Adapter.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "audio/session/Session.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Audio::Session;

std::int32_t SetMusicEntry(std::int32_t entry, std::int32_t sound) {
    if (!Session::HasScheduler())
        return -1;
    return Session::PlayMusicCue(static_cast<std::uint32_t>(entry), static_cast<std::uint32_t>(sound));
}

std::int32_t SelectMusicEntry(std::int32_t entry) {
    if (!Session::HasScheduler())
        return -1;
    return Session::SelectMusic(static_cast<std::uint32_t>(entry));
}

constexpr NativeRow MusicEntryTable[] = {
    Row<SelectMusicEntry>(15835, Game0),
    Row<SetMusicEntry>(15837, Game0),
};

} // namespace

NativeRows MusicEntryRows() {
    return MusicEntryTable;
}

} // namespace Engine::AI::Natives
