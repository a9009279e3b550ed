/*
 * Checks a set of race rules against the course table and the constants compiled in here.
 */
#include "multiplayer/RaceRules.h"

#include "multiplayer/CourseTable.h"

namespace Engine::Multiplayer {

bool IsValidRaceRules(const RaceRules& rules) {
    // Stays 0 for an empty course id, so such rules with a non-zero route length are refused.
    std::size_t routeLength = 0;
    if (!rules.courseId.empty()) {
        const Course* course = FindCourse(rules.courseId);
        if (!course)
            return false;
        routeLength = course->length;
    }
    return rules.routeLength == routeLength && rules.contentRevision == RaceContentRevision &&
           rules.sectionSteps == RaceSectionSteps && rules.countdownMs <= MaxCountdownMs &&
           rules.loadingTimeoutMs != 0 && rules.raceTimeLimitMs != 0;
}

} // namespace Engine::Multiplayer
