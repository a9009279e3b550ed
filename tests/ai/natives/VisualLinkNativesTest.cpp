// The visual-link natives through the real dispatch: visual flags, the two reference objects and their
// state block on a visual or on an object with children, shared graphics, query flags and the collision
// filters that read them, texture-transform values, the contact setting and the script clocks.
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/natives/CollisionOptions.h"
#include "ai/natives/gamestate/WorldSessionNatives.h"
#include "collision/contacts/Contact.h"
#include "collision/queries/ObjectQueries.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/ReferenceRecord.h"
#include "support/VisualNativesKit.h"

#include <memory>
#include <string>

namespace {

using Karnwick::Testing::OwnerOfParts;
using Karnwick::Testing::WithVisual;
using vur::ziz::GameObject;

// Adds a shortcut for objects with a visual. The tests run script text on an object through
// Completes, then read the pushed values back with the base fixture's helpers or look at the
// object's fields.
class VisualLinkNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    GameObject& Shown() { return WithVisual(Plain()); }
};

TEST_F(VisualLinkNativesTest, VisualFlagsAreSetAndClearedOnlyWithAVisual) {
    GameObject& o = Shown();
    o.visual->visualFlags = 0x0F;
    // The first number is set, the second cleared: 0x0F without 0x3 is 0x0C, and 0x100 added gives
    // 0x10C.
    Completes(Int(0x100) + Int(0x3) + "lib 8177", &o);
    EXPECT_EQ(o.visual->visualFlags, 0x10Cu);
    // The visual itself stays in place. The object flag alone decides whether the native may touch
    // it, so a test of the pointer would not be enough.
    o.flagWord &= ~vur::ziz::ObjectFlags::Visual;
    Completes(Int(0x1) + Int(0) + "lib 8177", &o);
    EXPECT_EQ(o.visual->visualFlags, 0x10Cu) << "flag 0x4000 clear";
}

TEST_F(VisualLinkNativesTest, AReferenceTheDataSetIsKeptAndAScriptSetOneIsReplaced) {
    GameObject& light = Plain();
    GameObject& a = Plain();
    GameObject& b = Plain();
    GameObject& loaded = Shown();
    // Written straight into the slot, which leaves scriptSet at 0, the mark of a reference that
    // came with the object's data. The native then changes neither the slot nor the changed mark.
    loaded.visual->links.objects[0] = &light;
    Completes(Token(&a) + "lib 8186", &loaded);
    EXPECT_EQ(loaded.visual->links.objects[0], &light) << "set by the object's data";
    EXPECT_EQ(loaded.visual->links.state.changed, 0);

    GameObject& scripted = Shown();
    // The slot starts empty, so the first call may fill it and marks it as set by a script. That
    // mark is what lets the second call replace it.
    Completes(Token(&a) + "lib 8186", &scripted);
    Completes(Token(&b) + "lib 8186", &scripted);
    EXPECT_EQ(scripted.visual->links.objects[0], &b) << "a script-set reference is replaced";
    EXPECT_EQ(scripted.visual->links.scriptSet[0], 1);
    EXPECT_EQ(scripted.visual->links.state.changed, 1);

    Completes(Token(&a) + "lib 8194", &scripted);
    // Answers a, which 8194 stored, and not b from 8186, so this native reads the second
    // reference.
    Completes("lib 8188", &scripted);
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&a));
}

TEST_F(VisualLinkNativesTest, AnOwnerWithoutVisualKeepsItsOwnReferencesAndPassesThemToItsPartsVisuals) {
    GameObject& target = Plain();
    GameObject& shownPart = Shown();
    GameObject& bare = Plain();
    GameObject& owner = OwnerOfParts(*world, {&shownPart, &bare});
    Completes(Token(&target) + "lib 8186", &owner);
    Completes(Token(&target) + "lib 8194", &owner);
    // A reference to the owner's live block, so the checks after later calls see their changes. An
    // object without a visual but with parts keeps its links here in its animation data.
    const Engine::Render::ReferenceLinks& own = owner.animation.transition.links;
    EXPECT_EQ(own.objects[0], &target);
    EXPECT_EQ(own.objects[1], &target);
    EXPECT_EQ(own.state.changed, 1);
    EXPECT_EQ(shownPart.visual->links.objects[0], &target) << "the part's visual follows";
    EXPECT_EQ(shownPart.visual->links.objects[1], &target);
    Completes("lib 8188", &owner);
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&target));

    Completes("lib 8188", &bare);
    EXPECT_EQ(IntAt(0), 0) << "no visual, no children";

    // An owner attached to another owner with children does not store the reference in its own
    // block, so its slot stays null.
    GameObject& inner = OwnerOfParts(*world, {});
    inner.flagWord |= vur::ziz::ObjectFlags::Attached;
    inner.attachParent = &owner;
    Completes(Token(&target) + "lib 8186", &inner);
    EXPECT_EQ(inner.animation.transition.links.objects[0], nullptr) << "its parent with children keeps them";
    inner.attachParent = nullptr;

    // 8190 raises the changed mark and takes 0x40 out of the flags; 0x41 becomes 0x1, so the other
    // bit has to survive.
    owner.animation.transition.referenceFlags = 0x41;
    owner.animation.transition.links.state.changed = 0;
    Completes("lib 8190", &owner);
    EXPECT_EQ(own.state.changed, 1);
    EXPECT_EQ(owner.animation.transition.referenceFlags, 0x1u);
}

// The mark is kept per slot, not per object: one object carries a data reference in slot 0 and a
// script reference in slot 1, and just the second goes. The owner shows the same for links kept
// without a visual.
TEST_F(VisualLinkNativesTest, AScriptWorldLoadClearsOnlyTheScriptSetReferences) {
    GameObject& light = Plain();
    GameObject& target = Plain();
    GameObject& loaded = Shown();
    loaded.visual->links.objects[0] = &light;
    Completes(Token(&target) + "lib 8194", &loaded);
    GameObject& owner = OwnerOfParts(*world, {});
    Completes(Token(&target) + "lib 8186", &owner);
    // The clearing is given a world and not a list of objects, so both have to be in it first.
    for (GameObject* o : {&loaded, &owner})
        world->World().AddObject(o, true);

    Engine::AI::Natives::ClearScriptReferences(&world->World());
    EXPECT_EQ(loaded.visual->links.objects[0], &light) << "set by the data";
    EXPECT_EQ(loaded.visual->links.objects[1], nullptr);
    EXPECT_EQ(owner.animation.transition.links.objects[0], nullptr);
    // A null world is accepted and the call has nothing to do.
    Engine::AI::Natives::ClearScriptReferences(nullptr);
}

// The copy pairs the two chains level by level: source to target, then the source's parent to the
// target's parent. The values differ by level, 44 and 3 below and 7 above, so a mix-up of levels
// would show.
TEST_F(VisualLinkNativesTest, ReferenceStateIsCopiedUpTheParentChains) {
    GameObject& sourceParent = Shown();
    GameObject& source = Shown();
    GameObject& targetParent =
        WithVisual(world->Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated).Get());
    GameObject& target = Shown();
    for (auto [child, parent] : {std::pair{&source, &sourceParent}, std::pair{&target, &targetParent}}) {
        // An attachment takes both the flag and the parent pointer.
        child->flagWord |= vur::ziz::ObjectFlags::Attached;
        child->attachParent = parent;
    }
    source.visual->links.state.values[4] = 44;
    source.visual->links.state.last = 3;
    sourceParent.visual->links.state.values[0] = 7;
    Completes(Token(&source) + "lib 8191", &target);
    EXPECT_EQ(target.visual->links.state.values[4], 44u);
    EXPECT_EQ(target.visual->links.state.last, 3);
    EXPECT_EQ(target.visual->links.scriptSet[0], 1);
    EXPECT_EQ(targetParent.visual->links.state.values[0], 7u) << "the parents' blocks too";

    GameObject& looped =
        WithVisual(world->Object(vur::ziz::ObjectFlags::Hierarchy | vur::ziz::ObjectFlags::Animated).Get());
    looped.flagWord |= vur::ziz::ObjectFlags::Attached;
    // The object is its own parent and both ends of the copy, so a walk that waited for a null
    // parent would not end.
    looped.attachParent = &looped;
    looped.visual->links.state.values[2] = 5;
    Completes(Token(&looped) + "lib 8191", &looped);
    EXPECT_EQ(looped.visual->links.state.values[2], 5u) << "a chain that loops on itself ends";
    EXPECT_EQ(looped.visual->links.scriptSet[0], 1);
    // Breaks the loop so that nothing that runs later can follow it.
    looped.attachParent = nullptr;
}

TEST_F(VisualLinkNativesTest, QueryFlagsKeepBitTwoAndTheThirdGamesBitFourInTheirOwnBytes) {
    // 0x1C is 0x4, 0x8 and 0x10 together. The 0x4 goes to a byte of its own, which leaves 0x18 in
    // flags; in game 2 the 0x10 moves out too and leaves 0x08. What is pushed is put together
    // again from these parts, so it is 0x1C either way.
    const struct {
        int game;
        int set;
        int clear;
        std::uint32_t pushed;
        std::uint8_t flags;
        std::uint8_t bit2;
        std::uint8_t bit4;
    } cases[] = {
        {1, 4, 0, 4, 0, 1, 0},
        {1, 0x1C, 0, 0x1C, 0x18, 1, 0},
        {2, 0x1C, 0, 0x1C, 0x08, 1, 1},
    };
    for (const auto& c : cases) {
        InGame(c.game);
        GameObject& o = Plain();
        Completes(Int(c.set) + Int(c.clear) + "lib 8138", &o);
        EXPECT_EQ(BitsAt(0), c.pushed) << c.game << " " << c.set;
        EXPECT_EQ(o.queryFlags.flags, c.flags);
        EXPECT_EQ(o.queryFlags.bit2, c.bit2);
        EXPECT_EQ(o.queryFlags.bit4, c.bit4);
        Completes("lib 8139", &o);
        EXPECT_EQ(BitsAt(0), c.pushed);
        EXPECT_EQ(Engine::Collision::CollisionOptions(&o), c.pushed)
            << "the collision options are the query flags";
        EXPECT_EQ(Engine::Collision::MatchesQueryFilter(o, 0x4, 0, 5), (c.pushed & 0x4) != 0);
    }
    GameObject& o = Plain();
    Completes(Int(0x1C) + Int(0) + "lib 8138", &o);
    // The old 0x1C loses 0x14 and keeps 0x8, then 0x1 is added, which gives 0x9.
    Completes(Int(0x1) + Int(0x14) + "lib 8138", &o);
    EXPECT_EQ(BitsAt(0), 0x9u) << "clear takes the old bits, set adds";
    // Without an object the two natives differ: the one that sets answers -1, the one that reads
    // answers 0.
    Completes(Int(4) + Int(0) + "lib 8138", nullptr);
    EXPECT_EQ(IntAt(0), -1);
    Completes("lib 8139", nullptr);
    EXPECT_EQ(IntAt(0), 0);
}

TEST_F(VisualLinkNativesTest, TextureParametersAreStoredInTheElementsTransformAndReadBack) {
    GameObject& o = Shown();
    auto record = std::make_unique<Engine::Render::ReferenceRecord>(Engine::Render::ReferenceElementsKind);
    record->elements.resize(1);
    // The visual gets a plain pointer while the test keeps ownership of the record. It is taken
    // out again at the end, because the record dies with this function and the object does not.
    o.visual->referenceRecord = record.get();
    // The rows run in order on the same element, and the fields checked after the loop depend on
    // it. Stored values can come back changed: 40000 reads as 7232, which is 40000 less 32768, and
    // the tiny part above 1 is lost. Parameter 4 is read back as 2, since both use the same
    // offset.
    const struct {
        int parameter;
        float value;
        int read;
        float readBack;
    } cases[] = {
        {7, 40000.0f, 7, 7232.0f}, {6, 0.5f, 6, 0.5f}, {0, 1.0f + 1e-6f, 0, 1.0f},
        {1, 3.0f, 1, 3.0f},        {4, 2.0f, 2, 2.0f}, // the offset, kept with the scroll byte set
    };
    for (const auto& c : cases) {
        Completes(Int(0) + Int(0) + Int(c.parameter) + Float(c.value) + "lib 15053", &o);
        Completes(Int(0) + Int(0) + Int(c.read) + "lib 15054", &o);
        EXPECT_EQ(FloatAt(0), c.readBack) << c.parameter;
    }
    Engine::Render::UvAnimation t;
    // The element is raw bytes; copying them into the struct shows the stored fields without going
    // through the reading native.
    std::memcpy(&t, record->elements[0].data(), sizeof t);
    EXPECT_EQ(t.rate, 7232);
    EXPECT_EQ(t.rotationStep, 8);
    EXPECT_EQ(t.rotating, 0) << "parameter 6 after 7 clears the packed-value flag";
    // The second number picks the element. The record has one, so 5 is out of range and reads as
    // 0.
    Completes(Int(0) + Int(5) + Int(0) + "lib 15054", &o);
    EXPECT_EQ(FloatAt(0), 0.0f) << "no element 5";
    o.visual->referenceRecord = nullptr;
}

TEST_F(VisualLinkNativesTest, SharingGraphicsTakesTheSourcesTreesWithAUse) {
    Engine::Resource::GraphicObject tree(Engine::Resource::GraphicEmpty);
    Engine::Resource::GraphicObject second(Engine::Resource::GraphicEmpty);
    // Each tree starts with the source's single use. Sharing raises it to 2, and token 0 gives
    // that use back, so the source's own remains.
    tree.useCount = second.useCount = 1;
    GameObject& source = Shown();
    source.visual->graphicTree = &tree;
    source.visual->graphicValue = 9;
    source.visual->materialTree = &second;
    GameObject& o = Shown();
    Completes(Token(&source) + "lib 8193", &o);
    EXPECT_EQ(o.visual->graphicTree, &tree);
    EXPECT_EQ(o.visual->graphicValue, 9u);
    EXPECT_EQ(o.visual->materialTree, &second);
    EXPECT_EQ(o.visual->treesOwned, 1);
    EXPECT_EQ(tree.useCount, 2);
    EXPECT_EQ(second.useCount, 2);
    Completes(Int(0) + "lib 8193", &o);
    EXPECT_EQ(o.visual->graphicTree, nullptr);
    EXPECT_EQ(o.visual->materialTree, nullptr);
    EXPECT_EQ(tree.useCount, 1);
    EXPECT_EQ(second.useCount, 1);
    // The trees are locals of this test while the objects belong to the fixture, so no visual may
    // still point at them, or claim to own them, once the function ends.
    for (GameObject* g : {&source, &o})
        g->visual->graphicTree = g->visual->materialTree = nullptr;
    source.visual->treesOwned = o.visual->treesOwned = 0;
}

TEST_F(VisualLinkNativesTest, TheContactSettingIsTheFloorThreshold) {
    // The threshold is global, so the old value is put back by hand. The checks in between go on
    // after a failure; an ASSERT there could skip the restoring line.
    const float saved = Engine::Collision::FloorThreshold;
    Completes(Float(0.75f) + "lib 11018", nullptr);
    EXPECT_EQ(Engine::Collision::FloorThreshold, 0.75f);
    Completes("lib 11019", nullptr);
    EXPECT_EQ(FloatAt(0), 0.75f);
    Engine::Collision::FloorThreshold = saved;
}

// The object has neither a visual nor children. A native that finds nothing to work on must still
// take its arguments off the stack, or the values left over would be read by whatever the script
// runs next.
TEST_F(VisualLinkNativesTest,
       VisualNativesOnAnObjectWithoutTheirRecordTakeEveryArgumentAndPushTheNeutralValue) {
    GameObject& plain = Plain();
    const std::string four = Int(0) + Int(0) + Int(0) + Int(0);
    const std::string vectors = Vectors({{1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    // Each row holds a whole call and the number of values that may remain after it.
    const struct {
        std::string text;
        int pushes;
    } cases[] = {
        {Int(3) + "lib 8401", 0},
        {vectors + Int(1) + "lib 8402", 0},
        {Int(0) + "lib 8403", 0},
        {Int(1) + Int(2) + "lib 8406", 0},
        {"lib 8407", 1},
        {Int(32) + Float(2.7f) + "lib 8408", 0},
        {Token(&plain) + "lib 8453", 0},
        {vectors + "lib 8457", 0},
        {Int(2) + Token(&plain) + "lib 8459", 0},
        {Int(8) + Int(0) + "lib 8460", 0},
        {Int(3) + "lib 15873", 0},
        {Int(0) + Int(3) + "lib 15879", 0},
        {Int(0) + Int(3) + Float(1.0f) + "lib 15881", 0},
        {"lib 8188", 1},
        {Int(0) + Int(0) + Int(7) + "lib 15054", 1},
        {Int(0) + Int(0) + Int(7) + Float(3.0f) + "lib 15053", 0},
        {four + "lib 8352", 0},
        {Int(0) + Int(0) + Int(1) + Vectors({{1, 1, 0}}) + "lib 8356", 0},
        {Int(0) + Int(5) + "lib 8365", 0},
        {Int(0) + Float(1.5f) + Int(2) + "lib 8374", 0},
        {four + Int(-1) + "lib 8382", 0},
        {four + "lib 8386", 0},
        {Int(4) + "lib 8391", 0},
        {Int(0) + Int(-1) + Int(0) + "lib 8392", 0},
        {Int(0) + Int(150) + Float(1.0f) + "lib 8393", 0},
    };
    for (const auto& c : cases) {
        Completes(c.text, &plain);
        // Counts everything left, so a forgotten argument fails here just as a missing or extra
        // answer does.
        EXPECT_EQ(Values(), c.pushes) << c.text;
        // Read as an integer even for natives that answer a float, since 0.0f has the same
        // all-zero bits.
        if (c.pushes)
            EXPECT_EQ(IntAt(0), 0) << c.text;
    }
}

} // namespace
