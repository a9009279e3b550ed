/*
 * Swaps the entries of the global movie audio port for functions that log requests in the live
 * double and answer with its configured results. Those entries are plain functions without a
 * context argument, so they find the double through one file-level pointer, and two doubles must
 * not be alive at once.
 */
#include "support/MovieAudioDouble.h"

#include <cstdio>

namespace Karnwick::Testing {

namespace {

MovieAudioDouble* activeDouble = nullptr;

bool DoubleOpen(Engine::Audio::Media::OpenRequest request, std::string& error) {
    activeDouble->posts.push_back("open");
    activeDouble->opens.push_back(std::move(request));
    error = activeDouble->openSucceeds ? "" : activeDouble->openError;
    return activeDouble->openSucceeds;
}

bool DoubleStart() {
    activeDouble->posts.push_back("start");
    return true;
}

bool DoublePause(bool paused) {
    activeDouble->posts.push_back(paused ? "pause" : "resume");
    return true;
}

bool DoubleSeek(double seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "seek %.2f", seconds);
    activeDouble->posts.push_back(text);
    return activeDouble->seekSucceeds;
}

bool DoubleClose() {
    activeDouble->posts.push_back("close");
    return true;
}

Engine::Audio::Media::Status DoubleStatus() {
    // Left out of posts, so polling the status does not shift the indices a test passes to
    // PostsFrom.
    return activeDouble->status;
}

} // namespace

MovieAudioDouble::MovieAudioDouble() : saved_(Engine::Movies::MovieAudio()) {
    activeDouble = this;
    Engine::Movies::MovieAudioPort& port = Engine::Movies::MovieAudio();
    port.open = &DoubleOpen;
    port.start = &DoubleStart;
    port.setPaused = &DoublePause;
    port.seek = &DoubleSeek;
    port.close = &DoubleClose;
    port.status = &DoubleStatus;
}

MovieAudioDouble::~MovieAudioDouble() {
    // The port is put back before the pointer is cleared, so it never leads to a function that
    // would use a null double.
    Engine::Movies::MovieAudio() = saved_;
    activeDouble = nullptr;
}

} // namespace Karnwick::Testing
