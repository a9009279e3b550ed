// The keys program tests press in the program's window: SDL reads a release followed by a press of the
// same key less than 2 ms later as the key's auto-repeat (the release dropped, the press marked as a
// repeat, which pages do not take as a press), so two presses of one key must carry times further apart.
#include "support/X11KeyPress.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Karnwick::Testing::XvfbServer;

TEST(ProgramKeys, TwoPressesOfOneKeyAreNotReadAsAutoRepeat) {
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    XvfbServer server("320x240x24");
    ASSERT_TRUE(server.Running());
    const std::vector<Karnwick::Testing::ReceivedKey> keys =
        Karnwick::Testing::ReceiveKeys(server.Display(), "keys [Probe]", 4, [&] {
            EXPECT_TRUE(Karnwick::Testing::PressKeyInWindow(server.Display(), " [Probe]", "Down"));
            EXPECT_TRUE(Karnwick::Testing::PressKeyInWindow(server.Display(), " [Probe]", "Down"));
        });
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(keys[0].press && !keys[1].press && keys[2].press && !keys[3].press);
    EXPECT_EQ(keys[0].keycode, keys[2].keycode);
    EXPECT_GT(keys[1].time, keys[0].time) << "the release follows its press";
    EXPECT_GE(keys[2].time, keys[1].time + 2) << "SDL's auto-repeat test: a press within 2 ms of the release";
}

} // namespace
