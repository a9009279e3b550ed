/*
 * Checks how a value program is built from raw nodes and what running it does to a channel. Text
 * is assembled into nodes, BuildProgram checks and cuts them, and the program is hung on a key,
 * where RunValueProgram or StepChannel runs it and leaves the result in the channel state's
 * selector. Both the stepping context and the machine registers are shared by all code in the
 * process, so the fixture points the context at its own channel, state and object and puts the old
 * one back afterwards.
 */
#include "animation/channels/ValueProgram.h"
#include "ai/MachineFixture.h"
#include "ai/machine/IdMap.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelStepping.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "support/ScriptAssembler.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

using namespace Engine::Animation;
using Karnwick::Testing::MachineTest;
namespace Script = Karnwick::Testing::Script;

// Text without an `end` line still yields a terminated program, as `int 7` below shows; `.noend`
// leaves the terminator out.
std::vector<std::uint8_t> Nodes(std::string_view text) {
    return Script::Assemble(text).nodes;
}

// A node takes 8 bytes with its 16-bit id at byte 4, so the id of node 1 is at bytes 12 and 13.
// The node must lie within the vector, as nothing here checks it.
std::uint16_t IdOf(const std::vector<std::uint8_t>& nodes, std::size_t node) {
    std::uint16_t id;
    std::memcpy(&id, nodes.data() + 8 * node + 4, 2);
    return id;
}

class ValueProgramTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        saved = Context();
        Context() = {};
        channel.keys.resize(1);
        channel.keyCount = 1;
        Context().channel = &channel;
        Context().channelState = &state;
        Context().animatedObject = &object;
    }
    // The context holds pointers to members of this fixture, so it is put back before they are
    // destroyed.
    void TearDown() override {
        Context() = saved;
        MachineTest::TearDown();
    }

    SteppingContext saved;
    Channel channel;
    ChannelState state;
    vur::ziz::GameObject object;
};

// Twelve bytes are one and a half nodes; the second row has two whole nodes but no terminator.
TEST_F(ValueProgramTest, StructureErrorsAreInvalidArguments) {
    const struct {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {std::vector<std::uint8_t>(12, 0), "Incomplete animation value node"},
        {Nodes(".noend\nint 1\nint 2\n"), "Unterminated animation value program"},
    };
    for (const auto& c : cases) {
        try {
            ValueKeys::BuildProgram(c.bytes);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ValueProgramTest, ProgramIsCutAfterItsTerminatorAndListsReferenceConstants) {
    const std::vector<std::uint8_t> file = Nodes("object 0x1234\nconst 41 5\nend\nint 9\n");
    const std::shared_ptr<ValueKeys::Program> program = ValueKeys::BuildProgram(file);
    // The text has four nodes, 32 bytes. The cut comes after `end`, the third, so 24 stay and `int
    // 9` is dropped.
    ASSERT_EQ(program->nodes.size(), 24u);
    ASSERT_EQ(program->constants.size(), 1u);
    EXPECT_EQ(program->constants[0].offset, 0u);
    EXPECT_EQ(program->constants[0].typeCode, 40);
    EXPECT_EQ(program->constants[0].value, 0x1234u);
    // Type code 41 is no reference: its id is translated like any other; the terminator keeps code 31.
    EXPECT_EQ(IdOf(program->nodes, 1), Engine::AI::IdMapEntry(41));
    // Byte 23 is the last of the third node, where the type code is kept.
    EXPECT_EQ(program->nodes[23], 31);

    const std::shared_ptr<ValueKeys::Program> empty = ValueKeys::BuildProgram(Nodes("end\n"));
    EXPECT_EQ(empty->nodes.size(), 8u);
    EXPECT_TRUE(empty->constants.empty());
}

// With `op add` as node 0 the argument is node 2; without an operator it is node 1, as if one
// stood just before the program. A terminator ahead of the call ends the scan, and the argument
// then stays 0.
TEST_F(ValueProgramTest, LeadingArgumentIsTheSecondNodeAfterTheLastOperator) {
    const struct {
        const char* text;
        std::uint8_t found;
        std::uint32_t argument;
    } cases[] = {
        {"op add\nint 3\nint 77\nlib 12505\n", 1, 77},
        {"op add\nint 3\nint 78\nlib 6000\nlib 12518\n", 1, 78}, // 6000 is passed over
        {"int 3\nint 77\nlib 12524\n", 1, 77},                   // the remembered position starts at 0
        {"op add\nint 3\nint 77\nlib 12506\n", 0, 0},            // another call ends the scan
        {"op add\nint 3\nint 77\nend\nlib 12505\n", 0, 0},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<ValueKeys::Program> program = ValueKeys::BuildProgram(Nodes(c.text));
        EXPECT_EQ(program->found, c.found) << c.text;
        EXPECT_EQ(program->leadingArgument, c.argument) << c.text;
    }
}

TEST_F(ValueProgramTest, RunStoresTheResultAndPutsTheMachineBack) {
    KeyRecord& key = channel.keys[0];
    key.program = ValueKeys::BuildProgram(Nodes("int 7\n"));
    Engine::AI::Regs.arenaTop = 64;
    Engine::AI::Regs.valueCount = 2;
    vur::ziz::GameObject other;
    // This is not the context's animated object, so a run that left that one in the register would
    // show.
    Engine::AI::Regs.currentObject = &other;
    state.selector = 0xFFFF;

    EXPECT_TRUE(RunValueProgram(key));
    EXPECT_EQ(state.selector, 7u);
    EXPECT_EQ(Engine::AI::Regs.arenaTop, 64);
    EXPECT_EQ(Engine::AI::Regs.valueCount, 2);
    EXPECT_EQ(Engine::AI::Regs.currentObject, &other);
}

TEST_F(ValueProgramTest, GuardSwitchAndMissingBonesRunNothing) {
    KeyRecord& key = channel.keys[0];
    key.program = ValueKeys::BuildProgram(Nodes("int 7\n"));
    state.selector = 5;
    Context().guard = true;
    EXPECT_FALSE(RunValueProgram(key));
    EXPECT_EQ(state.selector, 5u);
    channel.flags |= ChannelFlags::RunsGuarded;
    EXPECT_TRUE(RunValueProgram(key));
    EXPECT_EQ(state.selector, 7u);

    // A bone channel whose target has no bone there clears the instance registers.
    Context().guard = false;
    channel.boneIndex = 3;
    channel.target = &object;
    // The cast only supplies a pointer that is not null, so that the clearing of both registers
    // can be seen; the test never reads through it.
    Engine::AI::Instance* instance = reinterpret_cast<Engine::AI::Instance*>(&object);
    Engine::AI::Regs.worldA = Engine::AI::Regs.worldB = instance;
    EXPECT_FALSE(RunValueProgram(key));
    EXPECT_EQ(Engine::AI::Regs.worldA, nullptr);
    EXPECT_EQ(Engine::AI::Regs.worldB, nullptr);
}

// Flag 0x0008 stops the channel on a result other than zero and 0x0010 on zero. With both set, a
// zero does not stop it.
TEST_F(ValueProgramTest, ResultTestsStopTheChannelOnTheStoredResult) {
    const struct {
        const char* program;
        std::uint16_t keyFlags;
        bool stops;
    } cases[] = {
        {"int 1\n", 0x0008, true},  {"int 0\n", 0x0008, false}, {"int 0\n", 0x0010, true},
        {"int 1\n", 0x0010, false}, {"int 0\n", 0x0018, false}, {"int 0\n", 0x0000, false},
    };
    channel.keys.resize(2);
    channel.keyCount = 2;
    for (const auto& c : cases) {
        channel.keys[0].duration = 6;
        channel.keys[0].flags = static_cast<std::uint16_t>(KeyKind::ValueProgram | c.keyFlags);
        channel.keys[0].program = ValueKeys::BuildProgram(Nodes(c.program));
        channel.keys[1].duration = 60;
        state = {};
        float step = 0.25f;
        Context().stepTime = &step;
        EXPECT_EQ(StepChannel(channel, state, true, nullptr), 0);
        Context().stepTime = nullptr;
        EXPECT_EQ(state.keyIndex, c.stops ? 0 : 1) << c.program << c.keyFlags;
        // Key 0 lasts 6 frames, 0.1 s, so a step of 0.25 s that is not stopped ends 0.15 s into
        // key 1. A stopped channel stays at time 0 of key 0.
        EXPECT_NEAR(state.time, c.stops ? 0.0 : 0.15, 1e-6) << c.program << c.keyFlags;
    }
}

} // namespace
