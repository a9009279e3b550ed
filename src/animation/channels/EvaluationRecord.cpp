/*
 * Keeps one shared pointer, null at first, that callers replace by reference.
 */
#include "animation/channels/EvaluationRecord.h"

namespace Engine::Animation {

EvaluationRecord*& CurrentEvaluationRecord() {
    static EvaluationRecord* current = nullptr;
    return current;
}

} // namespace Engine::Animation
