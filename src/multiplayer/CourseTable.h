// The race courses: the ten race sections (each one world of the multiplayer content), the six courses
// built from them, and the route rules: how a player's route is drawn from a course, and when a route is
// one of its course's. The tables are constant data, safe to read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Engine::Multiplayer {

struct RaceSection {
    std::string_view name;
    std::uint32_t currentWorldKey; // what the race script reports while the player is in this section
    std::uint32_t exitKey;         // compared with the current world's key when the script reports an exit
    std::uint32_t worldKey;        // the section's world resource
    std::uint32_t hookValue;       // handed to the race hooks for a route's first section
    std::uint32_t variant;         // 0 or 1: which announcer voice the section's races use
    std::uint32_t keyA;            // handed to the race hooks when the section's world is loaded
    std::uint32_t keyB;
};

inline constexpr std::size_t SectionCount = 10;
inline constexpr std::size_t MaxRouteLength = 5;
// A course id is a protocol string of at most this many bytes.
inline constexpr std::size_t MaxCourseIdLength = 48;

struct Course {
    std::string_view id;
    std::string_view textKey; // the engine text that names the course on the menus
    std::array<std::uint8_t, MaxRouteLength> sections;
    std::uint8_t length;

    // The section indices to pass, in order.
    constexpr std::span<const std::uint8_t> Route() const { return {sections.data(), length}; }
};

inline constexpr std::size_t CourseCount = 6;

// The ten sections, by section index.
std::span<const RaceSection, SectionCount> SectionTable();
// The six courses.
std::span<const Course, CourseCount> CourseTable();
// The course whose id has exactly these bytes; null when none has.
const Course* FindCourse(std::string_view id);
// Whether the key is the world key of one of the ten sections.
bool IsSectionWorldKey(std::uint32_t worldKey);

// A player's route over the course: a copy of the course's route, whose positions 1 to 4 are shuffled by
// an MT19937 seeded with `seed` when the route has five sections (the first section never moves, so
// every player of a marathon starts in the same place).
std::vector<std::uint8_t> BuildRoute(const Course& course, std::uint32_t seed);
// Whether the route has the course route's length and first section, and its other sections are a
// permutation of the course's other sections.
bool IsValidRoute(const Course& course, std::span<const std::uint8_t> route);

} // namespace Engine::Multiplayer
