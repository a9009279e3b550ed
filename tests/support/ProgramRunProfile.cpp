/*
 * Writes a profile folder with its saves to disk, then drives the window through the profile list
 * to the page behind it. The layout that LayoutFor returns supplies the folder name, tag, progress
 * version and save magic, so profile and saves agree with each other. The files must be in place
 * before the program starts.
 */
#include "support/ProgramRunProfile.h"

#include "profiles/ProfileLayout.h"
#include "support/DemoFolder.h"
#include "support/ProfileFixtures.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <string_view>

namespace Karnwick::Testing {
namespace {

// The view borrows the bytes. A temporary passed here lives until the end of the calling
// statement, long enough for the write.
std::string_view AsText(const ByteVector& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::filesystem::path WriteDemoProfile(const std::filesystem::path& folder, const std::vector<std::uint32_t>& words,
                                       const std::vector<DemoSave>& saves) {
    const Engine::Profiles::ProfileLayout& layout = Engine::Profiles::LayoutFor(DemoGame, 0);
    const std::filesystem::path profile = folder / std::string(layout.folderName) / "Demo";
    WriteFixtureFile(profile / "Profile.DAT",
                     AsText(ProfileFileBytes(layout.profileTag, "Demo",
                                             {{16, ProgressPayload(layout.progressVersion, words), {}}})));
    for (const DemoSave& save : saves) {
        SaveFixture file = ValidSave(DemoGame, 1, layout.saveMagic);
        const auto& w = save.when;
        // A zero goes between month and day: {2024, 5, 17, ...} becomes {2024, 5, 0, 17, ...}.
        file.time = {w[0], w[1], 0, w[2], w[3], w[4], w[5], w[6]};
        WriteFixtureFile(profile / ("Save" + std::to_string(save.ordinal) + ".SAV"), AsText(SaveFileBytes(file)));
    }
    return profile;
}

bool PickDemoProfile(ProgramWindow& window, const std::string& suffix) {
    return window.Press(suffix, "Down") && window.Click(suffix);
}

std::optional<TestImage> OpenDemoMainMenu(ProgramWindow& window, const std::string& suffix) {
    // The checks run left to right and stop at the first failure, so no key is sent before the
    // list has settled.
    if (!window.Started() || !window.Settled(suffix) || !PickDemoProfile(window, suffix))
        return std::nullopt;
    return window.Settled(suffix);
}

} // namespace Karnwick::Testing
