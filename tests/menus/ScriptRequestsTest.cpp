// The scripts' menu requests: the token sequence, one pending request, the answers and the cancel.
#include "menus/MenuFixture.h"

#include <gtest/gtest.h>

namespace {

namespace Menu = Engine::Menu;
using Karnwick::Testing::MenuTest;

using ScriptRequestsTest = MenuTest;

// The range holds 0x1FFFF - 0x10000 + 1 = 65,536 tokens, so the loop goes through it once, and the
// request after it has to start over at 0x10000.
TEST_F(ScriptRequestsTest, TokensRunFrom0x10000To0x1FFFFAndWrap) {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    for (int i = 0; i < 65536; ++i) {
        const std::uint32_t token = Menu::BeginScriptRequest();
        ASSERT_GE(token, 0x10000u);
        ASSERT_LE(token, 0x1FFFFu);
        if (i == 0)
            first = token;
        last = token;
        // A pending request blocks the next one, so without the cancel the second round would get
        // 0 and fail the range check.
        Menu::CancelScriptRequest();
    }
    EXPECT_EQ(first, 0x10000u);
    EXPECT_EQ(last, 0x1FFFFu);
    EXPECT_EQ(Menu::BeginScriptRequest(), 0x10000u) << "request 65,537";
}

TEST_F(ScriptRequestsTest, ASecondBeginWhileOnePendsGetsNoTokenAndLeavesTheFirst) {
    const std::uint32_t token = Menu::BeginScriptRequest();
    Menu::ScriptRequests().message.text = "Leave?";
    // Zero lies outside the token range, so it can stand for "no request" without being taken for
    // a token.
    EXPECT_EQ(Menu::BeginScriptRequest(), 0u);
    EXPECT_TRUE(Menu::ScriptRequests().pending);
    EXPECT_EQ(Menu::ScriptRequests().token, token);
    EXPECT_EQ(Menu::ScriptRequests().message.text, "Leave?");
}

TEST_F(ScriptRequestsTest, AnswerZeroOrAStaleTokenIsRefused) {
    const std::uint32_t stale = Menu::BeginScriptRequest();
    // Answering ends the pending state, which is why the next request can begin without a cancel.
    ASSERT_TRUE(Menu::AnswerScriptRequest(stale, 2));
    EXPECT_EQ(Menu::ScriptAnswer(stale), 2);
    const std::uint32_t token = Menu::BeginScriptRequest();
    // An answer of 0 could not be told from no answer, since ScriptAnswer gives 0 for a pending, a
    // cancelled and an unknown token.
    EXPECT_FALSE(Menu::AnswerScriptRequest(token, 0));
    EXPECT_FALSE(Menu::AnswerScriptRequest(stale, 1));
    EXPECT_TRUE(Menu::ScriptRequests().pending);
    EXPECT_EQ(Menu::ScriptAnswer(token), 0) << "pending";
    // This token read 2 a moment ago. Only the current request's answer is kept, so a script has
    // to read its answer before another request begins.
    EXPECT_EQ(Menu::ScriptAnswer(stale), 0) << "no longer the current token";
    EXPECT_EQ(Menu::ScriptAnswer(5), 0);
    EXPECT_TRUE(Menu::AnswerScriptRequest(token, 1));
    EXPECT_FALSE(Menu::AnswerScriptRequest(token, 1)) << "answered once";
    EXPECT_EQ(Menu::ScriptAnswer(token), 1);
}

TEST_F(ScriptRequestsTest, OnlyScriptMenuIdsOpenForAScript) {
    // A refused id leaves nothing behind: no pending request and no active menu.
    EXPECT_EQ(Menu::OpenMenuForScript(12), 0u);
    EXPECT_FALSE(Menu::ScriptRequests().pending);
    EXPECT_FALSE(Menu::IsActive());
    const std::uint32_t token = Menu::OpenMenuForScript(18);
    ASSERT_NE(token, 0u);
    EXPECT_TRUE(Menu::ScriptRequests().saveQuestion);
    EXPECT_EQ(Menu::Controller().pendingId, 18);
    Ticks(3);
    EXPECT_EQ(Menu::OpenMenuForScript(44), 0u) << "one request at a time";
    Menu::CancelScriptRequest();
    // No tick follows, so this change of page is still under way when the script asks for its own
    // page.
    ASSERT_TRUE(Menu::OpenMenu(21, Menu::OpenMode::Forward));
    EXPECT_EQ(Menu::OpenMenuForScript(44), 0u) << "the page is refused during a change";
    EXPECT_FALSE(Menu::ScriptRequests().pending) << "the refused page cancels its request";
}

TEST_F(ScriptRequestsTest, ClosingTheMenusCancelsThePendingRequestWithAnswerZero) {
    const std::uint32_t token = Menu::OpenMenuForScript(46);
    ASSERT_NE(token, 0u);
    Ticks(3);
    // The script is not left waiting: its request ends without an answer, and one that arrives
    // later is refused.
    Menu::CloseMenus();
    EXPECT_FALSE(Menu::ScriptRequests().pending);
    EXPECT_EQ(Menu::ScriptAnswer(token), 0);
    EXPECT_FALSE(Menu::AnswerScriptRequest(token, 1));
}

} // namespace
