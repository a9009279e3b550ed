/*
 * Starts the audio service for a test and pulls mixed sound out of it on demand. Requests to the
 * device are posted as functions that receive the Device, so Render and MixingPeriod do not touch
 * it directly.
 */
#include "support/OutputLoopback.h"

#include "audio/output/DeviceOperations.h"
#include "audio/output/Service.h"

#include <algorithm>

namespace Karnwick::Testing {

using namespace Engine::Audio::Output;

Settings LoopbackSettings() {
    Settings settings;
    settings.loopback = true;
    return settings;
}

OutputLoopback::OutputLoopback(const Settings& settings) {
    started_ = StartService(settings, error_);
}

OutputLoopback::~OutputLoopback() {
    // After a failed start there is nothing of this object's to stop.
    if (started_)
        StopService();
}

std::vector<float> OutputLoopback::Render(std::size_t frames) {
    return Post<std::vector<float>>({}, {}, true, [frames](Device& device) {
        std::vector<float> output(frames * 2, 0.0f);
        for (std::size_t done = 0; done < frames;) {
            // With a period of 1024, 2500 frames are mixed as 1024, 1024 and 452, with the sources
            // pumped after each block.
            const std::size_t count = std::min<std::size_t>(device.mixingPeriod, frames - done);
            alcRenderSamplesSOFT(device.device, output.data() + done * 2, static_cast<ALCsizei>(count));
            done += count;
            PumpSources(device);
        }
        return output;
    });
}

std::uint32_t OutputLoopback::MixingPeriod() {
    return Post<std::uint32_t>(0, 0, true, [](Device& device) { return device.mixingPeriod; });
}

} // namespace Karnwick::Testing
