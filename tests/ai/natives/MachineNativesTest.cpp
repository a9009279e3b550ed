// The machine's own natives as each game registers them: math natives, property accessors and their
// fatal error, the select and same-object builtins, the model test, and the countdown table's aging.
#include "ai/ScriptObjectsFixture.h"

#include "ai/natives/Registration.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace Objects = Engine::World::Objects;
using Karnwick::Testing::HandlerTablesGuard;
using Karnwick::Testing::VariableSetWriter;

// Runs short script texts on the machine with the natives of a chosen game and inspects what they
// leave: stack values, registers, object fields or an error. A test first calls Registered, which
// selects the game and fills the handler tables, then Prepared turns the text into code that Run
// executes. Errors that stop the machine are read as text through FatalOf. The tables, the
// registers and the designated slots are shared state, so a guard restores the tables and tests
// set or clear the rest themselves.
class MachineNativesTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    void SetUp() override {
        ScriptObjectsTest::SetUp();
        tables.emplace();
    }
    void TearDown() override {
        // Goes before the base tear-down, in the reverse order of SetUp.
        tables.reset();
        ScriptObjectsTest::TearDown();
    }
    // Registers the natives of a game (the tables go back with the guard).
    void Registered(int forGame) {
        // The index must be set before RegisterAll, because the set of natives differs by game:
        // 6135 has a handler in game 1 and none in game 0.
        Engine::Core::App().gameIndex = forGame;
        AI::Natives::RegisterAll();
    }
    std::optional<HandlerTablesGuard> tables;
};

TEST_F(MachineNativesTest, MathNativesFollowEachGamesRules) {
    // Operands are pushed left to right. For 6141 the remainder takes the sign of the dividend (7
    // by -2 gives 1, -7 by 2 gives -1), and a zero divisor gives 0 in games 1 and 2. 6117 holds
    // the first value between the other two (5 becomes 3, -1 becomes 0) and answers a float even
    // for an int.
    const struct {
        int game;
        const char* text;
        std::uint16_t type;
        double value;
    } cases[] = {
        {1, "int 7\n int -2\n lib 6141", AI::Type::Int, 1},
        {1, "int -7\n int 2\n lib 6141", AI::Type::Int, -1},
        {1, "int 5\n int 0\n lib 6141", AI::Type::Int, 0},
        {2, "int 5\n int 0\n lib 6141", AI::Type::Int, 0},
        {0, "float 5\n float 0\n float 3\n lib 6117", AI::Type::Float, 3},
        {0, "float -1\n float 0\n float 3\n lib 6117", AI::Type::Float, 0},
        {0, "int 2\n float 0\n float 3\n lib 6117", AI::Type::Float, 2},
        {1, "float 7.5\n float 2\n lib 6148", AI::Type::Float, 1.5},
        {0, "int 3\n int 9\n lib 6167", AI::Type::Int, 3},
        {0, "float -0.0\n lib 6136", AI::Type::Float, 1},
        {1, "float 2\n float 1\n lib 6135", AI::Type::Int, 0},
        {1, "float 0.5\n float 1\n lib 6135", AI::Type::Int, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "game " << c.game << ": " << c.text);
        Registered(c.game);
        ASSERT_EQ(Run(Prepared(c.text)), AI::Status::Completed);
        // Exactly one value must remain, which shows that the native took its operands off the
        // stack.
        ASSERT_EQ(Values(), 1);
        EXPECT_EQ(TypeAt(0), c.type);
        // The expected value is a double, which holds a 32-bit int exactly, so one field serves
        // both types.
        if (c.type == AI::Type::Int)
            EXPECT_EQ(IntAt(0), static_cast<std::int32_t>(c.value));
        else
            EXPECT_FLOAT_EQ(FloatAt(0), static_cast<float>(c.value));
    }
}

TEST_F(MachineNativesTest, TheFirstGameRaisesOnARemainderByZeroAndLacksTheLaterNatives) {
    Registered(0);
    // Caught by hand rather than with a macro, because the message is compared as well.
    try {
        Run(Prepared("int 5\n int 0\n lib 6141"));
        ADD_FAILURE() << "no error";
    } catch (const std::domain_error& error) {
        EXPECT_STREQ(error.what(), "AI integer remainder division by zero");
    }
    // The quotient would be 2147483648, one more than a 32-bit int can hold, so this pair raises
    // the same kind of error as a zero divisor.
    EXPECT_THROW(Run(Prepared("int -2147483648\n int -1\n lib 6141")), std::domain_error);
    EXPECT_NE(FatalOf(Prepared("float 1\n float 2\n lib 6135")).find("unregistered builtin"),
              std::string::npos)
        << "no handler for 6135 in the first game";
    EXPECT_NE(FatalOf(Prepared("local int 0\n aux 550")).find("unregistered builtin"), std::string::npos)
        << "no accessor for int1 in the first game";
}

TEST_F(MachineNativesTest, PropertyAccessorsReachTheNamedObjectsFieldsOrStopTheMachine) {
    Registered(1);
    vur::ziz::GameObject& object = Scripted(Script(VariableSetWriter().Int(0xA1, 0)));
    const std::uint32_t token = Objects::TokenOf(&object);
    // Stores the object's token in the local at offset 0. The accessors that follow read that
    // local to learn whose field they name.
    const std::string name = "local int 0\n int " + std::to_string(token) + "\n op assign\n";
    Run(Prepared(
        name + "local int 0\n aux 553\n float 2.5\n op assign\n local int 0\n aux 550\n int 7\n op assign"));
    // Accessor 553 reached float6 and 550 reached int1, both as targets of an assignment.
    EXPECT_EQ(object.aiProperties.float6, 2.5f);
    EXPECT_EQ(object.aiProperties.int1, 7);

    // The player (designated slot 0) by the symbolic value 1.
    AI::Designated.slot[0] = token;
    Run(Prepared("local int 0\n int 1\n op assign\n local int 0\n aux 554\n float 4\n op assign"));
    // Emptied right after the run, since the slot is shared and would go on naming this object.
    AI::Designated.slot[0] = 0;
    EXPECT_EQ(object.aiProperties.float7, 4.0f);

    // One past the token names no object here. Storing the number is harmless; the property access
    // stops the machine.
    const std::string unknown =
        "local int 0\n int " + std::to_string(token + 1) + "\n op assign\n local int 0\n aux 551";
    EXPECT_NE(FatalOf(Prepared(unknown)).find("property of an unknown object"), std::string::npos);
}

TEST_F(MachineNativesTest, ObjectSettersWorkOnTheSelectionAndStopTheMachineWithoutOne) {
    Registered(1);
    vur::ziz::GameObject& object = Scripted(Script(VariableSetWriter().Int(0xA1, 0)));
    vur::ziz::GameObject& current = Scripted(Script(VariableSetWriter().Int(0xA1, 0)));
    object.behaviourPrepared = 1;
    // Two different objects, so that the selection going back to the current one can be told from
    // a selection left as it was.
    AI::Regs.currentObject = &current;
    AI::Regs.selectedObject = &object;
    Run(Prepared("float 2.5\n lib 8470"));
    EXPECT_EQ(object.scaleFactor, 2.5f);
    EXPECT_EQ(AI::Regs.selectedObject, &current) << "the selection goes back to the current object";

    // Both are cleared, so the setter has no object to work on and must stop the machine instead
    // of writing.
    AI::Regs.currentObject = nullptr;
    AI::Regs.selectedObject = nullptr;
    EXPECT_NE(FatalOf(Prepared("float 2\n lib 8470")).find("object setter without a selected object"),
              std::string::npos);
    EXPECT_NE(FatalOf(Prepared("int 2\n lib 6030")).find("object setter without a selected object"),
              std::string::npos);
}

TEST_F(MachineNativesTest, TheModelTestAsksWhetherTheSelectedObjectRunsTheModelOfAKey) {
    Registered(1);
    vur::ziz::GameObject& object = Scripted(Script(VariableSetWriter().Int(0xA1, 0), {}, 0x5000100));
    // Loaded but run by another object, so this key gives 0 although its model exists. The key
    // 0x5000300 covers a model that was not loaded, and the null row a missing selection.
    Script(VariableSetWriter().Int(0xA1, 0), {}, 0x5000200);
    // The id is computed from the table and the slot, so the test follows the table's numbering.
    const std::uint32_t slot48 = static_cast<std::uint32_t>(AI::IdOfSlot(AI::LibraryTableNumber, 48));
    const std::string test = "lib " + std::to_string(slot48);
    const struct {
        vur::ziz::GameObject* selected;
        std::uint32_t key;
        std::int32_t answer;
    } cases[] = {
        {&object, 0x5000100, 1}, {&object, 0x5000200, 0}, {&object, 0x5000300, 0}, {nullptr, 0x5000100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key);
        // With no current object, the selection is expected to end as null even in the rows that
        // began with one.
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = c.selected;
        // The key is written in decimal: 0x5000100 becomes 83886336.
        Run(Prepared("int " + std::to_string(c.key) + "\n" + test));
        EXPECT_EQ(TypeAt(0), AI::Type::Int);
        EXPECT_EQ(IntAt(0), c.answer);
        EXPECT_EQ(AI::Regs.selectedObject, nullptr) << "the selection goes back to the current object";
    }
}

TEST_F(MachineNativesTest, SelectAndSameObjectNameObjectsByTokenAndSymbol) {
    Registered(2);
    AI::Instance& instance = Script(VariableSetWriter().Int(0xA1, 0));
    vur::ziz::GameObject& object = Scripted(instance);
    const std::string token = std::to_string(Objects::TokenOf(&object));
    Run(Prepared("int " + token + "\n op select"));
    EXPECT_EQ(AI::Regs.selectedObject, &object);
    // Selecting an object also makes its script instance the one in worldB, so both registers must
    // change together.
    EXPECT_EQ(AI::Regs.worldB, &instance);
    // This number selects nothing, and both registers become null rather than keep the earlier
    // selection.
    Run(Prepared("int 0x7FFFFFF1\n op select"));
    EXPECT_EQ(AI::Regs.selectedObject, nullptr);
    EXPECT_EQ(AI::Regs.worldB, nullptr);

    AI::Designated.slot[0] = Objects::TokenOf(&object);
    AI::Regs.currentObject = &object;
    for (const int forGame : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "game " << forGame);
        Registered(forGame);
        // Leaves two answers, the first at index 0. Value 1 stands for the object in slot 0 in
        // both games, while 3 matches the object only in game 2.
        Run(Prepared("int 1\n int " + token + "\n op same\n int 3\n int " + token + "\n op same"));
        EXPECT_EQ(IntAt(0), 1);
        EXPECT_EQ(IntAt(1), forGame == 2 ? 1 : 0);
    }
    AI::Designated.slot[0] = 0;
}

TEST_F(MachineNativesTest, AnExpiredCountdownIsMarkedKeptTenSecondsAndUnmarkedByARewind) {
    auto& table = AI::Natives::CountdownTable();
    // Entry 1 runs from 10 to 20 and entry 2 from 30 to 40, so at 25 the first has expired and the
    // second has not yet started.
    table[1] = {.endSeconds = 20.0f, .startSeconds = 10.0f};
    table[2] = {.endSeconds = 40.0f, .startSeconds = 30.0f};
    AI::Natives::AgeCountdownsAt(25.0f);
    // Uses count, because indexing a missing key would insert it.
    EXPECT_EQ(table.count(2), 0u) << "game time went back before its start";
    // Must hold before the entry is indexed: a removed entry would be created anew with a zero
    // mark and pass the next check.
    ASSERT_EQ(table.count(1), 1u);
    EXPECT_EQ(table[1].expiryMark, 0.0f) << "expired 5 s ago: not yet marked";
    AI::Natives::AgeCountdownsAt(31.0f);
    EXPECT_EQ(table[1].expiryMark, 31.0f);
    // 29 lies before the mark of 31 but after the start of 10, so the mark is cleared and the
    // entry stays.
    AI::Natives::AgeCountdownsAt(29.0f);
    EXPECT_EQ(table[1].expiryMark, 0.0f) << "a rewind before the mark clears it";
    AI::Natives::AgeCountdownsAt(31.0f);
    // Exactly 10 seconds after the mark of 31 the entry is still kept; at 41.5 it has been marked
    // for 10.5 seconds and goes.
    AI::Natives::AgeCountdownsAt(41.0f);
    EXPECT_EQ(table.count(1), 1u);
    AI::Natives::AgeCountdownsAt(41.5f);
    EXPECT_EQ(table.count(1), 0u);
}

} // namespace
