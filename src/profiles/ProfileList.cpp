/*
 * Keeps one list of the profiles found on disk and one active profile, both in function-local
 * statics shared by the functions here. A scan fills the list from the campaign folders; creation
 * checks new names against it and activation accepts only paths it holds, so a scan has to come
 * first. Making a profile active switches bindings, unlock words and save state along with the
 * stored name, path and save count. Directory scans and status checks use error codes, so a
 * failure reaches the caller as a result instead of an exception.
 */
#include "profiles/ProfileList.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "core/Files.h"
#include "core/Log.h"
#include "core/strings/TextCase.h"
#include "input/BindingsFile.h"
#include "menus/Unlocks.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileLayout.h"
#include "profiles/SaveFiles.h"
#include "profiles/SaveSlots.h"

namespace Engine::Profiles {
namespace {

namespace fs = std::filesystem;

ProfileList& ListStorage() {
    static ProfileList list;
    return list;
}

ActiveProfile& ActiveStorage() {
    static ActiveProfile active;
    return active;
}

// A path that runs through a plain file gives not_a_directory. That counts as absent too, so
// callers treat it as nothing there rather than as a failure.
bool IsMissing(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void SortList(ProfileList& list) {
    std::stable_sort(list.begin(), list.end(), ProfileOrder);
}

} // namespace

// Compares raw bytes over the common length, then the lengths, then the campaign ids. Case
// therefore matters: "Bob" sorts before "al" (66 against 97), and "Al" before "Alan". The campaign
// id gives equal names in two campaigns a fixed order.
bool ProfileOrder(const ProfileEntry& a, const ProfileEntry& b) {
    const std::size_t shorter = std::min(a.name.size(), b.name.size());
    const int order = shorter == 0 ? 0 : std::memcmp(a.name.data(), b.name.data(), shorter);
    if (order != 0)
        return order < 0;
    if (a.name.size() != b.name.size())
        return a.name.size() < b.name.size();
    return a.campaign < b.campaign;
}

ProfileList& DiscoveredProfiles() {
    return ListStorage();
}
const ActiveProfile& Active() {
    return ActiveStorage();
}
bool IsProfileActive() {
    return ActiveStorage().active;
}

// Gives an empty path while no profile is active, so test for that before joining a file name to
// it.
fs::path ActiveProfileFolder() {
    const ActiveProfile& active = ActiveStorage();
    return active.active ? active.path.parent_path() : fs::path{};
}

// Saves lie beside "Profile.DAT", so this is the profile folder itself and empty under the same
// condition.
fs::path ActiveSaveFolder() {
    return ActiveProfileFolder();
}

// Appends one entry for each direct subfolder with a regular "Profile.DAT"; the file's content is
// not read before activation. After a failure the list may already hold entries found before the
// fault, so the caller has to discard it.
bool ScanProfileFolder(int campaign, ProfileList& list) {
    const fs::path root = Files::ResolvePath(LayoutFor(campaign).folderName);
    std::error_code error;
    const fs::file_status rootStatus = fs::status(root, error);
    // A root that does not exist is a success with no entries, whether the absence shows as an
    // error code or only in the status.
    if (error) {
        if (IsMissing(error))
            return true;
        Log::ErrorFormatted2("player profile: unable to inspect '%s': %s", root.string().c_str(),
                             error.message().c_str());
        return false;
    }
    if (!fs::exists(rootStatus))
        return true;
    if (!fs::is_directory(rootStatus)) {
        Log::ErrorFormatted("player profile: '%s' is not a directory", root.string().c_str());
        return false;
    }
    fs::directory_iterator it(root, error);
    if (error) {
        Log::ErrorFormatted2("player profile: unable to scan '%s': %s", root.string().c_str(),
                             error.message().c_str());
        return false;
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops with the
    // error still set and the test after the loop reports it.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::path folder = it->path();
        const fs::file_status status = fs::status(folder, error);
        // An entry that has vanished or a dangling link does not fail the scan; it is not a
        // directory and drops out below.
        if (error && !IsMissing(error)) {
            Log::ErrorFormatted2("player profile: unable to inspect '%s': %s", folder.string().c_str(),
                                 error.message().c_str());
            return false;
        }
        error.clear();
        if (!fs::is_directory(status))
            continue;
        const fs::path file = folder / "Profile.DAT";
        const fs::file_status fileStatus = fs::status(file, error);
        if (error && !IsMissing(error)) {
            Log::ErrorFormatted2("player profile: unable to inspect files in '%s': %s",
                                 folder.string().c_str(), error.message().c_str());
            return false;
        }
        error.clear();
        // The entry takes its name from the folder, not from the header inside the file.
        // DeleteProfile relies on this when it rebuilds the expected folder from the name.
        if (fs::is_regular_file(fileStatus))
            list.push_back(ProfileEntry{folder.filename().string(), file, campaign});
    }
    if (error) {
        Log::ErrorFormatted2("player profile: scan of '%s' failed: %s", root.string().c_str(),
                             error.message().c_str());
        return false;
    }
    return true;
}

// Collects into a local list and publishes it only once every folder was scanned. The stored list
// is emptied first, so a failure leaves no profiles rather than a partial or outdated set.
bool ScanProfiles() {
    ListStorage().clear();
    ProfileList found;
    bool ok = true;
    // With an alternative campaign mounted, both folders are listed whichever campaign is in use,
    // and the entries carry the id 0 or the other campaign's. Otherwise only the current
    // campaign's folder is scanned.
    if (const vur::Archive::CampaignRecord* other = OtherCampaign())
        ok = ScanProfileFolder(0, found) && ScanProfileFolder(static_cast<int>(other->campaignId), found);
    else
        ok = ScanProfileFolder(CurrentCampaignId(), found);
    if (!ok)
        return false;
    SortList(found);
    ListStorage() = std::move(found);
    Log::InfoFormattedSize("player profile: discovered %zu profile(s)", ListStorage().size());
    return true;
}

// Unlocks, save state and active profile are reset before the scan, so even a failed scan leaves
// none of them from the previous profile.
bool DiscoverProfiles() {
    Menu::ApplyUnlocks(Menu::UnlockWords{});
    Saves::ResetSaveState();
    DeactivateProfile();
    return ScanProfiles();
}

void ClearProfiles() {
    Saves::ResetSaveState();
    DeactivateProfile();
    ListStorage().clear();
}

// Returns 0 on success, 1 for a name already listed, 2 for an empty name, 3 for an invalid one, 4
// when a folder and 5 when the file could not be created. CreateProfileArchive numbers its faults
// differently, hence the switch: its 1 becomes 3 and its 2 becomes 4.
int CreateProfile(std::string_view name, int campaign) {
    if (name.empty())
        return 2;
    if (!IsValidProfileName(name))
        return 3;
    // The whole list is searched, so with two campaigns listed "MAX" is refused when either of
    // them has "max". Folders added on disk since the last scan are not seen here.
    for (const ProfileEntry& entry : ListStorage())
        if (Engine::Text::EqualsIgnoringCase(entry.name, name))
            return 1;
    const ProfileLayout& layout = LayoutFor(campaign);
    switch (CreateProfileArchive(name, layout)) {
    case 0:
        break;
    case 1:
        return 3;
    case 2:
        return 4;
    default:
        return 5;
    }
    // No rescan follows, so the entry is added by hand. Its path is built like the scan's, root /
    // name / "Profile.DAT", because ActivateProfile later compares paths for equality.
    const fs::path file = Files::ResolvePath(layout.folderName) / std::string(name) / "Profile.DAT";
    ListStorage().push_back(ProfileEntry{std::string(name), file, campaign});
    SortList(ListStorage());

    const std::string text(name);
    // Only a profile of the campaign in use may become active, the rule ActivateProfile enforces
    // as well. For the other campaign the active profile, bindings and unlocks stay as they are.
    if (campaign == CurrentCampaignId()) {
        Input::LoadBindings(file.parent_path());
        Menu::ApplyUnlocks(Menu::UnlockWords{});
        Saves::ResetSaveState();
        SetActiveProfile(text, file, 0);
        Log::InfoFormatted("player profile: created and activated '%s'", text.c_str());
    } else {
        Log::InfoFormatted("player profile: created '%s' for the other campaign", text.c_str());
    }
    return 0;
}

// Succeeds when there is nothing to delete, so a profile deletion that stopped halfway can be
// repeated: files already gone are passed over.
bool DeleteProfileFile(const fs::path& path) {
    std::error_code error;
    // The entry itself, not what a link points at: a link is removed, never followed.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error) {
        if (IsMissing(error))
            return true;
        Log::ErrorFormatted2("player profile: unable to inspect '%s': %s", path.string().c_str(),
                             error.message().c_str());
        return false;
    }
    if (!fs::exists(status))
        return true;
    // A directory under one of the known file names is left in place and still counts as success.
    // The profile folder is then not empty, and its removal in DeleteProfile fails.
    if (fs::is_directory(status))
        return true;
    const bool removed = fs::remove(path, error);
    if (error) {
        Log::ErrorFormatted2("player profile: unable to delete '%s': %s", path.string().c_str(),
                             error.message().c_str());
        return false;
    }
    if (!removed) {
        Log::ErrorFormatted2("player profile: unable to delete '%s': %s", path.string().c_str(),
                             "file was not removed");
        return false;
    }
    return true;
}

// Works in a fixed order: path checks, saves, the other known files, then the folder. The first
// failure stops it, and what was removed before stays gone. Neither the list nor the active
// profile is updated here; that is left to the caller.
bool DeleteProfile(ProfileEntry entry) {
    // Normalising works on the text alone, without asking the disk, and brings both sides into one
    // form for the comparison: "a/./Profiles" with the name "Max" becomes "a/Profiles/Max".
    const fs::path root = Files::ResolvePath(LayoutFor(entry.campaign).folderName).lexically_normal();
    const fs::path folder = entry.path.parent_path().lexically_normal();
    const fs::path expected = (root / entry.name).lexically_normal();
    // The folder must be exactly one plain name below the root.
    const bool plainName = !entry.name.empty() && entry.name != "." && entry.name != ".." &&
                           entry.name.find('/') == std::string::npos &&
                           entry.name.find('\\') == std::string::npos;
    if (!plainName || folder != expected || expected.parent_path() != root ||
        entry.path.filename() != "Profile.DAT") {
        Log::ErrorFormatted("player profile: refusing to delete unexpected path '%s'",
                            folder.string().c_str());
        return false;
    }
    std::error_code error;
    // A link in place of the profile folder is not a directory: nothing it points at is touched.
    const fs::file_status status = fs::symlink_status(folder, error);
    if (error && !IsMissing(error)) {
        Log::ErrorFormatted2("player profile: unable to inspect directory '%s': %s", folder.string().c_str(),
                             error.message().c_str());
        return false;
    }
    if (error || !fs::is_directory(status)) {
        Log::ErrorFormatted2("player profile: unable to inspect directory '%s': %s", folder.string().c_str(),
                             "path is not a directory");
        return false;
    }
    error.clear();
    // Saves are gathered first and deleted after the loop, since it is unspecified whether a
    // directory iterator notices files removed while it runs. A scan that fails also ends before
    // the first deletion.
    std::vector<fs::path> saves;
    fs::directory_iterator it(folder, error);
    if (error) {
        Log::ErrorFormatted2("player profile: unable to scan '%s': %s", folder.string().c_str(),
                             error.message().c_str());
        return false;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::file_status entryStatus = fs::symlink_status(it->path(), error);
        if (error) {
            Log::ErrorFormatted2("player profile: unable to inspect '%s': %s", it->path().string().c_str(),
                                 error.message().c_str());
            return false;
        }
        if (!fs::is_directory(entryStatus) && Saves::IsSaveFileName(it->path().filename().string()))
            saves.push_back(it->path());
    }
    if (error) {
        Log::ErrorFormatted2("player profile: scan of '%s' failed: %s", folder.string().c_str(),
                             error.message().c_str());
        return false;
    }
    for (const fs::path& save : saves)
        if (!DeleteProfileFile(save))
            return false;
    for (const char* name :
         {"Profile.DA1", "Profile.DAT", "ChariotRaces.dat", "ChariotRaces.dat.tmp", "bindings.ini"})
        if (!DeleteProfileFile(folder / name))
            return false;
    // fs::remove takes a directory only when it is empty. A file under a name not handled above
    // therefore survives, keeps the folder and makes the result false.
    const bool removed = fs::remove(folder, error);
    if (error) {
        Log::ErrorFormatted2("player profile: unable to delete directory '%s': %s", folder.string().c_str(),
                             error.message().c_str());
        return false;
    }
    if (!removed) {
        Log::ErrorFormatted2("player profile: unable to delete directory '%s': %s", folder.string().c_str(),
                             "directory was not removed");
        return false;
    }
    return true;
}

// Every check that can refuse the profile comes before the first change, so a false result leaves
// the previously active profile with its bindings, unlocks and save state untouched.
bool ActivateProfile(const fs::path& path) {
    const ProfileList& list = ListStorage();
    // Paths are compared as written, not by what they point at, so pass the path exactly as the
    // list holds it.
    const auto found =
        std::find_if(list.begin(), list.end(), [&](const ProfileEntry& e) { return e.path == path; });
    if (found == list.end()) {
        Log::ErrorFormatted("player profile: activation target '%s' is not listed", path.string().c_str());
        return false;
    }
    const ProfileEntry entry = *found;
    if (entry.campaign != CurrentCampaignId()) {
        Log::ErrorFormatted("player profile: '%s' belongs to another campaign", entry.name.c_str());
        return false;
    }
    const Progress progress = ReadProfileFile(entry.path);
    if (!progress.valid)
        return false;
    const fs::path folder = entry.path.parent_path();
    const SaveCount saves = ScanSaves(folder);
    if (!saves.ok)
        return false;
    Input::LoadBindings(folder);
    Menu::ApplyUnlocks(progress.words);
    Saves::ResetSaveState();
    SetActiveProfile(entry.name, entry.path, saves.count);
    Log::InfoFormatted("player profile: activated '%s' from '%s' with %zu saved game(s)", entry.name.c_str(),
                       entry.path.string().c_str(), static_cast<std::size_t>(saves.count));
    return true;
}

void DeactivateProfile() {
    ActiveProfile& active = ActiveStorage();
    if (!active.active)
        return;
    active.active = false;
    active.name.clear();
    active.path.clear();
}

// Stores the values unchecked. Callers load the bindings, unlock words and save state of the same
// profile first, so that all of them match once the flag is set.
void SetActiveProfile(std::string name, fs::path path, std::uint64_t saveCount) {
    ActiveProfile& active = ActiveStorage();
    active.name = std::move(name);
    active.path = std::move(path);
    active.saveCount = saveCount;
    active.active = true;
}

void RescanActiveSaves() {
    ActiveProfile& active = ActiveStorage();
    if (!active.active)
        return;
    const SaveCount saves = ScanSaves(active.path.parent_path());
    // A failed scan keeps the old count; taking over its empty result would make existing saves
    // seem gone.
    if (saves.ok)
        active.saveCount = saves.count;
}

// The ok flag separates a folder that could not be read from one without saves: ActivateProfile
// refuses the first and accepts a count of 0.
SaveCount ScanSaves(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        Log::ErrorFormatted2("player profile: unable to scan saves in '%s': %s", folder.string().c_str(),
                             error.message().c_str());
        return {};
    }
    // Counted as the save list shows them: valid saves, one per number.
    std::vector<Saves::SaveInfo> listed;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            break;
        const fs::file_status status = fs::status(it->path(), error);
        if (error && !IsMissing(error)) {
            Log::ErrorFormatted2("player profile: unable to inspect save candidate '%s': %s",
                                 it->path().string().c_str(), error.message().c_str());
            return {};
        }
        error.clear();
        // The name is tested first, so other files in the folder, such as "Profile.DAT", never
        // reach InspectSave. A save that InspectSave rejects is left out of the count without
        // failing the scan.
        if (!fs::is_regular_file(status) || !Saves::SaveOrdinalOfName(it->path().filename().string()))
            continue;
        if (std::optional<Saves::SaveInfo> info = Saves::InspectSave(it->path()))
            Saves::AddListedSave(listed, std::move(*info));
    }
    if (error) {
        Log::ErrorFormatted2("player profile: save scan of '%s' failed: %s", folder.string().c_str(),
                             error.message().c_str());
        return {};
    }
    return SaveCount{listed.size(), true};
}

} // namespace Engine::Profiles
