/*
 * Runs one table of keys through the event key check under different audio session and pack
 * states. The pack flag is global, so the test saves it before the loop and puts it back after.
 */
#include "resources/GameResourceLoader.h"
#include "support/SessionSounds.h"
#include "world/components/sound/SoundVolumes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CheckEventKey, FollowsTheAudioSessionThePackAndTheCatalogThreaded) {
    // With no session ready, the expected result is the key with its top four bits set: 0x123
    // becomes 0xF0000123, whether or not a pack is open.
    struct Case {
        bool ready;
        bool packOpened;
        std::uint32_t key;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {false, false, 0x123, 0xF0000123u}, // no audio session set up
        {false, true, 0x999, 0xF0000999u},
        {true, true, 0x999, 0x999}, // keys pass unchecked while a pack is open
        {true, true, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {true, false, 0x123, 0x123}, // the catalog knows it
        {true, false, 0x999, 0},
        {true, false, 0xFFFFFFFFu, 0},
    };
    const bool savedPack = Engine::Resource::PackOpened();
    Karnwick::Testing::SessionSounds sound(1, {0x123});
    ASSERT_TRUE(sound.Ready()) << sound.Error();
    sound.ByReadiness(cases, [](const Case& c) {
        Engine::Resource::PackOpened() = c.packOpened;
        EXPECT_EQ(Engine::World::SoundVolumes::CheckEventKey(c.key), c.expected)
            << c.ready << c.packOpened << std::hex << c.key;
    });
    Engine::Resource::PackOpened() = savedPack;
}

} // namespace
