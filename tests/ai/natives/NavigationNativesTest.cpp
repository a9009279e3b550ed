// The navigation natives: picking and reading the links of a network, and reading, marking, sampling and
// searching the navigation grids from scripts.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/natives/navigation/LinkPicking.h"
#include "ai/objects/NavigationAccess.h"
#include "navigation/CellClasses.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "navigation/ObjectAccess.h"
#include "navigation/ScriptMachineAccess.h"
#include "support/NavigationFixtures.h"
#include "support/VectorExpect.h"
#include "world/objects/DynamicsState.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

namespace AI = Engine::AI;
namespace Nav = Engine::Navigation;
using Engine::Math::Vec3;
using Engine::World::Objects::TokenOf;
using Karnwick::Testing::ExpectNear;
using Karnwick::Testing::GridBuilder;
using Karnwick::Testing::VariableSetWriter;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// Adds the navigation services to the object fixture. They are installed globally, so each test
// puts back what it found.
class NavigationNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // The old services are copied before the installation, which would otherwise be what gets
    // saved and restored.
    void SetUp() override {
        ObjectNativesTest::SetUp();
        savedServices = Nav::ScriptMachine::InstalledServices();
        AI::InstallNavigationAccess();
    }
    void TearDown() override {
        Nav::ScriptMachine::InstalledServices() = savedServices;
        ObjectNativesTest::TearDown();
    }
    // Objects made here carry the Hierarchy flag. The nearest-node cases rely on this: a filter
    // asking for Hierarchy passes all of them.
    GameObject& At(float x, float y, float z) { return world->Object(Flags::Hierarchy).At(x, y, z).Get(); }

    // An int array of `count` elements at local offset 256 passed by reference; its elements afterwards.
    static std::string IntArray(int count) {
        // The script first sets the array's dimensions (its length, then one dimension) and then
        // pushes a reference to it, ready to serve as an argument of the native that follows.
        return Int(count) + Int(1) + "dims int 256\n " + Int(0) + "local1 int 256\n ";
    }
    // Elements begin four bytes past the array's offset, so element 0 is at 260 and element 2 at
    // 268. A count of zero skips the copy, since the data pointer of an empty vector may be null
    // and must not be given to memcpy.
    static std::vector<std::int32_t> IntsOfArray(int count) {
        std::vector<std::int32_t> values(count);
        if (count > 0)
            std::memcpy(values.data(), AI::LocalsArena + 260, count * sizeof(std::int32_t));
        return values;
    }

    // A copy and not a reference, so it keeps the earlier services while others are installed.
    Nav::ScriptMachine::Services savedServices;
};

// The network of key NetworkKey rooted at r; o links to a, b and c with costs 3, 1, 1.
TEST_F(NavigationNativesTest, NetworkLinksArePickedReadAndCosted) {
    constexpr std::uint32_t NetworkKey = 0x7300001;
    Karnwick::Testing::NavigationState navigation{Engine::Core::CurrentGame()};
    Nav::NetworkBackend = &loader;
    Nav::Network* network = Nav::Networks.emplace_back(std::make_unique<Nav::Network>()).get();
    // Only this key leads to the network, so NetworkKey + 1 serves below as a key with no network.
    // The list owns the network and the loader gets a plain pointer to it.
    loader.Register(loader.ResolveKey(NetworkKey), network);

    // The targets lie in different directions from the origin: a at +x, b at +y, c at -x. Each of
    // the directional modes therefore has one clear winner.
    GameObject& r = At(0, 0, 0);
    GameObject& o = At(0, 0, 0);
    GameObject& a = At(10, 0, 0);
    GameObject& b = At(0, 10, 0);
    GameObject& c = At(-10, 0, 0);
    GameObject& lone = At(0, -10, 0);
    GameObject& seeker = At(0, 0, 0);
    network->root = &r;
    // Each link holds flags, a byte value, a cost and a target. The byte 0xFE is read back as
    // signed, -2, which is 0xFFFFFFFE on the stack. The set is local to the test while the objects
    // keep pointers to it, so their slots must be cleared before the test ends.
    Nav::LinkSet links;
    links.entries.push_back({network, {{0x1, 0xFE, 3.0f, &a}, {0x2, 5, 1.0f, &b}, {0x6, 0, 1.0f, &c}}});
    Nav::LinkSet single;
    single.entries.push_back({network, {{0, 0, 0.0f, &b}}});
    Nav::LinkSetSlot(o) = &links;
    Nav::LinkSetSlot(lone) = &single;
    AI::Instance& script = Script(VariableSetWriter().Int(0xA1, 0));
    o.aiInstance = lone.aiInstance = seeker.aiInstance = &script;
    // The seeker faces +y (the negated second row), the root faces -x.
    seeker.worldTransform.matrix.m[1][0] = 0.0f;
    seeker.worldTransform.matrix.m[1][1] = -1.0f;
    r.worldTransform.matrix.m[1][0] = 1.0f;
    r.worldTransform.matrix.m[1][1] = 0.0f;
    // Momentum 4 along x times inverse mass 0.5 is a velocity of 2 along +x. Mode 5 must follow
    // this to a, although the seeker faces +y, where b is.
    Engine::World::Dynamics::State body;
    body.inverseMass = 0.5f;
    body.momentum = {4.0f, 0.0f, 0.0f};
    seeker.dynamics = &body;

    // The last argument depends on the mode: a mask of link flags in mode 3, a position counted
    // from 0 in mode 6. Mask 4 leaves only c, whose flags are 6, so c wins even though b is the
    // one straight ahead.
    const auto pick = [&](std::uint32_t key, const GameObject* owner, int mode, int index) {
        return Int(key) + Token(owner) + Int(mode) + Int(index) + "lib 9500";
    };
    const auto read = [&](int id, const GameObject* x, const GameObject* y) {
        return Int(NetworkKey) + Token(x) + Token(y) + "lib " + std::to_string(id);
    };
    // Results are compared as raw bits, so tokens, flags and signed values fit one table. An
    // expected 0 covers each kind of failure: no network, no links, a position past the end, an
    // unknown mode.
    const struct {
        const char* name;
        std::string text;
        std::uint32_t pushed;
    } cases[] = {
        {"mode 0: the first link", pick(NetworkKey, &o, 0, 0), TokenOf(&a)},
        {"mode 1 with one link", pick(NetworkKey, &lone, 1, 0), TokenOf(&b)},
        {"mode 2: the cheapest, the first of equal costs", pick(NetworkKey, &o, 2, 0), TokenOf(&b)},
        {"mode 3: along the seeker's facing", pick(NetworkKey, &o, 3, 0), TokenOf(&b)},
        {"mode 3 with a mask", pick(NetworkKey, &o, 3, 4), TokenOf(&c)},
        {"mode 4: along the network object's facing", pick(NetworkKey, &o, 4, 0), TokenOf(&c)},
        {"mode 5: along the seeker's motion", pick(NetworkKey, &o, 5, 0), TokenOf(&a)},
        {"mode 6: by number", pick(NetworkKey, &o, 6, 2), TokenOf(&c)},
        {"mode 6 beyond the links", pick(NetworkKey, &o, 6, 3), 0},
        {"mode above 6", pick(NetworkKey, &o, 7, 0), 0},
        {"no owner: the network's object", pick(NetworkKey, nullptr, 0, 0), TokenOf(&r)},
        {"an owner without links", pick(NetworkKey, &a, 0, 0), 0},
        {"no network", pick(NetworkKey + 1, &o, 0, 0), 0},
        {"flags", read(9505, &o, &c), 6},
        {"flags of no link", read(9505, &c, &o), 0},
        {"a signed value", read(9509, &o, &a), 0xFFFFFFFEu},
        {"the network's object", Int(NetworkKey) + "lib 9510", TokenOf(&r)},
        {"links counted", Int(NetworkKey) + Token(&o) + "lib 9511", 3},
        {"a link", read(9515, &o, &b), 1},
        {"no link", read(9515, &b, &o), 0},
    };
    for (const auto& k : cases) {
        Completes(k.text, &seeker);
        EXPECT_EQ(BitsAt(0), k.pushed) << k.name;
    }

    // The key of the first network of the selected object's links, as a resource reference.
    Completes("lib 9507", &o);
    EXPECT_EQ(BitsAt(0), NetworkKey);
    EXPECT_EQ(AI::Stack.items[0].type, 9);
    Completes("lib 9507", &seeker);
    EXPECT_EQ(BitsAt(0), 0u) << "no links";
    // An entry without a network is not the same as having no links: the key comes back as all
    // ones and not as 0.
    Nav::LinkSet unknown;
    unknown.entries.push_back({nullptr, {}});
    Nav::LinkSetSlot(seeker) = &unknown;
    Completes("lib 9507", &seeker);
    EXPECT_EQ(BitsAt(0), 0xFFFFFFFFu) << "a network the loader does not know";
    // The set is local and the seeker is used again below, so its slot is emptied as soon as this
    // case is done.
    Nav::LinkSetSlot(seeker) = nullptr;

    // The cost of a's link to b, else of b's link to a; between unlinked objects nothing changes.
    Completes(Int(NetworkKey) + Token(&b) + Token(&o) + Float(7.5f) + "lib 9512", nullptr);
    EXPECT_EQ(links.entries[0].links[1].length, 7.5f);
    Completes(read(9513, &b, &o), nullptr);
    EXPECT_EQ(FloatAt(0), 7.5f);
    // Both a and c are targets of o, but neither links to the other. The write must find nothing
    // to change, and the read that follows gives 0 and not 2.
    Completes(Int(NetworkKey) + Token(&a) + Token(&c) + Float(2.0f) + "lib 9512", nullptr);
    Completes(read(9513, &a, &c), nullptr);
    EXPECT_EQ(FloatAt(0), 0.0f);

    // The third game's nearest node of the network to the selected object among those the query filter
    // passes (kind 10: every bit of the first mask set, none of the second).
    InGame(2);
    constexpr std::uint32_t Marked = 0x40000000;
    // The root now shares o's links, so the walk from it reaches a, b and c. For the same reason
    // this slot has to be emptied again after the loop.
    Nav::LinkSetSlot(r) = &links;
    r.state.active = 1; // only an active node's links are walked
    c.flagWord |= Marked;
    // From (-8, 1) the distance to c is about 2.2, to the root 8.1, to b 12.0 and to a 18.0. When
    // the filter excludes c, the root is next.
    GameObject& probe = At(-8, 1, 0);
    const auto nearest = [&](std::uint32_t key, std::uint32_t all, std::uint32_t none) {
        return Int(key) + Int(all) + Int(none) + Int(10) + "lib 9502";
    };
    // The seeker stands at the root's own position, yet a filter for marked nodes must give it c.
    // In the case no node passes, c has the mark but also the Hierarchy flag that the second mask
    // forbids.
    const struct {
        const char* name;
        std::string text;
        GameObject* selected;
        std::uint32_t pushed;
    } nodes[] = {
        {"the nearest node", nearest(NetworkKey, Flags::Hierarchy, 0), &probe, TokenOf(&c)},
        {"the nearest node the filter passes", nearest(NetworkKey, Flags::Hierarchy, Marked), &probe,
         TokenOf(&r)},
        {"only marked nodes", nearest(NetworkKey, Marked, 0), &seeker, TokenOf(&c)},
        {"a filter no node passes", nearest(NetworkKey, Marked, Flags::Hierarchy), &probe, 0},
        {"no network", nearest(NetworkKey + 1, Flags::Hierarchy, 0), &probe, 0},
        {"no selected object", nearest(NetworkKey, Flags::Hierarchy, 0), nullptr, 0},
    };
    for (const auto& n : nodes) {
        Completes(n.text, n.selected);
        EXPECT_EQ(BitsAt(0), n.pushed) << n.name;
    }
    Nav::LinkSetSlot(r) = nullptr;

    // Modes 3 to 5 stop at the first link without a target.
    links.entries[0].links[0].target = nullptr;
    Completes(pick(NetworkKey, &o, 3, 0), &seeker);
    EXPECT_EQ(BitsAt(0), 0u) << "later links are never scored";

    // The body, the link sets and the script pointers were lent to the objects for this test only.
    // They are taken back before the locals go out of scope and the world is torn down.
    seeker.dynamics = nullptr;
    for (GameObject* x : {&o, &lone})
        Nav::LinkSetSlot(*x) = nullptr;
    o.aiInstance = lone.aiInstance = seeker.aiInstance = nullptr;
}

// Random picks spread over the whole list however long it is.
TEST(NavigationLinkPicking, RandomPicksStayInRange) {
    namespace Links = Engine::AI::Natives::NavigationLinks;
    // The list is longer than the largest draw used here, 32767, so the draw must be scaled to the
    // length: used as an index it could not reach the end. The largest draw must give the last
    // link and not one past it, and 16384, just over half, gives 35001.
    const std::vector<Nav::Link> many(70000);
    const struct {
        std::size_t count;
        std::uint32_t draw;
        std::ptrdiff_t index;
    } cases[] = {
        {1, 0, 0}, {1, 32767, 0}, {3, 32767, 2}, {3, 16383, 1}, {70000, 32767, 69999}, {70000, 16384, 35001},
    };
    for (const auto& c : cases) {
        const Nav::Link* link = Links::RandomLink({many.data(), c.count}, c.draw);
        // The subtraction below is valid only for a pointer into the list, so a null result has to
        // stop the test first.
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link - many.data(), c.index) << c.count << " " << c.draw;
    }
    EXPECT_EQ(Links::RandomLink({}, 5), nullptr);
}

// A 20 x 20 grid at (0, 0): 'b' at (12, 10) blocks, 'k' at (3, 3) is a locked cell of value 5.
class NavigationGridNativesTest : public NavigationNativesTest {
protected:
    // Rows are indexed by y and then x, so rows[10][12] is the cell at x 12, y 10. In Symbol the
    // last argument locks the cell: 'k' is locked and 'b' is not.
    void Load(int game) {
        InGame(game);
        std::vector<std::string> rows(20, std::string(20, '.'));
        rows[10][12] = 'b';
        rows[3][3] = 'k';
        grid = GridBuilder().Symbol('k', 5, true).Symbol('b', 32, false).Rows(rows).Build();
        // The list holds a plain pointer to the fixture's grid. Building a new grid frees the one
        // before, so the list must be replaced right after each build and before a native looks
        // for a grid.
        Nav::LiveGrids = {grid.get()};
    }
    std::unique_ptr<Nav::Grid> grid;
};

TEST_F(NavigationGridNativesTest, CellsAreSetReadSnappedAndMarked) {
    Karnwick::Testing::NavigationState navigation{1};
    Load(1);
    // Returns a copy of the entry as it is at that moment, so each check has to call it again
    // after a script has run.
    const auto cell = [&](int x, int y) { return *grid->EntryAt(x, y); };

    // 200 is 128 + 72: bit 7 locks the cell and the remaining 72 is stored as its value.
    Completes(Vectors({{4.5f, 6.5f, 0}}) + Int(200) + "lib 12651", nullptr);
    EXPECT_EQ(cell(4, 6).value, 72);
    EXPECT_EQ(cell(4, 6).fixed, 1) << "bit 7 locks";
    Completes(Vectors({{4.5f, 6.5f, 0}}) + Int(3) + "lib 12651", nullptr);
    EXPECT_EQ(cell(4, 6).value, 72) << "a locked cell stays";
    Completes(Vectors({{3.2f, 3.7f, 0}}) + Int(9) + "lib 12651", nullptr);
    EXPECT_EQ(cell(3, 3).value, 5);

    // The stored 72 is 64 + 8, and the read keeps only the low six bits, so 8 comes back. The grid
    // covers 0 up to 20 on each axis: 19.9 is still in cell 19, and 20.5 is outside.
    const struct {
        const char* name;
        int id;
        Vec3 at;
        std::int32_t pushed;
    } reads[] = {
        {"value, low six bits", 12652, {4.5f, 6.5f, 0}, 72 & 0x3F},
        {"value off the grid", 12652, {-1, 6.5f, 0}, 0},
        {"on the grid", 12653, {19.9f, 19.9f, 0}, 1},
        {"beyond the far edge", 12653, {20.5f, 3, 0}, 0},
    };
    for (const auto& r : reads) {
        Completes(Vectors({r.at}) + "lib " + std::to_string(r.id), nullptr);
        EXPECT_EQ(IntAt(0), r.pushed) << r.name;
    }

    // A point off the grid is first moved to the nearest cell: x -3 goes to column 0, whose centre
    // is 0.5. Within the grid 7.2 goes to the centre 7.5, and the height is dropped to 0.
    Completes(Vectors({{-3.0f, 7.2f, 9.0f}}) + "lib 12655", nullptr);
    ExpectNear(VecAt(0), {0.5f, 7.5f, 0.0f}, "left of the grid");

    // Marking skips blocked cells until marking through them is switched on; the classes come back after
    // a clear.
    Completes(Vectors({{12.5f, 10.5f, 0}}) + Int(7) + "lib 12656", nullptr);
    EXPECT_EQ(cell(12, 10).value, 32);
    Completes("lib 12670\n " + Vectors({{12.5f, 10.5f, 0}}) + Int(7) + "lib 12656", nullptr);
    EXPECT_EQ(cell(12, 10).value, 32) << "class 32 blocks again after a clear";
    // With the switch on, the same mark that was refused twice replaces the blocking value 32 by
    // 7.
    Completes(Int(1) + "lib 12662\n " + Vectors({{12.5f, 10.5f, 0}}) + Int(7) + "lib 12656", nullptr);
    EXPECT_EQ(cell(12, 10).value, 7);
    // The clear pushes nothing, so index 0 is the answer of 12667, the switch as a script sees it.
    Completes("lib 12670\n lib 12667", nullptr);
    EXPECT_EQ(Nav::WriteIntoBlockedCells, 1) << "a clear keeps the switch";
    EXPECT_EQ(IntAt(0), 1);
    Completes(Int(9) + "lib 12671", nullptr);
    EXPECT_TRUE(Nav::IsBlockedValue(9));
}

TEST_F(NavigationGridNativesTest, RectanglesStopAtTheLimit) {
    Karnwick::Testing::NavigationState navigation{0};
    // The number of cells must stay below the limit: 200 is refused and 190 passes in game 0, 100
    // is refused and 99 passes in game 1. Both accepted rectangles contain the locked cell (3, 3),
    // which keeps its value, so they mark 189 and 98.
    const struct {
        int game;
        Vec3 corner1;
        Vec3 corner2;
        std::int32_t pushed;
        int marked;
    } cases[] = {
        {0, {0.5f, 0.5f, 0}, {9.5f, 19.5f, 0}, 0, 0},   // 10 x 20 = 200 points
        {0, {9.5f, 19.5f, 0}, {0.5f, 1.5f, 0}, 1, 189}, // 10 x 19, corners in either order, one cell locked
        {0, {0.5f, 0.5f, 0}, {18.5f, 10.5f, 0}, 0, 0},  // 19 x 11
        {1, {0.5f, 0.5f, 0}, {9.5f, 9.5f, 0}, 0, 0},    // the second game's limit is 100
        {1, {0.5f, 0.5f, 0}, {10.5f, 8.5f, 0}, 1, 98},  // 11 x 9
        {0, {-5.0f, 0.5f, 0}, {3.5f, 3.5f, 0}, 0, 0},   // corner 1 off the grid
    };
    // A fresh grid for each case, so marks of an earlier rectangle are not counted. The count runs
    // over the whole grid, which also shows that a refused rectangle marks nothing, not even a
    // part of it.
    for (const auto& c : cases) {
        Load(c.game);
        Completes(Vectors({c.corner1, c.corner2}) + Int(c.game == 0 ? 2 : 1) + "lib 12666", nullptr);
        int marked = 0;
        for (const Nav::CellEntry& e : grid->entries)
            marked += e.value == (c.game == 0 ? 2 : 1);
        EXPECT_EQ(IntAt(0), c.pushed) << c.game << " " << c.corner2.x;
        EXPECT_EQ(marked, c.marked) << c.game << " " << c.corner2.x;
    }
}

TEST_F(NavigationGridNativesTest, CellsAreSampledIntoTheArrayWithinItsLength) {
    Karnwick::Testing::NavigationState navigation{1};
    Load(1);
    // Values run from 0 to 30 and differ between neighbouring cells, so a sample taken one cell
    // off is noticed. Cell (5, 5) holds 105 % 31 = 12 and cell (7, 4) holds 87 % 31 = 25.
    for (std::int32_t y = 0; y < 20; ++y)
        for (std::int32_t x = 0; x < 20; ++x)
            grid->EntryAt(x, y)->value = static_cast<std::uint8_t>((y * 20 + x) % 31);
    const auto value = [](std::int32_t x, std::int32_t y) { return (y * 20 + x) % 31; };
    // The expected order is row by row, x fastest, starting at the cell with the lowest x and y.
    // The block has 25 values, beginning 1, 2, 3, 4, 5, and the shorter cases take a prefix of it.
    std::vector<std::int32_t> block;
    for (std::int32_t y = 3; y <= 7; ++y)
        for (std::int32_t x = 3; x <= 7; ++x)
            block.push_back(value(x, y));

    // Two limits apply and the smaller wins: the length of the array and the maximum passed by the
    // script. The offset (2, -1) moves the sample from (5.5, 5.5) to (7.5, 4.5), which is cell (7,
    // 4).
    const struct {
        const char* name;
        float radius;
        Vec3 offset;
        int length;
        int maxValues;
        std::vector<std::int32_t> values;
    } cases[] = {
        {"radius 0.5: one value", 0.5f, {0, 0, 0}, 30, 30, {value(5, 5)}},
        {"an offset moves the sample", 0.5f, {2, -1, 0}, 30, 30, {value(7, 4)}},
        {"radius 1.2: a 5 x 5 block", 1.2f, {0, 0, 0}, 30, 30, block},
        {"at most maxValues", 1.2f, {0, 0, 0}, 30, 4, {block.begin(), block.begin() + 4}},
        {"at most the array's length", 1.2f, {0, 0, 0}, 3, 30, {block.begin(), block.begin() + 3}},
        {"nothing below one", 1.2f, {0, 0, 0}, 30, 0, {}},
        {"the sample off the grid", 0.5f, {40, 0, 0}, 30, 30, {}},
    };
    for (const auto& c : cases) {
        // Fills the array with a known byte before the script sets it up, so an element that was
        // not written reads 0x7F7F7F7F. The 200 bytes reach past the longest result, 25 elements
        // ending at offset 360.
        std::memset(AI::LocalsArena + 256, 0x7F, 200);
        Completes(Float(c.radius) + Vectors({{5.5f, 5.5f, 0}, c.offset}) + IntArray(c.length) +
                      Int(c.maxValues) + "lib 12669",
                  nullptr);
        const int n = static_cast<int>(c.values.size());
        EXPECT_EQ(IntAt(0), n) << c.name;
        EXPECT_EQ(IntsOfArray(n), c.values) << c.name;
        // Reads the element just after the last expected one. It must still hold the fill pattern,
        // which catches a native that writes more than it reports.
        std::int32_t after = 0;
        std::memcpy(&after, AI::LocalsArena + 260 + 4 * n, 4);
        EXPECT_EQ(after, 0x7F7F7F7F) << c.name << ": nothing written beyond";
    }
}

TEST_F(NavigationGridNativesTest, PointsArePushedOutOfBlockedCells) {
    Karnwick::Testing::NavigationState navigation{1};
    Load(1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The blocked cell spans 12 to 13 in x and 10 to 11 in y. At y 9.2 a radius of 0.5 ends at 9.7
    // and is clear; at 9.8 it would reach 10.3, so the point goes back to 9.5. From the side, x
    // 11.7 becomes 11.5. The height is kept on success, while failure gives the zero vector.
    const struct {
        const char* name;
        float radius;
        Vec3 at;
        Vec3 pushed;
    } cases[] = {
        {"clear of the blocked cell", 0.5f, {12.5f, 9.2f, 3.0f}, {12.5f, 9.2f, 3.0f}},
        {"pushed back to clear it", 0.5f, {12.5f, 9.8f, 3.0f}, {12.5f, 9.5f, 3.0f}},
        {"pushed sideways", 0.5f, {11.7f, 10.5f, 0.0f}, {11.5f, 10.5f, 0.0f}},
        {"no room after the push", 1.0f, {12.5f, 9.8f, 0.0f}, {0, 0, 0}},
        {"a radius that is not a number", nan, {12.5f, 9.8f, 0.0f}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        Completes(Float(c.radius) + Int(0) + Vectors({c.at}) + "lib 12668", nullptr);
        ExpectNear(VecAt(0), c.pushed, c.name);
    }
}

TEST_F(NavigationGridNativesTest, GridPathsFillTheArrayFromTheGoalBack) {
    Karnwick::Testing::NavigationState navigation{1};
    Load(1);
    GameObject& walker = At(2.5f, 2.5f, 0);
    // The array of points is given by its length alone, apart from maxPoints, so the two limits
    // can be tested separately. Start and goal lie four cells apart on row 2, which misses the
    // special cells.
    const auto search = [&](int length, int maxPoints) {
        return Int(length) + Int(1) + "dims vec3 256\n " + Int(0) + "local1 vec3 256\n " +
               Vectors({{2.5f, 2.5f, 0}, {6.5f, 2.5f, 0}}) + Int(1) + Int(0) + Float(100.0f) + Int(20) +
               Int(maxPoints) + Float(0.0f) + Int(0) + "lib 12654";
    };
    // A point takes twelve bytes, so point 4 is at 260 + 48 = 308. It is copied out because the
    // arena is plain bytes.
    const auto point = [](int i) {
        Vec3 v;
        std::memcpy(&v, AI::LocalsArena + 260 + 12 * i, sizeof v);
        return v;
    };
    Completes(search(8, 8), &walker);
    // Cells 2 to 6 with both ends included make five points. The count must be right before points
    // are read, or the checks below would look at memory that the search did not fill.
    ASSERT_EQ(IntAt(0), 5);
    ExpectNear(point(0), {6.5f, 2.5f, 0}, "the goal first");
    ExpectNear(point(4), {2.5f, 2.5f, 0}, "the start last");

    // The script still allows eight points, but the array has room for two, so the search must
    // stop there and report 2.
    Completes(search(2, 8), &walker);
    EXPECT_EQ(IntAt(0), 2) << "no more points than the array holds";
    Completes(search(8, 8), nullptr);
    EXPECT_EQ(IntAt(0), 0) << "no walker";
}

} // namespace
