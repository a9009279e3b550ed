// The race session's record and control operations without a network peer: creation once, a networking
// start that fails, the end of the mode with and without a session, the relay server's address, and the
// views without a session.
#include "multiplayer/Session.h"

#include "core/Log.h"
#include "multiplayer/GlobalServer.h"
#include "multiplayer/Race.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace mp = Engine::Multiplayer;

// Kept at namespace level because the two functions below are plain functions with no object to
// hold state. SetUp sets them back, or counts would carry over from one test to the next.
int initializeCalls = 0;
int shutdownCalls = 0;
bool initializeFails = false;

// Counts the call before it can fail, so failed attempts are included. The error text is what the
// log test expects to read back.
bool CountedInitialize(std::string& error) {
    ++initializeCalls;
    if (initializeFails) {
        error = "Initialize networking: Resource temporarily unavailable";
        return false;
    }
    return true;
}
void CountedShutdown() {
    ++shutdownCalls;
}

mp::SessionIdentity Ann() {
    mp::SessionIdentity identity;
    identity.playerName = "Ann";
    return identity;
}

class RaceSessionTest : public ::testing::Test {
protected:
    // The counting functions go in before a test can create a session, so no test starts the real
    // networking.
    void SetUp() override {
        initializeCalls = 0;
        shutdownCalls = 0;
        initializeFails = false;
        previous = mp::SetNetworkingControlForTesting({CountedInitialize, CountedShutdown});
        ASSERT_TRUE(Engine::Log::Open());
    }
    // EndMultiplayer runs while the counting functions are still installed, so a session left by a
    // test is shut down through them. Only then is the earlier control put back. The empty section
    // clears the relay settings a test has loaded.
    void TearDown() override {
        mp::EndMultiplayer();
        mp::SetNetworkingControlForTesting(previous);
        mp::LoadGlobalServerSettings({});
        Engine::Log::Close();
    }
    // Closes the log for reading and opens it again, because the rest of the test and TearDown
    // expect it open.
    std::string Log() {
        Engine::Log::Close();
        const std::string text = Karnwick::Testing::ReadLog();
        EXPECT_TRUE(Engine::Log::Open());
        return text;
    }

    // As a member it exists before SetUp opens the log and is removed after TearDown has closed
    // it.
    Karnwick::Testing::TempFolder folder;
    mp::NetworkingControl previous;
};

TEST_F(RaceSessionTest, CreateSessionInitializesNetworkingOnce) {
    ASSERT_TRUE(mp::CreateSession());
    mp::Session* first = mp::ActiveSession();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(mp::NetworkingInitialized());
    // A second call succeeds but keeps the first session, so pointers to it stay valid and
    // networking is not initialized again.
    ASSERT_TRUE(mp::CreateSession());
    EXPECT_EQ(mp::ActiveSession(), first);
    EXPECT_EQ(initializeCalls, 1);

    mp::ClientView client;
    first->client.GetState(client);
    EXPECT_EQ(client.slot, mp::NoPlayerSlot);
    EXPECT_FALSE(client.connecting || client.connected);
    // Before a server is joined the view already holds the default rules: a 3 second countdown, 2
    // minutes for loading and 30 minutes for the race.
    EXPECT_EQ(client.snapshot.rules.contentRevision, 2u);
    EXPECT_EQ(client.snapshot.rules.sectionSteps, 90u);
    EXPECT_EQ(client.snapshot.rules.countdownMs, 3000u);
    EXPECT_EQ(client.snapshot.rules.loadingTimeoutMs, 120000u);
    EXPECT_EQ(client.snapshot.rules.raceTimeLimitMs, 1800000u);
    EXPECT_EQ(first->discovery.Target(), (mp::ServerAddress{"127.0.0.1", 27030}));

    mp::EndMultiplayer();
    EXPECT_EQ(mp::ActiveSession(), nullptr);
    EXPECT_FALSE(mp::NetworkingInitialized());
    EXPECT_EQ(shutdownCalls, 1);
}

TEST_F(RaceSessionTest, FailedNetworkingCreatesNoSession) {
    initializeFails = true;
    EXPECT_FALSE(mp::CreateSession());
    EXPECT_EQ(mp::ActiveSession(), nullptr);
    EXPECT_FALSE(mp::NetworkingInitialized());
    // The cause goes to the log alone; HostSession below gives its caller a general message.
    EXPECT_EQ(Log(), "[error] multiplayer: Initialize networking: Resource temporarily unavailable\n");

    std::string error;
    EXPECT_FALSE(mp::HostSession(false, Ann(), error));
    EXPECT_EQ(error, "Unable to initialize networking");
    EXPECT_EQ(mp::ActiveSession(), nullptr);
    Log();
}

TEST_F(RaceSessionTest, EndMultiplayerWithoutSessionResetsAndShutsDownOnce) {
    mp::RaceHooks hooks;
    mp::ActiveRaceHooks() = &hooks;
    // Set by hand to have networking up without a session. The flag decides whether shutdown runs,
    // so the second EndMultiplayer leaves the count at 1.
    mp::NetworkingInitialized() = true;
    mp::EndMultiplayer();
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    EXPECT_FALSE(mp::NetworkingInitialized());
    EXPECT_EQ(shutdownCalls, 1);
    mp::EndMultiplayer();
    EXPECT_EQ(shutdownCalls, 1);
}

TEST_F(RaceSessionTest, UnconfiguredRelayServer) {
    // Null leaves the address key out of the section altogether.
    const char* values[] = {nullptr, ""};
    for (const char* value : values) {
        Engine::Config::IniSection section;
        if (value)
            section.GetOrCreate("global_server_address") = value;
        section.GetOrCreate("global_server_port") = "4000";
        mp::LoadGlobalServerSettings(section);
        EXPECT_EQ(mp::GlobalServerAddress(), "");

        // Filled beforehand to show that a failing call still writes the result: the host is
        // emptied and the port becomes the configured 4000.
        mp::ServerAddress address{"example", 1};
        std::string error;
        EXPECT_FALSE(mp::GetGlobalServerAddress(address, error));
        EXPECT_EQ(error, "Global server address is not configured");
        EXPECT_EQ(address.host, "");
        EXPECT_EQ(address.port, 4000);

        error.clear();
        // The relay address is checked before networking is touched, hence no initialize call and
        // no session.
        EXPECT_FALSE(mp::HostSession(true, Ann(), error));
        EXPECT_EQ(error, "Global server address is not configured");
        EXPECT_EQ(mp::ActiveSession(), nullptr) << "nothing starts";
        EXPECT_EQ(initializeCalls, 0);
    }
}

TEST_F(RaceSessionTest, ConfiguredRelayServerAddress) {
    Engine::Config::IniSection section;
    section.GetOrCreate("global_server_address") = "relay.example";
    mp::LoadGlobalServerSettings(section);
    mp::ServerAddress address;
    std::string error;
    ASSERT_TRUE(mp::GetGlobalServerAddress(address, error));
    // No port is set in the section, so the default 27032 is used.
    EXPECT_EQ(address, (mp::ServerAddress{"relay.example", 27032}));
    EXPECT_EQ(error, "");
}

TEST_F(RaceSessionTest, HostViewWithoutSession) {
    const mp::HostView view = mp::GetHostView();
    EXPECT_FALSE(view.running);
    EXPECT_FALSE(view.ready);
    EXPECT_EQ(view.inviteCode, "");
    EXPECT_EQ(view.error, "");
}

TEST_F(RaceSessionTest, StopSessionKeepsTheIdleSession) {
    ASSERT_TRUE(mp::CreateSession());
    mp::Session* session = mp::ActiveSession();
    mp::RaceHooks hooks;
    mp::ActiveRaceHooks() = &hooks;
    // Unlike EndMultiplayer, this drops the race hooks but leaves the session and networking up;
    // TearDown ends them.
    mp::StopSession();
    EXPECT_EQ(mp::ActiveRaceHooks(), nullptr);
    EXPECT_EQ(mp::ActiveSession(), session);
    EXPECT_TRUE(mp::NetworkingInitialized());
}

} // namespace
