/*
 * Compares the multiplayer course data with a second copy written out here: ten sections, six
 * courses and the announcer's sound lists. A course's route is a list of indices into the section
 * table. The later tests follow such a route through BuildRoute, which orders it from a seed,
 * IsValidRoute, which judges an order, and RouteGate, which takes the worlds of a route in turn.
 * The tests share only constant tables, so they need no order among themselves.
 */
#include "multiplayer/CourseTable.h"

#include "multiplayer/Announcer.h"
#include "multiplayer/RouteGate.h"
#include "text/EngineText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

namespace mp = Engine::Multiplayer;
using Route = std::vector<std::uint8_t>;

// The values have the column order of the rows below. current and world are different keys of one
// section, checked against currentWorldKey and worldKey; swapping the two columns would still
// compile.
struct SectionRow {
    const char* name;
    std::uint32_t current, exit, world, hook, variant, keyA, keyB;
};

// The section table as the race content defines it.
const SectionRow ExpectedSections[] = {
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
};

// route holds positions in ExpectedSections: {5, 6} is Cavern and Cathedral of Dark Tovrin. Moving
// a section row therefore changes what the routes mean.
struct CourseRow {
    const char* id;
    const char* textKey;
    const char* english;
    Route route;
};

const CourseRow ExpectedCourses[] = {
    {"dv-sprint-1", "Multiplayer.Sprint1", "Cavern - Cathedral", {0, 1}},
    {"dv-sprint-2", "Multiplayer.Sprint2", "Jungle - Gearshaft", {2, 3}},
    {"dv-sprint-3", "Multiplayer.Sprint3", "Cavern - Cathedral (Dark Tovrin)", {5, 6}},
    {"dv-sprint-4", "Multiplayer.Sprint4", "Jungle - Gearshaft (Dark Tovrin)", {7, 8}},
    {"dv-marathon-1", "Multiplayer.Marathon1", "Marathon: Tovrin", {4, 0, 1, 2, 3}},
    {"dv-marathon-2", "Multiplayer.Marathon2", "Marathon: Dark Tovrin", {9, 5, 6, 7, 8}},
};

// [kind][variant]
const std::vector<std::uint32_t> ExpectedAnnouncer[7][2] = {
    {{0x8B0003, 0x8B0004, 0x8B0005, 0x8B0006, 0x8B0007, 0x8B0008, 0x8B000A, 0x8B000B},
     {0x8B0023, 0x8B0024, 0x8B0025, 0x8B0026, 0x8B0027, 0x8B0029}},
    {{0x8B0016, 0x8B0017, 0x8B0018, 0x8B0019, 0x8B001A, 0x8B001B, 0x8B001C, 0x8B001D},
     {0x8B0035, 0x8B0036, 0x8B0037, 0x8B0038, 0x8B0039, 0x8B003A, 0x8B003B, 0x8B003C}},
    {{0x8B001E, 0x8B001F, 0x8B0020, 0x8B0021, 0x8B0022},
     {0x8B003D, 0x8B003E, 0x8B003F, 0x8B0040, 0x8B0041, 0x8B0042}},
    {{0x8B000C, 0x8B000D, 0x8B000E, 0x8B000F, 0x8B0010},
     {0x8B002B, 0x8B002C, 0x8B002D, 0x8B002E, 0x8B002F, 0x8B0030, 0x8B0031, 0x8B0032, 0x8B0033}},
    {{0x8B000C, 0x8B000D, 0x8B000E, 0x8B000F}, {0x8B002B, 0x8B002C, 0x8B002D, 0x8B002E}},
    {{0x8B0010, 0x8B0011, 0x8B0012, 0x8B0013}, {0x8B002F, 0x8B0030, 0x8B0031, 0x8B0032, 0x8B0033}},
    {{0x8B001F, 0x8B0020, 0x8B0022, 0x8B0018}, {0x8B003E, 0x8B003F, 0x8B0041, 0x8B0018}},
};

// FindCourse gives null for an unknown id, so this dereference relies on the id staying in the
// course table.
const mp::Course& Marathon1() {
    return *mp::FindCourse("dv-marathon-1");
}

TEST(CourseTable, SectionsAreTheRaceContentsTen) {
    const auto sections = mp::SectionTable();
    // Must stop the test on a mismatch, because the loop indexes ExpectedSections by the real
    // table's size.
    ASSERT_EQ(sections.size(), std::size(ExpectedSections));
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionRow& want = ExpectedSections[i];
        const mp::RaceSection& got = sections[i];
        EXPECT_EQ(got.name, want.name) << i;
        EXPECT_EQ(got.currentWorldKey, want.current) << i;
        EXPECT_EQ(got.exitKey, want.exit) << i;
        EXPECT_EQ(got.worldKey, want.world) << i;
        EXPECT_EQ(got.hookValue, want.hook) << i;
        EXPECT_EQ(got.variant, want.variant) << i;
        EXPECT_EQ(got.keyA, want.keyA) << i;
        EXPECT_EQ(got.keyB, want.keyB) << i;
    }
}

TEST(CourseTable, CoursesWithRoutesAndEngineTexts) {
    const auto courses = mp::CourseTable();
    ASSERT_EQ(courses.size(), std::size(ExpectedCourses));
    for (std::size_t i = 0; i < courses.size(); ++i) {
        const CourseRow& want = ExpectedCourses[i];
        EXPECT_EQ(courses[i].id, want.id);
        EXPECT_EQ(courses[i].textKey, want.textKey);
        EXPECT_EQ(Route(courses[i].Route().begin(), courses[i].Route().end()), want.route) << want.id;
        // The text is looked up by the course's own key, so a key without its English text fails
        // here even when the key itself matches.
        EXPECT_EQ(Engine::Text::LookupEngineText(courses[i].textKey), want.english) << want.id;
    }
}

TEST(CourseTable, AnnouncerLists) {
    for (std::uint32_t kind = 0; kind < 7; ++kind)
        for (std::uint32_t variant = 0; variant < 2; ++variant) {
            // Order counts as well as content, since a pick is an index into its list: in kind 4,
            // variant 0, index 2 is 0x8B000E.
            const auto sounds = mp::AnnouncerSounds(kind, variant);
            EXPECT_EQ(std::vector<std::uint32_t>(sounds.begin(), sounds.end()),
                      ExpectedAnnouncer[kind][variant])
                << "kind " << kind << " variant " << variant;
        }
    // Kinds run from 0 to 6 and variants from 0 to 1; the first value past either limit gives an
    // empty list.
    EXPECT_TRUE(mp::AnnouncerSounds(7, 0).empty());
    EXPECT_TRUE(mp::AnnouncerSounds(0, 2).empty());
}

TEST(CourseTable, FindCourseMatchesExactBytes) {
    const mp::Course* found = mp::FindCourse("dv-sprint-1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->textKey, "Multiplayer.Sprint1");
    // Other case, a trailing space, an empty id and a mere prefix each find nothing: ids are
    // neither folded nor trimmed.
    for (const char* id : {"DV-SPRINT-1", "dv-sprint-1 ", "", "dv-sprint"})
        EXPECT_EQ(mp::FindCourse(id), nullptr) << '"' << id << '"';
}

TEST(CourseTable, SprintRoutesAreCopied) {
    for (const char* id : {"dv-sprint-1", "dv-sprint-2", "dv-sprint-3", "dv-sprint-4"})
        for (std::uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
            const mp::Course& course = *mp::FindCourse(id);
            // A sprint's route comes back in table order whatever the seed, here tried with both
            // ends of the 32-bit range.
            EXPECT_EQ(mp::BuildRoute(course, seed), Route(course.Route().begin(), course.Route().end()))
                << id;
        }
}

TEST(CourseTable, MarathonRouteKeepsItsStartAndShufflesTheRest) {
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
        const Route route = mp::BuildRoute(Marathon1(), seed);
        ASSERT_EQ(route.size(), 5u);
        EXPECT_EQ(route[0], 4) << seed;
        // Sorting the tail removes the shuffle's effect: a lost or doubled section would show as a
        // difference from 0, 1, 2, 3.
        Route rest(route.begin() + 1, route.end());
        std::sort(rest.begin(), rest.end());
        EXPECT_EQ(rest, (Route{0, 1, 2, 3})) << seed;
        EXPECT_TRUE(mp::IsValidRoute(Marathon1(), route)) << seed;
    }
}

TEST(CourseTable, MarathonShuffleFollowsTheGeneratorsDraws) {
    // The first four draws of an MT19937 seeded with 12345, and their residues mod 4: 2, 1, 1, 1.
    std::mt19937 generator(12345);
    // The C++ standard fixes the output of std::mt19937, so these constants hold on each platform.
    // Checking them first separates a wrong draw from a wrong swap below.
    for (std::uint32_t draw : {3992670690u, 3823185381u, 1358822685u, 561383553u})
        EXPECT_EQ(generator(), draw);
    // Swapping positions i and 1 + draw mod 4 for i = 1..4, by hand:
    // 4,0,1,2,3 -> 4,2,1,0,3 -> 4,2,1,0,3 -> 4,2,0,1,3 -> 4,2,3,1,0.
    EXPECT_EQ(mp::BuildRoute(Marathon1(), 12345), (Route{4, 2, 3, 1, 0}));
}

TEST(CourseTable, ValidRoutes) {
    struct Case {
        Route route;
        bool valid;
    };
    // A valid marathon route starts with section 4 and holds each of the course's sections once.
    // {4, 0, 0, 2, 3} has the right start and length but lacks 1, and 9 is no section at all.
    const Case cases[] = {
        {{4, 3, 1, 0, 2}, true},
        {{4, 0, 1, 2, 3}, true},
        {{0, 4, 1, 2, 3}, false},
        {{4, 0, 1, 2}, false},
        {{4, 0, 0, 2, 3}, false},
        {{4, 0, 1, 2, 3, 3}, false},
        {{}, false},
        {{4, 0, 1, 2, 9}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp::IsValidRoute(Marathon1(), c.route), c.valid) << ::testing::PrintToString(c.route);
    EXPECT_TRUE(mp::IsValidRoute(*mp::FindCourse("dv-sprint-2"), Route{2, 3}));
    // The right sections are not enough: this sprint must start with 2.
    EXPECT_FALSE(mp::IsValidRoute(*mp::FindCourse("dv-sprint-2"), Route{3, 2}));
}

TEST(CourseTable, AnnouncerNeverRepeatsAPickInARow) {
    mp::AnnouncerPicks picks = mp::FreshAnnouncerPicks;
    // Kind 4, variant 0 has four sounds; 6 mod 4 = 2, then 3 because 2 was the last pick.
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 4, 0, 6), 0x8B000Eu);
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 4, 0, 6), 0x8B000Fu);
    // What is remembered is the index within the kind's list, not the sound: 3 stands for
    // 0x8B000F.
    EXPECT_EQ(picks[4], 3u);
    // The last index wraps to the first.
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 4, 0, 3), 0x8B000Cu);
    // Each kind keeps its own last pick.
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 5, 1, 2), 0x8B0031u);
    // Kind 7 and variant 2 have empty lists, so there is nothing to take a remainder by and the
    // pick is 0.
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 7, 0, 1), 0u);
    EXPECT_EQ(mp::PickAnnouncerEvent(picks, 0, 2, 1), 0u);
}

TEST(CourseTable, RouteGate) {
    const std::uint32_t a = mp::SectionTable()[1].worldKey;
    const std::uint32_t b = mp::SectionTable()[2].worldKey;
    const std::uint32_t other = 0x0C999999;

    // Without a route the gate holds no world back, and there is nothing to advance through.
    mp::RouteGate empty;
    EXPECT_TRUE(empty.Allows(a));
    EXPECT_TRUE(empty.Allows(other));
    EXPECT_FALSE(empty.Advance(a));

    // The second value is the position, the number of route worlds already taken. A world outside
    // the route, such as other, is allowed at both positions tried.
    mp::RouteGate gate{{a, b}, 0};
    EXPECT_TRUE(gate.Allows(a));
    EXPECT_FALSE(gate.Allows(b));
    EXPECT_TRUE(gate.Allows(other));
    // Advance accepts only the world whose turn it is; a refused one leaves the position where it
    // was.
    EXPECT_FALSE(gate.Advance(b));
    EXPECT_EQ(gate.position, 0u);
    EXPECT_TRUE(gate.Advance(a));
    EXPECT_TRUE(gate.Advance(b));
    EXPECT_EQ(gate.position, 2u);
    EXPECT_FALSE(gate.Advance(b));
    EXPECT_FALSE(gate.Allows(a));
    // With the route used up, its last world stays open although Advance refuses it, while the
    // earlier one is closed.
    EXPECT_TRUE(gate.Allows(b));
    EXPECT_TRUE(gate.Allows(other));
}

} // namespace
