// Who a player is to the race server: the name it shows, and the race content it runs. It travels as the
// Hello frame; the server accepts only its own content id and content revision.
#pragma once

#include "multiplayer/RaceRules.h"

#include <cstdint>
#include <string>

namespace Engine::Multiplayer {

inline constexpr const char* RaceContentId = "dv-multiplayer";
inline constexpr std::size_t MaxContentIdLength = 48;

struct SessionIdentity {
    std::string playerName; // filled by the session and the menus
    std::string contentId = RaceContentId;
    std::uint32_t contentRevision = RaceContentRevision;

    bool operator==(const SessionIdentity&) const = default;
};

} // namespace Engine::Multiplayer
