/*
 * Tests how an object manages the parts it owns: finding one by slot byte, attaching them, hiding,
 * showing or switching one, counting the active ones and putting a saved list back. The part tests
 * fill an owner through Owner, call its methods, and read the result off the parts, the layout or
 * the world's lists. The owner holds the layout by address, so test and owner see each other's
 * changes to it. The frame count test needs no world and calls its function directly.
 */
#include "world/hierarchy/PartObjects.h"
#include "animation/channels/ChannelSet.h"
#include "animation/sets/AnimationSet.h"
#include "render/ObjectVisual.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

using Engine::Animation::ChannelByteMap;
using Engine::World::TransformValue;
using Karnwick::Testing::Placement;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;

// An odd address, which no aligned object can have, so this pointer must not be followed. Part
// lists hold it beside nulls to show that lookup and attaching pass over such entries.
GameObject* Tagged() {
    return reinterpret_cast<GameObject*>(std::uintptr_t{0x1001});
}

// An animated owner with the given parts whose part binding is the layout.
GameObject& Owner(WorldBuilder& builder, std::vector<GameObject*> parts, ChannelByteMap& layout) {
    GameObject& owner = builder.Object(0x1000 | 0x2).Get();
    owner.animation.partList.parts = std::move(parts);
    // The owner keeps the bare address, so the layout must live as long as the owner uses it.
    owner.animation.playback.currentPartBinding = &layout;
    return owner;
}

// The parts are null, tagged, then objects at 2, 3 and 4 with slot bytes 7, 0xFF and 7. Slot 7
// gives index 2, since the first match wins over index 4. Slot 0xFF gives index 3 by plain
// comparison in game 0, but index 2 in games 1 and 2, where the bytes are not compared.
TEST(PartObjects, PartsAreFoundBySlot) {
    const struct {
        std::string name;
        int game;
        std::uint8_t slot;
        int found; // index into the parts, -1 for none
    } cases[] = {
        {"slot byte", 1, 7, 2},
        {"0xFF in the first game is a slot byte", 0, 0xFF, 3},
        {"0xFF in the later games: the first shown part with a visual", 1, 0xFF, 2},
        {"0xFF in the third game", 2, 0xFF, 2},
        {"no part has the slot", 1, 9, -1},
    };
    for (const auto& test : cases) {
        WorldBuilder builder(test.game);
        std::vector<GameObject*> parts = {nullptr, Tagged()};
        for (int i = 0; i < 3; ++i)
            parts.push_back(&builder.Object(0x1000 | 0x4000).Get());
        parts[4]->state.hidden = 1;
        ChannelByteMap layout;
        layout.mapA[2] = 7;
        layout.mapA[3] = 0xFF;
        layout.mapA[4] = 7;
        GameObject& owner = Owner(builder, parts, layout);
        GameObject* found = owner.FindChildBySlot(test.slot);
        EXPECT_EQ(found, test.found < 0 ? nullptr : parts[test.found]) << test.name;
    }
}

TEST(PartObjects, PartsBeyondTheLayoutOrWithoutOneAreNotFoundBySlot) {
    WorldBuilder builder;
    // Entries 0 to 63 are null yet have slot byte 0, the default, so a search for 0 matches their
    // bytes and must still go on past them.
    std::vector<GameObject*> parts(65, nullptr);
    parts[64] = &builder.Object().Get();
    ChannelByteMap layout;
    GameObject& owner = Owner(builder, parts, layout);
    EXPECT_EQ(owner.FindChildBySlot(0), nullptr) << "index 64 has no slot byte";
    owner.animation.partList.parts[3] = parts[64];
    EXPECT_EQ(owner.FindChildBySlot(0), parts[64]);
    owner.animation.playback.currentPartBinding = nullptr;
    EXPECT_EQ(owner.FindChildBySlot(0), nullptr);
    // The layout goes back first, so that the last null result comes from the cleared flag alone.
    owner.animation.playback.currentPartBinding = &layout;
    owner.flagWord &= ~0x2u;
    EXPECT_EQ(owner.FindChildBySlot(0), nullptr);
}

TEST(PartObjects, AttachingPartsMakesThemFollowTheirOwner) {
    WorldBuilder builder;
    GameObject& loose = builder.Object(0x1000 | 0x4000).Enter().Get();
    loose.localTransform.matrix.m[3][0] = 4.0f;
    GameObject& other = builder.Object(0x1000).Get();
    GameObject& elsewhere = builder.Object(0x1000 | 0x10000).Parent(other).Get();
    elsewhere.initialTransform = Placement({0, 0, 1}, 0.5f, {1, 0, 0});
    GameObject& boned = builder.Object(0x1000).Get();
    boned.SetChildTransformCount(2, true);
    boned.childBoneIndices = {5, 6};
    ChannelByteMap layout;
    // Null and the tagged entry lie between real parts, so the checks on the later two show that
    // attaching carries on after them.
    GameObject& owner = Owner(builder, {&loose, nullptr, Tagged(), &elsewhere, &boned}, layout);
    // The part has to be drawn beforehand, or finding drawn at 0 after attaching would prove
    // nothing.
    ASSERT_EQ(loose.state.drawn, 1);

    owner.AttachChildren();
    // 0x411001 combines 0x400000, 0x10000, 0x1000 and 0x1; the part was created with 0x1000 and
    // must now have the other three as well.
    EXPECT_EQ(loose.flagWord & 0x411001, 0x411001u);
    EXPECT_EQ(loose.parent, &owner);
    EXPECT_EQ(loose.attachParent, &owner);
    EXPECT_EQ(loose.localTransform.matrix.m[3][0], 0.0f) << "the identity initial transform";
    EXPECT_TRUE(Engine::World::ListHolds(builder.World().attachedList, &loose));
    EXPECT_EQ(loose.state.drawn, 0) << "a part is drawn through its owner";
    EXPECT_EQ(elsewhere.attachParent, &other) << "a part with a parent keeps it";
    EXPECT_TRUE(elsewhere.flagWord & 0x1);
    EXPECT_EQ(boned.childrenOwner, &owner);
    EXPECT_EQ(boned.childIndexCopy, (std::vector<std::uint32_t>{5, 6}));
}

// State 253 hides a part, 254 shows it and 255 leaves it alone, while low numbers such as 0 and 1
// choose a variant. Hides are not counted: one show undoes two.
TEST(PartObjects, HidingTwiceAndShowingLeavesThePartShownAndDrawnOnce) {
    WorldBuilder builder;
    GameObject& part = builder.Object(0x1000 | 0x4000).Enter().Get();
    ChannelByteMap layout;
    GameObject& owner = Owner(builder, {&part}, layout);
    const std::size_t drawn = builder.World().drawList.size();
    owner.SetChildState(0, 253);
    owner.SetChildState(0, 253);
    EXPECT_EQ(part.state.hidden, 1);
    EXPECT_EQ(part.state.startsHidden, 1);
    owner.SetChildState(0, 254);
    EXPECT_EQ(part.state.hidden, 0);
    EXPECT_EQ(part.state.startsHidden, 0);
    EXPECT_EQ(builder.World().drawList.size(), drawn);
    owner.SetChildState(0, 255);
    owner.SetChildState(1, 253);
    EXPECT_EQ(part.state.hidden, 0) << "255 and an index beyond the parts do nothing";
}

// A part that switches between the variants of its parts record.
struct Switching {
    // Members are built in this order: the builder first, because it makes the objects, and the
    // layout before the owner that stores its address.
    WorldBuilder builder;
    GameObject& part = builder.Object(0x1000 | 0x4000 | 0x200000).Get();
    GameObject& plain = builder.Object(0x1000 | 0x4000).Get();
    GameObject& boned = builder.Object(0x1000 | 0x4000).Get();
    ChannelByteMap layout;
    GameObject& owner = Owner(builder, {&part}, layout);
    Engine::Resource::MeshRecord* meshes[2] = {};

    Switching() {
        // The order here gives the variant numbers used as states: 0 is plain, 1 is boned.
        part.resourceSlots.partsRecord = &builder.PartsRecordOf({&plain, &boned});
        part.SetChildTransformCount(1, false);
        part.state.hidden = 1;
        auto& lists = Engine::Resource::GraphicObjects();
        for (int i = 0; i < 2; ++i)
            meshes[i] = lists.meshes.emplace_back(std::make_unique<Engine::Resource::MeshRecord>()).get();
        plain.visual->graphicTree = meshes[0];
        boned.visual->graphicTree = meshes[1];
        boned.visual->visualFlags = 0x77;
        boned.SetChildTransformCount(3, false);
        // A child index kept as raw bits in a float field: the bits are the integer 9, whereas the
        // number 9.0f has the bits 0x41100000.
        boned.childTransforms[2].matrix.m[0][2] = std::bit_cast<float>(0x00000009u);
    }
};

TEST(PartObjects, SwitchingToAVariantTakesOverItsVisualAndChildren) {
    Switching s;
    s.owner.SetChildState(0, 1);
    EXPECT_EQ(s.part.visual->graphicTree, s.meshes[1]);
    EXPECT_EQ(s.part.visual->visualFlags, 0x77u);
    EXPECT_EQ(s.meshes[1]->useCount, 2) << "one use for the variant's visual, one for the part's";
    EXPECT_EQ(s.part.state.hidden, 0);
    EXPECT_EQ(s.part.childTransformCount, 3u);
    EXPECT_EQ(s.part.flagWord & 0x200000, 0x200000u);

    s.owner.SetChildState(0, 0);
    EXPECT_EQ(s.part.visual->graphicTree, s.meshes[0]);
    EXPECT_EQ(s.meshes[1]->useCount, 1) << "the part gave its use of the earlier variant back";
    EXPECT_EQ(s.part.flagWord & 0x1200000, 0u) << "a variant without child transforms clears them";
    EXPECT_EQ(s.part.childTransformCount, 0u);
    EXPECT_TRUE(s.part.childTransforms.empty());

    s.owner.SetChildState(0, 2);
    EXPECT_EQ(s.part.visual->graphicTree, s.meshes[0]) << "the record has no third variant";
}

TEST(PartObjects, ChildObjectIndicesComeFromTheVariant) {
    Switching s;
    s.boned.flagWord |= 0x1000000;
    s.boned.SetChildTransformCount(3, true);
    // Two indices for three children: 4 and 5 come from this list, the third, 9, from the bits in
    // the last transform.
    s.boned.childBoneIndices = {4, 5};
    // Replacing the transforms wipes the 9 that the fixture stored, so it has to be written again.
    s.boned.childTransforms.assign(3, TransformValue::Identity());
    s.boned.childTransforms[2].matrix.m[0][2] = std::bit_cast<float>(0x00000009u);
    s.owner.SetChildState(0, 1);
    EXPECT_EQ(s.part.childBoneIndices, (std::vector<std::uint32_t>{4, 5, 9}));
    EXPECT_EQ(s.part.childIndexCopy, s.part.childBoneIndices);
    EXPECT_EQ(s.part.childrenOwner, &s.owner);
}

TEST(PartObjects, ShowingAPartRecordsWhichVariantItShows) {
    Switching s;
    // The mesh is set without a switch, so the variant must be worked out from what the visual
    // shows: meshes[1] belongs to variant 1, and that number lands in mapB at the part's index 0.
    s.part.visual->graphicTree = s.meshes[1];
    s.owner.SetChildState(0, 254);
    EXPECT_EQ(s.layout.mapB[0], 1) << "a rebind shows it again";
}

TEST(PartObjects, TheActivePartsAreCappedWhileTracksPlay) {
    WorldBuilder builder;
    ChannelByteMap layout;
    GameObject& owner = Owner(builder, std::vector<GameObject*>(5, nullptr), layout);
    // The low byte of 0x103 is 3, while the whole value, 259, would not cap five parts. The null
    // entries count as parts here.
    owner.childTransformCount = 0x103;
    EXPECT_EQ(owner.ActiveBoneCount(), 5u);
    int track = 0;
    // A non-null pointer is enough; an int lies behind it, so the count must not read it as a
    // track state.
    owner.animation.trackState = reinterpret_cast<Engine::Animation::TrackState*>(&track);
    EXPECT_EQ(owner.ActiveBoneCount(), 3u) << "capped by the count's low byte";
    Engine::Animation::AnimationSlots slots;
    owner.animation.playback.slots = &slots;
    EXPECT_EQ(owner.ActiveBoneCount(), 5u) << "with slots only the main layer's tracks count";
    owner.animation.playback.mainLayer.states[0] = reinterpret_cast<Engine::Animation::TrackState*>(&track);
    EXPECT_EQ(owner.ActiveBoneCount(), 3u);
    // These pointers lead to locals that are destroyed before the builder, so they are cleared
    // while the locals still exist.
    owner.animation.trackState = nullptr;
    owner.animation.playback.mainLayer.states[0] = nullptr;
    owner.animation.playback.slots = nullptr;
}

TEST(PartObjects, FrameCountsSumTheFirstChannelsKeys) {
    using Engine::Animation::ChannelSet;
    const auto set = [](std::uint16_t count, std::vector<std::uint16_t> durations) {
        ChannelSet s;
        s.channels.resize(2);
        s.channels[0].keyCount = count;
        for (std::uint16_t d : durations)
            s.channels[0].keys.push_back({d, 0});
        // The second channel must be ignored: adding its 1000 would turn 60 into 1060.
        s.channels[1].keyCount = 1;
        s.channels[1].keys.push_back({1000, 0});
        return s;
    };
    // Keys beyond keyCount are left out: 10 + 20 + 30 = 60, without the stored 40. A count larger
    // than the stored keys gives 0, not a partial sum. The total is kept in 16 bits: 65000 + 1000
    // = 66000, less 65536, is 464.
    const struct {
        std::string name;
        ChannelSet set;
        std::uint16_t frames;
    } cases[] = {
        {"three keys", set(3, {10, 20, 30, 40}), 60},
        {"counts 3, holds 2", set(3, {10, 20}), 0},
        {"no keys", set(0, {10}), 0},
        {"wraps at 65536", set(2, {65000, 1000}), 464},
        {"no channels", ChannelSet{}, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(Engine::World::SumAnimationFrameCounts(&test.set), test.frames) << test.name;
    EXPECT_EQ(Engine::World::SumAnimationFrameCounts(nullptr), 0);
}

TEST(PartObjects, TheSavedPartListComesBackFromItsBorrower) {
    WorldBuilder builder;
    GameObject& a = builder.Object().Get();
    GameObject& b = builder.Object().Get();
    ChannelByteMap layout;
    GameObject& owner = Owner(builder, {&a}, layout);
    owner.RestoreSavedChildren();
    EXPECT_EQ(owner.animation.partList.parts.size(), 1u) << "nothing saved, nothing restored";
    auto& saved = owner.animation.savedPartList;
    saved.parts = {&b, &a};
    saved.value = 7;
    saved.owner = &b;
    owner.animation.savedPartListBorrower = &a;
    owner.RestoreSavedChildren();
    // The saved list replaces the current one: the result is b, a and not a, b, a.
    EXPECT_EQ(owner.animation.partList.parts, (std::vector<GameObject*>{&b, &a}));
    EXPECT_EQ(owner.animation.partList.value, 7u);
    EXPECT_EQ(owner.animation.partList.owner, &b);
    EXPECT_TRUE(saved.parts.empty());
    EXPECT_EQ(saved.value, 0u);
    EXPECT_EQ(saved.owner, nullptr);
    EXPECT_EQ(owner.animation.savedPartListBorrower, nullptr);
}

} // namespace
