/*
 * Support code for tests of menu pages: it finds widgets in a page, fills the menu texts with
 * predictable strings, and turns posted commands into short words. Most of it works on global
 * state, namely the menu controller's command queue, the current settings and the menu text index,
 * so set-up and tear-down bracket each test. A test picks its game, which installs the texts, lets
 * a page post commands, and drains them. Draining also takes ownership of a posted popup, which a
 * later press acts on, and what that press posts comes out of the next drain.
 */
#include "menus/PageFixture.h"

#include "core/config/IniDocument.h"
#include "menus/MenuCommands.h"
#include "text/MenuLocalization.h"
#include "ui/widgets/Container.h"
#include "ui/widgets/MenuFrame.h"
#include "ui/widgets/Text.h"

#include <filesystem>
#include <map>

namespace Karnwick::Testing {

// The first match in tree order wins, so of two buttons with the same label the later one is never
// returned. The list keeps ownership of the button.
Engine::UI::Button* FindButton(const Engine::UI::ChildList& list, const std::string& label) {
    for (Engine::UI::Button* button : Widgets<Engine::UI::Button>(list))
        if (button->Label() == label)
            return button;
    return nullptr;
}

// Takes the first child of each container in a frame's body as the row's label, and passes over
// rows whose first child is not a text. A container row must have at least one child, because its
// child 0 is read without a look at the size.
std::vector<std::string> RowLabels(const Engine::UI::ChildList& pageWidgets) {
    std::vector<std::string> labels;
    for (Engine::UI::MenuFrame* frame : Widgets<Engine::UI::MenuFrame>(pageWidgets)) {
        const Engine::UI::ChildList& rows = frame->body->OwnChildren();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (auto* row = dynamic_cast<Engine::UI::Container*>(rows[i]))
                if (auto* label = dynamic_cast<Engine::UI::Text*>(row->OwnChildren()[0]))
                    labels.push_back(label->Label());
    }
    return labels;
}

void InstallPageTexts(const std::map<std::string, std::string>& replaced) {
    // Names are hashed exactly as spelled here. A key that is in neither this table nor the
    // replacements gets no entry, so a page that gains a text needs its key added.
    const std::map<std::string, std::vector<std::string>> sections{
        {"SoundApplyConfirm", {"Text", "Yes", "No", "Cancel"}},
        {"SoundDefaultConfirm", {"Text", "Yes", "No", "Cancel"}},
        {"GameOptionsBackConfrim", {"Text", "Yes", "No", "Cancel"}},
        {"GameOptionsDefaultConfirm", {"Text", "Yes", "No", "Cancel"}},
        {"P_GameOver", {"Retry"}},
        {"P_LoadSavedGame", {"Title", "Load", "Delete", "Back"}},
        {"P_SaveGame", {"Title", "Save", "Delete", "Back", "EmptySlot"}},
        {"SaveDeleteConfirm", {"Text", "Yes", "No"}},
        {"SaveOverwriteConfirm", {"Text", "Yes", "No"}},
        {"DeleteFailed_ReadOnly", {"Text", "OK"}},
        {"SaveAbortConfirm", {"Text", "Yes", "No"}},
        {"P_SaveConfirmation", {"Title", "Yes", "No"}},
        {"P_Options", {"Title", "Back", "Controls", "Game", "Video", "Sounds"}},
        {"P_SoundsMenu",
         {"Title", "Back", "DefaultSettings", "MusicVolume", "VoicesVolume", "EffectsVolume",
          "Virtualization"}},
        {"P_GameOptions",
         {"Title", "Back", "DefaultSettings", "InsertFrequency", "Tutorials", "Blood", "TutorialsOn",
          "TutorialsOff", "BloodOn", "BloodOff", "IF_0", "IF_1", "IF_2", "IF_3"}},
        {"P_ControlsMenu",
         {"Back", "DefaultSettings", "TitleKeyboard", "TitleGamepad", "Gamepad", "Keyboard", "MouseSpeed",
          "GamepadSpeed", "FreeLook", "Navigation", "FLNormal", "FLInverted", "NavNormal", "NavInverted"}},
        {"ControlsBackConfrim", {"Text", "Yes", "No", "Cancel"}},
        {"GameSettingsDefaultConfirm", {"Text", "Yes", "No"}},
        {"BindReplaceConfirm", {"Text", "Yes", "No"}},
        {"P_VideoMenu",
         {"Title", "Back", "DefaultSettings", "Resolution", "VSync", "VSync1", "VSync2", "Brightness", "Gamma",
          "Contrast"}},
        {"P_VideoAdvanced", {"SmartBlur", "SmartBlurOn", "SmartBlurOff"}},
        {"VideoBackConfrim", {"Text", "Yes", "No", "Cancel"}},
        {"VideoDefaultConfirm", {"Text", "Yes", "No", "Cancel"}},
        {"VideoApplyValidation", {"Text", "Yes", "No", "Line4", "Line4S"}},
    };
    std::map<Engine::Text::MenuTextKey, std::string> entries;
    for (const auto& [section, keys] : sections)
        for (const std::string& key : keys)
            entries[{Engine::Text::MenuTextNameHash(section), Engine::Text::MenuTextNameHash(key)}] =
                section + "." + key;
    // The numbers are not padded: action 7 is stored under "Action_7" and reads
    // "Actions.Action_7".
    for (int action = 0; action < 46; ++action) {
        const std::string key = "Action_" + std::to_string(action);
        entries[{Engine::Text::MenuTextNameHash("Actions"), Engine::Text::MenuTextNameHash(key)}] = "Actions." + key;
    }
    // Runs after the defaults so that a replacement overwrites the entry with the same two hashes.
    // A name that is not in the table adds a new entry.
    for (const auto& [name, text] : replaced) {
        // Splits at the first dot: "P_SaveGame.Title" has it at 10, which gives the section
        // "P_SaveGame" and the key "Title". A replaced name is expected to hold a dot.
        const std::size_t dot = name.find('.');
        entries[{Engine::Text::MenuTextNameHash(name.substr(0, dot)),
                 Engine::Text::MenuTextNameHash(name.substr(dot + 1))}] = text;
    }
    // The whole index is replaced, not merged, so replacements given to an earlier call are gone
    // after the next one.
    Engine::Text::MenuTexts().iniTexts = Engine::Text::MenuTextIndex<std::string>(std::move(entries));
}

void MenuPageTest::SetUp() {
    MenuTest::SetUp();
    config_.emplace();
    // Starts from default settings, so that values changed by an earlier test do not carry over
    // into this load.
    Engine::Config::CurrentSettings() = {};
    ASSERT_TRUE(Engine::Config::LoadSettings());
    // Has to follow the load, as SettingsWritten and Saved take the file's presence as proof of a
    // save. Removing a file that does not exist is no error here.
    std::filesystem::remove(folder / "settings.ini");
}

// The popup and the queued commands, which can own popups too, are destroyed first, while the
// settings, texts and menu state are still in place. The scopes then end in the reverse of the
// order they were started, and the base fixture goes last.
void MenuPageTest::TearDown() {
    popup.reset();
    Engine::Menu::Controller().commands.clear();
    Engine::Config::ShutdownSettings();
    texts_.reset();
    config_.reset();
    MenuTest::TearDown();
}

// Can be called again within a test: the old scope ends before the new one begins. It installs the
// texts without replacements, so a test that wants some must call InstallPageTexts after this.
void MenuPageTest::UseGame(int game) {
    texts_.reset();
    texts_.emplace(game);
    InstallPageTexts();
}

// Gives one word group for each command, in posting order. An action other than the three named
// falls through to "kind <n>", which shows the command's kind but not which action it was. For a
// script's answer the second value is printed, since the first carries the request's token.
std::vector<std::string> MenuPageTest::Drain() {
    using Engine::Menu::CommandKind;
    using Engine::Menu::MenuAction;
    std::vector<Engine::Menu::Command> commands = std::move(Engine::Menu::Controller().commands);
    // A moved-from vector is valid but its contents are unspecified, so the clear is what makes
    // the queue surely empty.
    Engine::Menu::Controller().commands.clear();
    std::vector<std::string> words;
    for (Engine::Menu::Command& command : commands) {
        if (command.kind == CommandKind::Action && command.first == static_cast<int>(MenuAction::GoBack))
            words.emplace_back("back");
        else if (command.kind == CommandKind::Action &&
                 command.first == static_cast<int>(MenuAction::ClosePopup))
            words.emplace_back("close");
        else if (command.kind == CommandKind::Action &&
                 command.first == static_cast<int>(MenuAction::LeaveSaveMenu))
            words.emplace_back("leave save menu");
        else if (command.kind == CommandKind::LoadSavedGame)
            words.push_back("load " + std::to_string(command.first) + " " + std::to_string(command.second));
        else if (command.kind == CommandKind::SaveGameToSlot)
            words.push_back("save " + std::to_string(command.first));
        else if (command.kind == CommandKind::AnswerScript)
            words.push_back("answer " + std::to_string(command.second));
        else if (command.kind == CommandKind::OpenPage)
            words.push_back("open " + std::to_string(command.first));
        else if (command.kind == CommandKind::ShowPopup) {
            // The command gives up its popup to the fixture, which destroys the one held before.
            // If one drain meets two popups, both are reported but only the second can be pressed.
            popup = std::move(command.popup);
            // The first text in tree order stands for the message. A popup without texts gives
            // "popup " with nothing after the space.
            const auto texts = Widgets<Engine::UI::Text>(popup->OwnChildren());
            words.push_back("popup " + (texts.empty() ? std::string() : texts.front()->Label()));
        } else
            words.push_back("kind " + std::to_string(static_cast<int>(command.kind)));
    }
    return words;
}

// A failed assertion here returns from Press only, and the calling test runs on. The popup stays
// held after the press, so another of its choices can be pressed as well.
void MenuPageTest::Press(const std::string& label) {
    ASSERT_NE(popup, nullptr);
    Engine::UI::Button* button = FindButton(popup->OwnChildren(), label);
    ASSERT_NE(button, nullptr) << label;
    button->Activate(false);
}

// An absent file, a failed load, an unknown section and an unknown key all give no value. The
// string is copied out because the document it lives in ends with this call.
std::optional<std::string> MenuPageTest::Saved(const char* section, const char* key) {
    Engine::Config::IniDocument document;
    if (!std::filesystem::is_regular_file(folder / "settings.ini") ||
        !Engine::Config::LoadIniFile(folder / "settings.ini", document))
        return std::nullopt;
    const Engine::Config::IniSection* found = document.FindSection(section);
    const std::string* value = found ? found->Find(key) : nullptr;
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

bool MenuPageTest::SettingsWritten() {
    // SetUp removed the file, so its presence means that something has written it since.
    return std::filesystem::is_regular_file(folder / "settings.ini");
}

} // namespace Karnwick::Testing
