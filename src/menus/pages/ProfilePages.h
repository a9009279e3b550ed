// The profile pages: the list (menu id 0) where the player picks, creates or deletes a profile, and the
// new profile (menu id 1) named in a text field and, with both editions in the archive, given to either
// campaign. A profile of the current campaign is activated and opens the main menu; one of the other
// campaign asks for a campaign switch.
#pragma once

#include "ui/widgets/Page.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Engine::UI {

class Button;
class Scrollable;
class TextInput;
class Texture;

class ProfileSelection : public Page {
public:
    ProfileSelection();
    // A fresh cancel press (Escape, the gamepad's East button) asks whether to quit.
    bool HandleEvent(const Platform::Event& event, Point pointer) override;

    Scrollable* list = nullptr;
    Button* deleteButton = nullptr;
    Button* selectButton = nullptr;
};

class NewProfile : public Page {
public:
    NewProfile();

    TextInput* name = nullptr;
    int targetCampaign = 0;
    Texture* logo = nullptr; // only with the other campaign
};

} // namespace Engine::UI

namespace Engine::Menu {

// The listed profile whose path is given: activated (then the main menu with an empty stack) when it
// belongs to the current campaign, else a campaign switch with it.
void ActivateListedProfile(const std::filesystem::path& path);
// Creates the profile for the campaign and acts on the result (the main menu, a campaign switch or an
// error popup).
void CreateProfileFromName(std::string_view name, int campaign);
// A popup of the section's "Text" (with the argument when it is not empty) and its "OK".
void ShowProfileError(const char* section, std::string_view argument);

} // namespace Engine::Menu
