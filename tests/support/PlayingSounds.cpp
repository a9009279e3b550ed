/*
 * Installs a source that copies the test's list at each request, so sounds added or cleared later
 * are seen without installing it again.
 */
#include "support/PlayingSounds.h"

#include "subtitles/Subtitles.h"

namespace Karnwick::Testing {

PlayingSounds::PlayingSounds() {
    // The lambda holds this, so the destructor has to remove it before the list is gone.
    Engine::Subtitles::SetPlayingSoundSource([this](std::vector<Engine::Audio::Session::PlayingSound>& out) {
        out.assign(sounds.begin(), sounds.end());
    });
}

PlayingSounds::~PlayingSounds() {
    Engine::Subtitles::SetPlayingSoundSource({});
}

PlayingSounds& PlayingSounds::Play(std::uint32_t soundId, double seconds, bool held) {
    sounds.push_back({soundId, seconds, held});
    return *this;
}

} // namespace Karnwick::Testing
