// A stand-in for the audio session's list of the sounds being played, read by the subtitle cues each
// frame: the test lists sound ids, positions and held flags in the session's order. Installed while it
// lives; the subtitles ask the audio session again afterwards.
//
//   PlayingSounds sounds;
//   sounds.Play(0x1100B0, 2.5).Play(0x1100B1, 1.0, /*held=*/true);
//   Engine::Subtitles::Update();
#pragma once

#include "audio/session/Session.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class PlayingSounds {
public:
    PlayingSounds();
    ~PlayingSounds();
    PlayingSounds(const PlayingSounds&) = delete;
    PlayingSounds& operator=(const PlayingSounds&) = delete;

    PlayingSounds& Play(std::uint32_t soundId, double seconds, bool held = false);
    void Clear() { sounds.clear(); }

    std::vector<Engine::Audio::Session::PlayingSound> sounds;
};

} // namespace Karnwick::Testing
