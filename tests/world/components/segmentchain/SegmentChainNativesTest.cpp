// The segment chain's script functions called through the script machine on a chain owner: registration
// in the third game only, parameters and reads with their defaults without a chain, the flag words, the
// segment edits, and the mode selection with its reset, its set-ups and the recorder's changed mark.
#include "ai/ScriptObjectsFixture.h"

#include "SegmentChainOwner.h"

#include "ai/natives/Registration.h"
#include "support/VectorExpect.h"
#include "world/components/segmentchain/SegmentChainNatives.h"
#include "world/components/segmentchain/SegmentChainThrowCurves.h"
#include "world/rewind/Rewind.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

namespace AI = Engine::AI;
namespace SC = Engine::World::SegmentChain;
namespace Rewind = Engine::World::Rewind;
using Engine::Math::Vec3;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::HandlerTablesGuard;
using Karnwick::Testing::SegmentChainOwner;

// Ids of the script functions under test, used to look up their handlers in the library table. A
// function added to the chain needs its id here to be covered by the registration test.
constexpr std::uint16_t NativeIds[] = {18100, 18101, 18102, 18105, 18107, 18108, 18109, 18111,
                                       18112, 18120, 18121, 18123, 18124, 18125, 18127, 18128,
                                       18129, 18133, 18134, 18136, 18137, 18139};

// Builds a chain of five segments for the third game and runs script text against it, so argument
// order and pushed results are tested as a script sees them.
class SegmentChainNativesTest : public Karnwick::Testing::ScriptObjectsTest {
protected:
    // The game index is set first so that the base set-up runs with it. The table guard has to
    // exist before registration fills the tables, and the chain needs the world that the base has
    // made by then.
    void SetUp() override {
        game = 2;
        ScriptObjectsTest::SetUp();
        tables.emplace();
        AI::Natives::RegisterAll();
        chain.emplace(*world, 5);
    }
    // Undoes SetUp in reverse: the chain was built in the world, so it goes before the base takes
    // its part down.
    void TearDown() override {
        chain.reset();
        tables.reset();
        ScriptObjectsTest::TearDown();
    }
    // Runs the text with the owner (or another object) selected; the selection goes back to the current
    // object.
    void Call(const std::string& text, vur::ziz::GameObject* on = nullptr) {
        // With no current object the selection falls back to null once the script ends, which is
        // what the last expectation relies on. It also shows that one call's selection does not
        // leak into the next.
        AI::Regs.currentObject = nullptr;
        AI::Regs.selectedObject = on ? on : &chain->Owner();
        EXPECT_EQ(Run(Prepared(text)), AI::Status::Completed) << text;
        EXPECT_EQ(AI::Regs.selectedObject, nullptr) << text;
    }
    // Copies from the start of the script stack, where the lone result of a script lies. The area
    // is raw bytes, so the vector is copied out instead of being read through a cast pointer.
    static Vec3 PushedVector() {
        Vec3 v;
        std::memcpy(&v, AI::Stack.area, sizeof v);
        return v;
    }
    // Fills the start of the locals arena, which is what "local vec3 0" in a script reads, so it
    // has to run before the Call that uses the vector.
    static void SetLocalVector(const Vec3& v) { std::memcpy(AI::LocalsArena, &v, sizeof v); }
    static std::string Int(std::int64_t v) { return "int " + std::to_string(v) + "\n "; }
    SC::Controller& C() { return chain->Controller(); }
    // Scripts name objects by token, so an object enters the text as an integer literal.
    std::string Token(vur::ziz::GameObject& object) { return Int(Engine::World::Objects::TokenOf(&object)); }

    // Both members are optional so that SetUp and TearDown choose when they are created and
    // destroyed, not the fixture's constructor and destructor.
    std::optional<HandlerTablesGuard> tables;
    std::optional<SegmentChainOwner> chain;
};

TEST_F(SegmentChainNativesTest, RegisteredInTheThirdGameOnly) {
    for (const std::uint16_t id : NativeIds)
        EXPECT_NE(AI::LibraryTable[AI::IdMapEntry(id)], nullptr) << id;
    for (const int other : {0, 1}) {
        Engine::Core::App().gameIndex = other;
        // SetUp has already filled these entries for the third game. They are emptied first, or
        // old handlers would look like newly registered ones.
        for (const std::uint16_t id : NativeIds)
            AI::LibraryTable[AI::IdMapEntry(id)] = nullptr;
        AI::Natives::RegisterRows(SC::Rows(), other);
        for (const std::uint16_t id : NativeIds)
            EXPECT_EQ(AI::LibraryTable[AI::IdMapEntry(id)], nullptr) << id << " in game " << other;
    }
    // Put back so that TearDown runs under the same game index as SetUp.
    Engine::Core::App().gameIndex = 2;
}

// The cases share one chain and run in order, so a refused value shows as the earlier one still in
// place: nan for 18107 leaves the 0.25 of the case before it.
TEST_F(SegmentChainNativesTest, ParametersTakeFiniteValues) {
    const struct {
        std::string text;
        // Member the call should change, or leave alone, as a pointer to member so that one loop
        // can check different fields.
        float SC::Controller::*field;
        float expected;
    } cases[] = {
        {"float 0.25\n lib 18107", &SC::Controller::progressRate, 0.25f},
        {"float nan\n lib 18107", &SC::Controller::progressRate, 0.25f},
        {"int 3\n lib 18108", &SC::Controller::progressAcceleration, 3.0f},
        {Int(-1) + "float 0.5\n lib 18112", &SC::Controller::minimumLength, 0.5f},
        {Int(1) + "float 2\n lib 18112", &SC::Controller::restLength, 2.0f},
        {Int(0) + "float 9\n lib 18112", &SC::Controller::restLength, 2.0f},
        {Int(0) + "float 9\n lib 18112", &SC::Controller::minimumLength, 0.5f},
        {Int(1) + "float inf\n lib 18112", &SC::Controller::restLength, 2.0f},
        {"float 0.7\n lib 18127", &SC::Controller::dragScale, 0.7f},
        {"float 0.9\n lib 18128", &SC::Controller::damping, 0.9f},
        {"float 0.3\n lib 18133", &SC::Controller::bendOffset, 0.3f},
        {"float 0.5\n float 0.1\n int 1\n lib 18124", &SC::Controller::straightenAmount, 0.5f},
        {"float 0.8\n float nan\n int 1\n lib 18124", &SC::Controller::straightenAmount, 0.5f},
    };
    // For 18112 the first argument picks the field: -1 the minimum length, 1 the rest length and 0
    // neither, which is why the 9 turns up nowhere. 18124 is taken whole or not at all: its nan
    // step also refuses the 0.8 beside it, and the amount stays 0.5.
    for (const auto& c : cases) {
        Call(c.text);
        EXPECT_FLOAT_EQ(C().*c.field, c.expected) << c.text;
    }
    // The step of 0.1 comes from the accepted 18124 call; the refused nan after it must leave no
    // trace.
    EXPECT_FLOAT_EQ(C().straightenStep, 0.1f);
    EXPECT_EQ(C().straightenStops, 1);
    EXPECT_EQ(C().anchorOffset, 1);

    Call(Int(3) + "lib 18111");
    Call(Int(11) + "lib 18123");
    EXPECT_EQ(C().leadIndex, 3);
    EXPECT_EQ(C().subMode, 11u);
    // Written straight to the controller, so the three reads below are tested apart from the
    // function that selects a mode.
    C().mode = 6;
    C().progress = 0.625f;
    C().hitMask = 0x24;
    Call("lib 18102");
    EXPECT_EQ(IntAt(0), 6);
    Call("lib 18105");
    EXPECT_EQ(FloatAt(0), 0.625f);
    Call("lib 18137");
    EXPECT_EQ(IntAt(0), 0x24);
}

TEST_F(SegmentChainNativesTest, WithoutAChainReadsGiveZeroAndSettersDoNothing) {
    vur::ziz::GameObject& plain = world->Object(vur::ziz::ObjectFlags::Behaviour).Get();
    // The owner's chain gets non-zero values, so a read that reached it by mistake would not
    // return 0.
    C().mode = 4;
    C().hitMask = 1;
    const struct {
        std::string text;
        bool vector;
    } reads[] = {
        {"lib 18102", false},
        {"lib 18105", false},
        {"lib 18137", false},
        {Int(0) + "lib 18139", false},
        {Int(0) + Int(1) + "lib 18129", true},
        {Int(0) + Int(0) + "lib 18136", true},
    };
    // A null selection is tried as well as an object without a chain, since the functions have to
    // cope with both.
    for (vur::ziz::GameObject* object : {&plain, static_cast<vur::ziz::GameObject*>(nullptr)})
        for (const auto& r : reads) {
            // Dirties the stack first; otherwise a function that pushed nothing could pass on an
            // old zero.
            AI::Stack.area[0] = 0x5A;
            AI::Regs.currentObject = nullptr;
            AI::Regs.selectedObject = object;
            ASSERT_EQ(Run(Prepared(r.text)), AI::Status::Completed) << r.text;
            if (r.vector)
                ExpectNear(PushedVector(), {}, r.text.c_str());
            else
                EXPECT_EQ(IntAt(0), 0) << r.text;
        }
    // Both setters run on the object without a chain. The owner's chain must still have its
    // default rate of 0.05 and the mode 4 given above.
    Call("float 0.1\n lib 18107", &plain);
    Call(Int(1) + Int(0) + "lib 18100", &plain);
    EXPECT_EQ(C().progressRate, 0.05f);
    EXPECT_EQ(C().mode, 4u);
}

TEST_F(SegmentChainNativesTest, TheStateFlagWordKeepsItsSeventeenBits) {
    // The first argument holds the bits to set and the second the bits to clear. Bit 8 is
    // collisions, bit 13 straighten and bit 22 castOptionB; bit 13 stands in both masks.
    Call(Int((1 << 8) | (1 << 4) | (1 << 13) | (1 << 22) | (1 << 30)) + Int(1 << 13) + "lib 18101");
    EXPECT_EQ(C().state.collisions, 1);
    EXPECT_EQ(C().state.straighten, 0) << "the clear mask wins";
    EXPECT_EQ(C().state.castOptionB, 1);
    // Bits 12 and 0 are masked out of the comparison, so it holds whether or not they are set.
    EXPECT_EQ(C().state.Word() & ~((1u << 8) | (1u << 22) | (1u << 12) | 1u), 0u)
        << "bits 4 and 30 are not flags";
    Call(Int(0) + Int(1 << 8) + "lib 18101");
    EXPECT_EQ(C().state.collisions, 0);
}

TEST_F(SegmentChainNativesTest, SegmentFlagsSurviveModeChangesOnlyWhenParked) {
    Call(Int(6) + Int(0) + "lib 18100"); // binds the chain once
    C().segments[2].held = 1;
    // The arguments are the segment index, a mask of flags, and 1 to set or 0 to clear. In the
    // mask 0x2 is held, 0x40 is parked and 0x200 is feedStop.
    Call(Int(2) + Int(0x2) + Int(0) + "lib 18120");
    EXPECT_EQ(C().segments[2].held, 0) << "released";
    Call(Int(4) + Int(0x40 | 0x2 | 0x200 | 0x1) + Int(1) + "lib 18120");
    const SC::Segment& last = C().segments[4];
    EXPECT_EQ(last.parked, 1);
    EXPECT_EQ(last.held, 1);
    EXPECT_EQ(last.feedStop, 1);
    EXPECT_EQ(last.blended, 0) << "bit 0 has no effect";
    // 0xFFF without 0x40 is 0xFBF, the low twelve bits except parked. Segment 1 thus carries flags
    // but lacks the one that would bring them through the mode change below.
    Call(Int(1) + Int(0xFFF & ~0x40) + Int(1) + "lib 18120");
    EXPECT_EQ(C().segments[1].keepOrientation, 1);
    // With five segments the valid indexes are 0 to 4, so 5 and -1 are the nearest ones outside.
    Call(Int(5) + Int(0x2) + Int(1) + "lib 18120");
    Call(Int(-1) + Int(0x2) + Int(1) + "lib 18120");
    EXPECT_EQ(C().segments[0].held, 0) << "indexes outside the chain do nothing";

    // Segments 1 and 4 go through the same mode change with flags set: the unparked one loses
    // keepOrientation, the parked one keeps its three.
    Call(Int(1) + Int(0) + "lib 18100");
    EXPECT_EQ(C().mode, 1u);
    EXPECT_EQ(C().segments[1].keepOrientation, 0);
    EXPECT_EQ(C().segments[4].parked, 1);
    EXPECT_EQ(C().segments[4].held, 1);
    EXPECT_EQ(C().segments[4].feedStop, 1);
}

// The second argument of a write picks the destination: 0 the segment's previous position, 1 the
// object's position, 2 both. A new vector for each write tells which of the two a call has
// reached.
TEST_F(SegmentChainNativesTest, SegmentPositionsAreWrittenAndReadByWhat) {
    SetLocalVector({1, 2, 3});
    const Vec3 start = chain->Position(1);
    Call(Int(1) + Int(0) + "local vec3 0\n lib 18121");
    ExpectNear(C().segments[1].previous, {1, 2, 3});
    ExpectNear(chain->Position(1), start, "what 0 leaves the object");
    SetLocalVector({4, 5, 6});
    Call(Int(1) + Int(1) + "local vec3 0\n lib 18121");
    ExpectNear(chain->Position(1), {4, 5, 6});
    ExpectNear(C().segments[1].previous, {1, 2, 3});
    SetLocalVector({7, 8, 9});
    Call(Int(2) + Int(2) + "local vec3 0\n lib 18121");
    ExpectNear(chain->Position(2), {7, 8, 9});
    ExpectNear(C().segments[2].previous, {7, 8, 9});
    // One nan component is enough to refuse the vector, though the other two are finite.
    SetLocalVector({NAN, 0, 0});
    Call(Int(2) + Int(2) + "local vec3 0\n lib 18121");
    ExpectNear(chain->Position(2), {7, 8, 9}, "a vector that is not finite");

    // Reading uses 0 and 1 as writing does, but 2 names two positions at once and gives zero, as
    // do the indexes 5 and -1.
    const struct {
        std::int64_t segment, what;
        Vec3 expected;
    } reads[] = {
        {1, 0, {1, 2, 3}}, {1, 1, {4, 5, 6}}, {1, 2, {}}, {5, 1, {}}, {-1, 0, {}},
    };
    for (const auto& r : reads) {
        Call(Int(r.segment) + Int(r.what) + "lib 18129");
        ExpectNear(PushedVector(), r.expected);
    }

    SC::Segment& hit = C().segments[3];
    hit.hitPoint = {1, 1, 0};
    // A normal with a length of 0.001 shows that the read returns the stored vector as it is,
    // without normalising it.
    hit.hitNormal = {0, 0, 0.001f};
    hit.hitObject = Engine::World::Objects::SharedFromPointer(&chain->Target());
    Call(Int(3) + Int(0) + "lib 18136");
    ExpectNear(PushedVector(), {1, 1, 0});
    Call(Int(3) + Int(1) + "lib 18136");
    ExpectNear(PushedVector(), {0, 0, 0.001f});
    Call(Int(3) + "lib 18139");
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&chain->Target()));
    EXPECT_EQ(TypeAt(0), AI::Type::ObjectRef);
    // Segment 2 has no hit object, which reads as token 0.
    Call(Int(2) + "lib 18139");
    EXPECT_EQ(BitsAt(0), 0u);
}

TEST_F(SegmentChainNativesTest, AnAnchorThatDoesNotResolveLeavesTheChainInert) {
    Call(Token(chain->Target()) + "lib 18109");
    EXPECT_EQ(C().target.get(), &chain->Target());
    // 999999 is used as a token with no object behind it. The failed lookup replaces the earlier
    // target instead of leaving it in place.
    Call(Int(999999) + "lib 18109");
    EXPECT_EQ(C().target, nullptr);

    Call(Int(999999) + "lib 18134");
    EXPECT_EQ(C().anchor, nullptr);
    // This mode call is ignored for want of an anchor. The same call succeeds once the owner is
    // named as anchor, so the chain is not stuck after a failed lookup.
    Call(Int(1) + Int(0) + "lib 18100");
    EXPECT_EQ(C().mode, 0u) << "inert";
    Call(Token(chain->Owner()) + "lib 18134");
    Call(Int(1) + Int(0) + "lib 18100");
    EXPECT_EQ(C().mode, 1u);
    EXPECT_EQ(chain->Owner().animation.hold, 1);
}

// The mode function on a chain whose motion state is all set, with the recorder recording the owner.
class SegmentChainModeTest : public SegmentChainNativesTest {
protected:
    void SetUp() override {
        SegmentChainNativesTest::SetUp();
        // The recorder is global: Install puts a new one in and returns the old, which is kept
        // here so that TearDown can hand it back.
        previousRecorder = Rewind::Install(std::make_unique<Rewind::Clock>());
        // State 1 is recording, and the owner's entry is where a mode change leaves its mark.
        Rewind::Current()->state = 1;
        Rewind::Current()->entries.emplace_back();
        Rewind::Current()->entries.back().object = &chain->Owner();
        SC::Controller& c = C();
        c.mode = SC::ModeHold;
        c.state.boundByStep = 1;
        c.state.collisions = c.state.castOptionA = c.state.throwFinishByVerlet = 1;
        // Fills the fields a reset should clear, so that one it misses shows up as a leftover
        // value.
        for (SC::Segment& segment : c.segments) {
            segment.held = segment.copyOrientation = 1;
            segment.force = {1, 0, 0};
            segment.lengthOverride = 2.0f;
        }
        // Segment 4 is the one parked segment, there to show what a reset spares.
        c.segments[4].parked = 1;
        // Moves one child to a place of its own, so that taking positions as previous can be told
        // from leaving previous alone.
        SegmentChainOwner::Place(chain->Child(3), {5, 5, 5});
    }
    // The recorder's entry refers to the owner, so the recorder goes before the base destroys the
    // chain.
    void TearDown() override {
        Rewind::Install(std::move(previousRecorder));
        SegmentChainNativesTest::TearDown();
    }
    // The mark sits in the entry's force field: 1 after a mode change while recording, 0 if
    // nothing was marked.
    std::uint32_t Marked() { return Rewind::Current()->entries.back().force; }

    std::unique_ptr<Rewind::Clock> previousRecorder;
};

TEST_F(SegmentChainModeTest, AModeAboveNineOnlyResetsAndMarks) {
    // The reset does not depend on the mode number being known: 12 clears the motion state, yet
    // the mode itself stays at hold.
    Call(Int(12) + Int(0) + "lib 18100");
    const SC::Controller& c = C();
    EXPECT_EQ(c.mode, SC::ModeHold);
    // The flags hold 0 or 1, so a sum of 0 means that none of them is left set.
    EXPECT_EQ(c.state.collisions + c.state.castOptionA + c.state.throwFinishByVerlet, 0);
    EXPECT_EQ(c.state.skipMotion, 1) << "leaving the hold";
    ExpectNear(c.segments[3].previous, {5, 5, 5}, "positions taken as previous on leaving the hold");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(c.segments[i].held + c.segments[i].copyOrientation, 0) << i;
        ExpectNear(c.segments[i].force, {});
        EXPECT_EQ(c.segments[i].lengthOverride, 0.0f);
    }
    EXPECT_EQ(c.segments[4].held, 1) << "parked segments keep their flags";
    // Parking protects the flags but not the force, which is cleared on segment 4 too.
    ExpectNear(c.segments[4].force, {});
    EXPECT_EQ(Marked(), 1u);

    // Not recording: no mark.
    Rewind::Current()->entries.back().force = 0;
    // The mark was cleared by hand just before, as the 1 from the first call would otherwise still
    // be there and hide the result.
    Rewind::Current()->state = 6;
    Call(Int(12) + Int(0) + "lib 18100");
    EXPECT_EQ(Marked(), 0u);
}

TEST_F(SegmentChainModeTest, TheHangWithoutATargetDoesNothingAtAll) {
    // A missing target is noticed before the reset. If the reset ran first, the chain would lose
    // its flags and its hold with no hang to replace them.
    Call(Int(7) + Int(0) + "lib 18100");
    const SC::Controller& c = C();
    EXPECT_EQ(c.mode, SC::ModeHold);
    EXPECT_EQ(c.state.collisions, 1);
    EXPECT_EQ(c.segments[0].copyOrientation, 1);
    EXPECT_EQ(c.state.skipMotion, 0);
    EXPECT_EQ(Marked(), 0u);
}

TEST_F(SegmentChainModeTest, TheHangLaysTheChainFromTheAnchorToTheTarget) {
    chain->AimAtTarget();
    C().progressRate = 2.0f; // slack
    // Out of range on purpose: 3 is cut to 1, and the expected layout below is computed with that
    // 1.
    C().progress = 3.0f;
    C().segments[4].parked = 0;
    Call(Int(7) + Int(0) + "lib 18100");
    const SC::Controller& c = C();
    EXPECT_EQ(c.mode, SC::ModeHang);
    EXPECT_EQ(c.state.collisions, 1) << "the hang keeps the motion state";
    EXPECT_EQ(c.progress, 1.0f) << "clamped";
    EXPECT_EQ(Marked(), 1u);
    // Read after the call, so the layout starts wherever the hang has put segment 0.
    const Vec3 p0 = chain->Position(0);
    const Vec3 p1 = chain->Target().worldTransform.matrix.Translation();
    ExpectNear(chain->Position(4), p1, "the last segment on the target");
    // The expected values come from LayOutHang with the same slack and the clamped progress, so
    // this checks that mode 7 applies the layout, not the shape of the curve.
    const auto layout = SC::LayOutHang(p0, p1, 2.0f, 1.0f, 5);
    ASSERT_TRUE(layout);
    EXPECT_FLOAT_EQ(c.restLength, layout->spacing);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(c.segments[i].held, 1) << i;
        ExpectNear(chain->Position(i), layout->positions[i], "", 1e-4f);
        // The third axis of a segment's object has to follow the direction of the chain at that
        // segment.
        ExpectNear(chain->Child(i).worldTransform.matrix.Axis(2), layout->directions[i], "", 1e-4f);
    }
}

// Runs four modes in a row on one chain, so a set-up starts from what the one before it left, and
// the order of the calls matters.
TEST_F(SegmentChainModeTest, ModeSetUps) {
    const Vec3 anchor = chain->Owner().worldTransform.matrix.Translation();
    C().state.trailOn = C().state.trailFading = 1;
    Call(Int(0) + Int(0) + "lib 18100");
    EXPECT_EQ(C().mode, SC::ModeRest);
    EXPECT_EQ(C().state.trailOn + C().state.trailFading, 0);
    for (std::size_t i = 0; i < 5; ++i)
        ExpectNear(chain->Position(i), anchor, "on the anchor");
    // The old position was saved before the segment moved onto the anchor; in the reverse order
    // previous would hold the anchor's position.
    ExpectNear(C().segments[3].previous, {5, 5, 5});
    EXPECT_EQ(chain->Owner().animation.hold, 1);

    Call(Int(5) + Int(0) + "lib 18100");
    EXPECT_EQ(chain->Owner().animation.hold, 0);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(C().segments[i].weight, 1.0f) << i;
    // Segment 3 is not parked and has lost its held flag, while the parked segment 4 still has the
    // one given in SetUp.
    EXPECT_EQ(C().segments[3].held, 0);
    EXPECT_EQ(C().segments[4].held, 1);

    C().restLength = 1.25f;
    Call(Int(9) + Int(0) + "lib 18100");
    // The retract gives segments 1 to 4 the rest length of 1.25 as their own length, while segment
    // 0 stays at 0.
    EXPECT_EQ(C().segments[0].lengthOverride, 0.0f);
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(C().segments[i].lengthOverride, 1.25f) << i;
    EXPECT_EQ(C().mode, SC::ModeRetract);

    // Choosing the throw plans it: sub-mode 8 becomes the straight line.
    chain->AimAtTarget();
    C().subMode = 8;
    C().leadIndex = 4;
    Call(Int(3) + Int(0) + "lib 18100");
    EXPECT_EQ(C().mode, SC::ModeThrow);
    EXPECT_EQ(C().subMode, 0u);
    ExpectNear(C().throwEnd, chain->Target().worldTransform.matrix.Translation());
}

} // namespace
