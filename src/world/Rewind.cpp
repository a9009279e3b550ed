/*
 * Owns the single recorder and moves it between idle, recording and suspended; the calls that
 * change state do nothing without one.
 */
#include "world/Rewind.h"

#include "animation/ChannelSet.h"
#include "core/Clock.h"

namespace Engine::World::Rewind {
namespace {

std::unique_ptr<Recorder> recorder;

} // namespace

Recorder* Current() {
    return recorder.get();
}

void Install(std::unique_ptr<Recorder> next) {
    recorder = std::move(next);
}

void DestroyRecorder() {
    if (!recorder)
        return;
    // Tracks hold raw pointers, so their channel sets must go before the reset drops them.
    for (Track& track : recorder->tracks)
        Animation::ChannelSet::Destroy(track.channels);
    recorder.reset();
}

void Suspend() {
    if (!recorder)
        return;
    if (recorder->tracks.empty()) {
        recorder->state = 0;
        return;
    }
    recorder->suspendedAtMicros = Core::Clock::Data().gameMicros;
    recorder->state = 6;
}

// Idle forms until the world subsystem is built: the recorder records nothing.
void LogicStep() {}

void RestoreVisualParameters(vur::ziz::GameObject&, std::span<const std::uint8_t>) {}

// Only state 6 resumes, so a recorder that Suspend left idle stays idle.
void ResumeClock() {
    if (recorder && recorder->state == 6)
        recorder->state = 1;
}

} // namespace Engine::World::Rewind
