/*
 * Holds the race sections and courses as constant tables and applies the route rules to them.
 * Courses name their sections by index into the section table. BuildRoute turns a course into one
 * player's route and IsValidRoute tests a route against the same course, so whatever the seed, a
 * built route passes the test.
 */
#include "multiplayer/CourseTable.h"

#include <algorithm>
#include <random>

namespace Engine::Multiplayer {
namespace {

// Courses and routes refer to these rows by position, so moving a row changes what they mean. Row
// n + 5 is the variant 1 form of row n.
constexpr std::array<RaceSection, SectionCount> Sections = {{
    {"Cavern", 0x090042C8, 0x0F04E0AC, 0x01000A9B, 0x21, 0, 0x010006E7, 0x010006ED},
    {"Cathedral", 0x090042FC, 0x0F04E0B5, 0x0C013285, 0x22, 0, 0x01000B3E, 0x01000B24},
    {"Jungle", 0x0C020064, 0x0F0534FC, 0x0C013288, 0x23, 0, 0x01000B3F, 0x01000B27},
    {"Gearshaft", 0x090044CC, 0x0C02CCFA, 0x0C01328B, 0x24, 0, 0x01000B40, 0x01000B2A},
    {"Ascent", 0x090043D8, 0x0F053500, 0x0C013291, 0x25, 0, 0x01001EFA, 0x01001EF9},
    {"Cavern (Dark Tovrin)", 0x09004466, 0x0F04E0BC, 0x0C013237, 0x26, 1, 0x01001E91, 0x01001E90},
    {"Cathedral (Dark Tovrin)", 0x0900453F, 0x0F04E0BF, 0x0C01323B, 0x27, 1, 0x01001E9D, 0x01001E9C},
    {"Jungle (Dark Tovrin)", 0x09004423, 0x0F04E0C3, 0x0C01323E, 0x28, 1, 0x01001EB3, 0x01001EB2},
    {"Gearshaft (Dark Tovrin)", 0x090040AC, 0x0F055D0A, 0x0C013241, 0x29, 1, 0x01001EC1, 0x01001EC0},
    {"Ascent (Dark Tovrin)", 0x0900470D, 0x0F053504, 0x0C013247, 0x2A, 1, 0x01001EDD, 0x01001EDC},
}};

// A course of two sections leaves the other three places zero, which would read as section 0; the
// length at the end of the row keeps Route() from showing them.
constexpr std::array<Course, CourseCount> Courses = {{
    {"dv-sprint-1", "Multiplayer.Sprint1", {0, 1}, 2},
    {"dv-sprint-2", "Multiplayer.Sprint2", {2, 3}, 2},
    {"dv-sprint-3", "Multiplayer.Sprint3", {5, 6}, 2},
    {"dv-sprint-4", "Multiplayer.Sprint4", {7, 8}, 2},
    {"dv-marathon-1", "Multiplayer.Marathon1", {4, 0, 1, 2, 3}, 5},
    {"dv-marathon-2", "Multiplayer.Marathon2", {9, 5, 6, 7, 8}, 5},
}};

} // namespace

std::span<const RaceSection, SectionCount> SectionTable() {
    return Sections;
}

std::span<const Course, CourseCount> CourseTable() {
    return Courses;
}

// The result points into the static table, so it stays valid and must not be freed.
const Course* FindCourse(std::string_view id) {
    for (const Course& course : Courses)
        if (course.id == id)
            return &course;
    return nullptr;
}

bool IsSectionWorldKey(std::uint32_t worldKey) {
    return std::any_of(Sections.begin(), Sections.end(),
                       [worldKey](const RaceSection& section) { return section.worldKey == worldKey; });
}

std::vector<std::uint8_t> BuildRoute(const Course& course, std::uint32_t seed) {
    const std::span<const std::uint8_t> source = course.Route();
    std::vector<std::uint8_t> route(source.begin(), source.end());
    if (route.size() == 5) {
        std::mt19937 generator(seed);
        // The C++ standard fixes the generator's output, so a seed gives the same route on every
        // platform. At i = 1 a draw of 6 selects 1 + 6 % 4 = 3, and {4, 0, 1, 2, 3} becomes {4, 2,
        // 1, 0, 3}.
        for (std::size_t i = 1; i <= 4; ++i)
            std::swap(route[i], route[1 + generator() % 4]);
    }
    return route;
}

bool IsValidRoute(const Course& course, std::span<const std::uint8_t> route) {
    const std::span<const std::uint8_t> expected = course.Route();
    if (route.size() != expected.size())
        return false;
    // Must come before route[0] and subspan(1), which both need at least one element.
    if (route.empty())
        return true;
    if (route[0] != expected[0])
        return false;
    // The other sections, counted off against the course's: each route entry must use up one of them.
    std::array<std::uint8_t, SectionCount> unused{};
    for (const std::uint8_t section : expected.subspan(1))
        ++unused[section];
    for (const std::uint8_t section : route.subspan(1)) {
        // The range test comes first because the section is used as an index. Lengths are equal,
        // so if no entry fails, each expected section was used. For dv-marathon-1, {4, 1, 1, 2, 3}
        // fails at the second 1.
        if (section >= SectionCount || unused[section] == 0)
            return false;
        --unused[section];
    }
    return true;
}

} // namespace Engine::Multiplayer
