#include "menus/ScriptMenus.h"

#include "menus/Menus.h"

namespace Engine::Menu {
namespace {

constexpr std::uint32_t FirstToken = 0x10000;
constexpr std::uint32_t LastToken = 131070;

} // namespace

// The pages are not built: none opens.
bool OpenMenu(std::int32_t, std::int32_t) {
    return false;
}

void OpenSaveMenu(std::int32_t) {}

bool PageOpenOrPending() {
    const ControllerState& menus = Controller();
    return menus.openPageId >= 0 || menus.pendingPage >= 0 || menus.pendingOverlay >= 0;
}

ScriptRequestState& ScriptRequests() {
    static ScriptRequestState state;
    return state;
}

std::uint32_t BeginScriptRequest() {
    ScriptRequestState& requests = ScriptRequests();
    if (requests.pending)
        return 0;
    const std::uint32_t last = requests.lastToken;
    requests.lastToken = last < FirstToken || last >= LastToken ? FirstToken : last + 1;
    requests.pendingToken = requests.lastToken;
    requests.pending = true;
    requests.answer = 0;
    return requests.lastToken;
}

void StoreScriptRequest(const ScriptRequest& request) {
    ScriptRequests().stored = request;
}

// The menu sounds come with the pages.
void PlayMenuEventSound(std::int32_t) {}

} // namespace Engine::Menu
