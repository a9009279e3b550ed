// The animation evaluation record in use: while the animation system evaluates an object's value-key
// programs it makes one record current, and script node kind 14 reads the value field after the record's
// first 8 bytes. No animation is evaluated yet, so no record is ever current.
#pragma once

#include <cstdint>

namespace Engine::Animation {

struct EvaluationRecord {
    std::uint8_t header[8] = {};
    alignas(4) std::uint8_t value[52] = {}; // room for the largest script value
};

// The current record, or null while no evaluation runs.
EvaluationRecord*& CurrentEvaluationRecord();

} // namespace Engine::Animation
