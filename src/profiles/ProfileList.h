// The profiles of the current game and campaign.
#pragma once

#include <string>

namespace Engine::Profiles {

bool DiscoverProfiles();
// Resets the save state, deactivates and empties the list.
void ClearProfiles();
// True when the listed profile of that "Profile.DAT" path became active.
bool ActivateProfile(const std::wstring& profilePath);

} // namespace Engine::Profiles
