// A player's command to the race state: the payload of a ClientCommand frame. In memory it holds every
// argument; only those of its kind travel.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

enum class CommandKind : std::uint8_t {
    SelectCourse = 0,    // courseId, empty to clear the choice
    Loaded = 1,          // the course's first section is loaded
    Progress = 2,        // checkpoint and sectionProgress
    TriggerTrap = 3,     // trapId
    AcknowledgeTrap = 4, // eventId
    Finish = 5,
    Forfeit = 6,
};
inline constexpr std::uint8_t MaxCommandKind = 6;

struct ClientCommand {
    CommandKind kind = CommandKind::SelectCourse;
    std::uint32_t raceId = 0; // the race id of the snapshot the player acts on
    std::string courseId{};
    std::uint16_t checkpoint = 0;
    std::uint16_t sectionProgress = 0;
    std::uint32_t trapId = 0;
    std::uint32_t eventId = 0;

    bool operator==(const ClientCommand&) const = default;
};

} // namespace Engine::Multiplayer
