// The material natives on visuals whose material trees the test builds: layer fields by game, the enable
// bit, private copies and shared trees with their use counts, and the holder a proxy shows its visual in.
#include "ai/natives/ObjectNativesFixture.h"

#include "animation/sets/AnimationSet.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "support/MaterialFixtures.h"
#include "world/objects/GraphicTrees.h"

namespace {

namespace Render = Engine::Render;
namespace Resource = Engine::Resource;
namespace Flags = vur::ziz::ObjectFlags;
using vur::ziz::GameObject;

// Runs material natives on objects whose visuals hold small hand-built material trees, then reads
// the layers, colours and use counts straight from those trees. NewTree builds a tree, Showing
// gives an object one use of it, and LayerOf looks up the layer through the visual's present tree.
// After a native swaps the tree, LayerOf therefore sees the new one. Giving one tree to two
// objects is how the tests tell an edit of a shared tree from an edit of a private copy.
class MaterialNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    // A material list of one material with two layers (extra flags 0x10007 on the first).
    static Resource::ListNode* NewTree() {
        Resource::ListNode* list = Karnwick::Testing::NewMaterialList(2);
        // Bits 0 to 2 and 16 are set around an empty field at bits 11 to 15, so a write that
        // spills out of the field shows up.
        static_cast<Render::Material*>(list->children[0])->layers[0].extraFlags = 0x10007;
        return list;
    }
    // An object with a visual that holds one use of the tree.
    GameObject& Showing(Resource::GraphicObject* tree, std::uint32_t flags = 0) {
        GameObject& o = Plain(Flags::Hierarchy | Flags::Visual | flags);
        // The use is counted before the visual takes the pointer, and treesOwned records that the
        // visual has one to give back.
        Engine::World::AddRefGraphicTree(tree);
        o.visual->materialTree = tree;
        o.visual->treesOwned = 1;
        return o;
    }
    static Render::MaterialLayer& LayerOf(const GameObject& o, std::size_t layer = 0) {
        auto* list = static_cast<Resource::ListNode*>(o.visual->materialTree);
        return static_cast<Render::Material*>(list->children[0])->layers[layer];
    }
};

TEST_F(MaterialNativesTest, LayerFieldsAreStoredAsEachGameGivesThem) {
    // Arguments are material, layer and value. Game 2 stores 12 as given, while game 0 divides 96
    // by 8 to reach the same 12. In game 1 0x1FF ends as 31, the largest value five bits hold. A
    // layer index of 2 in a material of two layers, or an unknown material, changes nothing.
    const struct {
        int game;
        std::string text;
        std::uint32_t extraFlags;
    } cases[] = {
        {2, Int(0) + Int(0) + Int(12) + "lib 15008", 0x10007 | (12u << 11)},
        {0, Int(0) + Int(0) + Int(96) + "lib 15008", 0x10007 | (12u << 11)},
        {1, Int(0) + Int(0) + Int(0x1FF) + "lib 15008", 0x10007 | (31u << 11)},
        {1, Int(0) + Int(2) + Int(96) + "lib 15008", 0x10007},
        {1, Int(0x2000000) + Int(0) + Int(96) + "lib 15008", 0x10007},
    };
    for (const auto& c : cases) {
        InGame(c.game);
        // A new tree for each row, so the flags start from 0x10007 again.
        GameObject& o = Showing(NewTree());
        Completes(c.text, &o);
        EXPECT_EQ(LayerOf(o).extraFlags, c.extraFlags) << c.game << ": " << c.text;
    }
    InGame(2);
    GameObject& o = Showing(NewTree());
    Completes(Int(0) + Int(0) + Int(12) + "lib 15008", &o);
    Completes(Int(0) + Int(0) + "lib 15007", &o);
    // Reading gives the stored 12 times 8, even in the game that stores the value unscaled. Layer
    // 1, whose field is empty, and layer -1, which does not exist, both read 0.
    EXPECT_EQ(IntAt(0), 96);
    Completes(Int(0) + Int(1) + "lib 15007", &o);
    EXPECT_EQ(IntAt(0), 0);
    Completes(Int(0) + Int(-1) + "lib 15007", &o);
    EXPECT_EQ(IntAt(0), 0);
    Completes(Int(0) + Int(1) + Int(0x1AB) + "lib 15010", &o);
    // Alpha keeps the low byte: 0x1AB becomes 0xAB.
    EXPECT_EQ(LayerOf(o, 1).alpha, 0xAB);
    // Here the value comes first and the material second, and the colour belongs to the material
    // rather than to a layer.
    Completes(Int(0x12345678) + Int(0) + "lib 15000", &o);
    EXPECT_EQ(
        static_cast<Render::Material*>(static_cast<Resource::ListNode*>(o.visual->materialTree)->children[0])
            ->colour,
        0x12345678u);
}

TEST_F(MaterialNativesTest, APrivateCopyStopsEditsReachingTheOtherSharer) {
    Resource::ListNode* shared = NewTree();
    GameObject& a = Showing(shared);
    GameObject& b = Showing(shared);
    ASSERT_EQ(shared->useCount, 2);

    // False sets bit 0x800 and true clears it, so the bit marks a layer that is switched off.
    Completes(Int(0) + Int(0) + "bool 0\n lib 15006", &a);
    EXPECT_EQ(LayerOf(b).layerFlags & 0x800, 0x800u) << "both show the one tree";
    Completes(Int(0) + Int(0) + "bool 1\n lib 15006", &a);
    EXPECT_EQ(LayerOf(b).layerFlags & 0x800, 0u);

    Completes("lib 8189", &a);
    ASSERT_NE(a.visual->materialTree, shared);
    // Copying gives back the object's use of the shared tree, from 2 to 1, and the copy starts
    // with one use of its own.
    EXPECT_EQ(shared->useCount, 1);
    EXPECT_EQ(a.visual->materialTree->useCount, 1);
    Completes(Int(0) + Int(0) + "bool 0\n lib 15006", &a);
    EXPECT_EQ(LayerOf(a).layerFlags & 0x800, 0x800u);
    EXPECT_EQ(LayerOf(b).layerFlags & 0x800, 0u) << "the other sharer keeps its layer";

    // A visual that held no use of its trees takes one of the copy and gives back nothing.
    GameObject& c = Showing(shared);
    c.visual->treesOwned = 0;
    // Showing counted a use for this object, so it is given back by hand to match treesOwned of 0.
    // The count is then 1, for the other sharer, and must still be 1 after the copy.
    Engine::World::ReleaseGraphicTree(shared);
    Completes("lib 8189", &c);
    EXPECT_EQ(shared->useCount, 1);
    EXPECT_EQ(c.visual->treesOwned, 1);
}

TEST_F(MaterialNativesTest, SharingTakesOneMoreUseOfTheOthersTree) {
    Resource::ListNode* theirs = NewTree();
    GameObject& other = Showing(theirs);
    GameObject& mine = Showing(NewTree());
    Completes(Token(&other) + "lib 15056", &mine);
    EXPECT_EQ(mine.visual->materialTree, theirs);
    EXPECT_EQ(theirs->useCount, 2);

    // Itself, an object without a visual or a missing object change nothing.
    GameObject& bare = Plain();
    for (GameObject* with : {&mine, &bare}) {
        Completes(Token(with) + "lib 15056", &mine);
        EXPECT_EQ(mine.visual->materialTree, theirs);
    }
    Completes(Int(0) + "lib 15056", &mine);
    // Checked after the three calls that change nothing: a use taken by mistake for the same tree
    // would show here as 3.
    EXPECT_EQ(theirs->useCount, 2);

    Completes("lib 8189", &mine);
    EXPECT_NE(mine.visual->materialTree, theirs);
    EXPECT_EQ(theirs->useCount, 1);
}

TEST_F(MaterialNativesTest, AProxyEditsThePartThatShowsItsVisual) {
    InGame(1);
    GameObject& part = Showing(NewTree());
    GameObject& hidden = Showing(NewTree());
    hidden.state.hidden = 1;
    GameObject& proxy = Plain(Flags::Hierarchy | Flags::Animated);
    Engine::Animation::ChannelByteMap binding;
    // The empty entry and the hidden part come first, so taking the first entry, or the first part
    // with a visual, would give the wrong one.
    proxy.animation.partList.parts = {nullptr, &hidden, &part};
    proxy.animation.playback.currentPartBinding = &binding;
    GameObject& limb = Plain(Flags::Hierarchy | Flags::Animated | Flags::PartObject);
    // The limb has no parts of its own; the native reaches the visible part by going up to the
    // proxy.
    limb.attachParent = &proxy;
    limb.hierarchyFlag = 1;

    for (GameObject* on : {&proxy, &limb}) {
        // Cleared on each pass, so the limb's pass cannot succeed on the bit the proxy's pass set.
        LayerOf(part).layerFlags = 0;
        Completes(Int(0) + Int(0) + "bool 0\n lib 15006", on);
        EXPECT_EQ(LayerOf(part).layerFlags, 0x800u);
        EXPECT_EQ(LayerOf(hidden).layerFlags, 0u) << "a hidden part shows nothing";
    }
    // A chain of part objects that comes back to itself reaches nothing.
    GameObject& loopA = Plain(Flags::Hierarchy | Flags::Animated | Flags::PartObject);
    GameObject& loopB = Plain(Flags::Hierarchy | Flags::Animated | Flags::PartObject);
    loopA.attachParent = &loopB;
    loopB.attachParent = &loopA;
    loopA.hierarchyFlag = loopB.hierarchyFlag = 1;
    LayerOf(part).layerFlags = 0;
    // The call must complete, which shows that the climb through the two parents ends instead of
    // circling.
    Completes(Int(0) + Int(0) + "bool 0\n lib 15006", &loopA);
    EXPECT_EQ(LayerOf(part).layerFlags, 0u);

    proxy.animation.partList.parts.clear();
    // The binding is a local of this test, so the proxy must not keep a pointer to it once the
    // test returns.
    proxy.animation.playback.currentPartBinding = nullptr;
}

} // namespace
