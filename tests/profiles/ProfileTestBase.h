// Common set-up of the profile tests: a fresh working folder with an open log, a chosen game and
// campaign, and the profile, save and archive state reset before and after each test.
#pragma once

#include <gtest/gtest.h>

#include "archive/CampaignOverlays.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "menus/Unlocks.h"
#include "profiles/MainArchiveAccess.h"
#include "profiles/ProfileList.h"
#include "profiles/SaveSlots.h"
#include "support/TempFolder.h"

namespace Karnwick::Testing {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        SelectGame(2, 0);
        // Every line reaches the file at once: the log's clock moves two seconds per look.
        Engine::Log::SetClockForTesting([] {
            static std::int64_t now = 0;
            return now += 2'000'000'000;
        });
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        Engine::Profiles::ClearProfiles();
        Engine::Profiles::ResetArchiveAccess();
        Engine::Saves::SlotResults = {};
        Engine::Log::Close();
        Engine::Log::SetClockForTesting({});
        SelectGame(0, 0);
    }

    static void SelectGame(int game, int campaign) {
        Engine::Core::App().gameIndex = game;
        vur::Archive::CurrentCampaign() = static_cast<std::uint32_t>(campaign);
        Engine::Menu::ApplyUnlocks({});
    }

    // Everything logged so far.
    static std::string LogText() { return ReadLog(); }

    TempFolder folder;
};

} // namespace Karnwick::Testing
