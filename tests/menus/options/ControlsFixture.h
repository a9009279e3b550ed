// Tests of the controls page: the page fixture with a chosen binding map, an active profile "Ann" whose
// "bindings.ini" lies in the test's folder, and the front end's menu controller receiving the page's
// messages; everything put back afterwards.
#pragma once

#include "menus/PageFixture.h"

#include "ai/objects/MessageInbox.h"
#include "input/Bindings.h"
#include "menus/options/ControlsPage.h"
#include "profiles/ProfileList.h"
#include "support/BindingsScope.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class ControlsPageTest : public MenuPageTest {
protected:
    void SetUp() override {
        MenuPageTest::SetUp();
        bindings.emplace(Engine::Input::BindingMap{});
        std::filesystem::create_directories(ProfileFolder());
        Engine::Profiles::SetActiveProfile("Ann", ProfileFolder() / "Profile.DAT", 0);
        controller = &MenuController(FrontEndKey);
    }
    void TearDown() override {
        Engine::Profiles::DeactivateProfile();
        bindings.reset();
        MenuPageTest::TearDown();
    }

    std::filesystem::path ProfileFolder() const { return folder / "Ann"; }
    std::filesystem::path BindingsFile() const { return ProfileFolder() / "bindings.ini"; }

    // The (message, argument) pairs the front end's controller received since the last call.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Messages() {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        Engine::AI::MessageInbox& inbox = *controller->resourceSlots.inbox;
        for (std::uint32_t i = 0; i < inbox.count && i < 5; ++i)
            out.emplace_back(inbox.slots[i].id, inbox.slots[i].argument);
        inbox.count = 0;
        return out;
    }

    std::optional<BindingsScope> bindings;
    vur::ziz::GameObject* controller = nullptr;
};

} // namespace Karnwick::Testing
