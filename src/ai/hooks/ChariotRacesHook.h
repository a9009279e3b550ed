// Caldreth's Chariot Races: a race chosen in the menus in its second mode makes the race script's own
// test of the race (functions 20510 and 20511, variable 0x26B6A32B) read 0.
#pragma once

#include "ai/hooks/Hook.h"

namespace Engine::AI::Hooks {

// Slot 3: with the race content present, when the race state script (resource 0xCC00008E) names the race
// that the menus chose (its variable 0xB4AFD3F9, not 0) and the chosen mode is 1.
class CaldrethChariotRacesHook : public Hook {
public:
    std::optional<ReadAnswer> OverrideRead(const ReadRequest& request) const override;
};

} // namespace Engine::AI::Hooks
