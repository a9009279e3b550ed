/*
 * Checks how a part's place relative to its owner is worked out, kept and read back, with expected
 * values built from Compose and Inverse or from whole-number translations. ComputeChildTransform
 * writes a child transform, places the part in the world from it and notes the followed owner.
 * FollowOwner does this for a given index of the owner's child transforms, BoneWorldTransform goes
 * from a followed owner's child transform back to the world, and CopyTransformFrom carries a
 * follower along. Place k in an owner's part list goes with child transform k, so tests that edit
 * the list must renew or reset any PartOwner record made before. The last test covers reading
 * transforms from bytes.
 */
#include "support/ByteWriter.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/decode/ReaderUtilities.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Engine::World::Compose;
using Engine::World::Inverse;
using Engine::World::TransformValue;
using Karnwick::Testing::ExpectSamePlacement;
using Karnwick::Testing::Placement;
using Karnwick::Testing::SameMatrix;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Objects = Engine::World::Objects;

// An owner with two child transforms and a part list whose second entry is the bone a part hangs on.
struct Owned {
    // Must stay the first member: the references below are initialised from it, and members are
    // initialised in order of declaration.
    WorldBuilder builder;
    GameObject& owner = builder.Object(0x1000 | 0x2).Get();
    GameObject& bone = builder.Object(0x1000).Get();
    GameObject& part = builder.Object(0x1000).Get();

    explicit Owned(int game = 1) : builder(game) {
        owner.worldTransform = Placement({0, 0, 1}, 0.6f, {1, 2, 3});
        owner.SetChildTransformCount(2, false);
        // Index 1 because the bone stands second in the part list set below; a part hung on the
        // bone is composed with this value.
        owner.childTransforms[1] = Placement({1, 0, 0}, 0.4f, {0, 5, 0});
        owner.animation.partList.parts = {&part, &bone};
        part.worldTransform = Placement({0, 1, 0}, 0.3f, {4, 4, 4});
        // Differs from the world transform above, so a result shows which of the two it was taken
        // from.
        part.localTransform = Placement({0, 1, 0}, -0.2f, {0, 0, 1});
    }
};

// An owner at x 10 whose part list is a chain of parts, each hung on the one before (the first on the owner)
// one unit along z, with a child transform for each.
struct PartChain {
    GameObject& owner;
    std::vector<GameObject*> links;

    // Builds the links parent first. With no rotation and one unit along z for each, link k should
    // settle at z k + 1 relative to the owner and at x 10 in the world.
    PartChain(WorldBuilder& builder, int count) : owner(builder.Object(0x1000 | 0x2).Get()) {
        owner.worldTransform = Placement({0, 0, 1}, 0.0f, {10, 0, 0});
        for (int k = 0; k < count; ++k) {
            GameObject& part = builder.Object(0x1000).Get();
            part.flagWord |= 0x400000;
            // The new part is not in links yet, so back() is still the link before it. The first
            // link has none and hangs on the owner.
            part.attachParent = k == 0 ? &owner : links.back();
            part.localTransform = Placement({0, 0, 1}, 0.0f, {0, 0, 1});
            links.push_back(&part);
        }
        owner.SetChildTransformCount(static_cast<std::size_t>(count), false);
        owner.animation.partList.parts = links;
    }
};

// Each row arranges a fresh Owned and gives the expected child transform: the local transform when
// the owner is the parent, the world transform times the owner's inverse when unattached, and the
// local transform times the bone's child transform when hung on a listed bone.
TEST(ChildTransforms, APartsTransformIsTakenRelativeToItsOwner) {
    const struct {
        std::string name;
        void (*arrange)(Owned&);
        bool ok;
        TransformValue (*expected)(Owned&);
    } cases[] = {
        {"the owner is the parent",
         [](Owned& o) {
             o.part.flagWord |= 0x400000;
             o.part.attachParent = &o.owner;
         },
         true, [](Owned& o) { return o.part.localTransform; }},
        {"unattached", [](Owned&) {}, true,
         [](Owned& o) { return Compose(o.part.worldTransform, Inverse(o.owner.worldTransform)); }},
        {"hung on the owner's bone",
         [](Owned& o) {
             o.part.flagWord |= 0x400000;
             o.part.attachParent = &o.bone;
         },
         true, [](Owned& o) { return Compose(o.part.localTransform, o.owner.childTransforms[1]); }},
        {"hung on a bone the owner does not hold",
         [](Owned& o) {
             // This parent is created on the spot and never put in the owner's part list, so it
             // has no child transform to compose with and the call must return false.
             o.part.flagWord |= 0x400000;
             o.part.attachParent = &o.builder.Object().Get();
         },
         false, nullptr},
    };
    for (const auto& test : cases) {
        Owned o;
        test.arrange(o);
        TransformValue out;
        EXPECT_EQ(o.part.ComputeChildTransform(&o.owner, out), test.ok) << test.name;
        // The refused case has a null expected function, so it must leave the loop before that is
        // called.
        if (!test.ok)
            continue;
        const TransformValue expected = test.expected(o);
        ExpectSamePlacement(out, expected);
        // The call also writes the part's world transform, as the child transform composed with
        // the owner's. An unattached part therefore ends where it began, while an attached one
        // moves to where its local transform puts it.
        ExpectSamePlacement(o.part.worldTransform, Compose(expected, o.owner.worldTransform));
        EXPECT_EQ(o.part.follow.token, Objects::TokenOf(&o.owner)) << test.name;
        EXPECT_TRUE(SameMatrix(o.part.follow.transform, o.owner.worldTransform));
    }
    Owned o;
    // With ownTransform set the call still succeeds, but the world transform must keep its exact
    // bits.
    o.part.state.ownTransform = 1;
    const TransformValue before = o.part.worldTransform;
    TransformValue out;
    EXPECT_TRUE(o.part.ComputeChildTransform(&o.owner, out));
    EXPECT_TRUE(SameMatrix(o.part.worldTransform, before))
        << "a part that keeps its own world transform is not moved";
    EXPECT_FALSE(o.part.ComputeChildTransform(nullptr, out));
}

// A chain of parts, each hung on the one before, settled in order on one owner record as the settle loop
// does: each finds its parent's child transform, the parent's first place when the list holds it twice, none
// when the list does not hold it, and its new place once the list changed and the record was told so.
TEST(ChildTransforms, AChainOfPartsHungOneOnTheNextFindsEveryParentsPlace) {
    constexpr int Chain = 60;
    WorldBuilder builder;
    PartChain chain(builder, Chain);
    GameObject& owner = chain.owner;
    const std::vector<GameObject*>& parts = chain.links;
    // Exact comparison of floats works here because the placements have a zero angle and small
    // whole-number translations, whose sums carry no rounding.
    const auto expectAt = [](const TransformValue& value, float x, float y, float z,
                             const std::string& what) {
        const Engine::Math::Vec3 t = value.matrix.Translation();
        EXPECT_EQ(t.x, x) << what;
        EXPECT_EQ(t.y, y) << what;
        EXPECT_EQ(t.z, z) << what;
    };
    // One record serves the whole loop. Each result goes straight into the owner's child
    // transforms, where the next link reads it as its parent's place, so the links must be settled
    // from the first on. Link 1, for example, adds its own z 1 to the z 1 just stored for link 0.
    vur::ziz::PartOwner record(owner);
    for (int k = 0; k < Chain; ++k) {
        // One unit further along z for every link, the owner's x on top in the world.
        ASSERT_TRUE(parts[k]->ComputeChildTransform(record, owner.childTransforms[k])) << k;
        expectAt(owner.childTransforms[k], 0, 0, static_cast<float>(k + 1), "child " + std::to_string(k));
        expectAt(parts[k]->worldTransform, 10, 0, static_cast<float>(k + 1), "world " + std::to_string(k));
    }

    // Link 5 also in place 2 (instead of link 2): link 6 hangs on its first place.
    owner.animation.partList.parts[2] = parts[5];
    // Moves place 2 to y 7, away from the chain, so the result for link 6 tells which place of
    // link 5 was used: place 2 gives (0, 7, 1), place 5 with its z 6 gives (0, 0, 7).
    owner.childTransforms[2] = Placement({0, 0, 1}, 0.0f, {0, 7, 0});
    vur::ziz::PartOwner again(owner);
    TransformValue out = TransformValue::Zero();
    ASSERT_TRUE(parts[1]->ComputeChildTransform(again, out));
    expectAt(out, 0, 0, 2, "link 1 on link 0");
    ASSERT_TRUE(parts[6]->ComputeChildTransform(again, out));
    expectAt(out, 0, 7, 1, "link 6 on the first place of link 5");
    EXPECT_FALSE(parts[3]->ComputeChildTransform(again, out)) << "link 3's parent is no longer in the list";

    owner.animation.partList.parts[2] = parts[2];
    // The list changed after this record was made, so it has to drop what it knows before it is
    // asked again. Place 2 still holds y 7, which is why link 3 now lands at (0, 7, 1).
    again.Forget();
    ASSERT_TRUE(parts[3]->ComputeChildTransform(again, out)) << "the list holds link 2 again";
    expectAt(out, 0, 7, 1, "link 3 on link 2's place");
    ASSERT_TRUE(parts[6]->ComputeChildTransform(again, out));
    expectAt(out, 0, 0, 7, "link 6 on link 5's only place");
}

// Follows the list place by place while link 5 stands in it twice, so the outcome depends on what
// each parent's place holds at the moment it is read.
TEST(ChildTransforms, ASweepOverAnOwnersPartsWithOneRecordHangsEachOnItsParentsFirstPlace) {
    constexpr int Chain = 60;
    WorldBuilder builder(1);
    PartChain chain(builder, Chain);
    GameObject& owner = chain.owner;
    const std::vector<GameObject*>& links = chain.links;
    // Starts each place at zero, so a link that reads its parent's place before that was settled
    // gets z 0 and lands at z 1.
    for (TransformValue& child : owner.childTransforms)
        child = Placement({0, 0, 1}, 0.0f, {0, 0, 0});
    // Link 5 also in place 2, instead of link 2.
    owner.animation.partList.parts[2] = links[5];

    vur::ziz::PartOwner record(owner);
    for (int k = 0; k < Chain; ++k)
        owner.animation.partList.parts[k]->FollowOwner(record, static_cast<std::uint32_t>(k));

    // Each link is one unit further along z than the place its parent had when it was followed: link 5 in
    // place 2 hangs on link 4's place while it still held no link (z 1); link 3's parent is not listed, so
    // link 3 stops following and its place keeps no link; link 4 hangs on that (z 1), link 5 in place 5 on
    // link 4 (z 2), and link 6 on link 5's first place, 2 (z 2), and so on.
    const auto expected = [](int k) {
        // Places 0 to 5 are traced by hand. From place 6 on the chain is regular again, starting
        // from z 1 in place 2: place 6 gives 6 - 4 = 2, place 7 gives 3, and place 59 gives 55.
        constexpr int First[6] = {1, 2, 1, 0, 1, 2};
        return k < 6 ? First[k] : k - 4;
    };
    for (int k = 0; k < Chain; ++k) {
        const Engine::Math::Vec3 t = owner.childTransforms[k].matrix.Translation();
        EXPECT_EQ(t.x, 0.0f) << k;
        EXPECT_EQ(t.z, static_cast<float>(expected(k))) << k;
    }
    EXPECT_EQ(links[3]->follow.token, 0u) << "link 3's parent is not listed";
    // Link 2 is left out because it was never followed, and link 3 because it stopped following.
    // Link 5 was followed at places 2 and 5, and its world transform keeps the later result, z 2.
    for (int k : {0, 1, 4, 5, 6, 30, Chain - 1}) {
        EXPECT_EQ(links[k]->follow.token, Objects::TokenOf(&owner)) << k;
        const Engine::Math::Vec3 t = links[k]->worldTransform.matrix.Translation();
        EXPECT_EQ(t.x, 10.0f) << k;
        EXPECT_EQ(t.z, static_cast<float>(expected(k))) << k;
    }
}

// The owners differ in x (10 and -20) and the places in z, so one translation shows both which
// owner and which place a bone's world transform came from.
TEST(ChildTransforms, BonesAskedThroughOneRecordTakeTheirFollowedOwnersFirstPlace) {
    constexpr int Bones = 60;
    WorldBuilder builder;
    GameObject& first = builder.Object(0x1000 | 0x2).Get();
    GameObject& second = builder.Object(0x1000 | 0x2).Get();
    first.worldTransform = Placement({0, 0, 1}, 0.0f, {10, 0, 0});
    second.worldTransform = Placement({0, 0, 1}, 0.0f, {-20, 0, 0});
    std::vector<GameObject*> bones;
    for (int k = 0; k < Bones; ++k) {
        GameObject& bone = builder.Object(0x1000).Get();
        bone.SetChildTransformCount(2, false);
        bones.push_back(&bone);
    }
    for (GameObject* owner : {&first, &second}) {
        // The places must exist before they are written. Place k lies at z k, so the z read back
        // is the index that was found.
        owner->SetChildTransformCount(Bones, false);
        for (int k = 0; k < Bones; ++k)
            owner->childTransforms[k] = Placement({0, 0, 1}, 0.0f, {0, 0, static_cast<float>(k)});
        owner->animation.partList.parts = bones;
    }
    // The second owner lists the bones the other way round.
    std::reverse(second.animation.partList.parts.begin(), second.animation.partList.parts.end());
    // Every third bone follows the second owner, the others the first: the record is made again for each.
    const auto owners = [&](int k) -> GameObject& { return k % 3 == 2 ? second : first; };
    // Only the token is set, by hand; no call to FollowOwner is needed for a bone to be asked for
    // its place.
    for (int k = 0; k < Bones; ++k)
        bones[k]->follow.token = Objects::TokenOf(&owners(k));
    const auto expectAt = [](const TransformValue& value, float x, float z, const std::string& what) {
        const Engine::Math::Vec3 t = value.matrix.Translation();
        EXPECT_EQ(t.x, x) << what;
        EXPECT_EQ(t.y, 0.0f) << what;
        EXPECT_EQ(t.z, z) << what;
    };
    // Starts empty and is handed to each call in turn. Bones 0 and 1 use the first owner, bone 2
    // the second at place 59 - 2 = 57, bone 3 the first again. Round two begins with a record left
    // on the second owner by bone 59, though bone 0 follows the first.
    std::optional<vur::ziz::PartOwner> record;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < Bones; ++k)
            expectAt(bones[k]->BoneWorldTransform(record), k % 3 == 2 ? -20.0f : 10.0f,
                     static_cast<float>(k % 3 == 2 ? Bones - 1 - k : k), "bone " + std::to_string(k));

    // Bone 5 also in place 2 of the first owner: its first place wins; bone 2 is no longer listed there.
    for (int k = 0; k < Bones; ++k)
        bones[k]->follow.token = Objects::TokenOf(&first);
    first.animation.partList.parts[2] = bones[5];
    // The record was used with the list as it stood before the change, so it is emptied and the
    // next call makes a new one.
    record.reset();
    for (int k = 0; k < Bones; ++k) {
        // Bone 2 still follows the first owner but has no place in its list, so it must give back
        // its own world transform. Bone 5 must come from place 2, not 5.
        const TransformValue placed = bones[k]->BoneWorldTransform(record);
        if (k == 2)
            EXPECT_TRUE(SameMatrix(placed, bones[2]->worldTransform)) << "not listed";
        else
            expectAt(placed, 10.0f, k == 5 ? 2.0f : static_cast<float>(k), "bone " + std::to_string(k));
    }
    ASSERT_TRUE(record.has_value());
    // The caller keeps the record of the owner last asked about, so later calls can use it again.
    EXPECT_EQ(&record->Object(), &first);
}

// Game 0 only sets drawState and leaves the part where it is; game 1 also fills the owner's child
// transform and makes the part follow.
TEST(ChildTransforms, PartsFollowTheirOwnersChildTransformsInTheLaterGames) {
    for (int game : {0, 1}) {
        Owned o(game);
        const TransformValue before = o.part.worldTransform;
        o.part.FollowOwner(&o.owner, 1);
        EXPECT_EQ(o.part.bytes.drawState, 255);
        if (game == 0) {
            EXPECT_TRUE(SameMatrix(o.part.worldTransform, before));
            continue;
        }
        // The index passed in picks the child transform that is written, even though the part
        // itself stands at place 0 of the list.
        ExpectSamePlacement(o.owner.childTransforms[1], Compose(before, Inverse(o.owner.worldTransform)));
        ExpectSamePlacement(o.part.worldTransform, before);
        EXPECT_EQ(o.part.follow.token, Objects::TokenOf(&o.owner));

        o.part.state.hidden = 1;
        o.part.FollowOwner(&o.owner, 1);
        EXPECT_EQ(o.part.follow.token, 0u) << "a hidden part stops following";
        o.part.state.hidden = 0;
        // The hidden part has already lost its token, so a non-zero one is put back; otherwise the
        // check below would pass without anything being cleared. Index 2 is the first one past the
        // two child transforms.
        o.part.follow.token = 5;
        o.part.FollowOwner(&o.owner, 2);
        EXPECT_EQ(o.part.follow.token, 0u) << "an index beyond the child transforms";
    }
    Owned o;
    // A part with child transforms of its own takes the owner's world transform as it is, not a
    // place relative to it.
    o.part.SetChildTransformCount(2, false);
    o.part.FollowOwner(&o.owner, 1);
    ExpectSamePlacement(o.part.worldTransform, o.owner.worldTransform);
}

TEST(ChildTransforms, ABonesWorldTransformComesFromTheFollowedOwner) {
    Owned o;
    o.part.SetChildTransformCount(2, false);
    EXPECT_TRUE(SameMatrix(o.part.BoneWorldTransform(), o.part.worldTransform)) << "following nothing";
    o.part.follow.token = Objects::TokenOf(&o.owner);
    // The part stands first in the owner's list, so its place is child transform 0.
    o.owner.childTransforms[0] = Placement({0, 0, 1}, 1.0f, {0, 0, 7});
    ExpectSamePlacement(o.part.BoneWorldTransform(),
                        Compose(o.owner.childTransforms[0], o.owner.worldTransform));
    // The token is still set, so this shows that ownTransform takes precedence over following.
    o.part.state.ownTransform = 1;
    ExpectSamePlacement(o.part.BoneWorldTransform(), o.part.worldTransform);
}

TEST(ChildTransforms, AFollowerKeepsItsPlacementAsTheFollowedObjectMoves) {
    WorldBuilder builder;
    GameObject& leader = builder.Object(0x1000).Get();
    leader.worldTransform = Placement({0, 0, 1}, 0.5f, {2, 0, 0}, 2.0f);
    GameObject& follower = builder.Object(0x1000).Get();
    follower.worldTransform = Placement({1, 0, 0}, 0.3f, {3, 1, 0});
    follower.follow.token = Objects::TokenOf(&leader);
    // Following needs both halves: the token names the leader, and this transform is the leader's
    // place that the follower's current world transform belongs to.
    follower.follow.transform = leader.worldTransform;
    // Taken before the leader moves, as the offset that must still hold afterwards. The leader's
    // scale of 2 makes the inverse undo a scale too.
    const TransformValue relative = Compose(follower.worldTransform, Inverse(leader.worldTransform));

    // The leader's place equals the one noted in follow.transform, so the result must match bit
    // for bit, without the rounding of an inverse and a product.
    const TransformValue unmoved = follower.ComposeTransformWith(&leader, leader.worldTransform);
    EXPECT_TRUE(SameMatrix(unmoved, follower.worldTransform)) << "nothing moved";

    leader.worldTransform = Placement({0, 1, 0}, 1.1f, {-4, 6, 1}, 2.0f);
    follower.CopyTransformFrom(&leader);
    ExpectSamePlacement(follower.worldTransform, Compose(relative, leader.worldTransform), 1e-3f);
    // The noted place must be renewed with the move; left at the old one, the next call would
    // apply the same movement a second time.
    EXPECT_TRUE(SameMatrix(follower.follow.transform, leader.worldTransform));

    GameObject& stranger = builder.Object(0x1000).Get();
    const TransformValue before = follower.worldTransform;
    follower.CopyTransformFrom(&stranger);
    EXPECT_TRUE(SameMatrix(follower.worldTransform, before)) << "not the followed object";
}

// Lays out 16 floats and one word, 16 * 4 + 4 = 68 bytes, the exact size the reader's span
// demands. Element i holds i * 0.5, so the last one, m[3][3], is 7.5.
std::vector<std::uint8_t> Record(std::uint32_t classification) {
    Karnwick::Testing::ByteWriter w;
    for (int i = 0; i < 16; ++i)
        w.U32(std::bit_cast<std::uint32_t>(static_cast<float>(i) * 0.5f));
    w.U32(classification);
    return w.Take();
}

// Bits 0x2, 0x4 and 0x8 each set one flag. Bits 0x10 and 0x20 are refused, alone or with others;
// 0xFFFFFFCF has just those two clear and is accepted with the three flags set.
TEST(ChildTransforms, SerializedTransformsTakeTheirFlagsFromTheClassificationWord) {
    const struct {
        std::uint32_t word;
        Engine::Math::Transform::Flags flags;
    } cases[] = {
        {0x0, {0, 0, 0}}, {0x2, {1, 0, 0}}, {0x4, {0, 1, 0}}, {0x8, {0, 0, 1}}, {0xFFFFFFCF, {1, 1, 1}},
    };
    for (const auto& test : cases) {
        const std::vector<std::uint8_t> bytes = Record(test.word);
        Engine::Math::Transform::Value value;
        // Nine is neither 0 nor 1, so a flag the reader did not write would show.
        Engine::Math::Transform::Flags flags{9, 9, 9};
        Engine::World::ReadTransformRecord(value, flags, std::span<const std::uint8_t, 68>(bytes.data(), 68));
        EXPECT_EQ(flags, test.flags) << std::hex << test.word;
        EXPECT_EQ(value.m[3][3], 7.5f);
    }
    for (std::uint32_t word : {0x10u, 0x20u, 0x3Eu}) {
        const std::vector<std::uint8_t> bytes = Record(word);
        // Starts from the identity, whose m[3][3] is 1 where the record holds 7.5, so a matrix
        // written before the word was checked would be noticed.
        Engine::Math::Transform::Value value = Engine::Math::Transform::Value::Identity();
        Engine::Math::Transform::Flags flags{9, 9, 9};
        try {
            Engine::World::ReadTransformRecord(value, flags,
                                               std::span<const std::uint8_t, 68>(bytes.data(), 68));
            ADD_FAILURE() << "accepted " << std::hex << word;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unsupported transform classification");
        }
        EXPECT_EQ(flags, (Engine::Math::Transform::Flags{9, 9, 9})) << "nothing written";
        EXPECT_EQ(value.m[3][3], 1.0f);
    }
}

} // namespace
