/*
 * Calls script natives by number through a harness and checks what reaches the render nodes, their
 * panel slots and the screen effects. The fixture owns a world and the harness: a test creates
 * nodes through a native, sets or reads parameters by code and then looks at the node's fields
 * directly. Bad input such as unknown ids, foreign codes, NaN or counts past a cap is expected to
 * change nothing or push a default, not to stop the script. The two tests at the end run a whole
 * demo track, first to see which nodes it makes and then to step them until the fade has left its
 * list.
 */
#include "fx/screen/ScreenState.h"
#include "movies/Movies.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/nodes/RenderManagerNode.h"
#include "resources/textures/TextureStore.h"
#include "support/DemoContent.h"
#include "support/NativeHarness.h"
#include "support/NodeKit.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/TextVisuals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace {

using namespace Karnwick::Testing;
using Node = vur::ziz::RenderManagerNode;
using vur::ziz::AutoList;
using vur::ziz::ExplicitList;

// Members are built in order and destroyed in reverse, so the kit's world exists before the
// harness and outlives it. The first argument of each native call is the game.
struct NodeNatives : testing::Test {
    NodeKit kit{1};
    NativeHarness natives;

    // Without an id the node comes from the counter of the auto list; with one it goes into the
    // explicit list under that id. The result is the node's id, or -1 when creation was refused.
    int Create(int type, int id = -1) {
        const NativeCall c =
            id < 0 ? natives.Call(1, 15400, {Int(type)}) : natives.Call(1, 15403, {Int(type), Int(id)});
        EXPECT_EQ(c.fatal, "");
        // at() throws when the native pushed nothing, so a missing result fails the test and is
        // not read past the end.
        return c.pushes.at(0).Int();
    }
    // Dereferences the lookup without a check, so it may only be used with ids of nodes that
    // exist.
    Node& At(int id) { return *Node::Find(kit.World(), id); }
    // The native pushes a float for every code. A parameter that is an integer comes back as its
    // bit pattern.
    float Read(int id, int code) { return natives.Call(1, 15415, {Int(id), Int(code)}).pushes.at(0).Float(); }
    void SetInt(int id, int code, int value) { natives.Call(1, 15418, {Int(id), Int(code), Int(value)}); }
    // Takes a ready argument and not a float, so a test can also pass an integer item to this
    // native.
    void SetFloat(int id, int code, NativeArg value) { natives.Call(1, 15416, {Int(id), Int(code), value}); }
    void SetVector(int id, int code, float x, float y, float z) {
        natives.Call(1, 15420, {Int(id), Int(code), Vector(x, y, z)});
    }
};

// The selected object becomes the new node's owner, and creation uses up the selection. The
// refusals below follow the list rules: a type may be barred from counter creation, and an
// explicit id must be below 1024 and free.
TEST_F(NodeNatives, CreationTakesTheSelectedObjectAndRefusesWhatItsListCannotHold) {
    vur::ziz::GameObject& owner = kit.Owner(NodeKit::Visual::Image);
    NativeContext context;
    context.selected = &owner;
    const NativeCall made = natives.Call(1, 15400, {Int(257)}, context); // low byte: type 1
    EXPECT_EQ(made.pushes.at(0).Int(), 1024);
    EXPECT_EQ(At(1024).type, 1);
    EXPECT_EQ(At(1024).owner, &owner);
    EXPECT_EQ(NativeHarness::SelectedObject(), nullptr); // the selection was reset

    EXPECT_EQ(Create(23), -1);
    EXPECT_EQ(Create(24), -1);
    // The type just refused by the counter native is accepted under an explicit id.
    EXPECT_EQ(Create(24, 1023), 1023);
    // 1024 is the first id past the explicit range, and 1023 was taken by the panel above.
    EXPECT_EQ(Create(1, 1024), -1);
    EXPECT_EQ(Create(1, 1023), -1);
    // This native creates in the high list, whose counter starts at 2048.
    EXPECT_EQ(natives.Call(1, 15423, {Int(2)}).pushes.at(0).Int(), 2048);

    natives.Call(1, 15401, {Int(1024)});
    EXPECT_EQ(Node::Find(kit.World(), 1024), nullptr);
    natives.Call(1, 15401, {Int(77)}); // no such node: nothing happens
}

// The arguments are the node, the bit number and on or off. Bit 3 turns 0x0080 into 0x0088.
TEST_F(NodeNatives, FlagBitsBelow16AreSetAndCleared) {
    const int id = Create(26);
    At(id).flags = 0x0080;
    natives.Call(1, 15410, {Int(id), Int(3), Int(1)});
    EXPECT_EQ(At(id).flags, 0x0088);
    // 39 AND 31 is 7, so this clears 0x0080 and leaves 0x0008.
    natives.Call(1, 15410, {Int(id), Int(32 + 7), Int(0)}); // bit AND 31
    EXPECT_EQ(At(id).flags, 0x0008);
    // 20 is still 20 after the AND and lies past the 16 flag bits, so nothing changes.
    natives.Call(1, 15410, {Int(id), Int(20), Int(1)});
    EXPECT_EQ(At(id).flags, 0x0008);
}

// A parameter code belongs to one node type. On a node of another type a write is dropped and a
// read gives 0, although the node object has the fields of other types too. The test also covers
// how values are packed, limited or refused on their way in.
TEST_F(NodeNatives, ParameterCodesReachTheirTypesFieldsOnly) {
    const int flare = Create(4);
    const int grid = Create(7);
    const int streaks = Create(9);
    const int arrows = Create(10);
    const int spray = Create(13);
    const int beam = Create(1);

    // 0x21F has bits 0 to 4 set, bit 5 clear, and 2 in bits 8 and 9, which select the test mode.
    SetInt(flare, 4100, 0x21F);
    const vur::ziz::Type4Params& f = At(flare).flare;
    // Bits 0 to 5 are the six options: 0x21F sets the first five and clears the fade-out.
    EXPECT_EQ(f.scaleByVisibility + f.blendByVisibility + f.perspectiveSize + f.screenTest + f.noJumpTest, 5);
    EXPECT_EQ(f.fadeOut, 0);
    EXPECT_EQ(f.testMode, 2);
    SetInt(flare, 4100, 0x3F);
    EXPECT_EQ(At(flare).flare.fadeOut, 1);
    // The whole word is replaced each time: 0x100 selects mode 1 and switches off the options set
    // by 0x3F.
    SetInt(flare, 4100, 0x100);
    EXPECT_EQ(At(flare).flare.testMode, 1);
    EXPECT_EQ(At(flare).flare.blendByVisibility, 0);

    // Row -1 stands for all rows, so one call sets each height to 0.25.
    SetVector(grid, 7201, -1.0f, 0.25f, 0.0f);
    for (const float h : At(grid).screenGrid.rowHeights)
        EXPECT_EQ(h, 0.25f);
    // A column number of 0 or more sets only that column; its neighbour keeps 0.1.
    SetVector(grid, 7202, 3.0f, 0.5f, 0.0f);
    EXPECT_EQ(At(grid).screenGrid.columnWidths[3], 0.5f);
    EXPECT_EQ(At(grid).screenGrid.columnWidths[2], 0.1f);
    // The vector is row, column, value. The value 13 is stored as 5, its remainder by 8.
    SetVector(grid, 7203, 2.0f, 5.0f, 13.0f);
    EXPECT_EQ(At(grid).screenGrid.cells[2][5], 5);
    // Neither 1e20 nor NaN has an integer value, and converting them would be undefined in C++, so
    // they must be refused before they serve as an index.
    SetVector(grid, 7201, 1e20f, 0.75f, 0.0f); // no such row
    SetVector(grid, 7203, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1.0f);
    for (const float h : At(grid).screenGrid.rowHeights)
        EXPECT_EQ(h, 0.25f);
    EXPECT_EQ(At(grid).screenGrid.cells[0][0], 0);

    // A negative width is not stored and the field reads 2.0; the positive one below is taken as
    // it is.
    SetFloat(streaks, 9004, Float(-1.0f));
    EXPECT_EQ(At(streaks).ribbons.maxWidth, 2.0f);
    SetFloat(streaks, 9004, Float(2.5f));
    EXPECT_EQ(At(streaks).ribbons.maxWidth, 2.5f);
    EXPECT_EQ(Read(streaks, 9004), 2.5f);
    SetFloat(streaks, 9001, Int(3)); // an integer item is taken as its value
    EXPECT_EQ(At(streaks).ribbons.speedMin, 3.0f);
    // Infinity is not stored as the drag.
    SetFloat(streaks, 9003, Float(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(At(streaks).ribbons.drag, 0.9f);

    // 10100 makes the entries and 10102 activates one of them, so the order matters: before any
    // entry exists the activation has nothing to act on.
    SetInt(arrows, 10102, 0); // no entries: nothing becomes active
    EXPECT_EQ(At(arrows).wedges.activeCount, 0u);
    SetInt(arrows, 10100, 2);
    SetInt(arrows, 10102, 0);
    EXPECT_EQ(At(arrows).wedges.activeCount, 1u);
    // The colour and life codes write to the entry that was just activated, here entry 0.
    SetInt(arrows, 10103, 0x12345678);
    SetFloat(arrows, 10000, Float(4.0f));
    EXPECT_EQ(At(arrows).wedges.entries[0].colour, 0x12345678u);
    EXPECT_EQ(At(arrows).wedges.entries[0].life, 4.0f);

    EXPECT_EQ(Read(spray, 14000), 0.0f); // a code of another type
    EXPECT_EQ(Read(spray, 13016), 0.0f);
    SetInt(spray, 13100, 40);
    // The count is handed back as raw bits in a float. As a number those bits are a tiny fraction,
    // so the test turns them back into an integer before comparing.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(Read(spray, 13016)), 40u);
    // The damping is stored as one minus the value given: 0.25 becomes 0.75 and 1 becomes 0.
    SetVector(spray, 13203, 0.25f, 0.5f, 1.0f);
    EXPECT_EQ(At(spray).turnedBillboards.velocityDamping.x, 0.75f);
    EXPECT_EQ(At(spray).turnedBillboards.velocityDamping.z, 0.0f);

    SetInt(beam, 1100, 0x11223344);
    EXPECT_EQ(At(beam).beam.colour, 0x11223344u);
    // The type-1 node also has a curvedBeam record, and its colour must stay white.
    SetInt(beam, 2102, 5); // type 2's code on a type-1 node
    EXPECT_EQ(At(beam).curvedBeam.colour, 0xFFFFFFFFu);
    EXPECT_EQ(Read(77, 1000), 0.0f); // no node
}

// A count comes from the script and decides how much is allocated, so one above the cap is refused
// whole and not cut down. The caps fit 16-bit indices: 16384 quads use 65536 vertices, and 21845
// wedges of three use 65535.
TEST_F(NodeNatives, EveryCountIsHeldToItsCapBeforeAnythingIsMade) {
    const int spray = Create(13);
    const int markers = Create(22);
    const int sprites = Create(6);
    const int arrows = Create(10);
    const int quads = Create(20, 5) < 0 ? -1 : 5;
    EXPECT_EQ(quads, -1); // needs an owner
    const int grid = Create(12);
    // The rows run in order on the same nodes. The value -1 for the spray thus expects the 16384
    // entries left by the row before it. Each lambda captures nothing, which lets it convert to
    // the plain function pointer.
    const struct {
        int id;
        int code;
        int value;
        std::size_t (*size)(Node&);
        std::size_t expected;
    } cases[] = {
        {spray, 13100, 16385, [](Node& n) { return n.turnedBillboards.particles.size(); }, 0},
        {spray, 13100, 16384, [](Node& n) { return n.turnedBillboards.particles.size(); }, 16384},
        {spray, 13100, -1, [](Node& n) { return n.turnedBillboards.particles.size(); }, 16384},
        {markers, 22100, 16385, [](Node& n) { return n.sizedBillboards.particles.size(); }, 0},
        {markers, 22100, 10, [](Node& n) { return n.sizedBillboards.particles.size(); }, 10},
        {sprites, 6100, 16385, [](Node& n) { return static_cast<std::size_t>(n.billboards.capacity); }, 0},
        {sprites, 6100, 3, [](Node& n) { return static_cast<std::size_t>(n.billboards.capacity); }, 3},
        {arrows, 10100, 21846, [](Node& n) { return n.wedges.entries.size(); }, 0},
        {arrows, 10100, 21845, [](Node& n) { return n.wedges.entries.size(); }, 21845},
        {grid, 12102, 300, [](Node& n) { return static_cast<std::size_t>(n.sliceMesh.rowCount); }, 300},
        {grid, 12100, 300, [](Node& n) { return static_cast<std::size_t>(n.sliceMesh.itemCount); }, 0},
        {grid, 12100, 65537, [](Node& n) { return static_cast<std::size_t>(n.sliceMesh.itemCount); }, 0},
    };
    for (const auto& c : cases) {
        SetInt(c.id, c.code, c.value);
        EXPECT_EQ(c.size(At(c.id)), c.expected) << c.code << " " << c.value;
    }
    // Five sprites are added to a capacity of three, and the last two are dropped.
    for (int i = 0; i < 5; ++i)
        SetInt(sprites, 6103, 0);
    EXPECT_EQ(At(sprites).billboards.items.size(), 3u);
    EXPECT_EQ(At(spray).turnedBillboards.floor, -1.0e11f);
}

// The native takes a node, an object and an item number. For an image list the number picks the
// item, for a single image it makes no difference, and an object without a visual leaves the
// node's current one in place.
TEST_F(NodeNatives, AVisualComesFromTheObjectsImageOrItsListItem) {
    const int id = Create(1);
    vur::ziz::GameObject& list = kit.Owner(NodeKit::Visual::ImageList, 3);
    // Natives receive an object as an integer token, not as a pointer.
    const auto token = [](vur::ziz::GameObject& o) {
        return static_cast<std::int32_t>(Engine::World::Objects::TokenOf(&o));
    };
    // Item 4 of a list of three wraps round to 4 mod 3 = 1.
    natives.Call(1, 15412, {Int(id), Object(token(list)), Int(4)});
    EXPECT_EQ(At(id).visual, kit.Item(1));
    // A negative number selects the list itself and not one of its items.
    natives.Call(1, 15412, {Int(id), Object(token(list)), Int(-1)});
    EXPECT_EQ(At(id).visual, list.visual->materialTree);

    vur::ziz::GameObject& empty = kit.Owner(NodeKit::Visual::ImageList, 0);
    natives.Call(1, 15412, {Int(id), Object(token(empty)), Int(0)});
    EXPECT_EQ(At(id).visual, nullptr); // an empty list offers nothing

    vur::ziz::GameObject& image = kit.Owner(NodeKit::Visual::Image);
    natives.Call(1, 15412, {Int(id), Object(token(image)), Int(0)});
    ASSERT_NE(At(id).visual, nullptr);
    vur::ziz::GameObject& bare = kit.Owner(NodeKit::Visual::None);
    natives.Call(1, 15412, {Int(id), Object(token(bare)), Int(0)});
    EXPECT_EQ(At(id).visual, image.visual->materialTree); // no visual flag: unchanged
}

// The native takes a colour and the times for fading in, holding and fading out, and keeps its
// node under the fixed id 1023. A new fade first removes the node that holds this id. If that node
// is a glow which fades out, removal only asks it to, the id stays taken and no fade is made.
TEST_F(NodeNatives, AScreenFadeReplacesTheFadeUnlessAGlowHoldsItsId) {
    natives.Call(1, 15516, {Int(0x00112233), Float(0.5f), Float(1.0f), Float(0.25f)});
    Node* first = Node::Find(kit.World(), 1023);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, 25);
    EXPECT_EQ(first->envelope.times[0], 0.5f);
    EXPECT_EQ(first->envelope.times[1], 1.0f);
    EXPECT_EQ(first->envelope.times[2], 0.25f);
    EXPECT_EQ(first->envelope.outColour, 0x00112233u); // alpha 0 at the start of the fade-in

    // Without a fade-in the new fade starts fully covered, so its alpha is already 255.
    natives.Call(1, 15516, {Int(0), Float(0.0f), Float(2.0f), Float(1.0f)});
    EXPECT_EQ(kit.Ids(ExplicitList), (std::vector<int>{1023}));
    EXPECT_EQ(Node::Find(kit.World(), 1023)->envelope.times[1], 2.0f);
    EXPECT_EQ(Node::Find(kit.World(), 1023)->envelope.outColour, 0xFF000000u);

    Node::ClearList(kit.List(ExplicitList));
    ASSERT_EQ(Create(4, 1023), 1023);
    At(1023).flare.fadeOut = 1;
    natives.Call(1, 15516, {Int(0), Float(0.0f), Float(2.0f), Float(1.0f)});
    EXPECT_EQ(At(1023).type, 4);
    EXPECT_EQ(At(1023).flare.fadeOutRequested, 1);
    // The glow is still the only node, so the refused fade left nothing behind.
    EXPECT_EQ(kit.List(ExplicitList).size(), 1u);
}

// A slot is addressed by node id and slot index and exists only on panel nodes. Reading a slot
// that is not there pushes 0. The pointer taken below is used across later calls, which change the
// slot in place.
TEST_F(NodeNatives, SlotsAreMadeOnPanelsAndFoundByNodeAndIndex) {
    const int panel = Create(24, 3);
    const int other = Create(1, 4);
    natives.Call(1, 15454,
                 {Int(panel), Int(5), Int(0x21), Float(1), Float(2), Float(3), Float(4), Int(0x1FF), Int(7)});
    natives.Call(1, 15454,
                 {Int(other), Int(5), Int(1), Float(1), Float(2), Float(3), Float(4), Int(1), Int(1)});
    vur::ziz::NodeSlot* slot = Node::FindSlot(&kit.World(), panel, 5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->kind, 3u);
    // The low byte of 0x1FF is 0xFF, which reads as -1 in a signed byte.
    EXPECT_EQ(slot->imageA, -1);
    EXPECT_EQ(slot->imageB, 7);
    EXPECT_EQ(natives.Call(1, 15444, {Int(panel), Int(5)}).pushes.at(0).Int(), 0x21);
    // The last two arguments are the bits to set and the bits to clear: 0x21 with 0x10000 set and
    // 1 cleared is 0x10020.
    natives.Call(1, 15445, {Int(panel), Int(5), Int(0x10000), Int(1)});
    EXPECT_EQ(natives.Call(1, 15444, {Int(panel), Int(5)}).pushes.at(0).Int(), 0x10020);
    natives.Call(1, 15447, {Int(panel), Int(5), Float(0.5f)});
    EXPECT_EQ(natives.Call(1, 15446, {Int(panel), Int(5)}).pushes.at(0).Float(), 0.5f);
    natives.Call(1, 15463, {Int(panel), Int(5), Float(2.5f)});
    EXPECT_EQ(slot->extent, 2.5f); // a meter bar's aux value is its extent
    // Floats meant for small integers are cut towards zero, held to the range and replaced by 0
    // when they are NaN: -2.7 gives -2 and 300 gives 255.
    natives.Call(
        1, 15459,
        {Int(panel), Int(5), Float(-2.7f), Float(300.0f), Float(std::numeric_limits<float>::quiet_NaN())});
    EXPECT_EQ(slot->imageD, -2);
    EXPECT_EQ(slot->glowFactor, 255);
    EXPECT_EQ(slot->imageC, 0);
    slot->level = 3.0;
    // Starting a flash records the present level as its base, so the level has to be set first.
    natives.Call(1, 15461, {Int(panel), Int(5)});
    EXPECT_EQ(slot->flashActive, 1);
    EXPECT_EQ(slot->flashBase, 3.0);
    EXPECT_EQ(slot->flagBit1, 1);
    natives.Call(1, 15464, {Int(panel), Int(5), Float(0.1f), Float(0.2f), Float(0.3f), Float(0.4f)});
    EXPECT_EQ(slot->uMax, 1.0f); // only image slots take UVs
    EXPECT_EQ(natives.Call(1, 15446, {Int(panel), Int(6)}).pushes.at(0).Float(), 0.0f);
    // The node of type 1 got no slot from the call above, so its flags read as 0.
    EXPECT_EQ(natives.Call(1, 15444, {Int(other), Int(5)}).pushes.at(0).Int(), 0);
}

// The code rebuilds the quads from the text object. Without an object it returns before touching
// the two old quads; with one it clears them first, and an object with no text then leaves the
// list empty.
TEST_F(NodeNatives, GlyphQuadsAreEmptiedOnlyForALiveTextObject) {
    vur::ziz::GameObject& text = kit.Owner(NodeKit::Visual::Text);
    NativeContext context;
    context.selected = &text;
    const int id = natives.Call(1, 15400, {Int(19)}, context).pushes.at(0).Int();
    ASSERT_GE(id, 1024);
    At(id).screenQuads.glyphs.resize(2);
    At(id).screenQuads.textObject = nullptr;
    SetInt(id, 19100, 0);
    EXPECT_EQ(At(id).screenQuads.glyphs.size(), 2u);
    At(id).screenQuads.textObject = &text;
    SetInt(id, 19100, 0);
    EXPECT_TRUE(At(id).screenQuads.glyphs.empty());
}

// Text 0 of a text object, two glyphs of 32 x 48 at (64, 48) and (96, 48) on the 640 x 480 layout, at
// (0.25, 0.5) of the screen: quads in screen fractions at depth 0.06, moved by the text's alignment, and
// none without a font texture, past the 64 texts or before any text was set.
TEST_F(NodeNatives, GlyphQuadsPlaceATextsGlyphsOnTheScreenByItsAlignment) {
    namespace tx = Engine::Resource::Textures;
    constexpr std::uint32_t FontKey = 0x7E1C0001;
    // The texture store is global, so the test installs its own and takes it out again at the end.
    tx::InstallStore(std::make_unique<tx::Store>());
    auto texture = tx::NewTexture();
    texture->key = FontKey;
    texture->width = texture->height = 4;
    // Four by four pixels of four bytes make 64 bytes.
    texture->pixels.assign(64, 0xFF);
    tx::InsertTexture(std::move(texture));
    Engine::Render::Material font;
    // The material finds its texture through the key, so both must carry the same one.
    font.layers.emplace_back().textureKey = FontKey;

    vur::ziz::GameObject& object = kit.Owner(NodeKit::Visual::Text);
    auto& text = static_cast<Engine::World::TextVisual&>(*object.visual->graphicTree);
    // Each glyph is a character, its left and top position, and its width and height in texels.
    text.lines[0].glyphs = {{'A', 64, 48, 32, 48}, {'B', 96, 48, 32, 48}};
    text.lines[0].x = 0.25f;
    text.lines[0].y = 0.5f;
    NativeContext context;
    context.selected = &object;
    const int id = natives.Call(1, 15400, {Int(19)}, context).pushes.at(0).Int();
    ASSERT_GE(id, 1024);
    // This reference stays bound to the node's vector, which later calls empty and refill.
    auto& glyphs = At(id).screenQuads.glyphs;
    At(id).screenQuads.textObject = &object;

    SetInt(id, 19100, 0);
    EXPECT_TRUE(glyphs.empty()) << "no text was set";
    text.textCount = 1;
    SetInt(id, 19100, 0);
    EXPECT_TRUE(glyphs.empty()) << "no font texture";
    object.visual->materialTree = &font;

    // The glyph starts at 0.25 + 64 / 640 = 0.35 and 0.5 + 48 / 480 = 0.6 before alignment. The
    // low two bits align across and bits 4 and 8 align down. Centring takes off the middle of the
    // box, 96 / 640 = 0.15 across and 72 / 480 = 0.15 down, which gives 0.20 and 0.45.
    const struct {
        std::int16_t alignment;
        float x0, y0;
    } cases[] = {
        {0, 0.35f, 0.6f},      // left, top: at its place
        {2, 0.25f, 0.6f},      // right: moved left by the run's width (64 texels)
        {1 | 4, 0.20f, 0.45f}, // centred both ways: the box (64..128, 48..96) centred on the anchor
        {3 | 8, 0.35f, 0.5f},  // bits 11 read as left, bottom: moved up by the run's height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        text.lines[0].alignment = c.alignment;
        SetInt(id, 19100, 0);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_NEAR(glyphs[0].corners[0].x, c.x0, 1e-6f);
        EXPECT_NEAR(glyphs[0].corners[0].y, c.y0, 1e-6f);
        EXPECT_NEAR(glyphs[0].corners[2].x, c.x0 + 0.05f, 1e-6f);
        EXPECT_NEAR(glyphs[0].corners[2].y, c.y0 + 0.1f, 1e-6f);
        EXPECT_NEAR(glyphs[1].corners[0].x, c.x0 + 0.05f, 1e-6f);
        // Corner 1 lies straight below corner 0 and corner 3 level with it, so the corners run
        // left top, left bottom, right bottom, right top.
        EXPECT_EQ(glyphs[0].corners[1].x, glyphs[0].corners[0].x);
        EXPECT_EQ(glyphs[0].corners[3].y, glyphs[0].corners[0].y);
        for (const auto& corner : glyphs[1].corners)
            EXPECT_EQ(corner.z, 0.06f);
    }

    // A run whose box spans texels 8 to 72 of a 256-texel texture (8 to 40 down), anchored at 0.5: the
    // box's centre or its far edge lands on the anchor. A box from 0 centres by half its width.
    text.baseGlyphWidth = text.baseGlyphHeight = 256;
    text.lines[0].x = text.lines[0].y = 0.5f;
    // Centring uses the middle of the box and so includes its offset: (8 + 72) / 2 = 40 texels, or
    // 0.15625. Right alignment takes off the width alone, 64 / 256 = 0.25, so the first glyph
    // starts at 0.25 + 8 / 256.
    const struct {
        std::int16_t firstX;
        std::int16_t alignment;
        float x, y; // the aligned anchor: the first glyph starts at x + firstX / 256, y + 8 / 256
    } boxes[] = {
        {8, 1, 0.5f - (8.0f + 72.0f) / 512.0f, 0.5f},
        {8, 2, 0.5f - 64.0f / 256.0f, 0.5f},
        {8, 0, 0.5f, 0.5f},
        {8, 4, 0.5f, 0.5f - (8.0f + 40.0f) / 512.0f},
        {8, 8, 0.5f, 0.5f - 32.0f / 256.0f},
        {0, 1, 0.5f - 64.0f / 512.0f, 0.5f},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.firstX << " " << b.alignment);
        text.lines[0].glyphs = {{'A', b.firstX, 8, 32, 32},
                                {'B', static_cast<std::int16_t>(b.firstX + 32), 8, 32, 32}};
        text.lines[0].alignment = b.alignment;
        SetInt(id, 19100, 0);
        ASSERT_EQ(glyphs.size(), 2u);
        EXPECT_NEAR(glyphs[0].corners[0].x, b.x + b.firstX / 256.0f, 1e-6f);
        EXPECT_NEAR(glyphs[0].corners[0].y, b.y + 8.0f / 256.0f, 1e-6f);
    }
    // A box of width 0 stays on the anchor whatever its alignment.
    text.lines[0].glyphs = {{'A', 8, 8, 0, 0}};
    // The box runs from 8 to 8, so its middle is also 8: the 8 / 256 taken off by centring cancels
    // the glyph's own offset.
    text.lines[0].alignment = 1 | 4;
    SetInt(id, 19100, 0);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_NEAR(glyphs[0].corners[0].x, 0.5f, 1e-6f);
    EXPECT_NEAR(glyphs[0].corners[2].x, 0.5f, 1e-6f);

    // Text numbers run from 0 to 63, and quads left from the last text must not remain.
    SetInt(id, 19100, 64);
    EXPECT_TRUE(glyphs.empty()) << "a text past the 64";
    // The material is a local of this test while the object lives on in the fixture, so the
    // pointer has to be cleared before the material is gone.
    object.visual->materialTree = nullptr;
    tx::InstallStore(nullptr);
}

// Locks are kept in one table for the whole program. An effect number outside the game's own count
// is ignored, with no fatal error for the script.
TEST_F(NodeNatives, ScreenEffectNativesKeepToKnownEffects) {
    namespace Effects = Engine::FX::ScreenEffects;
    const auto& table = Effects::PostFxLockTable();
    // Counts the entries that are 1 at the moment of the call; the table is held by reference, so
    // each call sees the latest state.
    const auto locked = [&table] { return std::count(table.begin(), table.end(), 1); };
    natives.Call(1, 15426, {Int(30), Int(1)});
    EXPECT_TRUE(Effects::IsClaimed(30));
    natives.Call(1, 15426, {Int(30), Int(0)});
    EXPECT_FALSE(Effects::IsClaimed(30));
    // Effect -1 locks and unlocks every effect of the game: 31 in the second game, 35 in the third.
    // Other numbers outside the game's count change nothing.
    struct Case {
        int game;
        std::int32_t effect;
        std::int32_t on;
        long lockedAfter;
    };
    // The rows run in order on the same table. The first locks 31 effects, and the next two show
    // that numbers 34 and -2 do not unlock any. Effect 34 is outside the second game's range but
    // is the last one in the third game.
    const Case cases[] = {
        {1, -1, 1, 31}, {1, 34, 0, 31}, {1, -2, 0, 31}, {1, -1, 0, 0},
        {1, 34, 1, 0},  {1, -2, 1, 0},  {1, 31, 1, 0},  {1, std::numeric_limits<std::int32_t>::min(), 1, 0},
        {2, -1, 1, 35}, {2, -1, 0, 0},  {2, 34, 1, 1},  {2, 34, 0, 0}};
    for (const Case& c : cases) {
        natives.Call(c.game, 15426, {Int(c.effect), Int(c.on)});
        EXPECT_EQ(locked(), c.lockedAfter) << c.game << " " << c.effect << " " << c.on;
    }

    // Effect 40 does not exist, and the script must carry on after asking for it.
    const NativeCall bad = natives.Call(1, 15600, {Int(40), Int(1), Int(0), Float(1.0f)});
    EXPECT_EQ(bad.fatal, "");
    natives.Call(1, 15600, {Int(8), Int(1), Int(0), Float(0.8f)});
    EXPECT_EQ(Effects::CurrentState().switches[8], 1);

    const int id = Create(26);
    natives.Call(1, 15424, {Int(id), Int(26300), Int(2)});
    natives.Call(1, 15418, {Int(id), Int(26101), Int(1)});
    EXPECT_EQ(At(id).sequence.phase, 2);
    EXPECT_EQ(At(id).sequence.kind, 2);
    // This native accepts 26300 above but drops 26100, so no command is left waiting.
    natives.Call(1, 15424, {Int(id), Int(26100), Int(3)}); // not an event of this native
    EXPECT_EQ(At(id).sequence.pendingCommand, 0);
}

} // namespace

namespace {

// Runs the demo track once and checks the nodes it leaves. The newest node is at the front, so the
// spray 1025 comes before the beam 1024, and the fade sits in the explicit list under 1023.
TEST(RenderNodeDemoScript, TheDemoTrackMakesABeamASprayAndAFade) {
    NodeKit kit(1);
    NativeHarness natives;
    const NativeCall run = natives.Run(1, DemoRenderNodeTrack());
    EXPECT_EQ(run.fatal, "");
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(kit.Ids(vur::ziz::AutoList), (std::vector<int>{1025, 1024}));
    // The lookups are dereferenced without a check, and a failed EXPECT on the ids above does not
    // stop the test first.
    const Node& beam = *Node::Find(kit.World(), 1024);
    EXPECT_EQ(beam.type, 1);
    EXPECT_EQ(beam.beam.pointA.x, -2.0f);
    EXPECT_EQ(beam.beam.pointB.x, 2.0f);
    EXPECT_EQ(beam.beam.colour, 0xFF40C0FFu);
    Node& spray = *Node::Find(kit.World(), 1025);
    EXPECT_EQ(spray.type, 13);
    EXPECT_EQ(spray.turnedBillboards.particles.size(), static_cast<std::size_t>(DemoSprayParticles));
    EXPECT_EQ(spray.turnedBillboards.limited, 1);
    EXPECT_EQ(spray.turnedBillboards.speedMax, 4.0f);
    EXPECT_EQ(spray.turnedBillboards.directionMax.z, 1.0f);
    // One step releases the whole burst, and true means the spray keeps running.
    EXPECT_TRUE(Node::StepSpray(spray.turnedBillboards, 0.1f, nullptr));
    EXPECT_EQ(spray.turnedBillboards.burstLeft, 0);
    const Node* fade = Node::Find(kit.World(), 1023);
    ASSERT_NE(fade, nullptr);
    // The demo's fade has no fade-in, so it is opaque black from the start.
    EXPECT_EQ(fade->envelope.outColour, 0xFF000000u);
}

// Takes the same track further by stepping the whole world, so list handling, suspension and
// removal take part as well as the single node steps.
TEST(RenderNodeDemoScript, TheStageStepsTheDemoSprayAndFadeAndTheBeamBecomesAQuad) {
    NodeKit kit(1);
    NativeHarness natives;
    // The lines below dereference nodes the track creates, so the test stops here if the script
    // failed.
    ASSERT_EQ(natives.Run(1, DemoRenderNodeTrack()).fatal, "");
    Node& spray = *Node::Find(kit.World(), 1025);
    const Node& beam = *Node::Find(kit.World(), 1024);
    EXPECT_EQ(spray.flags & Node::Active, Node::Active);
    spray.owner = &kit.Owner(NodeKit::Visual::None); // the harness's caller is not a registered object
    kit.StepWorld(0.1f);
    EXPECT_EQ(spray.turnedBillboards.burstLeft, 0);
    EXPECT_FALSE(spray.flags & Node::Suspended);

    vur::ziz::NodeGeometry quad;
    // The beam is built from its own end points and needs no owner.
    ASSERT_TRUE(Node::BuildGeometry(quad, beam, {}, {}));
    EXPECT_EQ(quad.VertexCount(), 4u);
    EXPECT_EQ(quad.colours[0], 0xFF40C0FFu);

    // The fade: held half a second, faded out over one more, then suspended and, with its removal bit,
    // taken out of the list.
    for (int step = 0; step < 10; ++step)
        kit.StepWorld(0.1f);
    // Eleven steps of 0.1 s make 1.1 s, which is before the fade's end at 1.5 s.
    EXPECT_NE(Node::Find(kit.World(), 1023), nullptr);
    for (int step = 0; step < 10; ++step)
        kit.StepWorld(0.1f);
    // After 21 steps, 2.1 s, the fade is long over. Both checks keep well away from 1.5 s, so
    // rounding in the sum of steps cannot change the outcome.
    EXPECT_EQ(Node::Find(kit.World(), 1023), nullptr);
}

} // namespace
