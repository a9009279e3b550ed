// The audio output service on a loopback device, for tests that listen to what it plays: the service runs
// as in the program (its device thread, queue and pump), and Render has the device thread mix a number of
// frames of 48 kHz stereo float, one mixing period at a time, pumping the sources between periods as the
// thread does between the mixes of a real device. Stops the service when it goes.
#pragma once

#include "audio/output/Output.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Karnwick::Testing {

// The start-up settings with a loopback device.
Engine::Audio::Output::Settings LoopbackSettings();

class OutputLoopback {
public:
    explicit OutputLoopback(const Engine::Audio::Output::Settings& settings = LoopbackSettings());
    ~OutputLoopback();
    OutputLoopback(const OutputLoopback&) = delete;
    OutputLoopback& operator=(const OutputLoopback&) = delete;

    bool Started() const { return started_; }
    const std::string& Error() const { return error_; }
    // Interleaved stereo frames (left, right).
    std::vector<float> Render(std::size_t frames);
    // Frames the device mixes at a time; Render pumps the sources after each such period.
    std::uint32_t MixingPeriod();

private:
    bool started_ = false;
    std::string error_;
};

} // namespace Karnwick::Testing
