// The two status numberings of the part decoders: what a frame read reports to the playback code, and
// what each inner step (byte reads, headers, pages, packets) reports to the step above it.
#pragma once

#include <cstdint>

namespace Engine::Audio::Decode {

// A part decoder's read and a converter's result.
enum class ReadStatus : std::uint32_t {
    Delivered = 0, // frames delivered; more follow
    Waiting = 1,   // nothing more can be decoded on this pass
    Finished = 2,  // the part has ended: the frames of this call are its last
    Failed = 3,    // sticky
};

// Preparation, frame and byte reads, page and packet steps.
enum class StepStatus : std::uint32_t {
    Waiting = 0, // the bytes are not loaded yet
    Done = 1,
    Invalid = 2, // invalid data or a failed read
};

} // namespace Engine::Audio::Decode
