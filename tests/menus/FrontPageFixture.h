// Tests of the front pages built by the page factory: the menu controller's fixture, the factory's own
// pages, the game settings put back afterwards, and menu texts in which every key of the front pages'
// sections reads as its own name ("P_MainMenu" "NewGame" is "NewGame").
#pragma once

#include "menus/MenuFixture.h"

#include "core/config/Settings.h"
#include "menus/PageFactory.h"
#include "support/MenuTextsScope.h"
#include "support/MenuTree.h"
#include "support/TempFolder.h"
#include "support/TqmText.h"
#include "support/VurDataWriter.h"
#include "support/WidgetFinder.h"
#include "text/MenuLocalization.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Karnwick::Testing {

class FrontPageTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        previous_ = Engine::Menu::SetPageBuilderForTesting(nullptr);
        settings_ = Engine::Config::CurrentSettings().game;
        LoadTexts({});
    }
    // The front pages' texts and the extra sections.
    void LoadTexts(std::vector<TqmSection> sections) {
        for (const auto& [section, keys] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"P_MainMenu",
                  {"NewGame", "LoadGame", "Options", "Back", "Credits", "ExtraFeatures", "Quit", "SpecialLoad"}},
                 {"P_StartNewGame", {"Title", "Easy", "Normal", "Hard", "Back"}},
                 {"P_SpecialLoad", {"Title", "Prev15", "Next15", "Back"}},
                 {"P_MessageBox", {"OK"}},
                 {"P_ProfileMenu", {"Title", "CreateNew", "Delete", "Select", "Quit"}},
                 {"P_CreateProfile", {"Title", "Create", "Back", "Quit"}},
                 {"ConfirmProfileDelete", {"Yes", "No"}},
                 {"ProfileAlreadyExists", {"OK"}},
                 {"ProfileEmptyName", {"OK"}},
                 {"ProfileInvalidName", {"OK"}}}) {
            TqmSection& out = sections.emplace_back();
            out.name = section;
            for (const std::string& key : keys)
                out.texts.emplace_back(key, key);
            // Messages show the section and their argument.
            out.texts.emplace_back("Text", section + " %s");
        }
        WriteMinimalVurData(texts_.Path());
        MenuTree(texts_.Path()).Write("front.tqm", TqmPackage("Front", sections));
        ASSERT_TRUE(Engine::Text::LoadMenuLocalization(texts_.Path() / "VURData.bf", 0, texts_.Path() / "Menu"));
    }
    // "MapNames" with SL_000.. named "Map 00".. in that order.
    void LoadMapNames(std::size_t count) {
        TqmSection names{"MapNames", {}};
        for (std::size_t i = 0; i < count; ++i) {
            char key[16], name[16];
            std::snprintf(key, sizeof key, "SL_%03zu", i);
            std::snprintf(name, sizeof name, "Map %02zu", i);
            names.texts.emplace_back(key, name);
        }
        LoadTexts({names});
    }
    void TearDown() override {
        Engine::Config::CurrentSettings().game = settings_;
        Engine::Menu::SetPageBuilderForTesting(previous_);
        MenuTest::TearDown();
    }
    static std::unique_ptr<Engine::UI::Page> Build(int id) {
        Engine::Menu::Controller().currentId = id;
        return Engine::Menu::BuildPage();
    }
    // Activates the button and takes the one command it posted.
    static Engine::Menu::Command Press(Engine::UI::Button& button) {
        Engine::Menu::Controller().commands.clear();
        button.Activate(false);
        auto& commands = Engine::Menu::Controller().commands;
        EXPECT_EQ(commands.size(), 1u) << button.Label();
        Engine::Menu::Command command;
        if (!commands.empty())
            command = std::move(commands.front());
        commands.clear();
        return command;
    }
    static std::vector<std::string> Labels(const std::vector<Engine::UI::Button*>& buttons) {
        std::vector<std::string> labels;
        for (const Engine::UI::Button* button : buttons)
            labels.push_back(button->Label());
        return labels;
    }

    MenuTextsScope textsScope_{Engine::Core::App().gameIndex};
    TempFolder texts_{false};
    Engine::Menu::PageBuilder previous_ = nullptr;
    Engine::Config::GameSettings settings_;
};

} // namespace Karnwick::Testing
