/*
 * Ranks two instances by comparing one criterion at a time, moving on only when both sides tie;
 * the candidate overload feeds the same comparison.
 */
#include "audio/playback/AdmissionOrder.h"

#include "audio/playback/Instance.h"

namespace Engine::Audio::Playback {

bool AdmissionOrder(std::uint64_t keyA, const InstanceParameters& a, std::uint64_t keyB,
                    const InstanceParameters& b) {
    // Missing parameters count as priority 0 and level 0 dB, so such an instance still beats one
    // with a negative priority.
    const std::int32_t priorityA = a.present ? a.priority : 0;
    const std::int32_t priorityB = b.present ? b.priority : 0;
    if (priorityA != priorityB)
        return priorityA > priorityB;
    const float levelA = a.present ? a.levelDb : 0.0f;
    const float levelB = b.present ? b.levelDb : 0.0f;
    if (levelA != levelB)
        return levelA > levelB;
    if (a.present != b.present)
        return a.present;
    if (a.present) {
        // With order 0 on both, key 9 precedes key 7.
        const std::uint64_t rankA = a.order != 0 ? a.order : keyA;
        const std::uint64_t rankB = b.order != 0 ? b.order : keyB;
        if (rankA != rankB)
            return rankA > rankB;
    }
    return keyA < keyB;
}

bool AdmissionOrder(const Candidate& a, const Candidate& b) {
    return AdmissionOrder(a.key, a.instance->parameters, b.key, b.instance->parameters);
}

} // namespace Engine::Audio::Playback
