// The scripts' menu requests: a script opens a page that asks the player (the save question, the
// load-failed and save-failed messages, the message boxes, its own questions with up to three answers) and
// polls the answer by a token on later frames. One request is pending at a time.
#pragma once

#include <cstdint>
#include <string>

namespace Engine::Menu {

// The texts of the scripts' question page (menu 46): an empty choice has no button.
struct ScriptMessage {
    std::string text;
    std::string choice[3];
    std::int32_t defaultChoice = 0;
};

struct ScriptRequest {
    std::uint32_t nextToken = 0x10000;
    std::uint32_t token = 0; // the current (or last) request's token
    std::int32_t answer = 0; // 0 while unanswered
    bool pending = false;
    bool saveQuestion = false; // the pending request is the save question (menu 18)
    ScriptMessage message;
};
ScriptRequest& ScriptRequests();

inline constexpr std::uint32_t FirstScriptToken = 0x10000;
inline constexpr std::uint32_t LastScriptToken = 0x1FFFF;

// Start-up and exit: tokens from 0x10000 again, nothing pending, the message emptied.
void ResetScriptRequests();
// A new pending request's token (0x10000..0x1FFFF, wrapping); 0 while one is pending.
std::uint32_t BeginScriptRequest();
// Opens a script menu id (11, 15, 18, 19, 20, 44, 45, 46) for a new request: its token, or 0 when the id
// is not a script menu, a request is pending or the page cannot open.
std::uint32_t OpenMenuForScript(int id);
// Stores the answer of the pending request of that token; false for a stale token, nothing pending or
// answer 0.
bool AnswerScriptRequest(std::uint32_t token, std::int32_t answer);
// The answer the scripts read for a token: 0 while pending, cancelled, or for any other token.
std::int32_t ScriptAnswer(std::uint32_t token);
// Drops the pending request (its answer stays 0).
void CancelScriptRequest();
// Cancels the request of that token when it is still the pending one.
void CancelScriptRequest(std::uint32_t token);

} // namespace Engine::Menu
