/*
 * Checks which race rules are accepted and what a race state holds before any player joins. A
 * table of changes to the default rules puts the same question to IsValidRaceRules and to the
 * RaceState constructor, so the two have to agree. The other tests pin the default values and show
 * that rules naming a course fill both slots' routes at construction.
 */
#include "multiplayer/RaceRules.h"

#include "multiplayer/RaceState.h"
#include "support/ThrownMessage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::ThrownMessage;

TEST(RaceRules, RefusedRulesFailConstruction) {
    // One change to the default rules; an empty error means that the changed rules are accepted.
    struct Case {
        const char* name;
        std::function<void(mp::RaceRules&)> change;
        const char* error;
    };
    // The countdown may be 0 and its upper bound of 60000 is included. The route length has to fit
    // the course: 2 for the sprint, and 0 when no course is named.
    const Case cases[] = {
        {"defaults", [](mp::RaceRules&) {}, ""},
        {"content revision 3", [](mp::RaceRules& r) { r.contentRevision = 3; }, "Invalid race rules"},
        {"section steps 89", [](mp::RaceRules& r) { r.sectionSteps = 89; }, "Invalid race rules"},
        {"countdown 60001", [](mp::RaceRules& r) { r.countdownMs = 60001; }, "Invalid race rules"},
        {"countdown 60000", [](mp::RaceRules& r) { r.countdownMs = 60000; }, ""},
        {"countdown 0", [](mp::RaceRules& r) { r.countdownMs = 0; }, ""},
        {"loading time-out 0", [](mp::RaceRules& r) { r.loadingTimeoutMs = 0; }, "Invalid race rules"},
        {"race time limit 0", [](mp::RaceRules& r) { r.raceTimeLimitMs = 0; }, "Invalid race rules"},
        {"unknown course", [](mp::RaceRules& r) { r.courseId = "dv-sprint-9", r.routeLength = 2; },
         "Invalid race rules"},
        {"sprint with route length 5",
         [](mp::RaceRules& r) { r.courseId = "dv-sprint-1", r.routeLength = 5; }, "Invalid race rules"},
        {"sprint with route length 2",
         [](mp::RaceRules& r) { r.courseId = "dv-sprint-1", r.routeLength = 2; }, ""},
        {"no course with route length 2", [](mp::RaceRules& r) { r.routeLength = 2; }, "Invalid race rules"},
    };
    for (const Case& c : cases) {
        mp::RaceRules rules;
        c.change(rules);
        EXPECT_EQ(mp::IsValidRaceRules(rules), *c.error == '\0') << c.name;
        // With accepted rules nothing is thrown and the message is expected to be empty, so one
        // comparison serves both outcomes.
        EXPECT_EQ(ThrownMessage([&] { mp::RaceState state(mp::RaceMode::Networked, rules); }), c.error)
            << c.name;
    }
}

TEST(RaceRules, DefaultsAreTheSessions) {
    const mp::RaceRules rules;
    EXPECT_EQ(rules.courseId, "");
    EXPECT_EQ(rules.contentRevision, 2u);
    EXPECT_EQ(rules.routeLength, 0u);
    EXPECT_EQ(rules.sectionSteps, 90u);
    EXPECT_EQ(rules.countdownMs, 3000u);
    EXPECT_EQ(rules.loadingTimeoutMs, 120000u);
    EXPECT_EQ(rules.raceTimeLimitMs, 1800000u);
}

TEST(RaceRules, ANamedCourseGivesBothSlotsItsRoute) {
    mp::RaceRules rules;
    rules.courseId = "dv-marathon-2";
    rules.routeLength = 5;
    const mp::RaceState state(mp::RaceMode::Networked, rules);
    const mp::RaceSnapshot& snapshot = state.Snapshot();
    const std::vector<std::uint8_t> route = {9, 5, 6, 7, 8};
    EXPECT_EQ(snapshot.routes[0], route);
    EXPECT_EQ(snapshot.routes[1], route);
    // The id is still 0 because joining is what raises it: the first player would make it 1.
    EXPECT_EQ(snapshot.raceId, 0u);
    EXPECT_EQ(snapshot.phase, mp::RacePhase::Lobby);
    EXPECT_FALSE(snapshot.players[0].present);
    EXPECT_FALSE(snapshot.players[1].present);
}

} // namespace
