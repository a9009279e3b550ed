// The per-game script hooks as the running scripts meet them: variable reads and constants inside the
// hooked functions, the observations of a track run, and the settings mirrored after a saved game.
#include "ai/ScriptObjectsFixture.h"

#include "ai/hooks/ScriptHooks.h"
#include "ai/instances/Tracks.h"
#include "ai/objects/ObjectEvents.h"

#include <functional>
#include <string>

namespace {

namespace AI = Engine::AI;
using Karnwick::Testing::VariableSetWriter;

class ScriptHooksTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    // Runs function `id` (declared and given the body) from a top-level call on the instance.
    void CallIn(AI::Instance& instance, std::uint32_t id, const std::string& body) {
        Declare(id);
        Prepared("fn " + std::to_string(id) + "\n" + body + "\n endfn");
        ASSERT_EQ(Run(Linked("call " + std::to_string(id) + "\n endargs"), &instance), AI::Status::Completed);
        AI::ClearFunctionTable();
    }
    static Engine::Config::Settings& Settings() { return Engine::Config::CurrentSettings(); }

    // The value the first variable (offset 0) reads as inside function id, copied to the second.
    struct Read {
        const char* name;
        std::function<void()> set;
        std::uint32_t function;
        float stored;
        float read;
    };
    void ExpectFloatReads(std::uint32_t variable, std::initializer_list<Read> reads) {
        for (const Read& r : reads) {
            SCOPED_TRACE(r.name);
            AI::Instance& instance = Script(VariableSetWriter().Float(variable, r.stored).Float(0xB1, -7.0f));
            r.set();
            CallIn(instance, r.function, "var float 4\n var float 0\n op assign");
            EXPECT_FLOAT_EQ(FloatVar(instance, 4), r.read);
        }
    }
};

TEST_F(ScriptHooksTest, Vorthane) {
    Engine::Core::App().gameIndex = 1;
    ExpectFloatReads(0x47EDDAF9,
                     {
                         {"free look axis normal", [] { Settings().input.freeLookHorizontalAxis = 0; }, 23225,
                          0.5f, -0.5f},
                         {"free look axis inverted", [] { Settings().input.freeLookHorizontalAxis = 1; },
                          23225, 0.5f, 0.5f},
                         {"outside the hooked function", [] { Settings().input.freeLookHorizontalAxis = 0; },
                          23226, 0.5f, 0.5f},
                     });
    ExpectFloatReads(
        0x8004B1CC,
        {
            {"one hit kill off", [] { Engine::Debug::OneHitKill() = false; }, 20392, 25.0f, 25.0f},
            {"one hit kill on", [] { Engine::Debug::OneHitKill() = true; }, 20392, 25.0f, 99000000.0f},
            {"one hit kill on, no health left", [] {}, 20392, 0.0f, 0.0f},
        });
    Engine::Debug::OneHitKill() = false;

    // A track that sets the script's fast-forward speed finds the configured one after its run.
    Settings().game.cutsceneFastForwardSpeed = 3.0f;
    AI::Instance& cutscene = Script(VariableSetWriter().Float(0x85CB154A, 0.0f),
                                    {.tracks = {{0, "var float 0\n float 6\n op assign"}}});
    Engine::Core::Clock::Data().gameFrameDelta = 0.25f;
    EXPECT_TRUE(AI::RunInstanceTracks(&cutscene));
    EXPECT_FLOAT_EQ(FloatVar(cutscene, 0), 3.0f);

    // Event 4 allows the cutscene fast-forward when the option asks for it.
    for (const bool always : {false, true}) {
        Settings().game.alwaysAllowCutsceneFastForward = always;
        AI::Instance& started = Script(VariableSetWriter().Int(0x1AD6EF20, 0), {.handlers = {{4, "int 1"}}});
        EXPECT_TRUE(AI::SendObjectEvent(&Scripted(started), 4, false));
        EXPECT_EQ(IntVar(started, 0), always ? 1 : 0);
    }

    // After a saved game the vibration setting becomes bit 0x100 of the scripts' option variable.
    AI::Instance& options = Script(VariableSetWriter().Int(0x3AC62488, 0x3));
    for (const bool on : {true, false}) {
        Settings().input.vibrationEnabled = on;
        AI::Hooks::SyncVibrationFlag(&options);
        EXPECT_EQ(IntVar(options, 0), on ? 0x103 : 0x3);
    }
}

TEST_F(ScriptHooksTest, Hollowmere) {
    Engine::Core::App().gameIndex = 0;
    const struct {
        bool cutsceneEnabled;
        std::uint32_t model;
        std::int32_t first;
    } cases[] = {{false, 0xCC000230, 0}, {true, 0xCC000230, 1}, {false, 0xCC000231, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "cutscene " << c.cutsceneEnabled << " model " << std::hex << c.model);
        Settings().game.tovrinCombatEndCutsceneEnabled = c.cutsceneEnabled;
        AI::Instance& instance = Script(VariableSetWriter().Int(0xA1, 9).Int(0xA2, 9), {}, c.model);
        CallIn(instance, 20159, "var int 0\n int 1\n op assign\n var int 4\n int 2\n op assign");
        EXPECT_EQ(IntVar(instance, 0), c.first);
        EXPECT_EQ(IntVar(instance, 4), 2) << "only the constant 1 is replaced";
    }
}

// The constant 1 is replaced wherever the code uses it: added to a value, and compared in a loop test.
TEST_F(ScriptHooksTest, HollowmereConstantsInExpressionsAndTests) {
    Engine::Core::App().gameIndex = 0;
    for (const bool cutsceneEnabled : {false, true}) {
        SCOPED_TRACE(testing::Message() << "cutscene " << cutsceneEnabled);
        Settings().game.tovrinCombatEndCutsceneEnabled = cutsceneEnabled;
        AI::Instance& instance = Script(VariableSetWriter().Int(0xA1, 9).Int(0xA2, 9), {}, 0xCC000230);
        CallIn(instance, 20159,
               "var int 0\n int 5\n int 1\n op add\n op assign\n"
               "local int 0\n int 1\n op lt\n ifzero skip\n var int 4\n int 2\n op assign\n skip:");
        EXPECT_EQ(IntVar(instance, 0), cutsceneEnabled ? 6 : 5);
        EXPECT_EQ(IntVar(instance, 4), cutsceneEnabled ? 2 : 9) << "0 < 0 does not hold";
    }
}

// Only the constants of the hooked function itself are replaced: not those of a function it calls, and
// again those it uses after that call returns.
TEST_F(ScriptHooksTest, HollowmereConstantsOnlyInTheHookedFunction) {
    Engine::Core::App().gameIndex = 0;
    Settings().game.tovrinCombatEndCutsceneEnabled = false;
    AI::Instance& instance =
        Script(VariableSetWriter().Int(0xA1, 9).Int(0xA2, 9).Int(0xA3, 9), {}, 0xCC000230);
    Declare(20159);
    Declare(20160);
    Prepared("fn 20160\n var int 4\n int 1\n op assign\n endfn\n"
             "fn 20159\n var int 0\n int 1\n op assign\n call 20160\n endargs\n"
             " var int 8\n int 3\n int 1\n op add\n op assign\n endfn");
    ASSERT_EQ(Run(Linked("call 20159\n endargs"), &instance), AI::Status::Completed);
    AI::ClearFunctionTable();
    EXPECT_EQ(IntVar(instance, 0), 0);
    EXPECT_EQ(IntVar(instance, 4), 1) << "the called function's constant stays";
    EXPECT_EQ(IntVar(instance, 8), 3) << "replaced again after the call";
}

TEST_F(ScriptHooksTest, Caldreth) {
    Engine::Core::App().gameIndex = 2;
    for (const std::int32_t setting : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "navigation axis " << setting);
        Settings().input.navigationHorizontalAxis = setting;
        AI::Instance& instance = Script(VariableSetWriter().Int(0xDA558CB7, 7).Int(0xB1, -1));
        CallIn(instance, 21035, "var int 4\n var int 0\n op assign");
        EXPECT_EQ(IntVar(instance, 4), setting) << "the setting, whatever the variable holds";
    }
    ExpectFloatReads(0x8004B1CC, {
                                     {"one hit kill on", [] { Engine::Debug::OneHitKill() = true; }, 20277,
                                      25.0f, 99000000.0f},
                                 });
    Engine::Debug::OneHitKill() = false;

    AI::Instance& options = Script(VariableSetWriter().Int(0x3AC62488, 0x100));
    Settings().input.vibrationEnabled = false;
    AI::Hooks::SyncVibrationFlag(&options);
    EXPECT_EQ(IntVar(options, 0), 0);
}

} // namespace
