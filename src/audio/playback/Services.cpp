#include "audio/playback/Services.h"

#include "audio/media/MovieAudio.h"
#include "audio/output/Output.h"
#include "audio/playback/Playback.h"
#include "audio/streaming/Reader.h"
#include "core/Log.h"

namespace Engine::Audio {

namespace {

void LogOutputDevice() {
    const Output::Information information = Output::QueryInformation();
    Log::InfoFormatted("audio output: %s %s, device \"%s\", %d Hz, HRTF status %d, device clock %s",
                       information.renderer.c_str(), information.version.c_str(),
                       information.deviceName.c_str(), information.frequency, information.hrtfStatus,
                       information.clockValid ? "valid" : "invalid");
}

} // namespace

// The stream reader starts first, since every other audio service reads through it, and stops last; the
// output follows it, then the playback service that feeds the output, and the movie audio, which plays
// into the output, comes last and stops first. A failure leaves what started running: the teardown calls
// StopServices, which stops each service that runs.
bool StartServices(const Output::Settings& settings, std::string& error) {
    error.clear();
    if (!Streaming::StartReader(Streaming::ReaderSettings{1024, 0x4000000, 0x2000000})) {
        error = "Cannot start the audio stream reader";
        return false;
    }
    if (!Output::StartService(settings, error))
        return false;
    LogOutputDevice();
    if (!Playback::StartService(Playback::ServiceLimits{1024, 256, 256, 0x4000000}, error))
        return false;
    return Media::StartService();
}

void StopServices() {
    Media::StopService();
    Playback::StopService();
    Output::StopService();
    Streaming::StopReader();
}

} // namespace Engine::Audio
