#include "subtitles/Subtitles.h"

#include "core/config/Settings.h"

#include <algorithm>
#include <utility>

namespace Engine::Subtitles {
namespace {

// At most this many cues are shown at once: the last ones in the sounds' order.
constexpr std::size_t MostActiveCues = 3;

PlayingSoundSource& InstalledSoundSource() {
    static PlayingSoundSource source;
    return source;
}

// The sounds of the current frame; kept so that a frame allocates nothing once it has grown.
std::vector<Audio::Session::PlayingSound>& FrameSounds() {
    static std::vector<Audio::Session::PlayingSound> sounds;
    return sounds;
}

} // namespace

std::vector<const Cue*>& ActiveCues() {
    static std::vector<const Cue*> cues;
    return cues;
}

void SetPlayingSoundSource(PlayingSoundSource source) {
    InstalledSoundSource() = std::move(source);
}

const Cue* FindCue(const Line& line, double t) {
    // The cues are sorted by start: the last one that has started, if it still runs.
    const auto after =
        std::upper_bound(line.cues.begin(), line.cues.end(), t,
                         [](double time, const Cue& cue) { return time < static_cast<double>(cue.start); });
    if (after == line.cues.begin())
        return nullptr;
    const Cue& cue = *(after - 1);
    return !cue.hasEnd || t < static_cast<double>(cue.end) ? &cue : nullptr;
}

void Update() {
    std::vector<const Cue*>& active = ActiveCues();
    active.clear();
    const std::optional<Document>& document = LoadedDocument();
    const Config::GameSettings& settings = Config::CurrentSettings().game;
    if (!document || !settings.subtitlesEnabled)
        return;
    const bool cutscenesOnly = settings.subtitleMode == 1;

    std::vector<Audio::Session::PlayingSound>& sounds = FrameSounds();
    if (const PlayingSoundSource& source = InstalledSoundSource())
        source(sounds);
    else
        sounds = Audio::Session::ListVoicePositions();

    for (const Audio::Session::PlayingSound& sound : sounds) {
        if (sound.held)
            continue;
        const auto found = document->soundLines.find(sound.soundId);
        if (found == document->soundLines.end() || (cutscenesOnly && !found->second.cutscene))
            continue;
        const Cue* cue = FindCue(found->second, sound.position);
        if (cue && std::find(active.begin(), active.end(), cue) == active.end())
            active.push_back(cue);
    }
    if (active.size() > MostActiveCues)
        active.erase(active.begin(), active.end() - MostActiveCues);
}

} // namespace Engine::Subtitles
