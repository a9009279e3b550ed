#include "profiles/ProfileList.h"

namespace Engine::Profiles {

// Interim forms until the profile list lands: no profile folders are looked at.
bool DiscoverProfiles() {
    return true;
}

void ClearProfiles() {}

bool ActivateProfile(const std::wstring&) {
    return false;
}

} // namespace Engine::Profiles
