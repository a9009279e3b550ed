// Player profiles: the profile folders of each game and campaign, the sorted list of discovered
// profiles, and the one active profile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Profiles {

struct ProfileEntry {
    std::string name;           // the profile folder's name
    std::filesystem::path path; // root / name / "Profile.DAT"; the profile folder is its parent
    std::int32_t campaign = 0;  // campaign of the root it was found under
};

using ProfileList = std::vector<ProfileEntry>;

struct ActiveProfile {
    std::string name;
    std::filesystem::path path; // its "Profile.DAT"
    std::uint64_t saveCount = 0;
    bool active = false;
};

struct SaveCount {
    std::uint64_t count = 0;
    bool ok = false;
};

// Names byte by byte over the shorter length, a prefix first; equal names by campaign ascending.
bool ProfileOrder(const ProfileEntry& a, const ProfileEntry& b);

// The discovered profiles, sorted by ProfileOrder (the menus read and edit it directly).
ProfileList& DiscoveredProfiles();
const ActiveProfile& Active();
bool IsProfileActive();
// The active profile's folder, which holds its files and saved games; empty while none is active.
std::filesystem::path ActiveProfileFolder();
// The folder of the active profile's saved games (the profile folder itself).
std::filesystem::path ActiveSaveFolder();

// Appends the profiles under a campaign's root; false after a (logged) error.
bool ScanProfileFolder(int campaign, ProfileList& list);
// Rebuilds the list from campaign 0 and the alternative campaign when the archive carries it, else
// from the current campaign alone. A failed scan leaves the list empty.
bool ScanProfiles();
// Resets the unlock state, the save state and the active profile, then rebuilds the list.
bool DiscoverProfiles();
// Resets the save state, deactivates and empties the list.
void ClearProfiles();

// 0 created, 1 a listed profile has that name, 2 empty name, 3 invalid name, 4 the folder could not
// be created, 5 the profile file could not be written.
int CreateProfile(std::string_view name, int campaign);
// Deletes the profile's saves and its known files, then its folder; never follows a link out of the
// folder. Changes neither the list nor the active profile. True when the folder is gone.
bool DeleteProfile(ProfileEntry entry);
// Activates the listed profile of the current campaign whose "Profile.DAT" is path.
bool ActivateProfile(const std::filesystem::path& path);
void DeactivateProfile();
void SetActiveProfile(std::string name, std::filesystem::path path, std::uint64_t saveCount);
// Recounts the active profile's valid saves.
void RescanActiveSaves();
SaveCount ScanSaves(const std::filesystem::path& folder);
// Deletes one file (a link is removed, not followed); true when it is gone or was never there.
bool DeleteProfileFile(const std::filesystem::path& path);

} // namespace Engine::Profiles
