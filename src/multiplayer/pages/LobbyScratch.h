// The lobby's engine texts, read once when the page is built, and the strings and views each frame
// reuses, so that an unchanged lobby allocates nothing.
#pragma once

#include "multiplayer/CourseTable.h"
#include "multiplayer/net/SessionClient.h"
#include "multiplayer/net/SessionHost.h"
#include "multiplayer/pages/MultiplayerMenu.h"
#include "text/EngineText.h"
#include "text/MenuLocalization.h"

#include <array>
#include <string>

namespace Engine::UI {

struct MultiplayerMenu::LobbyScratch {
    std::string inviteCode = Engine::Text::LookupEngineText("Multiplayer.InviteCode");
    std::string copyCode = Engine::Text::LookupEngineText("Multiplayer.CopyCode");
    std::string codeCopied = Engine::Text::LookupEngineText("Multiplayer.CodeCopied");
    std::string you = Engine::Text::LookupEngineText("Multiplayer.You");
    std::string opponent = Engine::Text::LookupEngineText("Multiplayer.Opponent");
    std::string notConnected = Engine::Text::LookupEngineText("Multiplayer.NotConnected");
    std::string chooseSame = Engine::Text::LookupEngineText("Multiplayer.ChooseSameCourse");
    std::string choosing = Engine::Text::LookupEngineText("Multiplayer.ChoosingCourse");
    std::string waiting = Engine::Text::LookupEngineText("Multiplayer.Waiting");
    std::string starting = Engine::Text::LookupEngineText("Multiplayer.Starting");
    std::string cancelSelection = Engine::Text::LookupEngineText("Multiplayer.CancelSelection");
    std::string wins = Engine::Text::LookupEngineText("Multiplayer.Wins");
    std::string losses = Engine::Text::LookupEngineText("Multiplayer.Losses");
    std::string unavailable = Engine::Text::LookupEngineText("Multiplayer.CoursesUnavailable");
    std::string back = Engine::Text::LookupMenuText("P_CreateProfile", "Back");
    std::array<std::string, Multiplayer::CourseCount> courseNames;

    // What the widgets were last refreshed from: while it stays the same (no new session state, the same
    // countdown second, the copy note still shown or not) the widgets are left as they are.
    struct Inputs {
        std::uint64_t client = 0;
        std::uint64_t host = 0;
        std::uint64_t seconds = 0;
        int game = -1;
        bool failed = false;
        bool mapsPresent = false;
        bool copied = false;
        bool operator==(const Inputs&) const = default;
    };

    Multiplayer::ClientView client;
    Multiplayer::HostView host;
    Inputs shown;
    std::string line;
    bool coursesEnabled = false;
    bool startPosted = false;

    LobbyScratch() {
        const auto courses = Multiplayer::CourseTable();
        for (std::size_t i = 0; i < courses.size(); ++i)
            courseNames[i] = Engine::Text::LookupEngineText(courses[i].textKey);
        line.reserve(128);
    }
};

// The activate sound of a lobby action, in the first and second games.
void PlayLobbyActivateSound();

} // namespace Engine::UI
