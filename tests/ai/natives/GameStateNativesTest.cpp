// Game-state natives through the real dispatch: the persistent-state record an instance is bound to, the
// scripts' timers, clocks and waits, and the controls of the time rewind.
#include "ai/ScriptObjectsFixture.h"

#include "ai/instances/Instance.h"
#include "ai/natives/Countdowns.h"
#include "ai/natives/Registration.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "support/NativeHarness.h"
#include "support/PersistentStateScope.h"
#include "support/RewindFixtures.h"
#include "world/persistent/PersistentState.h"
#include "world/rewind/Rewind.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

namespace AI = Engine::AI;
namespace PS = Engine::World::PersistentState;
namespace Rewind = Engine::World::Rewind;
using namespace Karnwick::Testing;

// Fresh names a record that exists nowhere at the start of a test, while InSave is the key that a
// test seeds into the save data.
constexpr std::uint32_t Fresh = 0x0C001234;
constexpr std::uint32_t InSave = 0x0C005555;

// The helpers send a native call through the harness with the fixture's instance selected. IntOf
// and FloatOf expect exactly one pushed value, while Do expects none and a completed run, so a
// native that pushes too much or too little fails at the call itself. Because the helpers read the
// instance member for each call, a test can swap it to change what the natives act on.
class GameStateNativesTest : public ScriptObjectsTest {
protected:
    std::int32_t IntOf(int forGame, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(forGame, id, args, {.instance = instance});
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        // A failed EXPECT does not leave the function, so an empty result is answered with an odd
        // number instead of reading past the end of the list.
        return call.pushes.empty() ? -12345 : call.pushes[0].Int();
    }
    float FloatOf(int forGame, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(forGame, id, args, {.instance = instance});
        EXPECT_EQ(call.pushes.size(), 1u) << id;
        return call.pushes.empty() ? -12345.0f : call.pushes[0].Float();
    }
    void Do(int forGame, std::uint16_t id, std::initializer_list<NativeArg> args = {}) {
        const NativeCall call = natives.Call(forGame, id, args, {.instance = instance});
        EXPECT_EQ(call.status, AI::Status::Completed) << id;
        EXPECT_TRUE(call.pushes.empty()) << id;
    }
    // The instance holds its record weakly, so this gives null once the record has been let go. A
    // kept result would hold the record alive, so tests use it and drop it at once. The instance
    // must not be null here.
    std::shared_ptr<PS::Record> Bound() const { return instance->persistent.lock(); }

    NativeHarness natives;
    AI::Instance* instance = &Script(VariableSetWriter());
};

TEST_F(GameStateNativesTest, RecordsAreFoundInTheMapOrTheSaveAndMadeOnlyByBinding) {
    for (const int forGame : {0, 1, 2}) {
        SCOPED_TRACE(forGame);
        PersistentStateScope records;
        Engine::Core::App().gameIndex = forGame;
        records.Saved(InSave, 42);

        // Looking for an unknown key reports 0, binds nothing and leaves the map empty. For InSave
        // the same native reports 1 and also binds, which is why 16005 then reads 42.
        EXPECT_EQ(IntOf(forGame, 16009, {Int(static_cast<std::int32_t>(Fresh))}), 0);
        EXPECT_EQ(Bound(), nullptr);
        EXPECT_TRUE(PS::Records().empty()) << "a find makes no record";
        EXPECT_EQ(IntOf(forGame, 16009, {Int(InSave)}), 1);
        EXPECT_EQ(IntOf(forGame, 16005), 42);

        // Unlike the find, binding makes the missing record, with value 0 and its changed bit
        // clear.
        Do(forGame, 16007, {Int(Fresh)});
        ASSERT_NE(Bound(), nullptr);
        EXPECT_EQ(IntOf(forGame, 16005), 0);
        EXPECT_EQ(IntOf(forGame, 16006, {Int(0x20)}), 0);
        Do(forGame, 16002, {Int(-7)});
        EXPECT_EQ(IntOf(forGame, 16005), -7);
        // The mask 0x120 is cut to its low byte 0x20, the changed bit that the write of -7 has
        // just set. The mask 0x100 is cut to 0 and matches nothing.
        EXPECT_EQ(IntOf(forGame, 16006, {Int(0x120)}), 1) << "the changed bit";
        EXPECT_EQ(IntOf(forGame, 16006, {Int(0x100)}), 0) << "only the mask's low byte counts";
        EXPECT_EQ(IntOf(forGame, 16009, {Int(Fresh)}), 1);

        // The flush writes every record into the save buffer and lets the map go.
        Do(forGame, 16010);
        EXPECT_TRUE(PS::Records().empty());
        EXPECT_EQ(Bound(), nullptr);
        EXPECT_EQ(IntOf(forGame, 16005), 0);
        std::shared_ptr<PS::Record> reloaded;
        // With the map empty, this record can only be rebuilt from the save buffer, so reading -7
        // shows that the flush wrote it.
        ASSERT_TRUE(PS::Acquire(Fresh, reloaded, 0));
        EXPECT_EQ(static_cast<std::int32_t>(reloaded->value), -7);
        EXPECT_TRUE(reloaded->stored);
    }
}

TEST_F(GameStateNativesTest, SlotsNeedTheirEnabledByteAndIndexSixIsTheFirstGamesValue) {
    const struct {
        int game;
        std::uint16_t bind;
        std::int32_t index;
        // In game 0, index 6 reaches the record's value itself and slots work after a plain 16007.
        // In the later games a slot takes a value only when the record was bound by 16023, and
        // index 6 is out of range there, like -1 and 7.
        std::int32_t value, slot; // read back by 16005 and 16012 at the index
    } cases[] = {
        {0, 16007, 6, 9, 9}, {0, 16007, 0, 0, 9}, {1, 16023, 6, 0, 0},  {1, 16007, 2, 0, 0},
        {1, 16023, 5, 0, 9}, {2, 16023, 0, 0, 9}, {2, 16023, -1, 0, 0}, {2, 16023, 7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " " << c.bind << " " << c.index);
        PersistentStateScope records;
        Do(c.game, c.bind, {Int(Fresh)});
        Do(c.game, 16011, {Int(c.index), Int(9)});
        EXPECT_EQ(IntOf(c.game, 16005), c.value);
        EXPECT_EQ(IntOf(c.game, 16012, {Int(c.index)}), c.slot);
        // A write must land in one slot only, so the other indexes from 0 to 5 have to read 0.
        for (std::int32_t other = 0; other < 6; ++other)
            if (other != c.index)
                EXPECT_EQ(IntOf(c.game, 16012, {Int(other)}), 0) << other;
    }
}

TEST_F(GameStateNativesTest, FlagsAndCountersRoundTripAndMarkTheirUpdates) {
    PersistentStateScope records;
    Do(1, 16007, {Int(Fresh)});
    // The lowest two bits go to aux0 and aux1 and the other six to rawAux: 0xFF leaves 0xFC there.
    // Native 16019 puts the three back together.
    Do(1, 16021, {Int(0xFF)});
    EXPECT_EQ(IntOf(1, 16019), 0xFF);
    EXPECT_TRUE(Bound()->aux0 && Bound()->aux1);
    EXPECT_EQ(Bound()->rawAux, 0xFC);
    // The 16 bits are split into a low byte and two 4-bit fields: 0xABCD becomes 0xCD, 0xB and
    // 0xA. Native 16020 joins them again.
    Do(1, 16022, {Int(0xABCD)});
    EXPECT_EQ(IntOf(1, 16020), 0xABCD);
    EXPECT_EQ(Bound()->lowValue, 0xCD);
    EXPECT_EQ(Bound()->middleValue, 0xB);
    EXPECT_EQ(Bound()->highValue, 0xA);
    EXPECT_EQ(IntOf(1, 16006, {Int(0x04)}), 1) << "flags updated";
    EXPECT_EQ(IntOf(1, 16006, {Int(0x40)}), 1) << "counters updated";
    EXPECT_EQ(IntOf(1, 16006, {Int(0x80)}), 0) << "no slots";
    // The first game's status has no update bits.
    Do(0, 16021, {Int(0x02)});
    EXPECT_EQ(IntOf(0, 16019), 0x02);
    EXPECT_EQ(IntOf(0, 16006, {Int(0x44)}), 0);
}

TEST_F(GameStateNativesTest, AReleasedRecordOrNoInstanceMakesEveryRecordNativeDoNothing) {
    PersistentStateScope records;
    Do(2, 16023, {Int(Fresh)});
    std::weak_ptr<PS::Record> was = instance->persistent;
    // Clearing the map drops the last owner of the record. The instance is left with an expired
    // binding, which is a different state from never having been bound.
    PS::Clear();
    ASSERT_TRUE(was.expired());
    // The first pass uses the instance with the expired binding and the second uses no instance.
    // The member stays null after the loop, and the last checks of this test depend on that.
    for (AI::Instance* on : {instance, static_cast<AI::Instance*>(nullptr)}) {
        instance = on;
        Do(2, 16002, {Int(5)});
        Do(2, 16011, {Int(0), Int(5)});
        Do(2, 16021, {Int(3)});
        Do(2, 16022, {Int(0x1234)});
        EXPECT_EQ(IntOf(2, 16005), 0);
        EXPECT_EQ(IntOf(2, 16012, {Int(0)}), 0);
        EXPECT_EQ(IntOf(2, 16006, {Int(0xFF)}), 0);
        EXPECT_EQ(IntOf(2, 16019), 0);
        EXPECT_EQ(IntOf(2, 16020), 0);
    }
    EXPECT_EQ(IntOf(2, 16009, {Int(Fresh)}), 0);
    Do(2, 16007, {Int(Fresh)});
    EXPECT_TRUE(PS::Records().empty()) << "no instance, no record";
}

TEST_F(GameStateNativesTest, OneRecordIsStoredNowAndClearingEmptiesMapAndTables) {
    PersistentStateScope records;
    Do(0, 16007, {Int(Fresh)});
    Do(0, 16002, {Int(0x01020304)});
    // The offset is kept now because the record's value is read straight from the table below, as
    // four bytes at 28 past the start of the entry.
    const std::uint64_t at = Bound()->entryOffset;
    ASSERT_TRUE(Bound()->hasEntry);
    Do(0, 16016);
    std::uint32_t stored = 0;
    std::memcpy(&stored, PS::Table().records.data() + at + 28, 4);
    EXPECT_EQ(stored, 0x01020304u);
    EXPECT_TRUE(Bound()->stored);
    // The later games store the selected object's instance's record: without an object, nothing.
    Bound()->value = 9;
    // The value in memory was changed to 9 just before, so the old number still in the table shows
    // that this call stored nothing.
    Do(1, 16016);
    std::memcpy(&stored, PS::Table().records.data() + at + 28, 4);
    EXPECT_EQ(stored, 0x01020304u);

    for (const std::uint16_t clear : {16008, 16015}) {
        // Each clear releases the record, so it has to be bound again before the second native is
        // tried. That way both start with something to empty.
        Do(0, 16007, {Int(Fresh)});
        Do(0, clear);
        EXPECT_TRUE(PS::Records().empty()) << clear;
        EXPECT_EQ(PS::Table().count12 + PS::Table().count36, 0u) << clear;
        EXPECT_EQ(Bound(), nullptr) << clear;
    }
}

TEST_F(GameStateNativesTest, TimersCountWorldSecondsLessTheFrozenSpan) {
    Engine::Core::Clock::State& clock = Engine::Core::Clock::Data();
    // World time is the stepped seconds less the frozen ones, 110 - 10 = 100. Game time loses the
    // same span, 50 - 10 = 40. The expected values below follow from these two numbers.
    clock.realSteppedSeconds = 110.0f;
    clock.frozenOffsetSeconds = 10.0f;
    clock.gameSeconds = 50.0f;
    EXPECT_EQ(FloatOf(0, 7112, {Int(99)}), -10.0f) << "never started";
    // The timer ends at 102.5. One second later world time is 101 and 1.5 seconds are left. It is
    // started under game 0 and read under game 1, so the table is not kept per game.
    Do(0, 7118, {Int(5), Float(2.5f)});
    EXPECT_FLOAT_EQ(FloatOf(0, 7112, {Int(5)}), 2.5f);
    clock.realSteppedSeconds = 111.0f;
    EXPECT_FLOAT_EQ(FloatOf(1, 7112, {Int(5)}), 1.5f);
    Do(1, 7113, {Int(5)});
    EXPECT_EQ(FloatOf(1, 7112, {Int(5)}), -10.0f) << "paused";
    Do(1, 7113, {Int(6)});
    // Looked up with count, since the check is that there is no entry at all.
    EXPECT_EQ(AI::Natives::CountdownTable().count(6), 0u) << "pausing makes no timer";
    // The duration may also be pushed as an integer. The new start is the current world time, 101,
    // and the four seconds count from there.
    Do(2, 7118, {Int(5), Int(4)});
    EXPECT_FLOAT_EQ(FloatOf(2, 7112, {Int(5)}), 4.0f) << "a restart replaces the times and clears the pause";
    EXPECT_FLOAT_EQ(AI::Natives::CountdownTable().at(5).startSeconds, 101.0f);

    // Reaching the limit exactly counts as elapsed. Native 7117 uses world time, so 100 + 1 = 101
    // has elapsed and 101.5 has not. Natives 7115 and 7102 use game time, where 39 + 1 and 30 + 10
    // just reach 40 and half a second more does not.
    const struct {
        std::uint16_t id;
        float start, duration;
        std::int32_t elapsed;
    } tests[] = {
        {7117, 101.0f, 0.0f, 1}, {7117, 101.5f, 0.0f, 0}, {7117, 100.0f, 1.0f, 1}, {7117, 100.0f, 1.5f, 0},
        {7115, 39.0f, 1.0f, 1},  {7115, 39.0f, 1.5f, 0},  {7102, 30.0f, 10.0f, 1}, {7102, 30.0f, 10.5f, 0},
    };
    for (const auto& t : tests)
        EXPECT_EQ(IntOf(1, t.id, {Float(t.start), Float(t.duration)}), t.elapsed)
            << t.id << " " << t.start << " " << t.duration;
    clock.thisStepSeconds = 0.25f;
    EXPECT_EQ(FloatOf(0, 7119), 0.25f);
}

TEST_F(GameStateNativesTest, AWaitSetsTheSelectedInstancesTrackTimerAndYields) {
    AI::Instance& other = Script(VariableSetWriter());
    for (const int forGame : {0, 1}) {
        SCOPED_TRACE(forGame);
        for (const NativeArg& seconds : {Float(0.5f), Int(2)}) {
            // The timers are cleared before each wait so that the time from the previous argument
            // cannot satisfy the check.
            other.timers = {};
            // The selected instance differs from the running one, and the track is 2 and not the
            // default. A wait that used the wrong instance or track would leave timers[2] of the
            // selected one at 0.
            const NativeCall call = natives.Call(
                forGame, 7100, {seconds}, {.instance = instance, .selectedInstance = &other, .track = 2});
            EXPECT_EQ(call.status, AI::Status::Yield);
            EXPECT_TRUE(call.pushes.empty());
            EXPECT_EQ(other.timers[2], seconds.line == "int 2" ? 2.0f : 0.5f);
            EXPECT_EQ(NativeHarness::SelectedInstance(), instance) << "the selection is reset";
        }
    }
}

TEST_F(GameStateNativesTest, TheLaterGamesLetTheLoadScriptsHalfSecondWaitPass) {
    // The two blocks hold the same code and differ in their key, so any difference in behaviour
    // comes from which block is running.
    AI::CodeBlock* load = Code("float 0.5\nlib 7100\nint 9\n", 0x0B004F87);
    AI::CodeBlock* other = Code("float 0.5\nlib 7100\nint 9\n");
    const int savedGame = Engine::Core::App().gameIndex;
    for (const int forGame : {0, 1, 2}) {
        HandlerTablesGuard tables;
        // The game is chosen before the natives are registered and the code is run, so both steps
        // see the same game.
        Engine::Core::App().gameIndex = forGame;
        AI::Natives::RegisterAll();
        for (AI::CodeBlock* block : {load, other}) {
            SCOPED_TRACE(testing::Message() << forGame << (block == load ? " load" : " other"));
            instance->timers = {};
            const bool passes = forGame != 0 && block == load;
            // A wait that passes lets the script run on to its end and leaves the timer at 0.
            // Otherwise the run yields with half a second on track 0.
            EXPECT_EQ(Run(*block, instance), passes ? AI::Status::Completed : AI::Status::Yield);
            EXPECT_EQ(instance->timers[0], passes ? 0.0f : 0.5f);
        }
    }
    Engine::Core::App().gameIndex = savedGame;
}

TEST_F(GameStateNativesTest, OneLoadTimerOfOneFunctionIsShortenedInTheLaterGames) {
    const struct {
        int game;
        std::uint32_t function, block;
        std::int32_t timer;
        // The first two rows match on game, function, calling block, timer and duration, and their
        // time is halved. Each later row departs from a matching one, in the timer, the duration
        // or the game, and keeps its full time.
        float duration, used;
    } cases[] = {
        {1, 20275, 0xBB000011, 37, 4.0f, 2.0f}, {2, 20564, 0x66038DEA, 37, 2.0f, 1.0f},
        {1, 20275, 0xBB000011, 36, 4.0f, 4.0f}, {1, 20275, 0xBB000011, 37, 3.0f, 3.0f},
        {0, 20275, 0xBB000011, 37, 4.0f, 4.0f}, {2, 20275, 0xBB000011, 37, 4.0f, 4.0f},
    };
    const int savedGame = Engine::Core::App().gameIndex;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.game << " " << c.function << " " << c.timer);
        HandlerTablesGuard tables;
        Engine::Core::App().gameIndex = c.game;
        AI::Natives::RegisterAll();
        // Empties the table so that the timer read at the end can only be the one this case
        // started.
        AI::Natives::CountdownTable().clear();
        Declare(c.function);
        // The function does nothing but start the timer. The duration passes through it unchanged,
        // so a shorter span in the table must come from the native.
        Prepared("fn " + std::to_string(c.function) + "\n int " + std::to_string(c.timer) + "\n float " +
                     std::to_string(c.duration) + "\n lib 7118\n endfn",
                 c.function);
        // The calling code is the loaded code block of the key.
        AI::CodeBlock* caller = Code("call " + std::to_string(c.function) + "\n endargs");
        loader.Register(c.block, caller);
        // Linking comes after the function and its caller are both loaded, and before the caller
        // is run.
        AI::LinkLoadedFunctions();
        ASSERT_EQ(Run(*caller, instance), AI::Status::Completed);
        // Most cases use the same function number, so its entry is removed before the next case
        // declares it again.
        AI::ClearFunctionTable();
        const AI::Natives::Countdown& timer = AI::Natives::CountdownTable().at(c.timer);
        EXPECT_EQ(timer.endSeconds - timer.startSeconds, c.used);
    }
    Engine::Core::App().gameIndex = savedGame;
}

// The rewind controls on a recorder with one recorded object.
class RewindNativesTest : public GameStateNativesTest {
protected:
    void Recording(int forGame) {
        // The game is set before the recorder is built, so the recorder is made under the game
        // that the test goes on to use.
        Engine::Core::App().gameIndex = forGame;
        recorder.emplace();
        vur::ziz::GameObject& o =
            Recordable(world->Object(vur::ziz::ObjectFlags::Behaviour).At(1, 0, 0).Enter(), {8});
        Rewind::RegisterObject(&o);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(Rewind::FindEntry(&o), nullptr);
    }
    // The clock is asked for at each use and no reference is kept, because one test replaces it
    // part way through.
    Rewind::Clock& Clock() { return recorder->Clock(); }

    std::optional<RecorderScope> recorder;
};

TEST_F(RewindNativesTest, RecordingStartsPausesResumesAndStops) {
    Recording(1);
    EXPECT_EQ(IntOf(1, 15793), 0);
    Do(1, 15786);
    // In these tests state 0 is idle, 1 is recording and 6 is paused. Native 15793 reports 1 while
    // recording.
    EXPECT_EQ(Clock().state, 1);
    EXPECT_EQ(IntOf(1, 15793), 1);
    recorder->Record(30);
    Do(1, 15787);
    EXPECT_EQ(Clock().state, 6);
    EXPECT_EQ(Clock().suspendedAtMicros, Engine::Core::Clock::Data().gameMicros);
    Do(1, 15788);
    EXPECT_EQ(Clock().state, 1);
    const std::uint32_t frame = Clock().frameIndex;
    Do(1, 15785);
    EXPECT_EQ(Clock().state, 0);
    // Frames lie in a ring, so the next index is taken modulo the frame count and goes from the
    // last frame back to 0.
    EXPECT_EQ(Clock().frameIndex, (frame + 1) % Clock().frameCount) << "the stop closes a frame";
    EXPECT_EQ(IntOf(1, 15753), 0);
    EXPECT_EQ(IntOf(1, 15795), 0);
}

TEST_F(RewindNativesTest, ARewindStartsOnlyWithTracksAndReserveAndEndsAfterItsRelease) {
    Recording(1);
    Do(1, 15786);
    recorder->Record(60);
    const std::int64_t reserve = Clock().reserveMicros;
    ASSERT_GT(reserve, 0);

    // No reserve: nothing starts.
    Clock().reserveMicros = 0;
    Do(1, 15750);
    EXPECT_EQ(Clock().state, 1);
    Clock().reserveMicros = reserve;

    Do(1, 15756, {Int(2)});
    EXPECT_EQ(Clock().scale, 2.0f);
    // State 3 is a running rewind and 4 one that has been released. A release outside a rewind
    // leaves the recording as it is, and a second release changes nothing more.
    Do(1, 15752);
    EXPECT_EQ(Clock().state, 1) << "nothing to release";
    Do(1, 15750);
    EXPECT_EQ(Clock().state, 3);
    EXPECT_EQ(Clock().frames[static_cast<std::size_t>(Clock().playbackFrame)].milliseconds, 0u);
    EXPECT_EQ(IntOf(1, 15753), 1);
    EXPECT_EQ(IntOf(1, 15794), 1);
    EXPECT_EQ(IntOf(1, 15793), 0);
    Do(1, 15752);
    EXPECT_EQ(Clock().state, 4);
    Do(1, 15752);
    EXPECT_EQ(Clock().state, 4);
    recorder->RewindToEnd();
    EXPECT_EQ(IntOf(1, 15753), 0);

    // Without tracks nothing starts either.
    Rewind::DestroyRecorder();
    Rewind::Install(std::make_unique<Rewind::Clock>());
    Clock().reserveMicros = 7'000'000;
    Do(1, 15750);
    EXPECT_EQ(Clock().state, 0);
}

TEST_F(RewindNativesTest, AFullReserveStartsHalfASecondShortOfItsCap) {
    for (const int forGame : {0, 1}) {
        SCOPED_TRACE(forGame);
        Recording(forGame);
        Do(forGame, 15786);
        recorder->Record(20);
        const std::int64_t cap = forGame == 0 ? 9'000'000 : 7'000'000;
        Clock().reserveMicros = cap;
        EXPECT_EQ(FloatOf(forGame, 15757), 1.0f);
        Do(forGame, 15750);
        ASSERT_EQ(Clock().state, 3);
        // The closed frame's units were the 20 steps since the last cut.
        const double units = std::floor(20.0 * 16666.0 / 1000.0);
        EXPECT_EQ(Clock().reserveMicros,
                  static_cast<std::int64_t>(static_cast<double>(cap) - (500000.0 - units / 60.0)));
        // Dropped at the end of each pass, so the next game builds its own and the check after the
        // loop runs with none.
        recorder.reset();
    }
    EXPECT_EQ(FloatOf(1, 15757), 0.0f) << "no recorder";
}

TEST_F(RewindNativesTest, SpendingTheReserveNeverGoesBelowZeroNorTrustsAnUnconvertibleAmount) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float seconds;
        std::int64_t reserve, left;
    } cases[] = {
        {0.25f, 1'000'000, 750'000},   {2.0f, 1'000'000, 0},        {0.5f, 0, 0},
        {1e30f, 1'000'000, 1'000'000}, {inf, 1'000'000, 1'000'000}, {-inf, 5, 5},
        {std::nanf(""), 5, 5},         {-1.0f, 0, 1'000'000},
    };
    Recording(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Clock().reserveMicros = c.reserve;
        Do(2, 15791, {Float(c.seconds)});
        EXPECT_EQ(Clock().reserveMicros, c.left);
    }
    // While recording the spend asks for a frame at once.
    Do(2, 15786);
    // Cleared after the recording starts, so finding it set afterwards shows that the spend itself
    // raised it.
    Clock().forceCapture = false;
    Do(2, 15791, {Float(0.1f)});
    EXPECT_TRUE(Clock().forceCapture);
    EXPECT_EQ(Clock().lastFrameMicros, Engine::Core::Clock::Data().gameMicros);
}

} // namespace
