#include "audio/playback/Services.h"

#include "audio/output/Output.h"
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

// The services still to come (playback, movie audio) join this order as they are built.
bool StartServices(const Output::Settings& settings, std::string& error) {
    if (!Output::StartService(settings, error))
        return false;
    LogOutputDevice();
    return true;
}

void StopServices() {
    Output::StopService();
}

} // namespace Engine::Audio
