// Starting and stopping the audio services: stream reader, output, playback and movie audio.
#pragma once

#include "audio/output/Settings.h"

#include <string>

namespace Engine::Audio {

// Starts the services in that order; stops at the first failure with the error text set and leaves the
// services that started running, for StopServices to stop.
bool StartServices(const Output::Settings& settings, std::string& error);
// Stops those that run, in the reverse order.
void StopServices();

} // namespace Engine::Audio
