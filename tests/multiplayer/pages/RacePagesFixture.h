// The chariot race pages under test: the third game with the demo's menu font (texts have their real
// sizes), SDL started for synthetic events, a fresh working folder with the log open, the race content
// flag, the race session, the active profile, the input devices and the menu command queue put back
// afterwards.
#pragma once

#include "core/Log.h"
#include "input/InputFixture.h"
#include "menus/Menus.h"
#include "profiles/ProfileList.h"
#include "profiles/RaceRecords.h"
#include "support/DemoMenuFontScope.h"
#include "support/GameConfigScope.h"
#include "support/ProfileFixtures.h"
#include "support/SdlSession.h"
#include "support/TempFolder.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Karnwick::Testing {

class RacePagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl.Ok()) << sdl.Error();
        ASSERT_TRUE(font.installed);
        ResetInputForTest(2);
        ASSERT_TRUE(Engine::Log::Open());
        savedCommands_ = std::move(Engine::Menu::Controller().commands);
        Engine::Menu::Controller().commands.clear();
        savedSession_ = Engine::Profiles::RaceSession();
        Engine::Profiles::RaceSession() = {};
        Engine::Profiles::ChariotRacesAvailable = true;
    }
    void TearDown() override {
        Engine::Menu::Controller().commands = std::move(savedCommands_);
        Engine::Profiles::RaceSession() = savedSession_;
        Engine::Profiles::ChariotRacesAvailable = races_;
        Engine::Profiles::ClearProfiles();
        Engine::Log::Close();
        ResetInputForTest(0);
    }

    // The pad becomes the input devices' open gamepad, as its arrival does in the event pump.
    static void OpenPad(std::int32_t joystickId) {
        ResetInputForTest(2);
        Engine::Platform::Event added;
        added.kind = Engine::Platform::EventKind::GamepadAdded;
        added.joystickId = joystickId;
        Engine::Input::HandleEvent(added);
    }

    // The menu commands posted so far as (kind, first, second).
    static std::vector<std::vector<std::int64_t>> Posted() {
        std::vector<std::vector<std::int64_t>> posted;
        for (const Engine::Menu::Command& command : Engine::Menu::Controller().commands)
            posted.push_back({static_cast<std::int64_t>(command.kind), command.first, command.second});
        return posted;
    }

    GameConfigScope config;
    SdlSession sdl;
    DemoMenuFontScope font;
    TempFolder folder;

private:
    std::vector<Engine::Menu::Command> savedCommands_;
    Engine::Profiles::ChariotRaceSession savedSession_;
    bool races_ = Engine::Profiles::ChariotRacesAvailable;
};

// The visible widgets of a tree in drawing order (hidden containers keep their subtrees out).
struct VisibleWidgets {
    std::vector<const Engine::UI::Text*> texts;
    std::vector<Engine::UI::Button*> buttons;

    explicit VisibleWidgets(const Engine::UI::ChildList& list) { Walk(list); }
    void Walk(const Engine::UI::ChildList& list) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            Engine::UI::Drawable* widget = list[i];
            if (!widget || !widget->IsVisible())
                continue;
            if (const auto* text = dynamic_cast<const Engine::UI::Text*>(widget))
                texts.push_back(text);
            if (auto* button = dynamic_cast<Engine::UI::Button*>(widget))
                buttons.push_back(button);
            if (const Engine::UI::ChildList* children = widget->Children())
                Walk(*children);
        }
    }
    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (const Engine::UI::Text* text : texts)
            labels.push_back(text->Label());
        return labels;
    }
    const Engine::UI::Text* Find(const std::string& label) const {
        for (const Engine::UI::Text* text : texts)
            if (text->Label() == label)
                return text;
        return nullptr;
    }
};

} // namespace Karnwick::Testing
