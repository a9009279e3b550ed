// Leaving a networked race on the loopback: the return forfeits once through the session's client worker
// and completes in the frame hook once the race state reports the race over.
#include "multiplayer/Race.h"
#include "multiplayer/RaceGlobals.h"
#include "multiplayer/RaceHooks.h"
#include "multiplayer/RaceMenuCalls.h"
#include "multiplayer/Session.h"
#include "profiles/RaceRecords.h"
#include "support/RaceNetScopes.h"
#include "support/RaceStubServer.h"

#include "support/RaceSnapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

namespace mp = Engine::Multiplayer;
using Karnwick::Testing::WaitUntil;

class RaceReturnThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        mapsPresent = Engine::Profiles::MultiplayerMapsPresent;
        Engine::Profiles::MultiplayerMapsPresent = true;
        mp::SetActiveSession(std::make_unique<mp::Session>());
    }
    void TearDown() override {
        mp::ResetRaceState();
        mp::SetActiveSession(nullptr);
        Engine::Profiles::MultiplayerMapsPresent = mapsPresent;
    }
    std::size_t Forfeits() const {
        const std::vector<mp::ClientCommand> commands = server.ReceivedOf<mp::ClientCommand>();
        return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [](const auto& c) {
            return c.kind == mp::CommandKind::Forfeit;
        }));
    }

    Karnwick::Testing::NetworkHooksScope hooks{Karnwick::Testing::LoopbackInterfaceHooks()};
    Karnwick::Testing::RaceClockScope clock{1000000};
    Karnwick::Testing::RaceStubServer server;
    bool mapsPresent = false;
};

TEST_F(RaceReturnThreaded, ANetworkedReturnForfeitsOnceAndCompletesWhenTheRaceIsOver) {
    mp::Session& session = *mp::ActiveSession();
    mp::SessionIdentity identity;
    identity.playerName = "Ana";
    std::string error;
    ASSERT_TRUE(mp::JoinSession(session, server.Address(), identity, error)) << error;
    ASSERT_TRUE(server.Accept());
    ASSERT_NE(server.WaitFor<mp::Hello>(), nullptr);
    mp::RaceSnapshot snapshot = Karnwick::Testing::LoadingRaceSnapshot("dv-sprint-1");
    server.Send(mp::ServerWelcome{0});
    server.Send(snapshot);
    ASSERT_TRUE(WaitUntil([&] {
        mp::ClientView view;
        session.client.GetState(view);
        return view.connected && view.snapshot == snapshot;
    }));
    ASSERT_TRUE(mp::BeginRace(snapshot, 0));

    mp::ReturnToMaps();
    EXPECT_TRUE(mp::LeaveRequested());
    mp::ReturnToMaps();
    ASSERT_TRUE(server.PumpUntil([&] { return Forfeits() >= 1; }));

    snapshot.phase = mp::RacePhase::Finished;
    snapshot.winner = 2;
    snapshot.endReason = mp::RaceEndReason::Forfeited;
    snapshot.players[0].forfeited = true;
    server.Send(snapshot);
    ASSERT_TRUE(WaitUntil([&] {
        mp::RaceFrameHook();
        return mp::CurrentRaceTracker().IsOver();
    }));
    // The frame completed the return: the forfeit's request is gone; the level was not left here, so no
    // return is pending and the race is still followed.
    EXPECT_FALSE(mp::LeaveRequested());
    EXPECT_FALSE(mp::PendingReturn().pending);
    EXPECT_TRUE(mp::CurrentRaceTracker().Active());
    EXPECT_EQ(Forfeits(), 1u);
}

} // namespace
