// The hanging-chain natives: a rider (an object attached to the chain's owner) grabs the chain, changes
// the grab length, swings and lets go with the swing sounds, and reads the swing back.
#include "ai/natives/ObjectNativesFixture.h"

#include "support/HangingChainKit.h"
#include "support/RewindFixtures.h"
#include "support/SessionSounds.h"
#include "world/components/hangingchain/ConstraintScript.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <limits>

namespace {

namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using Karnwick::Testing::ChainOwnerKit;
using Karnwick::Testing::ChainSection;
using Karnwick::Testing::SessionSounds;
using vur::ziz::GameObject;

// Six free points on an owner at (0, 0, 10); child 4 rides the chain, grabbed at its own point.
class ChainNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    void TearDown() override {
        // The pending grab sound is global and would otherwise carry over into the next test.
        C::ChainGrabSoundPending() = 0;
        ObjectNativesTest::TearDown();
    }
    // Builds the chain and its rider. It has to run first in a test, or at least before any use of
    // `rider` or `kit`, which are null and empty until then.
    ChainOwnerKit& Kit() {
        ChainSection s;
        s.points = Karnwick::Testing::FreePoints(6);
        kit.emplace(*world, s);
        rider = &kit->AttachRider(4);
        // Puts the rider on the chain; from here on the natives find the chain through the rider.
        kit->Chain().ApplyCommand(rider, {1, 0, 0});
        return *kit;
    }
    // A snapshot of the point types in chain order, which shows at a glance where the grab is.
    std::vector<std::uint32_t> Types() {
        std::vector<std::uint32_t> types;
        for (const C::ConstraintPoint& p : kit->Chain().points)
            types.push_back(p.type);
        return types;
    }
    std::optional<ChainOwnerKit> kit;
    GameObject* rider = nullptr;
};

TEST_F(ChainNativesTest, TheGrabMovesAlongTheChainAndTheLinksAboveFollow) {
    Kit();
    // The point at the grab has type 2, those above it 18 and those below it 0.
    ASSERT_EQ(Types(), (std::vector<std::uint32_t>{18, 18, 18, 18, 2, 0}));
    // The points are 1 apart, so a length of 2.5 lies between points 2 and 3 and the grab falls on
    // point 2.
    Completes(Token(rider) + Float(2.5f) + "lib 15784", nullptr);
    EXPECT_EQ(Types(), (std::vector<std::uint32_t>{18, 18, 2, 0, 0, 0})) << "grab at point 2";
    Completes(Token(rider) + "lib 15783", nullptr);
    EXPECT_EQ(FloatAt(0), 2.5f);
    Completes(Token(rider) + Float(2.5f) + "lib 15784", nullptr);
    EXPECT_EQ(Types(), (std::vector<std::uint32_t>{18, 18, 2, 0, 0, 0})) << "the same length changes nothing";

    C::ConstraintController& chain = kit->Chain();
    chain.swing.angle = 0.4f;
    chain.swing.maximumAngle = 0.8f;
    const struct {
        float amplitude;
        float ratio;
    } ratios[] = {{0.5f, 1.0f}, {3.0f, 0.5f}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}};
    // The angle is measured against the maximum scaled by the amplitude: 0.4 / (0.8 * 0.5) = 1. An
    // amplitude of 3 or NaN acts like 1, giving 0.4 / 0.8 = 0.5. The sign is left out of the
    // check.
    for (const auto& r : ratios) {
        chain.swing.amplitude = r.amplitude;
        Completes(Token(rider) + "lib 15605", nullptr);
        EXPECT_NEAR(std::fabs(FloatAt(0)), r.ratio, 1e-6f) << "amplitude " << r.amplitude;
    }

    Completes(Token(rider) + "lib 15719", nullptr);
    EXPECT_EQ(FloatAt(0), 6.0f) << "points times spacing";
    Completes(Token(rider) + "lib 15713", nullptr);
    // Letting go clears the type of all six points, the ones above the old grab as well.
    EXPECT_EQ(Types(), (std::vector<std::uint32_t>(6, 0))) << "released";
}

TEST_F(ChainNativesTest, SwingsStartOnlyWithAPositiveRateThreaded) {
    SessionSounds sounds(Engine::Core::App().gameIndex, {C::ChainGrabEvent});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Kit();
    C::ConstraintController& chain = kit->Chain();
    // The script passes the rider, then direction, velocity, ratio and rate, in this order.
    const auto start = [&](int direction, float velocity, float ratio, float rate) {
        return Token(rider) + Int(direction) + Float(velocity) + Float(ratio) + Float(rate) + "lib 15603";
    };
    // A value that none of the starts below would write, so an unwanted change by the start with
    // rate 0 would show.
    chain.swing.amplitude = 0.3f;
    Completes(start(1, 2.0f, 0.5f, 0.0f), nullptr);
    EXPECT_EQ(chain.swing.amplitude, 0.3f) << "rate 0 does nothing";
    EXPECT_TRUE(sounds.Played().empty());
    Completes(start(1, 0.0f, 0.5f, 0.6f), nullptr);
    // The requested ratio 0.5 is passed over when the velocity is 0; with velocity 2 below it is
    // taken, and the velocity becomes the ramp time.
    EXPECT_EQ(chain.swing.amplitude, 1.0f) << "velocity 0: the full ratio at once";
    EXPECT_EQ(chain.swing.period, 0.6f);
    EXPECT_EQ(sounds.Events(), std::vector<std::uint32_t>{C::ChainGrabEvent});
    Completes(start(1, 2.0f, 0.5f, 0.6f), nullptr);
    EXPECT_EQ(chain.swing.amplitude, 0.5f);
    EXPECT_EQ(chain.swing.rampTime, 2.0f);
}

TEST_F(ChainNativesTest, TheThirdGamePlaysOneStopSoundPerStartThreaded) {
    InGame(2);
    SessionSounds sounds(2, {C::ChainGrabEventThirdGame, C::ChainReleaseEventThirdGame});
    ASSERT_TRUE(sounds.Ready()) << sounds.Error();
    Kit();
    C::ConstraintController& chain = kit->Chain();
    const std::string start =
        Token(rider) + Int(1) + Float(0.0f) + Float(1.0f) + Float(0.5f) + "lib 15603\n ";
    const std::string stop = Token(rider) + "lib 15718\n ";
    Completes(start + stop, nullptr);
    // A second stop without a start in between must stay silent, so the list still holds one grab
    // and one release.
    chain.swingSound = -1;
    Completes(stop, nullptr);
    EXPECT_EQ(sounds.Events(),
              (std::vector<std::uint32_t>{C::ChainGrabEventThirdGame, C::ChainReleaseEventThirdGame}));
    Completes(start + stop, nullptr);
    // A new start makes the stop sound possible again: two events from before and two from this
    // pair.
    EXPECT_EQ(sounds.Events().size(), 4u);
    EXPECT_EQ(sounds.Events().back(), C::ChainReleaseEventThirdGame);
}

TEST_F(ChainNativesTest, AnObjectOffTheChainChangesNothingAndReadsNothing) {
    Kit();
    GameObject& stranger = Plain();
    const std::vector<std::uint32_t> before = Types();
    // A copy of the whole controller, because the live one is what the calls below could change.
    const C::ConstraintController saved = kit->Chain();
    // A live object that is not on the chain and no object at all have to behave alike. The cast
    // gives the null the pointer type that the list needs.
    for (const GameObject* o : {&stranger, static_cast<GameObject*>(nullptr)}) {
        // Four changing calls run as one script: a new length, 15776 with two vectors, a release
        // and 15777.
        Completes(Token(o) + Float(2.5f) + "lib 15784\n " + Token(o) + Vectors({{0, 0, 7}, {1, 0, 0}}) +
                      "lib 15776\n " + Token(o) + "lib 15713\n " + Token(o) + Float(1.0f) + "lib 15777",
                  nullptr);
        const struct {
            const char* name;
            std::string text;
        } reads[] = {
            {"ratio", Token(o) + "lib 15605"},  {"flag", Token(o) + "lib 15710"},
            {"state", Token(o) + "lib 15717"},  {"partner", Token(o) + "lib 15720"},
            {"length", Token(o) + "lib 15783"}, {"reach", Token(o) + Float(1.0f) + "lib 15731"},
        };
        for (const auto& r : reads) {
            Completes(r.text, nullptr);
            // Compared as raw bits, so one check serves floats, integers and tokens alike.
            EXPECT_EQ(BitsAt(0), 0u) << r.name;
        }
        // This one leaves a vector, so it is read apart from the table of single values.
        Completes(Token(o) + Float(0.1f) + "lib 15779", nullptr);
        EXPECT_EQ(VecAt(0).x, 0.0f);
    }
    EXPECT_EQ(Types(), before);
    EXPECT_EQ(kit->Chain().swing.maximumAngle, saved.swing.maximumAngle);
    EXPECT_EQ(kit->Chain().grabDistance, saved.grabDistance);
}

TEST_F(ChainNativesTest, TheGrabStepsOnTheRewindClockWhileARewindPlaysBack) {
    Kit();
    C::ConstraintController& chain = kit->Chain();
    chain.swing.period = 1.0f;
    Karnwick::Testing::RecorderScope recorder(2'000'000);
    const struct {
        int state;
        float phase;
    } cases[] = {{3, 3.1415927f}, {1, 0.0f}};
    // With the game clock and the music at zero, a phase other than 0 can only come from the
    // recorder's clock.
    Engine::Core::Clock::Data().gameSeconds = 0.0f;
    Engine::Core::Clock::Data().musicSync = {};
    for (const auto& c : cases) {
        recorder.Clock().state = c.state;
        recorder.Clock().clockMicros = 2'000'000;
        // Cleared for each case, so the second does not start from what the first left behind.
        chain.placed = 0;
        Completes(Token(rider) + Float(0.0f) + "lib 15779", nullptr);
        // Both cases have the same recorder time of 2 seconds and differ only in the state: state
        // 3 follows that clock and reaches half a turn, state 1 stays with the game clock at 0.
        EXPECT_NEAR(chain.swing.phase, c.phase, 1e-5f) << "state " << c.state;
    }
}

} // namespace
