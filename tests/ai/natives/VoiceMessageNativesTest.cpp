// The voice-message and music-entry natives against the real audio session: messages declared from a
// script array and cancelled, their bank sets started, stopped and switched to, their lines queued for the
// selected object, the queue's state; nothing acts and the neutral results come while the session is not
// usable.
#include "ai/natives/ObjectNativesFixture.h"
#include "audio/session/Session.h"
#include "support/SessionSounds.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Engine::Audio::Session;
using Karnwick::Testing::SessionSounds;

class VoiceMessageNatives : public Karnwick::Testing::ObjectNativesTest {
protected:
    static std::vector<Session::VoiceMessage>& Messages() { return Session::VoiceQueue::Current()->messages; }
    static const std::vector<Session::VoiceLine>& Lines() { return Session::VoiceQueue::Current()->lines; }
    // Declares message id through the native with the numbers in local array 0.
    void Declare(std::int32_t id, const std::vector<std::int32_t>& numbers, std::int32_t count) {
        std::memcpy(Engine::AI::LocalsArena, numbers.data(), numbers.size() * sizeof(std::int32_t));
        Completes(Int(id) + Int(count) + "local int 0\n lib 15843", nullptr);
    }
};

TEST_F(VoiceMessageNatives, MessagesAreDeclaredAndTheirLinesQueuedForTheSelectedObjectThreaded) {
    InGame(0);
    SessionSounds sounds(0, {0x55, 0x66});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Declare(9, {0x55, 0, 0x66}, 3);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].ids, (std::vector<std::int32_t>{0x55, 0, 0x66}));
    EXPECT_EQ(Messages()[0].state, 0) << "a script's message needs no banks";
    for (const auto& [id, idle] : {std::pair{9, 1}, std::pair{8, 0}}) {
        Completes(Int(id) + "lib 15850", nullptr);
        EXPECT_EQ(IntAt(0), idle) << id;
    }

    vur::ziz::GameObject& speaker = Plain();
    const struct {
        std::int32_t index;
        std::size_t lines;
    } events[] = {{1, 0}, {3, 0}, {-1, 0}, {2, 1}}; // a zero number and indices off the list queue nothing
    for (const auto& e : events) {
        Completes(Int(9) + Int(e.index) + Int(0) + Float(0.5f) + "lib 15845", &speaker);
        EXPECT_EQ(Lines().size(), e.lines) << e.index;
    }
    EXPECT_EQ(Lines()[0].sound, 0x66u);
    EXPECT_EQ(Lines()[0].speaker, Engine::World::Objects::TokenOf(&speaker));
    Completes(Int(0x55) + Int(0) + Float(0.0f) + "lib 15853", &speaker);
    ASSERT_EQ(Lines().size(), 2u) << "a sound queued directly";
    EXPECT_EQ(Lines()[1].sound, 0x55u);
    Completes("lib 15846", nullptr);
    EXPECT_EQ(IntAt(0), 0) << "lines are pending";
    Completes("lib 15851", nullptr);
    Completes("lib 15846", nullptr);
    EXPECT_EQ(IntAt(0), 1) << "the queue was cut";

    Declare(10, {0x55}, 1);
    Completes(Int(9) + "lib 15844", nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].number, 10u);
}

// Start loads a message whose banks are unloaded (1) or unloading (3), stop unloads a loaded one (4), and a
// switch unloads every other loaded message before it loads its own.
TEST_F(VoiceMessageNatives, BankSetsAreStartedStoppedAndSwitchedByStateThreaded) {
    InGame(0);
    SessionSounds sounds(0, {});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    const std::uint32_t none[] = {0};
    for (std::uint32_t id : {1u, 2u, 3u})
        Session::QueueVoiceMessage(id, none, 1, true);
    const struct {
        const char* script;
        std::vector<std::int32_t> before, after;
    } cases[] = {
        {"int 1\n lib 15847", {1, 4, 3}, {2, 4, 3}},
        {"int 3\n lib 15847", {1, 4, 3}, {1, 4, 2}},
        {"int 2\n lib 15847", {1, 4, 3}, {1, 4, 3}},
        {"int 2\n lib 15848", {1, 4, 3}, {1, 3, 3}},
        {"int 1\n lib 15848", {1, 4, 3}, {1, 4, 3}},
        {"int 1\n lib 15849", {1, 4, 4}, {2, 3, 3}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < 3; ++i)
            Messages()[i].state = c.before[i];
        Completes(c.script, nullptr);
        std::vector<std::int32_t> after;
        for (const Session::VoiceMessage& m : Messages())
            after.push_back(m.state);
        EXPECT_EQ(after, c.after) << c.script;
    }
}

TEST_F(VoiceMessageNatives, AnUnusableSessionTakesNothingAndGivesTheNeutralResultsThreaded) {
    InGame(0);
    SessionSounds sounds(0, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Completes(Int(0) + Int(0x55) + "lib 15837", nullptr);
    EXPECT_GE(IntAt(0), 1) << "the base music's sound starts";
    Completes(Int(0) + "lib 15835", nullptr);
    sounds.Close();
    Declare(9, {0x55}, 1);
    EXPECT_TRUE(Messages().empty());
    const struct {
        const char* script;
        std::int32_t pushed;
    } reads[] = {{"lib 15846", 1}, {"int 9\n lib 15850", 0}, {"int 0\n int 0x55\n lib 15837", -1},
                 {"int 0\n lib 15835", -1}};
    for (const auto& r : reads) {
        Completes(r.script, nullptr);
        EXPECT_EQ(IntAt(0), r.pushed) << r.script;
    }
}

// The third game registers the declaring, cancelling and queueing natives; its direct line drops a fourth
// argument.
TEST_F(VoiceMessageNatives, TheThirdGameQueuesADirectLineAndDropsItsLastArgumentThreaded) {
    InGame(2);
    SessionSounds sounds(2, {0x55});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    vur::ziz::GameObject& speaker = Plain();
    Completes(Int(0x55) + Int(0) + Float(0.0f) + Int(77) + "lib 15853", &speaker);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].sound, 0x55u);
    Declare(4, {0x55}, 1);
    EXPECT_EQ(Messages().size(), 1u);
}

} // namespace
