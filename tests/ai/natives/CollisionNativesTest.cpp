// The collision natives called through the script machine: casts by mode and filter, the objects in a
// sphere, the contacts read by handle and by kind, and the hit-shape record's shapes, masks and previous
// transform; the empty answers without a current world or with objects that do not qualify.
#include "ai/natives/ObjectNativesFixture.h"

#include "collision/contacts/Contact.h"
#include "collision/shapes/CollisionSet.h"
#include "support/CollisionBuilders.h"
#include "support/ContactBuilders.h"
#include "support/VectorExpect.h"
#include "world/containers/WorldSession.h"

#include <cstring>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Collision = Engine::Collision;
namespace Flags = vur::ziz::ObjectFlags;
using Engine::Math::Vec3;
using Karnwick::Testing::AddContact;
using Karnwick::Testing::BoxPart;
using Karnwick::Testing::BoxShape;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GiveOwnShape;
using Karnwick::Testing::GiveParts;
using Karnwick::Testing::GiveShapes;
using Karnwick::Testing::MeshBuilder;
using Karnwick::Testing::ShownObject;
using Karnwick::Testing::SphereShape;
using Karnwick::Testing::StaticCollider;
using vur::ziz::GameObject;

// Kept as signed integers because the natives take the contact kind as a script int; AddContact is
// given the same values, so a contact and the query for it share one mask.
constexpr std::int32_t Wall = static_cast<std::int32_t>(Collision::ContactFlags::Wall);
constexpr std::int32_t Floor = static_cast<std::int32_t>(Collision::ContactFlags::Floor);
// Include the objects with collision parts (flag 0x100), filter kind 0.
const std::string PartsFilter = "int 256\n int 0\n int 0\n ";

// Each test builds objects in the fixture's world, pushes the arguments as script text, ends the
// text with a lib call and reads the answer from the stack. Natives that write lists or vectors
// get an address in the locals arena, usually byte offset 256, which the test reads back itself.
class CollisionNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    vur::ziz::WorldContainer& W() { return world->World(); }
    std::uint32_t TokenOf(const GameObject* o) { return Engine::World::Objects::TokenOf(o); }
    // The quad spans -5 to 5 in x and y at height 0, so casts straight down at (1, 1) strike its
    // inside, well away from an edge.
    GameObject& Floor10() {
        return StaticCollider(*world, MeshBuilder().Quad({-5, -5, 0}, {5, 5, 0}).Build());
    }
    // A listed object with an own box (entry 0) and an own sphere (entry 1) in channels 0 and 1.
    GameObject& Shaped(Collision::ShapeSet** out = nullptr) {
        GameObject& o = world->Object(Flags::Hierarchy).At(0, 0, 0).Enter().Get();
        // The box runs from corner (0, 0, 0) to corner (2, 2, 2), so its centre is (1, 1, 1),
        // while the sphere is centred on the object's origin.
        Collision::ShapeSet& set = GiveShapes(o, {BoxShape({0, 0, 0}, {2, 2, 2}), SphereShape({0, 0, 0}, 1)});
        GiveOwnShape(set, 0, set.resource->entries[0]);
        GiveOwnShape(set, 1, set.resource->entries[1]);
        if (out)
            *out = &set;
        return o;
    }
    // The offset counts bytes, not slots: the second int of a list that starts at 256 is at 260.
    static std::int32_t LocalInt(std::uint32_t offset) {
        std::int32_t v;
        std::memcpy(&v, AI::LocalsArena + offset, 4);
        return v;
    }
};

TEST_F(CollisionNativesTest, CastRayHitsTheFloorInModesZeroToFiveAndNothingOtherwise) {
    GameObject& floor = Floor10();
    GameObject& caster = Plain();
    struct Case {
        Vec3 dir;
        int mode;
        bool hits;
    };
    // The ray reaches exactly as far as its direction is long. From height 2, a direction of -4
    // ends at -2 and crosses the floor, while -1 stops at height 1 and misses. Modes 7 and -1 lie
    // on either side of the accepted range, and a zero direction has nothing to follow.
    const Case cases[] = {
        {{0, 0, -4}, 1, true}, {{0, 0, -4}, 5, true}, {{0, 0, -4}, 7, false},
        {{0, 0, -4}, -1, false}, {{0, 0, 0}, 1, false}, {{0, 0, -1}, 1, false},
    };
    for (const Case& c : cases) {
        Completes(Vectors({{1, 1, 2}, c.dir}) + PartsFilter + Int(c.mode) + "lib 11010", &caster);
        EXPECT_EQ(BitsAt(0), c.hits ? TokenOf(&floor) : 0u) << "mode " << c.mode << " dir z " << c.dir.z;
    }
    // The last hit is the world's: its point and normal read back.
    Completes(Vectors({{1, 1, 2}, {0, 0, -4}}) + PartsFilter + Int(1) + "lib 11010", &caster);
    // This native takes no arguments and reads what the last cast left behind, so it must follow a
    // cast that hit. The loop above ended on a miss, which is why the cast is made again first.
    Completes("lib 11011", &caster);
    // The ray drops 4 units from height 2, so it meets the floor halfway, at (1, 1, 0).
    ExpectNear(VecAt(0), {1, 1, 0});
    Completes("lib 11012", &caster);
    ExpectNear(VecAt(0), {0, 0, 1});

    // The swept-sphere cast from start to end: mode 6 casts nothing.
    Completes(Vectors({{1, 1, 2}, {1, 1, -2}}) + Float(0.5f) + PartsFilter + Int(2) + "lib 11009", &caster);
    EXPECT_EQ(BitsAt(0), TokenOf(&floor));
    // Only the mode differs from the call that has just hit, so the empty answer comes from the
    // mode and not from the path or the filter.
    Completes(Vectors({{1, 1, 2}, {1, 1, -2}}) + Float(0.5f) + PartsFilter + Int(6) + "lib 11009", &caster);
    EXPECT_EQ(BitsAt(0), 0u);
}

TEST_F(CollisionNativesTest, TheSizedCastTakesTenArgumentsInTheThirdGameAndEightBefore) {
    GameObject& floor = Floor10();
    GameObject& caster = Plain();
    // The cast is made among an object's contact partners, so the floor has to be listed here
    // before it can be hit.
    caster.contacts = {&floor};
    // These are the eight arguments of the short form: two vectors, three filter ints, one int and
    // two floats. The int after the filter is the place of the ignored object, here 0 for none.
    const std::string common = Vectors({{1, 1, 2}, {0, 0, -4}}) + PartsFilter + Int(0) + Float(-1) + Float(-1);
    for (const int game : {0, 1}) {
        InGame(game);
        Completes(common + "lib 18023", &caster);
        EXPECT_EQ(BitsAt(0), TokenOf(&floor)) << "game " << game;
    }
    InGame(2);
    // The third game's form puts the token of the object whose partners are searched in front and
    // one more int at the end, which makes ten arguments.
    Completes(Token(&caster) + common + Int(0) + "lib 18023", &caster);
    EXPECT_EQ(BitsAt(0), TokenOf(&floor));
    // Among the partners of an object without the floor among them, nothing is hit.
    GameObject& lonely = Plain();
    Completes(Token(&lonely) + common + Int(0) + "lib 18023", &caster);
    EXPECT_EQ(BitsAt(0), 0u);
    // The ignored object is never hit.
    Completes(Token(&caster) + Vectors({{1, 1, 2}, {0, 0, -4}}) + PartsFilter + Token(&floor) + Float(-1) +
                  Float(-1) + Int(0) + "lib 18023",
              &caster);
    // The object searched is again the caster, which does have the floor as a partner; the miss
    // comes from the floor's token in the ignored object's place.
    EXPECT_EQ(BitsAt(0), 0u);
}

TEST_F(CollisionNativesTest, TheSphereQueryCountsEveryTouchingElementAndWritesUpToMax) {
    GameObject& two = world->Object(ShownObject).At(0, 0, 0).Box({-2, -2, -2}, {2, 2, 2}).State(0x2 | 0x40000).Get();
    // The two boxes meet at x = 0, so a sphere centred on that plane touches both. One object
    // therefore counts twice, and its token is written twice.
    GiveParts(two, {&BoxPart({-1, -1, -1}, {0, 1, 1}), &BoxPart({0, -1, -1}, {1, 1, 1})});
    GameObject& far = world->Object(ShownObject).At(20, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).State(0x2 | 0x40000).Get();
    // The second object is 20 units away, far outside the radius of 1, so a count above 2 would
    // mean that the distance was not tested.
    GiveParts(far, {&BoxPart({-1, -1, -1}, {1, 1, 1})});
    W().AddObject(&two, true);
    W().AddObject(&far, true);
    GameObject& self = Plain();

    struct Case {
        int max;
        std::int32_t count;
        int written;
    };
    // The maximum limits only the writing: with room for none, one or eight tokens the count stays
    // 2, while 0, 1 and 2 slots are filled.
    for (const Case c : {Case{0, 2, 0}, Case{1, 2, 1}, Case{8, 2, 2}}) {
        // Clearing the slots before each case keeps tokens of the case before from passing for new
        // ones, and lets an unwritten slot read 0.
        std::memset(AI::LocalsArena + 256, 0, 16);
        Completes("local int 256\n " + Vectors({{0, 0, 0.5f}}) + Float(1) + PartsFilter + Int(0) + Int(c.max) +
                      "lib 11039",
                  &self);
        EXPECT_EQ(IntAt(0), c.count) << "max " << c.max;
        // Three slots are checked for two hits, so with a maximum of 8 the third shows that
        // nothing is written past the last hit.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(LocalInt(256 + 4 * i)), i < c.written ? TokenOf(&two) : 0u)
                << "max " << c.max << " slot " << i;
    }
}

TEST_F(CollisionNativesTest, AScriptArrayBoundsWhatTheQueriesWriteButNotTheCountTheyPush) {
    GameObject& two = world->Object(ShownObject).At(0, 0, 0).Box({-2, -2, -2}, {2, 2, 2}).State(0x2 | 0x40000).Get();
    GiveParts(two, {&BoxPart({-1, -1, -1}, {0, 1, 1}), &BoxPart({0, -1, -1}, {1, 1, 1})});
    W().AddObject(&two, true);
    GameObject& b = Plain();
    GameObject& c = Plain();
    AI::Instance& script = Script(Karnwick::Testing::VariableSetWriter().Int(0x51, 0).Int(0x52, 0));
    GameObject& self = Scripted(script);
    // Two contacts with different partners give the partner query two answers, one more than the
    // variable can hold.
    AddContact(W(), &self, &b, Wall, {1, 0, 0});
    AddContact(W(), &self, &c, Wall, {1, 0, 0});
    // A one-int variable (the first): only its own int is written.
    SetInt(script, 4, 77);
    // The maximum passed is 8, so the limit of one written token can come only from the size of
    // the script variable.
    ASSERT_EQ(Call("var int 4\n " + Vectors({{0, 0, 0.5f}}) + Float(1) + PartsFilter + Int(0) + Int(8) +
                       "lib 11039",
                   &self, &self, &script),
              AI::Status::Completed);
    EXPECT_EQ(IntAt(0), 2) << "every hit counts";
    EXPECT_EQ(static_cast<std::uint32_t>(IntVar(script, 4)), TokenOf(&two));
    // The marker is put back, otherwise the token left by the sphere query could be taken for a
    // result of the next call.
    SetInt(script, 4, 77);
    ASSERT_EQ(Call("var int 4\n " + Int(8) + Int(0) + "lib 11048", &self, &self, &script), AI::Status::Completed);
    // Unlike the sphere query, this native pushes the number it wrote: the object has two
    // partners, but only the first fits, so the answer is 1.
    EXPECT_EQ(IntAt(0), 1) << "partners written";
    EXPECT_EQ(static_cast<std::uint32_t>(IntVar(script, 4)), TokenOf(&b));
}

TEST_F(CollisionNativesTest, ASegmentSweptSinceThePreviousStepHitsTheShapesItCrossed) {
    GameObject& target = world->Object(Flags::Hierarchy).At(0, 0, 0).Get();
    GiveShapes(target, {SphereShape({0, 0, 0}, 0.5f)});
    W().AddObject(&target, true);
    Collision::ShapeSet* set = nullptr;
    GameObject& blade = Shaped(&set);
    // The position is written straight into the matrix, so the flag that goes with it has to be
    // set by hand too, here and for the previous transform below.
    blade.worldTransform.matrix.SetTranslation({2, 0, 0});
    blade.worldTransform.flags.hasTranslation = 1;
    struct Case {
        Vec3 previous;
        std::int32_t hits;
    };
    // The blade now stands at x = 2 and the target sphere covers -0.5 to 0.5. Coming from -2 the
    // segment sweeps across it; from 2 it has not moved, and from 3 it sweeps only the stretch
    // from 3 to 2, so both miss.
    for (const Case c : {Case{{-2, 0, 0}, 1}, Case{{2, 0, 0}, 0}, Case{{3, 0, 0}, 0}}) {
        set->previousTransform.matrix.SetTranslation(c.previous);
        set->previousTransform.flags.hasTranslation = 1;
        std::memset(AI::LocalsArena + 256, 0, 8);
        Completes("local int 256\n " + Int(4) + Vectors({{0, 0, -1}, {0, 0, 1}}) + Int(0) + "int 0\n int 0\n int 15\n lib 11044",
                  &blade);
        // The blade has a box and a sphere of its own close to the segment, yet the expected
        // counts leave them out.
        EXPECT_EQ(IntAt(0), c.hits) << c.previous.x;
        EXPECT_EQ(static_cast<std::uint32_t>(LocalInt(256)), c.hits ? TokenOf(&target) : 0u);
    }
}

TEST_F(CollisionNativesTest, AHitShapeTouchesAQuadOrItsDegenerateSegment) {
    GameObject& o = world->Object(Flags::Hierarchy).At(10, 0, 0).Enter().Get();
    // Shape 0 is the small sphere and shape 1 the larger box. With the object at x = 10 they cover
    // 9.5 to 10.5 and 9 to 11, and the points of the cases are given in world space.
    GiveShapes(o, {SphereShape({0, 0, 0}, 0.5f), BoxShape({-1, -1, -1}, {1, 1, 1})});
    struct Case {
        Vec3 p1, p2, p3, p4;
        int shape;
        std::int32_t touches;
    };
    // A quad at height 0 cuts through the sphere and one at height 3 passes above it. Height 0.9
    // is outside the sphere's radius of 0.5 but inside the box, so that case depends on the shape
    // index. Index 5 is past the two shapes and touches nothing.
    const Case cases[] = {
        {{9, -1, 0}, {11, -1, 0}, {9, 1, 0}, {11, 1, 0}, 0, 1},
        {{9, -1, 3}, {11, -1, 3}, {9, 1, 3}, {11, 1, 3}, 0, 0},
        // Four equal points test the segment p1-p4, which has no length: nothing.
        {{10.2f, 0, 0}, {10.2f, 0, 0}, {10.2f, 0, 0}, {10.2f, 0, 0}, 0, 0},
        // p1 = p2: the segment p1-p4 through the sphere.
        {{9, 0, 0}, {9, 0, 0}, {9, 1, 5}, {11, 0, 0}, 0, 1},
        {{9, -1, 0.9f}, {11, -1, 0.9f}, {9, 1, 0.9f}, {11, 1, 0.9f}, 1, 1},
        {{9, -1, 0}, {11, -1, 0}, {9, 1, 0}, {11, 1, 0}, 5, 0},
    };
    for (const Case& c : cases) {
        // No object is current here: the native finds the shapes through the token alone.
        Completes(Vectors({c.p1, c.p2, c.p3, c.p4}) + Token(&o) + Int(c.shape) + "lib 11054", nullptr);
        EXPECT_EQ(IntAt(0), c.touches) << c.p1.x << " " << c.p1.z << " shape " << c.shape;
    }
}

TEST_F(CollisionNativesTest, ContactsReadByHandleAndByKind) {
    GameObject& self = Plain();
    GameObject& b = Plain();
    GameObject& c = Plain();
    // The second of the four bytes is the one read as byte B, 9 here. The last two form the
    // surface word with the low byte first, so 0x34, 0x12 gives 0x1234.
    Collision::SurfaceRecord stone{0x11, {7, 9, 0x34, 0x12}, 0};
    // A word of 0xFFFF stands for none and is pushed as -1.
    Collision::SurfaceRecord mud{0x22, {1, 2, 0xFF, 0xFF}, 0};
    // The order of these three calls fixes the handles: a handle is 0x80000000 plus the index in
    // the list, so this contact is 0x80000000 and the last one 0x80000002. The object is A in the
    // first contact and B in the other two, which decides who the partner is and which way the
    // normal points.
    AddContact(W(), &self, &b, Floor, {0, 0, 1}, {1, 2, 3}, &stone);
    AddContact(W(), &c, &self, Wall, {1, 0, 0}, {4, 5, 6});
    AddContact(W(), &b, &self, Wall, {0, 1, 0}, {7, 8, 9}, &mud);

    struct IntCase {
        const char* what;
        std::string call;
        std::int32_t expected;
    };
    // An argument with the top bit set is a handle; otherwise it is a mask of kinds, and the first
    // matching contact is taken. The search by surface matches bits: 0x22 shares 0x20 with the
    // mask, so the third contact is found. Mask 0x01 fits only the surface of the floor contact,
    // which is no wall, so the answer is -1.
    const IntCase ints[] = {
        {"surface of the third contact by handle", Int(static_cast<std::int32_t>(0x80000002u)) + "lib 11014", 0x22},
        {"surface of the first floor contact", Int(Floor) + "lib 11014", 0x11},
        {"surface past the list", Int(static_cast<std::int32_t>(0x80000009u)) + "lib 11014", 0},
        {"surface byte B", Int(Floor) + "lib 11045", 9},
        {"surface word", Int(Floor) + "lib 11038", 0x1234},
        {"surface word none", Int(static_cast<std::int32_t>(0x80000002u)) + "lib 11038", -1},
        {"contact by surface", Int(Wall) + Int(0x20) + "lib 11041", static_cast<std::int32_t>(0x80000002u)},
        {"no contact by surface", Int(Wall) + Int(0x01) + "lib 11041", -1},
        {"has a wall contact", Int(Wall) + "lib 11007", 1},
        {"has no ceiling contact", Int(0x100000) + "lib 11007", 0},
    };
    for (const IntCase& k : ints) {
        Completes(k.call, &self);
        EXPECT_EQ(IntAt(0), k.expected) << k.what;
    }

    Completes(Int(Floor) + "lib 11013", &self);
    EXPECT_EQ(BitsAt(0), TokenOf(&b)) << "the floor contact's partner";
    Completes(Int(static_cast<std::int32_t>(0x80000001u)) + "lib 11013", &self);
    EXPECT_EQ(BitsAt(0), TokenOf(&c)) << "a handle whose B is the object gives A";
    Completes(Int(static_cast<std::int32_t>(0x80000005u)) + "lib 11013", &self);
    EXPECT_EQ(BitsAt(0), 0u) << "a handle past the list";
    Completes(Int(Wall) + "lib 11029", &self);
    ExpectNear(VecAt(0), {4, 5, 6});
    // The first wall contact stores (1, 0, 0), but the object is its B, so the normal comes back
    // reversed.
    Completes(Int(Wall) + "lib 11008", &self);
    ExpectNear(VecAt(0), {-1, 0, 0});

    // The contact along an axis: the object is B, so the normal is turned round; out is cleared first.
    Completes(Int(Wall) + Vectors({{0, 1, 0}}) + Float(0.5f) + "local vec3 256\n lib 11040", &self);
    EXPECT_EQ(IntAt(0), 1);
    Vec3 out;
    std::memcpy(&out, AI::LocalsArena + 256, sizeof out);
    ExpectNear(out, {0, -1, 0});
    // No wall contact has a part along z. The local still holds (0, -1, 0) from the call before,
    // so reading zeros shows that the native cleared it.
    Completes(Int(Wall) + Vectors({{0, 0, 1}}) + Float(0.5f) + "local vec3 256\n lib 11040", &self);
    EXPECT_EQ(IntAt(0), 0);
    std::memcpy(&out, AI::LocalsArena + 256, sizeof out);
    ExpectNear(out, {0, 0, 0});

    // Partners with any-bit matching, each token once; the points of the same contacts.
    std::memset(AI::LocalsArena + 256, 0, 64);
    // A kind mask of 0 takes contacts of every kind here. The object b appears in the first and
    // the third contact but is written once, so the count is 2.
    Completes("local int 256\n " + Int(8) + Int(0) + "lib 11048", &self);
    EXPECT_EQ(IntAt(0), 2);
    EXPECT_EQ(static_cast<std::uint32_t>(LocalInt(256)), TokenOf(&b));
    EXPECT_EQ(static_cast<std::uint32_t>(LocalInt(260)), TokenOf(&c));
    // Points are read for the wall kind only, so the floor contact's (1, 2, 3) is left out and the
    // two others keep their list order.
    Completes("local int 256\n " + Int(2) + Int(Wall) + "lib 11051", &self);
    EXPECT_EQ(IntAt(0), 2);
    Vec3 points[2];
    std::memcpy(points, AI::LocalsArena + 256, sizeof points);
    ExpectNear(points[0], {4, 5, 6});
    ExpectNear(points[1], {7, 8, 9});
}

TEST_F(CollisionNativesTest, TheAverageNormalFallsBackToTheFirstContactWhenTheNormalsCancel) {
    GameObject& self = Plain();
    GameObject& other = Plain();
    AddContact(W(), &self, &other, Floor, {0, 0, 1});
    AddContact(W(), &self, &other, Floor, {0, 0, -1});
    // The two normals add up to zero, which has no direction, so the normal of the first contact
    // is given instead.
    Completes(Int(Floor) + "lib 11135", &self);
    ExpectNear(VecAt(0), {0, 0, 1});
    AddContact(W(), &self, &other, Floor, {1, 0, 0});
    Completes(Int(Floor) + "lib 11135", &self);
    // With the third contact the sum is (1, 0, 0). The answer has length 1, where a plain average
    // over three contacts would have length a third.
    ExpectNear(VecAt(0), {1, 0, 0});
}

TEST_F(CollisionNativesTest, TheFacingContactIsTheWallContactMostAgainstTheDirectionBeyondTheBias) {
    GameObject& self = Plain();
    GameObject& other = Plain();
    struct Case {
        std::vector<float> dots;
        float bias;
        std::int32_t index; // -1: none
    };
    // The direction is (1, 0, 0), so each listed number is the dot product of normal and
    // direction. A contact counts when that is at or below minus the bias: with 0.5, -0.3 is not
    // enough and -0.5 just is. Among those that count the lowest wins, so -0.6 beats -0.5.
    const Case cases[] = {
        {{0.2f, -0.3f}, 0.0f, 1},
        {{0.2f}, 0.0f, -1},
        {{-0.3f}, 0.5f, -1},
        {{-0.3f, -0.5f}, 0.5f, 1},
        {{-0.6f, -0.5f}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        // The contacts of the case before, with its superseded one, would otherwise stay in the
        // list and shift the indices.
        W().contacts.clear();
        for (const float d : c.dots)
            AddContact(W(), &self, &other, Wall, {d, 0, 0});
        AddContact(W(), &self, &other, Wall | 0x1000, {-1, 0, 0}); // superseded: never taken
        // This fills the local with -1, so the 0 expected when nothing is found must have been
        // written by the native.
        std::memset(AI::LocalsArena + 256, 0xFF, 4);
        Completes(Vectors({{1, 0, 0}}) + Float(c.bias) + "local int 256\n lib 11133", &self);
        // The index alone cannot tell none from the first contact, since both give 0; the pushed
        // token can.
        EXPECT_EQ(BitsAt(0), c.index < 0 ? 0u : TokenOf(&other)) << "bias " << c.bias;
        EXPECT_EQ(LocalInt(256), c.index < 0 ? 0 : c.index) << "bias " << c.bias;
    }
}

TEST_F(CollisionNativesTest, WithoutACurrentWorldTheContactNativesGiveTheirEmptyResults) {
    GameObject& self = Plain();
    GameObject& other = Plain();
    AddContact(W(), &self, &other, Floor, {0, 0, 1}, {1, 1, 1});
    Engine::World::SessionState& session = Engine::World::Session();
    // The session outlives this test's change, so the pointer is kept and put back once the last
    // native has run.
    vur::ziz::WorldContainer* const saved = session.currentWorld;
    session.currentWorld = nullptr;
    struct Case {
        const char* call;
        std::int32_t expected;
    };
    // The empty answer depends on the native: the search by surface gives -1, because its result
    // is a handle, and the others give 0.
    const Case cases[] = {{"int 64\n int -1\n lib 11041", -1},
                          {"int 64\n lib 11013", 0},
                          {"int 64\n lib 11014", 0},
                          {"int 64\n lib 11007", 0}};
    for (const Case& c : cases) {
        Completes(c.call, &self);
        EXPECT_EQ(IntAt(0), c.expected) << c.call;
    }
    Completes("int 64\n lib 11029", &self);
    session.currentWorld = saved;
    ExpectNear(VecAt(0), {0, 0, 0});
}

TEST_F(CollisionNativesTest, ChannelShapesMoveResizeAndReadOnlyWhenTheRecordQualifies) {
    Collision::ShapeSet* set = nullptr;
    GameObject& o = Shaped(&set);
    // Channel 5 is left without a shape, for the cases below that ask about such a channel.
    set->resource->slots[5] = 255;

    // Moving sets the centre and keeps the size: the box of side 2 ends up from 4 to 6 on each
    // axis.
    Completes(Int(0) + Vectors({{5, 5, 5}}) + "lib 11150", &o);
    ExpectNear(set->alternatives[0].BoxMin(), {4, 4, 4});
    ExpectNear(set->alternatives[0].BoxMax(), {6, 6, 6});
    // A sphere takes its radius from the first component only; 7 and 9 change nothing, and the
    // centre stays.
    Completes(Int(1) + Vectors({{3, 7, 9}}) + "lib 11151", &o);
    EXPECT_FLOAT_EQ(set->alternatives[1].Radius(), 3.0f);
    ExpectNear(set->alternatives[1].Centre(), {0, 0, 0});
    // A box takes the vector as its full sides and keeps its centre of 5, so sides 1, 2 and 4 give
    // a lowest corner of (4.5, 4, 3).
    Completes(Int(0) + Vectors({{1, 2, 4}}) + "lib 11151", &o);
    ExpectNear(set->alternatives[0].BoxMin(), {4.5f, 4, 3});
    Completes(Int(0) + "lib 11153", &o);
    EXPECT_FLOAT_EQ(FloatAt(0), 4.0f);
    // Stores 77 as the channel's value, which the first case below reads back.
    Completes(Int(0) + Int(77) + "lib 11183", &o);

    struct Case {
        const char* what;
        std::string call;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"value of an own shape", Int(0) + "lib 11152", 77},
        {"value of a channel without shape", Int(5) + "lib 11152", -1},
        {"channel 16", Int(16) + "lib 11160", 0},
        {"channel 1 has a shape", Int(1) + "lib 11160", 1},
        {"channel 5 has none", Int(5) + "lib 11160", 0},
        {"channel mask", "lib 11301", 0x3},
    };
    for (const Case& c : cases) {
        Completes(c.call, &o);
        EXPECT_EQ(IntAt(0), c.expected) << c.what;
    }

    // Set wins over clear; bits above 15 stay.
    set->usedSlotMask = 0x10003;
    // The first argument sets and the second clears. From 0x3, clearing 0x15 leaves 0x2 and
    // setting 0x14 gives 0x16; bits 2 and 4 are in both and end up set. The bit at 0x10000 is not
    // touched.
    Completes(Int(0x14) + Int(0x15) + "lib 11300", &o);
    EXPECT_EQ(set->usedSlotMask, 0x10016u);

    // Without flag 0x200 or 0x400 the channel value reads 0 and nothing moves.
    o.flagWord &= ~(Flags::ShapeInstance | Flags::ShapeInstanceB);
    Completes(Int(0) + "lib 11152", &o);
    EXPECT_EQ(IntAt(0), 0);
    Completes(Int(0) + Vectors({{0, 0, 0}}) + "lib 11150", &o);
    // The box still ends where the resize left it, at 5 plus half of each side, so the move to the
    // origin was ignored.
    ExpectNear(set->alternatives[0].BoxMax(), {5.5f, 6, 7});
}

TEST_F(CollisionNativesTest, AnObjectRestsWhileItStaysWithinATenThousandthAndItsBodyIsStill) {
    GameObject& bare = Plain();
    Completes("lib 11185", &bare);
    EXPECT_EQ(IntAt(0), 1) << "no hit-shape record";
    Collision::ShapeSet* set = nullptr;
    GameObject& o = Shaped(&set);
    struct Case {
        Vec3 previous;
        std::int32_t resting;
    };
    // The object stands at the origin, so the previous position is also the distance moved:
    // 0.00005 is below the limit of 0.0001 and counts as resting, 0.001 is above it.
    for (const Case c : {Case{{0, 0, 0}, 1}, Case{{0, 0, 0.00005f}, 1}, Case{{0.001f, 0, 0}, 0}}) {
        Completes(Vectors({c.previous}) + "lib 11115", &o);
        Completes("lib 11185", &o);
        EXPECT_EQ(IntAt(0), c.resting) << c.previous.x << " " << c.previous.z;
    }
}

TEST_F(CollisionNativesTest, TheHitShapeSwitchGatesTheCopyOfAnotherTransform) {
    InGame(2);
    Collision::ShapeSet* set = nullptr;
    GameObject& o = Shaped(&set);
    GameObject& other = world->Object(Flags::Hierarchy).At(3, 4, 5).Enter().Get();
    // The switch is still off, so this call completes but leaves the previous transform at the
    // origin. The same call copies (3, 4, 5) once the switch is on.
    Completes(Token(&other) + "lib 11119", &o);
    ExpectNear(set->previousTransform.matrix.Translation(), {0, 0, 0});
    Completes(Int(0x2000) + Int(0) + "lib 11120", &o);
    // Bit 0x2000 of the first argument is the one that turns on entry 3 of the switches.
    EXPECT_EQ(set->switches[3], 1);
    Completes(Token(&other) + "lib 11119", &o);
    ExpectNear(set->previousTransform.matrix.Translation(), {3, 4, 5});
}

} // namespace
