// Reads of object state and vector arithmetic by game, the value channels' track states, and the steps
// on which an object takes its turn.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/machine/PointerTokens.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/ValueProgram.h"
#include "animation/objects/ValueChannels.h"
#include "animation/tracks/TrackState.h"
#include "support/ChannelSetWriter.h"
#include "support/ValueAnimationKit.h"
#include "support/VectorExpect.h"
#include "world/update/WorldAI.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace Flags = vur::ziz::ObjectFlags;
using Engine::Math::Vec3;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::Rec;
using vur::ziz::GameObject;

class ObjectReadNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // Turns a case's vectors into script text: none gives an empty string, one is passed alone,
    // and for two or more only the first two are used, so a longer list would lose its tail
    // without an error. The tables keep raw vectors and call this just before each run, because
    // text built for all rows at once would share the same locals.
    static std::string VectorText(const std::vector<Vec3>& given) {
        switch (given.size()) {
        case 0:
            return "";
        case 1:
            return Vectors({given[0]});
        default:
            return Vectors({given[0], given[1]});
        }
    }
};

TEST_F(ObjectReadNativesTest, VectorsAndRatesByGame) {
    GameObject& o = Plain();
    o.timeScaleOn = 1;
    o.scaleFactor = 1.75f;
    // The vectors are written into the locals when each case runs.
    const struct {
        // The two rows for 6123 take the same input and differ only by game: game 0 gives {2, 4,
        // 6} back unchanged, game 1 applies the 1.5 and gives {3, 6, 9}. In the 6128 row both
        // inputs have length 2 and so has the result, since 1.4142135 squared twice is 4; a plain
        // average would be {1, 1, 0}, which is shorter.
        int game;
        std::vector<Vec3> given;
        std::string rest;
        Vec3 pushed;
    } vectors[] = {
        {0, {{0, 0, 0}, {2, 4, 6}}, Float(1.5f) + "lib 6123", {2, 4, 6}},
        {1, {{0, 0, 0}, {2, 4, 6}}, Float(1.5f) + "lib 6123", {3, 6, 9}},
        {1, {{1, 0, 0}, {0, 1, 0}}, "lib 6104", {0, 0, 1}},
        {2, {}, Float(1) + Int(2) + Float(3) + "lib 6000", {1, 2, 3}},
        {2, {{2, 0, 0}, {0, 2, 0}}, Float(0.5f) + "lib 6128", {1.4142135f, 1.4142135f, 0}},
    };
    for (const auto& c : vectors) {
        InGame(c.game);
        Completes(VectorText(c.given) + c.rest, nullptr);
        ExpectNear(VecAt(0), c.pushed, c.rest.c_str());
        // A vector result counts as one value, so the operands must have been consumed and nothing
        // else left behind.
        EXPECT_EQ(Values(), 1) << c.rest;
    }
    const struct {
        // For 8471 the game decides whether the object's 1.75 is used, and no selection gives 0
        // rather than the rate 1. The first 6131 row has a zero-length vector and must give 0
        // instead of dividing by that length; the second is 3 / (3 * 1.4142135) = 0.7071068. The
        // 6050 and 6164 rows stay squared, 1 + 4 + 4 = 9, while 6100 takes the root, 3.
        int game;
        GameObject* on;
        std::vector<Vec3> given;
        std::string rest;
        float pushed;
    } floats[] = {
        {0, &o, {}, "lib 8471", 1.0f},
        {1, &o, {}, "lib 8471", 1.75f},
        {2, &o, {}, "lib 8471", 1.75f},
        {1, nullptr, {}, "lib 8471", 0.0f},
        {1, nullptr, {{0, 0, 0}, {1, 0, 0}}, "lib 6131", 0.0f},
        {1, nullptr, {{3, 0, 0}, {1, 1, 0}}, "lib 6131", 0.70710677f},
        {1, nullptr, {{1, 2, 2}, {0, 0, 0}}, "lib 6050", 9.0f},
        {1, nullptr, {{1, 2, 2}}, "lib 6100", 3.0f},
        {1, nullptr, {{1, 2, 2}}, "lib 6164", 9.0f},
        {1, nullptr, {{1, 2, 2}, {2, 1, 0}}, "lib 6103", 4.0f},
    };
    for (const auto& c : floats) {
        InGame(c.game);
        Completes(VectorText(c.given) + c.rest, c.on);
        EXPECT_FLOAT_EQ(FloatAt(0), c.pushed) << c.game << ": " << c.rest;
    }
    // The last row left the test in game 1 and scaleFactor is still 1.75, so the 1 expected below
    // can only come from the switch being off.
    o.timeScaleOn = 0;
    Completes("lib 8471", &o);
    EXPECT_EQ(FloatAt(0), 1.0f) << "without its time scale the object plays at rate 1";
}

TEST_F(ObjectReadNativesTest, StateWordsKeysAndCollisionForms) {
    InGame(2);
    GameObject& o = Plain();
    GameObject& parent = Plain();
    // The top bits of this word disagree with the single values on purpose. The answer expected
    // from 8134 is 0xB234: the low 13 bits of 0xF234 give 0x1234, single[0] goes with 0x2000 and
    // single[2] with 0x8000, while 0x4000 is set here but absent from the answer.
    o.behaviour.packed = 0xF234;
    o.behaviour.single[0] = 1;
    o.behaviour.single[2] = 1;
    o.flagWord |= Flags::Attached;
    o.parent = &parent;
    // Axes 0 and 2 have lengths 2 and 3 so that the direction natives must show they normalise:
    // 8184 and 8185 are expected as unit vectors. 8183 is axis 1 with its sign turned, {0, -1, 0}.
    o.localTransform.matrix.SetAxis(0, {2, 0, 0});
    o.localTransform.matrix.SetAxis(1, {0, 1, 0});
    o.localTransform.matrix.SetAxis(2, {0, 0, 3});
    o.localTransform.matrix.SetTranslation({4, 5, 6});
    const std::int32_t sphere = -2;
    // Copying the bytes keeps the bit pattern of the integer -2, with no numeric conversion on the
    // way into the slot.
    std::memcpy(&o.bounds.working[5], &sphere, sizeof sphere);
    const struct {
        // Each row is run on its own selection, so one native can be asked about the attached
        // object, its parent and no object at all. The 8150 rows show that a parent is answered as
        // a token, and that an object without one gives 0.
        std::string text;
        GameObject* on;
        std::int32_t pushed;
    } ints[] = {
        {"lib 8134", &o, 0x1234 | 0x2000 | 0x8000},
        {"lib 11212", &o, 3},
        {"lib 11212", &parent, 1},
        {"lib 11212", nullptr, 0},
        {"lib 8130", &o, static_cast<std::int32_t>(o.flagWord)},
        {"lib 8150", &o, static_cast<std::int32_t>(Engine::World::Objects::TokenOf(&parent))},
        {"lib 8150", &parent, 0},
        {Token(&parent) + "lib 8476", &o, 1},
        {Int(0) + "lib 8476", &o, 0},
        {"lib 13207", &o, 0xFFFF},
    };
    for (const auto& c : ints) {
        Completes(c.text, c.on);
        EXPECT_EQ(IntAt(0), c.pushed) << c.text;
    }
    const struct {
        std::string text;
        Vec3 pushed;
    } vectors[] = {
        {"lib 8182", {4, 5, 6}}, {"lib 8183", {0, -1, 0}}, {"lib 8184", {1, 0, 0}}, {"lib 8185", {0, 0, 1}}};
    for (const auto& c : vectors) {
        Completes(c.text, &o);
        ExpectNear(VecAt(0), c.pushed, c.text.c_str());
    }

    // Only o gets a key, which makes the three answers below distinct: a registered object gives
    // its key in lower-case hex, an unregistered one and a missing one each give their own fixed
    // text.
    loader.Register(0xABC123, &o);
    const struct {
        GameObject* on;
        const char* text;
    } keys[] = {{&o, "(abc123)"}, {&parent, "Invalid Key"}, {nullptr, "None"}};
    for (const auto& c : keys) {
        Completes("lib 8197", c.on);
        // The native pushes a token and not the characters, so it is turned back into a pointer
        // first, and the text is compared by content.
        EXPECT_STREQ(static_cast<const char*>(Engine::AI::PointerFromToken(BitsAt(0))), c.text);
    }
    // Undoes the registration above, so the loader keeps no entry for o beyond this test.
    loader.Unregister(&o);
}

TEST_F(ObjectReadNativesTest, AnObjectTakesItsTurnEveryFifthStep) {
    GameObject& o = Plain();
    // This is a reference to the counter in the shared pass state, so writing it sets the step
    // that the natives see. The old value is put back after the loop; the checks inside it are
    // EXPECTs, which do not leave the test early.
    std::uint8_t& counter = Engine::World::AIPassState().passCounter;
    const std::uint8_t saved = counter;
    int turns = 0;
    int evens = 0;
    int last = -1;
    // The step on which the first turn falls is not assumed. Whatever it is, 20 steps with a turn
    // every fifth one hold exactly 4 turns.
    for (int step = 0; step < 20; ++step) {
        counter = static_cast<std::uint8_t>(step);
        Completes("lib 6017", &o);
        if (IntAt(0)) {
            // The first turn has no earlier one to measure from; last stays -1 until then.
            if (last >= 0)
                EXPECT_EQ(step - last, 5);
            last = step;
            ++turns;
        }
        Completes("lib 6016", &o);
        // Adding the answers counts the steps on which 6016 holds, provided it pushes 0 or 1; half
        // of the 20 are expected.
        evens += IntAt(0);
    }
    counter = saved;
    EXPECT_EQ(turns, 4);
    EXPECT_EQ(evens, 10);
}

TEST_F(ObjectReadNativesTest, ValueTracksParkFreeAndMeasure) {
    Karnwick::Testing::ValueAnimationKit values;
    GameObject& o = Plain(Flags::Hierarchy | Flags::AnimationValues);
    ChannelSetWriter writer;
    writer.Channel(0x0001)
        .Key(30, 0x0080)
        .Record(Rec().Vectors({{0, 0, 0}}))
        .Key(90, 0x0080)
        .Record(Rec().Vectors({{1, 0, 0}}));
    writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
    writer.Channel(0x0001).Key(60, 0x0080).Record(Rec().Vectors({{0, 0, 0}}));
    Engine::Animation::TrackState& record = values.GiveRecord(o, writer);
    Engine::Animation::ResetValueChannels(&record);
    // The indices 0 to 2 are used below, so a wrong count has to stop the test here.
    ASSERT_EQ(record.channelStates.size(), 3u);
    // A reference into the record: what is written here is seen by the next native, and what a
    // native changes shows up here.
    auto& states = record.channelStates;

    Completes("lib 15214", &o);
    EXPECT_FLOAT_EQ(FloatAt(0), 2.0f);
    states[0].keyIndex = 1;
    states[0].time = 0.25;
    Completes("lib 15215", &o);
    EXPECT_FLOAT_EQ(FloatAt(0), 0.75f);

    // One track is running with other flags set and one is already parked, with bit 0x1. Parking
    // must replace 0x6 by 0x1 altogether and rewind the first track, but leave the time 0.4 of the
    // second alone.
    states[0].flags = 0x6;
    states[1].flags = 0x1;
    states[1].time = 0.4;
    Completes("lib 15200", &o);
    EXPECT_EQ(states[0].flags, 0x1);
    EXPECT_EQ(states[0].keyIndex, 0);
    EXPECT_EQ(states[0].time, 0.0);
    EXPECT_EQ(states[1].time, 0.4) << "a parked track stays as it was";
    // With every track parked both questions answer 0. The tracks are numbered 0 to 2, so 3 and -1
    // lie outside on either side and must also give 0.
    const struct {
        std::string text;
        std::int32_t pushed;
    } parked[] = {
        {"lib 15211", 0}, {Int(0) + "lib 15210", 0}, {Int(3) + "lib 15210", 0}, {Int(-1) + "lib 15210", 0}};
    for (const auto& c : parked) {
        Completes(c.text, &o);
        EXPECT_EQ(IntAt(0), c.pushed) << c.text;
    }
    Completes("lib 15201", &o);
    for (const auto& s : states)
        EXPECT_EQ(s.flags & 1, 0);
    Completes("lib 15211", &o);
    EXPECT_EQ(IntAt(0), 1);
    // Index 3 is just past the last track and only has to run through; index 2 then parks the last
    // track while track 1 stays free.
    Completes(Int(3) + "lib 15204", &o);
    Completes(Int(2) + "lib 15204", &o);
    EXPECT_EQ(states[2].flags & 1, 1);
    Completes(Int(1) + "lib 15210", &o);
    EXPECT_EQ(IntAt(0), 1);

    // The last active channel whose first key's program found its argument gives it.
    auto& channels = record.set->channels;
    InGame(2);
    // No channel's first key has a program yet, so the answer is the fallback -1.
    Completes("lib 18050", &o);
    EXPECT_EQ(FloatAt(0), -1.0f);
    // Channel 0 gets 1.5 and channel 1 gets 2.5, so the value pushed tells which channel was
    // chosen. The float goes in by its bytes, and found must be set for the argument to count.
    for (std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        auto program = std::make_shared<Engine::Animation::ValueKeys::Program>();
        const float value = 1.5f + static_cast<float>(i);
        std::memcpy(&program->leadingArgument, &value, sizeof value);
        program->found = 1;
        channels[i].keys[0].flags = Engine::Animation::KeyKind::ValueProgram;
        channels[i].keys[0].program = program;
    }
    states[1].flags |= Engine::Animation::ChannelStateFlags::Active;
    Completes("lib 18050", &o);
    EXPECT_EQ(FloatAt(0), 2.5f);
    // Taking channel 1 out and making channel 0 active moves the answer from 2.5 to 1.5, although
    // channel 1 still has its program.
    states[1].flags &= static_cast<std::uint16_t>(~Engine::Animation::ChannelStateFlags::Active);
    states[0].flags |= Engine::Animation::ChannelStateFlags::Active;
    Completes("lib 18050", &o);
    EXPECT_EQ(FloatAt(0), 1.5f);

    // Without a record nothing changes and nothing is parked.
    GameObject& bare = Plain();
    const struct {
        std::string text;
        float pushed;
    } bareCases[] = {{"lib 15214", 0.0f}, {"lib 15215", 0.0f}, {"lib 18050", -1.0f}};
    for (const auto& c : bareCases) {
        Completes(c.text, &bare);
        EXPECT_EQ(FloatAt(0), c.pushed) << c.text;
    }
    // These are run only to show that they complete on an object without a record; there is no
    // answer to compare.
    Completes("lib 15200\n lib 15201\n lib 15208", &bare);
}

} // namespace
