/*
 * Carries one question at a time from a script to a menu page and the answer back, through a
 * single shared request record. OpenMenuForScript begins the request and opens its page,
 * AnswerScriptRequest stores the page's answer, and ScriptAnswer is polled for it. The token
 * comparison keeps a stale page or script from touching a later request.
 */
#include "menus/ScriptMenus.h"

#include "audio/session/Session.h"
#include "core/AppState.h"
#include "menus/MenuSounds.h"
#include "menus/Menus.h"
#include "menus/PageFactory.h"

namespace Engine::Menu {
namespace {

constexpr int SaveQuestionId = 18;
constexpr std::int32_t SaveQuestionVoiceLine = 0x81004F;
// Above this the next token wraps to the first.
constexpr std::uint32_t LastTokenBeforeWrap = 131070;

} // namespace

ScriptRequest& ScriptRequests() {
    static ScriptRequest request;
    return request;
}

void ResetScriptRequests() {
    ScriptRequests() = ScriptRequest{};
}

std::uint32_t BeginScriptRequest() {
    ScriptRequest& r = ScriptRequests();
    if (r.pending)
        return 0;
    r.token = r.nextToken;
    // Token 131070 is followed by 131071 (0x1FFFF), and that one by 0x10000 again.
    r.nextToken = r.token > LastTokenBeforeWrap ? FirstScriptToken : r.token + 1;
    r.answer = 0;
    r.pending = true;
    r.saveQuestion = false;
    r.message = ScriptMessage{};
    return r.token;
}

void CancelScriptRequest() {
    ScriptRequests().pending = false;
}

void CancelScriptRequest(std::uint32_t token) {
    ScriptRequest& r = ScriptRequests();
    if (r.pending && r.token == token)
        r.pending = false;
}

std::uint32_t OpenMenuForScript(int id) {
    if (!IsScriptMenuId(id))
        return 0;
    const std::uint32_t token = BeginScriptRequest();
    if (token == 0)
        return 0;
    if (!OpenMenu(id, OpenMode::Forward)) {
        // Without this the request would stay pending with no page to answer it, and
        // BeginScriptRequest would refuse new ones.
        CancelScriptRequest(token);
        return 0;
    }
    ScriptRequest& r = ScriptRequests();
    r.saveQuestion = id == SaveQuestionId;
    if (id == SaveQuestionId && Core::CurrentGame() == 2)
        PlayVoiceLine(SaveQuestionVoiceLine);
    return token;
}

bool AnswerScriptRequest(std::uint32_t token, std::int32_t answer) {
    ScriptRequest& r = ScriptRequests();
    if (token != r.token || !r.pending || answer == 0)
        return false;
    r.answer = answer;
    r.pending = false;
    if (r.saveQuestion)
        PlayMenuEventSound(answer == 1 ? 12 : 13);
    return true;
}

std::int32_t ScriptAnswer(std::uint32_t token) {
    const ScriptRequest& r = ScriptRequests();
    // Reading does not consume the answer; it stays readable until the next request begins.
    if (token < FirstScriptToken || token > LastScriptToken || token != r.token || r.pending)
        return 0;
    return r.answer;
}

} // namespace Engine::Menu
