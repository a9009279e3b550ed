/*
 * Checks the text rules of the multiplayer protocol against tables of inputs, and the values a
 * default SessionIdentity carries.
 */
#include "multiplayer/net/ProtocolStrings.h"

#include "multiplayer/net/SessionIdentity.h"

#include <gtest/gtest.h>

namespace {

namespace mp = Engine::Multiplayer;

TEST(ProtocolStrings, PrintableBytesOfTheAllowedLength) {
    struct Case {
        std::string text;
        std::size_t max;
        bool valid;
    };
    // The limit counts bytes and is inclusive: 32 pass, 33 fail. Space (0x20) and tilde (0x7E) are
    // the outermost ASCII bytes let through, 0x1F and 0x7F their refused neighbours; bytes from
    // 0x80 pass, so UTF-8 names do.
    const Case cases[] = {
        {"Ann", 32, true},
        {"", 32, false},
        {std::string(32, 'x'), 32, true},
        {std::string(33, 'x'), 32, false},
        {" ", 1, true},
        {"~", 1, true},
        {"a\tb", 32, false},
        {std::string("a\0b", 3), 32, false},
        {"a\x1F", 32, false},
        {"a\x7F", 32, false},
        {"\x80\xFF", 32, true},
        {"B\xC3\xA9r\xC3\xA9nice", 32, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mp::IsProtocolString(c.text, c.max), c.valid) << ::testing::PrintToString(c.text);
}

TEST(ProtocolStrings, InviteCodes) {
    struct Case {
        const char* code;
        const char* normalized; // null when refused
    };
    // Letters come back in upper case and digits unchanged; a code of 4 or 6 characters, or with a
    // byte outside letters and digits, is refused, not repaired.
    const Case cases[] = {
        {"ab3de", "AB3DE"}, {"AB3DE", "AB3DE"},  {"0z9Y1", "0Z9Y1"},
        {"ab3d", nullptr},  {"ab3de1", nullptr}, {"ab_de", nullptr},
        {"ab de", nullptr}, {"", nullptr},       {"ab3d\xC3", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> normalized = mp::NormalizeInviteCode(c.code);
        if (c.normalized)
            EXPECT_EQ(normalized, std::optional<std::string>(c.normalized)) << c.code;
        else
            EXPECT_FALSE(normalized) << c.code;
    }
}

TEST(ProtocolStrings, SessionIdentityDefaults) {
    const mp::SessionIdentity identity;
    EXPECT_EQ(identity.playerName, "");
    EXPECT_EQ(identity.contentId, "dv-multiplayer");
    EXPECT_EQ(identity.contentRevision, 2u);
}

} // namespace
