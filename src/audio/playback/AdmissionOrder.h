// The order in which instances compete for the output's active slots: priority, then level, then
// instances with ranking parameters before those without, then the caller's order value (or the key when
// it is 0), larger first, and last the older instance. A total order, since keys are unique.
#pragma once

#include "audio/playback/Records.h"

#include <cstdint>

namespace Engine::Audio::Playback {

struct Instance;

struct Candidate {
    std::uint64_t key = 0;
    Instance* instance = nullptr;
};

bool AdmissionOrder(std::uint64_t keyA, const InstanceParameters& a, std::uint64_t keyB,
                    const InstanceParameters& b);
bool AdmissionOrder(const Candidate& a, const Candidate& b);

} // namespace Engine::Audio::Playback
