// Stands in for the OpenAL answers that the installed library cannot give a test: a device that
// disconnects, and a context that offers starts at a device-clock time (whose calls it records, with the
// sample offsets set on sources, so that the scheduling arithmetic can be checked). Every other call is the
// library's own. Installed while the guard lives; an output device takes it when it opens, so the guard
// is made before the output starts and outlives it. One at a time.
#pragma once

#include "audio/output/AlCompat.h"

#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

class FakeAlDispatch {
public:
    struct Options {
        bool startDelay = false; // offer AL_SOFT_source_start_delay and its alSourcePlayAtTimeSOFT
    };
    struct TimedStart {
        ALuint source = 0;
        std::int64_t clock = 0; // ns of the device clock
    };
    struct OffsetSet {
        ALuint source = 0;
        double frames = 0.0;
    };

    explicit FakeAlDispatch(Options options);
    ~FakeAlDispatch();
    FakeAlDispatch(const FakeAlDispatch&) = delete;
    FakeAlDispatch& operator=(const FakeAlDispatch&) = delete;

    // From now on the device's ALC_CONNECTED reads 0.
    void Disconnect();
    // Calls made through the dispatch so far.
    std::uint64_t Calls() const;
    std::vector<TimedStart> TimedStarts() const;
    std::vector<OffsetSet> Offsets() const;
};

} // namespace Karnwick::Testing
