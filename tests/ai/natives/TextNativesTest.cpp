// The debug dump of 4112, the string and format natives, the linked points of an instance and the member
// access operators, through the real dispatch.
#include "ai/instances/Instance.h"
#include "ai/machine/Registers.h"
#include "ai/machine/ValueTypes.h"
#include "support/NativeHarness.h"
#include "support/VectorExpect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

namespace AI = Engine::AI;
using namespace Karnwick::Testing;

// The arguments are numbered from the deepest to the top of the stack. A whole number is shown in
// decimal and as 32 bits of hex, so -1 gives 0xFFFFFFFF. A type without a name is shown by its
// number and its raw bytes: type 52 is 0x0034, and 0x01020304 comes out as 04 03 02 01, lowest
// byte first. Game 0 logs nothing but still drops its three items.
TEST(TextNativesTest, TheDebugSphereDumpsItsArgumentsInTheLaterGamesAndDropsThem) {
    NativeHarness natives;
    const struct {
        int game;
        std::string pushes;
        std::string line;
    } cases[] = {
        {2, "int -1\nfloat 1.5\nbool 1\n", "arg0=int(-1/0xFFFFFFFF), arg1=float(1.5), arg2=bool(true)"},
        {1, "track 7\nobject 9\nresource 0x2A\n",
         "arg0=track_ref(0x00000007), arg1=object_ref(0x00000009), arg2=resource_ref(0x0000002A)"},
        {2, "sound 3\nint 0\nconst 52 0x01020304\n",
         "arg0=sound_event_ref(0x00000003), arg1=int(0/0x00000000), arg2=type_0x0034[4]=04 03 02 01"},
        {0, "int 15\nint 16\nint 17\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pushes);
        // The 99 lies under the three arguments, so a native that dropped one item too many would
        // leave nothing to find.
        const NativeCall call = natives.Run(c.game, "int 99\n" + c.pushes + "lib 4112\n");
        const std::string expected =
            c.line.empty() ? "" : "[debug] ai builtin DebugDrawSphere: " + c.line + "\n";
        EXPECT_EQ(call.log, expected);
        // Three items go; what lay below them stays.
        ASSERT_EQ(call.pushes.size(), 1u);
        EXPECT_EQ(call.pushes[0].Int(), 99);
    }
    // Arguments are counted back from the top, so a single item becomes arg2 and the two below it
    // are reported as missing. The short stack is emptied without stopping the script.
    const NativeCall one = natives.Run(1, "int 15\nlib 4112\n");
    EXPECT_TRUE(one.pushes.empty());
    EXPECT_EQ(
        one.log,
        "[debug] ai builtin DebugDrawSphere: arg0=<missing>, arg1=<missing>, arg2=int(15/0x0000000F)\n");

    // Tab, newline, quote and backslash are written as escapes and the byte 1 as \x01, which keeps
    // the dump on one log line.
    const NativeCall text = natives.Call(1, 4112, {String("a\tb\n\"c\\\x01"), Vector(1, 0.5f, -2), Int(3)});
    EXPECT_EQ(text.log,
              "[debug] ai builtin DebugDrawSphere: arg0=\"a\\tb\\n\\\"c\\\\\\x01\", arg1=vec3(1, 0.5, -2), "
              "arg2=int(3/0x00000003)\n");
    // Of the 3000 characters 2048 are kept. The dots that mark the cut stand inside the closing
    // quote.
    const NativeCall longText = natives.Call(1, 4112, {Int(0), Int(0), String(std::string(3000, 'x'))});
    EXPECT_NE(longText.log.find("arg2=\"" + std::string(2048, 'x') + "...\"\n"), std::string::npos);
}

TEST(TextNativesTest, FormatNativesWriteIntoTheirOwnBuffersCutAt255Characters) {
    NativeHarness natives;
    EXPECT_EQ(natives.Call(2, 4250, {String("a"), Float(1.5f)}).pushes.at(0).Text(), "a 1.500");
    // A whole number is converted before it is formatted, so 2 gets the same three decimals as a
    // float.
    EXPECT_EQ(natives.Call(2, 4250, {String("b"), Int(2)}).pushes.at(0).Text(), "b 2.000");
    const std::string cut =
        natives.Call(2, 4250, {String(std::string(300, 'L')), Float(1)}).pushes.at(0).Text();
    // The 300 letters fill the limit by themselves, so the space and the number that would follow
    // are lost.
    EXPECT_EQ(cut, std::string(255, 'L'));
    EXPECT_EQ(natives.Call(2, 4252, {String("v"), Vector(1, -2, 0.25f)}).pushes.at(0).Text(),
              "v (1.000 -2.000 0.250)");

    // Both results of 4251 point into its one buffer: the first one's text changes with the second call.
    const NativeCall first = natives.Call(2, 4251, {String("n"), Int(1)});
    EXPECT_EQ(first.pushes.at(0).Text(), "n 1");
    // The number is written as a whole one here, so 2.5 appears as 2, unlike in 4250.
    const NativeCall second = natives.Call(2, 4251, {String("n"), Float(2.5f)});
    EXPECT_EQ(second.pushes.at(0).Text(), "n 2");
    EXPECT_EQ(first.pushes.at(0).Text(), "n 2");
    // Equal bits mean that both results carry the same buffer reference. A script that needs the
    // first text later has to copy it before the next call.
    EXPECT_EQ(first.pushes.at(0).Bits(), second.pushes.at(0).Bits());

    // The length is counted in bytes, not in characters: the two bytes C3 A9 are one letter in
    // UTF-8 and give 2.
    const struct {
        std::string text;
        std::int32_t length;
    } lengths[] = {{"", 0}, {"abc", 3}, {"\xC3\xA9", 2}};
    for (const auto& c : lengths)
        EXPECT_EQ(natives.Call(0, 13601, {String(c.text)}).pushes.at(0).Int(), c.length);
    // These three natives take two arguments and give a fixed answer: 6505 an empty text, 8484 the
    // number 1 and 4204 nothing. The sizes are checked as well, because a wrong number of results
    // would shift the stack for the rest of a script.
    const NativeCall empty = natives.Call(0, 6505, {Int(1), Int(2)});
    ASSERT_EQ(empty.pushes.size(), 1u);
    EXPECT_EQ(empty.pushes[0].type, AI::Type::String);
    EXPECT_EQ(empty.pushes[0].Text(), "");
    const NativeCall accepted = natives.Call(0, 8484, {Int(7), String("s")});
    ASSERT_EQ(accepted.pushes.size(), 1u);
    EXPECT_EQ(accepted.pushes[0].Int(), 1);
    EXPECT_TRUE(natives.Call(2, 4204, {String("s"), Int(1)}).pushes.empty());
}

TEST(TextNativesTest, LinkedPointsNeedALiveActiveRecordOfTheSelectedInstance) {
    NativeHarness natives;
    AI::Instance instance;
    auto record = std::make_shared<AI::LinkedRecord>();
    record->active = 1;
    instance.linked = record;
    // The linked record is reached through the instance in this context. The last call of the test
    // leaves the context out and reads zeros.
    const NativeContext on{.instance = &instance};
    // 16000 writes point A and 16001 point B, each raising its own flag, while 16003 and 16004
    // read them back in the same order. Different values show that the two are not mixed up.
    natives.Call(0, 16000, {Vector(1, 2, 3)}, on);
    natives.Call(0, 16001, {Vector(4, 5, 6)}, on);
    EXPECT_EQ(record->pointASet, 1);
    EXPECT_EQ(record->pointBSet, 1);
    ExpectNear(natives.Call(0, 16003, {}, on).pushes.at(0).Vector(), {1, 2, 3});
    ExpectNear(natives.Call(0, 16004, {}, on).pushes.at(0).Vector(), {4, 5, 6});

    record->active = 0;
    natives.Call(0, 16000, {Vector(7, 7, 7)}, on);
    // The record is read directly, because the reading native answers zeros for an inactive record
    // and could not show whether the write was dropped.
    ExpectNear({record->pointA[0], record->pointA[1], record->pointA[2]}, {1, 2, 3});
    ExpectNear(natives.Call(0, 16003, {}, on).pushes.at(0).Vector(), {0, 0, 0});
    record.reset();
    ExpectNear(natives.Call(0, 16004, {}, on).pushes.at(0).Vector(), {0, 0, 0});
    ExpectNear(natives.Call(0, 16004, {}).pushes.at(0).Vector(), {0, 0, 0});
}

TEST(TextNativesTest, MemberAccessTurnsARecordReferenceIntoAMemberReference) {
    NativeHarness natives;
    std::uint8_t record[52] = {};
    const float f[3] = {1.5f, -2.0f, 4.0f};
    std::memcpy(record + 4, f, 12);
    const std::int32_t i48 = 1234;
    std::memcpy(record + 48, &i48, 4);
    // The locals keep their content from one run to the next, so a record written once serves the
    // whole table.
    std::memcpy(natives.Local(0), record, sizeof record);

    // A member code fixes both a type and an offset, and members may overlap. Codes 513 and 521
    // read the same four bytes at offset 4, once as a float and once as an object reference, and
    // the vector of 517 starts at offset 8, on the float of 514.
    const struct {
        std::uint16_t aux;
        std::uint16_t type;
        std::int32_t offset;
    } cases[] = {{513, AI::Type::Float, 4}, {514, AI::Type::Float, 8}, {516, AI::Type::Int, 48},
                 {517, AI::Type::Vec3, 8},  {522, AI::Type::Int, 40},  {521, AI::Type::ObjectRef, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aux);
        const NativeCall call = natives.Run(0, "local record 0\naux " + std::to_string(c.aux) + "\n");
        ASSERT_EQ(call.fatal, "");
        ASSERT_EQ(call.pushes.size(), 1u);
        EXPECT_EQ(call.pushes[0].type, c.type);
        // A vector is compared over its twelve bytes and the other types over four, against the
        // locals at the offset the code stands for.
        EXPECT_EQ(std::memcmp(call.pushes[0].bytes.data(),
                              natives.Local(static_cast<std::uint32_t>(c.offset)),
                              c.type == AI::Type::Vec3 ? 12 : 4),
                  0);
    }
    // Assigning through the member reference writes the record's member.
    natives.Run(0, "local record 0\naux 516\nint 9\nop assign\n");
    // Code 516 leads to offset 48, so the 9 has to replace the 1234 stored there.
    std::int32_t written;
    std::memcpy(&written, natives.Local(48), 4);
    EXPECT_EQ(written, 9);

    // A reference that cannot hold the member is refused, nothing is read past it.
    const std::string nearEnd = std::to_string(sizeof(AI::LocalsArena) - 8);
    // Eight bytes are left behind this reference. The member of 516 would need bytes 48 to 51 and
    // is refused.
    EXPECT_EQ(natives.Run(0, "local int " + nearEnd + "\naux 516\n").fatal,
              "member access outside its record");
    // The member of 513 takes bytes 4 to 7 and just fits into the eight that are left, so the
    // limit itself is allowed.
    EXPECT_EQ(natives.Run(0, "local int " + nearEnd + "\naux 513\n").fatal, "");
}

} // namespace
