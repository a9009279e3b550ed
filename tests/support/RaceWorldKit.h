// The race sections' worlds as the race folder and the race tests load them. Each section of a course is
// a level: a list pack under the section's current-world key (a world load makes it the current world's
// key, which the race script's events are matched against) naming one world. The section's world holds
// its mount object (key A, the object the player attaches itself to), its controller (key B, whose model
// has the busy variable 0xf9eb1425, an int, 0), the in-game controller (0x0E0001F6) and, before the
// course's last section, the streaming zone's owner: a plain object keyed by the next section's world key.
// The controller reports its section complete through the race command group on every step; before the
// last section it places the zone toward the next level for the owner, naming itself as the object told
// of the entry. The front end's level holds the front-end controller (0x0B0044CA). The two controllers
// answer their own requests; the world's script (RaceWorldScript) answers the zones' entries.
//
//   MainArchiveWriter archive;
//   AddRaceCourse(archive, *Engine::Multiplayer::FindCourse("dv-sprint-1"));
//   AddRaceFrontEnd(archive, {"dv-sprint-1"});
//   std::string code = RaceWorldScript({"dv-sprint-1"});   // the start world's track
#pragma once

#include "multiplayer/CourseTable.h"
#include "support/PackWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Karnwick::Testing {

// The front end's level (a list pack) and its world.
inline constexpr std::uint32_t RaceFrontEndLevelKey = 0x0C000030u;
inline constexpr std::uint32_t RaceFrontEndWorldKey = 0x0C000031u;
inline constexpr std::uint32_t RaceFrontEndControllerKey = 0x0B0044CAu;
inline constexpr std::uint32_t RaceInGameControllerKey = 0x0E0001F6u;
// The race command group of the UI-command native.
inline constexpr std::int32_t RaceCommandGroup = 0x44560001;

// The level a section loads as: its current-world key.
std::uint32_t RaceSectionLevelKey(const Engine::Multiplayer::RaceSection& section);
// The key of the section's world record (a key of its own: its world key names the zone's owner in the
// section before it).
std::uint32_t RaceSectionWorldRecordKey(const Engine::Multiplayer::RaceSection& section);

// The levels of the course's sections (in route order, each but the last with the zone toward the next).
void AddRaceCourse(MainArchiveWriter& archive, const Engine::Multiplayer::Course& course);
// The front end's level with its controller, which answers a start request for the named courses.
void AddRaceFrontEnd(MainArchiveWriter& archive, const std::vector<std::string_view>& courses);
// The code of the world's script: it loads the front end's level (the super world's slot switched on),
// returns to the front end (UI command 4), then on every step reads the section controllers' inboxes: a
// zone's entry (206) loads the zone's level (the message's argument). The controllers answer their own
// requests: the front-end controller's start request (1001) whose map number is a named course's first
// section's loads that section's level; the in-game controller's request to leave the level (0) returns
// to the front end and loads the front end's level again.
std::string RaceWorldScript(const std::vector<std::string_view>& courses);

} // namespace Karnwick::Testing
