// Tests of the load and save pages: the page test's texts and commands, an active profile "Ann" of the
// current game in the test's folder and its save files written with chosen times and savepoints.
#pragma once

#include "menus/PageFixture.h"

#include "profiles/ProfileLayout.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveSlots.h"
#include "support/ProfileFixtures.h"

#include <array>
#include <filesystem>
#include <string>

namespace Karnwick::Testing {

class SavePagesTest : public MenuPageTest {
protected:
    void TearDown() override {
        Engine::Profiles::ClearProfiles();
        Engine::Saves::SlotResults = {};
        Engine::Saves::ResetSaveState();
        MenuPageTest::TearDown();
    }

    // "Ann" of the current game's layout, active.
    void ActivateProfile() {
        const std::filesystem::path path = ProfileFolder() / "Profile.DAT";
        WriteFixtureFile(path, "");
        Engine::Profiles::SetActiveProfile("Ann", path, 0);
    }
    std::filesystem::path ProfileFolder() const {
        return folder / std::string(Engine::Profiles::CurrentLayout().folderName) / "Ann";
    }
    std::filesystem::path SavePath(int ordinal) const {
        return ProfileFolder() / ("Save" + std::to_string(ordinal) + ".SAV");
    }
    // Save<ordinal>.SAV saved at year-month-day hour:minute:second.millisecond at the savepoint.
    void WriteSave(int ordinal, std::array<std::uint16_t, 7> when, std::int32_t savepoint = 1,
                   std::int32_t stageValue = 0) {
        SaveFixture save =
            ValidSave(Engine::Core::CurrentGame(), 1, Engine::Profiles::CurrentLayout().saveMagic);
        save.location = savepoint;
        save.stageValue = stageValue;
        save.time = {when[0], when[1], 0, when[2], when[3], when[4], when[5], when[6]};
        const ByteVector bytes = SaveFileBytes(save);
        std::filesystem::create_directories(ProfileFolder());
        WriteFixtureFile(SavePath(ordinal),
                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
};

} // namespace Karnwick::Testing
