// What the scripts' media natives ask of the menu controller: opening a page, the save menu, the scripts'
// dialog requests (a token, the pending one and its answer, the texts of the dialog page) and the menu
// sounds. No page is built yet: every page refuses to open and no sound plays.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Menu {

// Opens menu page id; false when refused.
bool OpenMenu(std::int32_t id, std::int32_t mode);
void OpenSaveMenu(std::int32_t flags);
// A menu page is open or a page request is pending.
bool PageOpenOrPending();

// A script dialog for the dialog page (menu 46): the text, three options and the preselected choice.
struct ScriptRequest {
    std::string text;
    std::string options[3];
    std::int32_t choice = 0;
};

struct ScriptRequestState {
    std::uint32_t lastToken = 0; // the last token given (0: none yet)
    std::uint32_t pendingToken = 0;
    bool pending = false;
    std::int32_t answer = 0;
    // Whether an answered request plays the menu's event sound (the pages ask for it).
    bool answerSound = false;
    ScriptRequest stored;
};
ScriptRequestState& ScriptRequests();

// A new request token (0x10000 to 131070, wrapping), pending; 0 while one is pending already.
std::uint32_t BeginScriptRequest();
void StoreScriptRequest(const ScriptRequest& request);
// The current game's menu sound of an event.
void PlayMenuEventSound(std::int32_t event);

} // namespace Engine::Menu
