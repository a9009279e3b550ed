/*
 * Checks filters, point and volume tests, token lists and shape searches on small hand-built
 * worlds. A test makes a WorldBuilder, shapes objects through the builder it returns, sometimes
 * patches raw fields afterwards, and then calls the function under test. Several tables build a
 * new world for each row, so no state carries over between rows. The contact tests share
 * ContactWorld, whose querying object q stands at the origin, and compare the returned tokens with
 * those of the expected objects, order included. Many coordinates sit on or just beside a
 * boundary, which pins whether a comparison is strict.
 */
#include "collision/queries/ObjectQueries.h"

#include "support/CollisionBuilders.h"
#include "support/VectorExpect.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Engine::Collision::Vec3;
using vur::ziz::GameObject;
using namespace Karnwick::Testing;
namespace C = Engine::Collision;

constexpr std::uint32_t ListedAndEnabled = 0x3; // state value bits 0 and 1
constexpr std::uint32_t AllBits = 0xFFFFFFFF;

// Kinds 0 to 5 pass on one shared bit, while the same kind plus 10 needs the whole of a: flags
// 0x10 against a = 0x30 fail kind 10 because 0x20 is missing. So kind 5 refuses even AllBits when
// no option bit is set, yet kind 15 passes with a = 0. An a of all ones is an exception that
// passes clear bits for kinds 1, 3 and 11, though kind 3 still needs flag 0x2000. Kinds 6, 9 and
// 16 lie outside both ranges and fail with every bit set.
TEST(CollisionQueries, MatchesQueryFilterByKind) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t state;
        std::uint32_t a, b, k;
        bool passes;
    };
    const Case cases[] = {
        {"kind 0: a bit shared, none of b", 0x10, 0, 0x10, 0x20, 0, true},
        {"kind 0: a bit of b too", 0x30, 0, 0x10, 0x20, 0, false},
        {"kind 0: no bit of a", 0x40, 0, 0x10, 0x20, 0, false},
        {"kind 10: every bit of a", 0x30, 0, 0x30, 0, 10, true},
        {"kind 10: one bit of a missing", 0x10, 0, 0x30, 0, 10, false},
        {"kind 1: a state bit", 0, 0x5, 0x4, 0, 1, true},
        {"kind 1: a = -1 passes clear state bits", 0, 0, AllBits, 0, 1, true},
        {"kind 1: only the low byte", 0, 0x100, 0x100, 0, 1, false},
        {"kind 11: all state bits", 0, 0x5, 0x5, 0, 11, true},
        {"kind 11: a = -1 passes clear state bits", 0, 0, AllBits, 0, 11, true},
        {"kind 2 without the category block", 0x2000, 0, AllBits, 0, 2, false},
        {"kind 3 without a behaviour block", 0, 0, AllBits, 0, 3, false},
        {"kind 3: a = -1 passes an empty bit word", 0x2000, 0, AllBits, 0, 3, true},
        {"kind 5: no option bits meet a", 0, 0, AllBits, 0, 5, false},
        {"kind 15: an empty a is always met", 0, 0, 0, 0, 15, true},
        {"kind 6", AllBits, 0, AllBits, 0, 6, false},
        {"kind 9", AllBits, 0, AllBits, 0, 9, false},
        {"kind 16", AllBits, 0, AllBits, 0, 16, false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        GameObject& o = world.Object().State(c.state);
        // Assigned after the builder calls, so the word holds exactly the row's flags whatever the
        // builder put there.
        o.flagWord = c.flags;
        EXPECT_EQ(C::MatchesQueryFilter(o, c.a, c.b, c.k), c.passes) << c.name;
    }
}

// Kinds 2 and 12 read category word 0, kinds 4 and 14 word 1, and kinds 3 and 13 the packed
// behaviour word. Flag 0x40 opens the category words and 0x2000 the packed word, each
// independently of the other.
TEST(CollisionQueries, CategoryWordsAndTheBitWordNeedTheirBlocks) {
    WorldBuilder world;
    GameObject& o = world.Object(0x2000 | 0x40);
    o.categoryWords[0] = 0x12;
    o.categoryWords[1] = 0x300;
    o.behaviour.packed = 0x2005; // a 13-bit value of 5 and the first single bit
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x2, 0, 2));
    // Word 0 is 0x12, so a = 0x2 matches, but b = 0x10 is present as well and vetoes the match.
    EXPECT_FALSE(C::MatchesQueryFilter(o, 0x2, 0x10, 2));
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x12, 0, 12));
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x100, 0, 4));
    // 0x301 asks for bit 0 on top of 0x300, which word 1 lacks, so the kind that needs all bits
    // fails.
    EXPECT_FALSE(C::MatchesQueryFilter(o, 0x301, 0, 14));
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x2000, 0, 3));
    // 0x2004 combines bit 2 of the low value 5 with bit 13, so the mask is held against the packed
    // word as a whole, not against its separate fields.
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x2004, 0, 13));
    EXPECT_FALSE(C::MatchesQueryFilter(o, 0x4000, 0, 3));
    // Only the flag goes; word 0 still holds 0x12. The refusal below therefore comes from the flag
    // and not from the data.
    o.flagWord &= ~0x40u;
    EXPECT_FALSE(C::MatchesQueryFilter(o, 0x2, 0, 2)) << "the category block is gone";
    EXPECT_TRUE(C::MatchesQueryFilter(o, 0x2000, 0, 3));
}

// The volume forms treat their boundaries differently. A sphere, a box face and a cylinder's top
// exclude a point that lies exactly on them, while a cylinder's side includes it. For the sphere
// offset by (1, 0, 0) the centre is (11, 0, 0): x = 11.9 is 0.9 away and inside, x = 12 is exactly
// the radius away and outside. With strict comparisons a radius of 0 or a box flat on z holds no
// point, not even its own centre.
TEST(CollisionQueries, ContainsPointByVolumeForm) {
    struct Case {
        const char* name;
        std::function<void(ObjectBuilder&)> shape;
        Vec3 point; // the object is at (10, 0, 0)
        bool inside;
    };
    const Case cases[] = {
        {"inside a sphere",
         [](ObjectBuilder& o) {
             o.Sphere({1, 0, 0}, 1);
         },
         {11.9f, 0, 0},
         true},
        {"on a sphere",
         [](ObjectBuilder& o) {
             o.Sphere({1, 0, 0}, 1);
         },
         {12, 0, 0},
         false},
        {"a sphere of radius 0",
         [](ObjectBuilder& o) {
             o.Sphere({0, 0, 0}, 0);
         },
         {10, 0, 0},
         false},
        {"inside a cylinder",
         [](ObjectBuilder& o) {
             o.Cylinder({0, 0, 0}, 1, 2);
         },
         {10.5f, 0.5f, 1.9f},
         true},
        {"on a cylinder's top",
         [](ObjectBuilder& o) {
             o.Cylinder({0, 0, 0}, 1, 2);
         },
         {10, 0, 2},
         false},
        {"on a cylinder's side",
         [](ObjectBuilder& o) {
             o.Cylinder({0, 0, 0}, 1, 2);
         },
         {11, 0, 0},
         true},
        {"inside a box",
         [](ObjectBuilder& o) {
             o.Box({-1, -1, -1}, {1, 1, 1});
         },
         {10.9f, 0, 0},
         true},
        {"on a box face",
         [](ObjectBuilder& o) {
             o.Box({-1, -1, -1}, {1, 1, 1});
         },
         {11, 0, 0},
         false},
        {"a flat box",
         [](ObjectBuilder& o) {
             o.Box({-1, -1, 0}, {1, 1, 0});
         },
         {10, 0, 0},
         false},
    };
    for (const Case& c : cases) {
        WorldBuilder world;
        ObjectBuilder o = world.Object().At(10, 0, 0);
        c.shape(o);
        EXPECT_EQ(C::ContainsPoint(o, c.point), c.inside) << c.name;
    }
}

// The volume of +-5 holds every point tried here, so the two refusals can only come from the
// smaller local box. The rotation sends local x to world y: the offset (0, 2.5, 0) becomes local
// (2.5, 0, 0), within +-3, whereas (2.5, 0, 0) becomes local y = -2.5, beyond +-0.5.
TEST(CollisionQueries, ContainsPointUsesTheLocalBoxOfAnOrientedObject) {
    WorldBuilder world;
    GameObject& o = world.Object(0x80000)
                        .At(10, 0, 0)
                        .Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}})
                        .Box({-5, -5, -5}, {5, 5, 5});
    // Elements 0 to 2 of view are the minimum and 3 to 5 the maximum, giving +-3 on x and +-0.5 on
    // y and z.
    for (int i = 0; i < 3; ++i) {
        o.bounds.view[i] = i == 0 ? -3.0f : -0.5f;
        o.bounds.view[3 + i] = i == 0 ? 3.0f : 0.5f;
    }
    EXPECT_TRUE(C::ContainsPoint(o, {10, 2.5f, 0})) << "the long local x runs along world y";
    EXPECT_FALSE(C::ContainsPoint(o, {12.5f, 0, 0}));
    // Makes the maximum y equal to the minimum, -0.5, so the box has no extent on that axis.
    o.bounds.view[4] = o.bounds.view[1];
    EXPECT_FALSE(C::ContainsPoint(o, {10, 0, 0})) << "a local box flat on y";
}

// The test is of one point against one volume, not of two volumes against each other, so the
// answer depends on which object supplies which. In the rows b stands at (1, 1, 1), inside a's
// +-2, while b's own volume covers 11 to 12 on each axis and holds neither position.
TEST(CollisionQueries, VolumesOverlapPutsOnePositionIntoTheOtherVolume) {
    struct Case {
        const char* name;
        int game;
        bool swap;
        bool overlap;
    } cases[] = {
        // a has a box volume, b sits inside it; b's volume is far off its position.
        {"second game: b's position in a's volume", 1, false, true},
        {"second game, swapped: b's position in b's volume", 1, true, false},
        {"first game: b's position in a's box", 0, false, true},
        {"first game, swapped: a's position in b's box", 0, true, false},
    };
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        GameObject& a = world.Object().State(ListedAndEnabled).Box({-2, -2, -2}, {2, 2, 2});
        GameObject& b = world.Object().At(1, 1, 1).State(ListedAndEnabled).Box({10, 10, 10}, {11, 11, 11});
        EXPECT_EQ(C::VolumesOverlap(a, b, c.swap), c.overlap) << c.name;
    }
    // Both swapped rows above expect false, so they can't tell whose position is used. Here b's
    // box covers -2 to 2 in the world: it holds a's position at the origin but not b's own at -5,
    // so a true result needs a's position.
    WorldBuilder world(0);
    GameObject& a = world.Object().State(ListedAndEnabled).Box({-2, -2, -2}, {2, 2, 2});
    GameObject& b = world.Object().At(-5, -5, -5).State(ListedAndEnabled).Box({3, 3, 3}, {7, 7, 7});
    EXPECT_TRUE(C::VolumesOverlap(a, b, true)) << "first game, swapped: a's position in b's box";
    // Nothing moves, so this one cleared field is what turns the result.
    b.state.drawn = 0;
    EXPECT_FALSE(C::VolumesOverlap(a, b, true)) << "b not enabled";
}

// For a box the distance widens each axis by itself and the limit is included: 9 to 11 on x
// becomes 7.5 to 12.5, and y becomes +-2.5. The first point is a corner of that widened box, about
// 2.12 from the real one in a straight line, and still passes. A sphere is measured by true
// distance, with the limit excluded.
TEST(CollisionQueries, ObjectWithinDistance) {
    WorldBuilder world;
    GameObject& box = world.Object().At(10, 0, 0).Box({-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(C::ObjectWithinDistance(box, {12.5f, 2.5f, 0}, 1.5f)) << "per axis, not a distance";
    EXPECT_FALSE(C::ObjectWithinDistance(box, {12.6f, 0, 0}, 1.5f));
    GameObject& ball = world.Object().At(0, 10, 0).Scale(2, 2, 2).Sphere({1, 0, 0}, 1);
    // The centre offset is scaled to (2, 0, 0); the radius grows to 2.
    EXPECT_TRUE(C::ObjectWithinDistance(ball, {2, 12.4f, 0}, 0.5f));
    // The point is 2.5 from the scaled centre (2, 10, 0), exactly the radius 2 plus the distance
    // 0.5.
    EXPECT_FALSE(C::ObjectWithinDistance(ball, {2, 12.5f, 0}, 0.5f)) << "strictly below";
}

// Each mode bit switches on one reason to refuse: 0x2 for flags that meet the object's surface
// mask, 0x4 for flag 0x1000 and 0x8 for flag 0x200000. Surface 2 is thus refused under mode 0x4
// but allowed under 0x2. Surface 9 has no record in the table, which leaves nothing to refuse even
// with all three bits on.
TEST(CollisionQueries, SurfaceAllowedByModeBits) {
    WorldBuilder world;
    Engine::Collision::SurfaceTable& table = Surfaces({{1, 0x0004}, {2, 0x1000}, {3, 0x200000}, {4, 0}});
    CollisionPart& part = BoxPart({0, 0, 0}, {1, 1, 1});
    part.surfaceTable = &table;
    GameObject& o = world.Object();
    GiveShapes(o, {SphereShape({0, 0, 0}, 1)});
    // The mask belongs to the object's shape set and not to the part, so the set has to exist
    // before this line. Of the four surfaces only the first has flag 0x4.
    o.shapeSet->surfaceMask = 0x4;
    struct Case {
        std::uint32_t name, mode;
        bool allowed;
    } cases[] = {
        {1, 0x1, true},  {1, 0x2, false}, {1, 0x4, true}, {2, 0x4, false}, {2, 0x2, true},
        {3, 0x8, false}, {3, 0x6, true},  {4, 0xE, true}, {9, 0xE, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(C::SurfaceAllowed(part, c.name, o, c.mode), c.allowed) << c.name << " mode " << c.mode;
    part.surfaceTable = nullptr;
    // The same surface and mode were refused in the second row, so the missing table alone makes
    // the difference.
    EXPECT_TRUE(C::SurfaceAllowed(part, 1, o, 0x2)) << "no table";
}

// The index goes on counting after the array is full: five tokens are offered to a sink of two,
// two are stored and the index ends at 5. Code that reads the array back must therefore limit the
// index to the capacity first.
TEST(CollisionQueries, AppendTokenCountsBeyondTheCapacity) {
    WorldBuilder world;
    // The third element lies just past the capacity of 2, and its nonzero value would reveal a
    // write there.
    std::uint32_t tokens[3] = {0, 0, 0xAB};
    C::TokenSink sink{0, 2, tokens};
    std::vector<GameObject*> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(&world.Object().Get());
        C::AppendToken(sink, objects.back());
    }
    EXPECT_EQ(sink.index, 5u);
    EXPECT_EQ(tokens[0], Engine::World::Objects::TokenOf(objects[0]));
    EXPECT_EQ(tokens[1], Engine::World::Objects::TokenOf(objects[1]));
    EXPECT_EQ(tokens[2], 0xABu);
}

// A world with a querying object q (flag 0x400, a box entry at index 0 around its position) and others
// around it; q sits at the origin with a box volume of +-1.
struct ContactWorld {
    WorldBuilder world;
    // A pointer because the constructor body sets it, once world exists and can create objects.
    GameObject* q;

    explicit ContactWorld(int game = 1) : world(game) {
        q = &Add(
            {0, 0, 0},
            [](ObjectBuilder& o) {
                o.Box({-1, -1, -1}, {1, 1, 1});
            },
            true);
    }

    // An object at a position with a volume, listed and enabled; with an entry, flag 0x400 and a box
    // entry of +-0.5.
    GameObject& Add(Vec3 at, const std::function<void(ObjectBuilder&)>& volume, bool entry,
                    std::uint32_t flags = 0) {
        ObjectBuilder o = world.Object(flags).At(at.x, at.y, at.z).State(0x2);
        volume(o);
        if (entry)
            GiveShapes(o, {BoxShape({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})});
        return o.Enter();
    }

    // The default filter (all of no option bits) passes every object.
    std::vector<std::uint32_t> Query(std::uint8_t type, std::uint32_t capacity = 16, std::uint32_t a = 0,
                                     std::uint32_t k = 15) {
        // The vector's size is the capacity the query sees. Cutting it to the returned count
        // afterwards lets callers compare whole vectors without trailing zeros.
        std::vector<std::uint32_t> out(capacity, 0);
        const std::uint32_t n = C::QueryContactsByType(world.World(), *q, 0, type, a, 0, k, out);
        out.resize(n);
        return out;
    }
};

std::uint32_t Token(const GameObject& o) {
    return Engine::World::Objects::TokenOf(&o);
}

// The three objects separate the types by what they take from each side: position, volume centre,
// whole volume or entry. The entry of near spans -0.3 to 0.7 on x and so holds the origin. The
// volume of shifted spans -0.2 to 0.2 around the origin although its position is 3 away, so only
// types that use the others' volumes against q's entry find it. Type 252 never looks at q's place,
// which is why far is found from 20 away while shifted, outside its own volume, is not.
TEST(CollisionQueries, QueryContactsByTypeTestsEachType) {
    ContactWorld w;
    const auto unitBox = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
    // near: an object with an entry whose position lies in q's entry and whose entry holds q's position.
    GameObject& near = w.Add({0.2f, 0, 0}, unitBox, true);
    // shifted: no entry, its position outside q's entry, its volume's centre inside it.
    GameObject& shifted = w.Add(
        {3, 0, 0},
        [](ObjectBuilder& o) {
            o.Box({-3.2f, -1, -1}, {-2.8f, 1, 1});
        },
        false);
    // far: an entry, nothing near.
    GameObject& far = w.Add({20, 0, 0}, unitBox, true);
    struct Case {
        std::uint8_t type;
        std::vector<const GameObject*> found;
    } cases[] = {
        {238, {&near}},           // the others' entries hold q's volume centre
        {239, {&near, &shifted}}, // q's entry holds the others' volume centres
        {250, {&near}},           // the others' entries hold q's position
        {251, {&near}},           // q's entry holds the others' positions
        {252, {&near, &far}},     // swapped, later games: each other's position in its own volume
        {253, {&near}},           // the others' positions in q's volume
        {254, {&near}},           // the others' entries against q's volume
        {255, {&near, &shifted}}, // q's entry against the others' volumes
        {0, {&near}},             // q's entry 0 against the others' entry 0
    };
    // Whole vectors are compared, so the tokens must also come in the order in which the objects
    // were added.
    for (const Case& c : cases) {
        std::vector<std::uint32_t> expected;
        for (const GameObject* o : c.found)
            expected.push_back(Token(*o));
        EXPECT_EQ(w.Query(c.type), expected) << "type " << int(c.type);
    }
}

TEST(CollisionQueries, QueryContactsByTypeWritesNoMoreThanTheArrayHoldsOr255) {
    ContactWorld w;
    const auto unitBox = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
    // The positions repeat every ten objects between x = 0 and 0.09, so all 300 volumes overlap
    // q's entry and only a limit can shorten the result.
    for (int i = 0; i < 300; ++i)
        w.Add({0.01f * static_cast<float>(i % 10), 0, 0}, unitBox, false);
    EXPECT_EQ(w.Query(255, 4).size(), 4u);
    std::vector<std::uint32_t> out(400, 0);
    // The 255 among the arguments is the query type; the expected 255 is the cap on the count. The
    // query is called directly because Query would cut the vector and hide element 255.
    EXPECT_EQ(C::QueryContactsByType(w.world.World(), *w.q, 0, 255, 0, 0, 15, out), 255u);
    EXPECT_EQ(out[254] != 0, true);
    EXPECT_EQ(out[255], 0u) << "nothing beyond 255";
    EXPECT_TRUE(w.Query(255, 0).empty());
}

// Both added positions lie at +-0.5, inside q's volume of +-1. So does q's own position, which
// means that a count of 2 instead of 3 proves q is left out.
TEST(CollisionQueries, QueryContactsByTypeFiltersAndSkipsTheObjectItself) {
    ContactWorld w;
    const auto unitBox = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
    GameObject& marked = w.Add({0.5f, 0, 0}, unitBox, false, 0x8);
    w.Add({-0.5f, 0, 0}, unitBox, false);
    EXPECT_EQ(w.Query(253, 16, 0x8, 0), (std::vector<std::uint32_t>{Token(marked)}));
    EXPECT_EQ(w.Query(253).size(), 2u) << "q itself is never reported";

    // Type 0 starts from q's entry and finds nothing without the flag, whereas type 253 needs only
    // q's volume and still finds both objects.
    w.q->flagWord &= ~0x400u;
    EXPECT_TRUE(w.Query(0).empty()) << "an entry type needs flag 0x400";
    EXPECT_EQ(w.Query(253).size(), 2u) << "the listed set works for any object";
}

TEST(CollisionQueries, LaterGamesScanTheNeighboursOfARegisteredCollider) {
    for (int game : {0, 2}) {
        ContactWorld w(game);
        const auto unitBox = [](ObjectBuilder& o) { o.Box({-1, -1, -1}, {1, 1, 1}); };
        GameObject& inList = w.Add({0.3f, 0, 0}, unitBox, true);
        GameObject& neighbour = w.Add({-0.3f, 0, 0}, unitBox, true);
        w.q->stateWord |= 0x80 | 0x20;
        // Only one of the two overlapping objects is put into contacts, so the result shows which
        // source was scanned. Game 0 ignores contacts and reports both, inList first; game 2
        // reports the neighbour alone.
        w.q->contacts = {&neighbour};
        const std::uint32_t expected = game == 0 ? Token(inList) : Token(neighbour);
        const std::vector<std::uint32_t> found = w.Query(0);
        // Stops the test here on an empty result, since front() below needs an element.
        ASSERT_FALSE(found.empty()) << game;
        EXPECT_EQ(found.front(), expected) << game;
        EXPECT_EQ(found.size(), game == 0 ? 2u : 1u) << game;
    }
}

// All twelve edges are in reach: in the object's frame the centre is (0, 0.5, 0.2), and the
// farthest edge, at y = 1.1, is about 0.63 away against a radius of 1.5. The results still stop at
// ten, kept in mesh order, so the last one is edge 9. The extra edge at y = 5 is out of reach and
// serves the clamping check.
TEST(CollisionQueries, SphereQueryShapesKeepsTenOfTwelveEdges) {
    WorldBuilder world;
    GameObject& o = world.Object().At(5, 0, 0);
    MeshBuilder mesh;
    mesh.Quad({-1, -1, 0}, {1, 1, 0});
    for (int i = 0; i < 12; ++i) {
        const float y = 0.1f * static_cast<float>(i);
        mesh.WithEdge(Edge({-1, y, 0}, {1, y, 0}));
    }
    mesh.WithEdge(Edge({-1, 5, 0}, {1, 5, 0}));
    GiveParts(o, {&mesh.Build()});
    C::QueryResults results{};
    std::uint32_t count = 0;
    EXPECT_TRUE(C::SphereQueryShapes(results, count, {5, 0.5f, 0.2f}, 1.5f, o));
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(results[9].object, &o);
    EXPECT_EQ(results[9].edge, &o.collisionSet->parts[0]->edges[9]);
    EXPECT_EQ(results[9].matchedEndpoint, 0);

    count = 0;
    EXPECT_FALSE(C::SphereQueryShapes(results, count, {5, 0.5f, 3}, 1.5f, o));
    EXPECT_EQ(count, 0u);
    // The nearest point of an edge is clamped to its ends.
    EXPECT_TRUE(C::SphereQueryShapes(results, count, {3.5f, 5, 0}, 0.6f, o));
    // In the object's frame the centre is (-1.5, 5, 0), on the line of the edge but 0.5 beyond its
    // end at x = -1. Measured to the endless line the distance would be 0 and this would pass;
    // measured to the end, 0.5 is not strictly below the radius.
    EXPECT_FALSE(C::SphereQueryShapes(results, count, {3.5f, 5, 0}, 0.5f, o));
    o.collisionSet->enableMask = 0;
    EXPECT_FALSE(C::SphereQueryShapes(results, count, {5, 0.5f, 0.2f}, 1.5f, o)) << "disabled part";
}

TEST(CollisionQueries, SphereQueryShapesWorksInTheObjectsFrame) {
    WorldBuilder world;
    GameObject& o = world.Object().At(0, 0, 10).Scale(2, 2, 2);
    GiveParts(o, {&MeshBuilder().Quad({-1, -1, 0}, {1, 1, 0}).WithEdge(Edge({0, 0, 0}, {0, 0, 1})).Build()});
    C::QueryResults results{};
    std::uint32_t count = 0;
    // The world point (0, 0, 13) is local (0, 0, 1.5), 0.5 from the edge's end; the radius 0.8 becomes 0.4.
    EXPECT_FALSE(C::SphereQueryShapes(results, count, {0, 0, 13}, 0.8f, o));
    // The radius 1.2 becomes 0.6, which covers the gap of 0.5. Had the radius not been scaled, the
    // 0.8 above would have reached too.
    EXPECT_TRUE(C::SphereQueryShapes(results, count, {0, 0, 13}, 1.2f, o));
}

// Touching counts here, unlike in ContainsPoint, where a point on a box face is outside. The box
// volume ends at x = 11, so a query box starting at 11 overlaps and one starting at 11.01 does
// not.
TEST(CollisionQueries, VolumeOverlapsBox) {
    WorldBuilder world;
    GameObject& box = world.Object().At(10, 0, 0).Box({-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(C::VolumeOverlapsBox(box, {11, -5, -5}, {12, 5, 5})) << "touching";
    EXPECT_FALSE(C::VolumeOverlapsBox(box, {11.01f, -5, -5}, {12, 5, 5}));
    GameObject& ball =
        world.Object().At(0, 0, 0).Rotation({{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}).Sphere({2, 0, 0}, 1);
    EXPECT_TRUE(C::VolumeOverlapsBox(ball, {-0.5f, 2.9f, -0.5f}, {0.5f, 4, 0.5f}))
        << "the centre turns to (0, 2, 0)";
    // This query box surrounds the unturned centre (2, 0, 0), so it would overlap if the rotation
    // were ignored. From the turned centre its nearest point is (1.5, 0.5, 0), about 2.12 away
    // against a radius of 1.
    EXPECT_FALSE(C::VolumeOverlapsBox(ball, {1.5f, -0.5f, -0.5f}, {4, 0.5f, 0.5f}));
}

// Every object carries one upright edge from z = -1 to 1 through its position, so it crosses the
// plane z = 0 exactly there. The inactive object at (0.5, 0.5, 0) lies within the rectangle as
// well, and only its active field keeps it out.
TEST(CollisionQueries, BoxQueryShapesFindsEdgesThatCrossTheRectangle) {
    WorldBuilder world;
    const auto edged = [&](Vec3 at, bool active) {
        GameObject& o = world.Object().At(at.x, at.y, at.z).Box({-2, -2, -2}, {2, 2, 2});
        o.state.active = active ? 1 : 0;
        GiveParts(
            o, {&MeshBuilder().Quad({-1, -1, 0}, {1, 1, 0}).WithEdge(Edge({0, 0, -1}, {0, 0, 1})).Build()});
        world.World().AddObject(&o, true);
        return &o;
    };
    GameObject* crossing = edged({0, 0, 0}, true);
    edged({0.5f, 0.5f, 0}, false); // inactive
    edged({30, 0, 0}, true);       // its volume misses the rectangle's box
    // A rectangle in the plane z = 0 from (-1, -1) spanning 2 x 2.
    const C::Rectangle rectangle{{-1, -1, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}};
    C::QueryResults results{};
    // Starts at a wrong value on purpose: ending at 1 shows that the query sets the count itself
    // and doesn't add to what the caller passes.
    std::uint32_t count = 99;
    EXPECT_TRUE(C::BoxQueryShapes(world.World(), rectangle, results, count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(results[0].object, crossing);

    // Spans 5 to 7 on x and y, clear of the edge at the origin and of the volume of +-2 around it.
    const C::Rectangle beside{{5, 5, 0}, {0, 0, 1}, {2, 0, 0}, {0, 2, 0}};
    EXPECT_FALSE(C::BoxQueryShapes(world.World(), beside, results, count));
    EXPECT_EQ(count, 0u);
}

} // namespace
