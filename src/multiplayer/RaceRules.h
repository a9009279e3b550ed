// The rules of a race session: the course, the content revision both sides must run, the route length,
// the progress that completes a section, and the countdown, loading and race time limits. They travel as
// the first fields of every session snapshot.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

inline constexpr std::uint32_t RaceContentRevision = 2;
inline constexpr std::uint16_t RaceSectionSteps = 90; // the section progress that completes a section
inline constexpr std::uint32_t MaxCountdownMs = 60000;

struct RaceRules {
    std::string courseId; // empty, or a course of the course table
    std::uint32_t contentRevision = RaceContentRevision;
    std::uint16_t routeLength = 0; // the course's route length; 0 without a course
    std::uint16_t sectionSteps = RaceSectionSteps;
    std::uint32_t countdownMs = 3000; // 0: matching selections start the race at once
    std::uint32_t loadingTimeoutMs = 120000;
    std::uint32_t raceTimeLimitMs = 1800000;

    bool operator==(const RaceRules&) const = default;
};

// Whether the rules hold: no course or a known one with its route length (0 without a course), content
// revision 2, 90 section steps, a countdown of at most 60000 ms, and non-zero loading and race limits.
bool IsValidRaceRules(const RaceRules& rules);

} // namespace Engine::Multiplayer
