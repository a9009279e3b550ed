#include "support/ByteWriter.h"
#include "support/TransformFixtures.h"
#include "support/WorldBuilder.h"
#include "world/decode/ReaderUtilities.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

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
    WorldBuilder builder;
    GameObject& owner = builder.Object(0x1000 | 0x2).Get();
    GameObject& bone = builder.Object(0x1000).Get();
    GameObject& part = builder.Object(0x1000).Get();

    explicit Owned(int game = 1) : builder(game) {
        owner.worldTransform = Placement({0, 0, 1}, 0.6f, {1, 2, 3});
        owner.SetChildTransformCount(2, false);
        owner.childTransforms[1] = Placement({1, 0, 0}, 0.4f, {0, 5, 0});
        owner.animation.partList.parts = {&part, &bone};
        part.worldTransform = Placement({0, 1, 0}, 0.3f, {4, 4, 4});
        part.localTransform = Placement({0, 1, 0}, -0.2f, {0, 0, 1});
    }
};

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
        if (!test.ok)
            continue;
        const TransformValue expected = test.expected(o);
        ExpectSamePlacement(out, expected);
        ExpectSamePlacement(o.part.worldTransform, Compose(expected, o.owner.worldTransform));
        EXPECT_EQ(o.part.follow.token, Objects::TokenOf(&o.owner)) << test.name;
        EXPECT_TRUE(SameMatrix(o.part.follow.transform, o.owner.worldTransform));
    }
    Owned o;
    o.part.state.ownTransform = 1;
    const TransformValue before = o.part.worldTransform;
    TransformValue out;
    EXPECT_TRUE(o.part.ComputeChildTransform(&o.owner, out));
    EXPECT_TRUE(SameMatrix(o.part.worldTransform, before))
        << "a part that keeps its own world transform is not moved";
    EXPECT_FALSE(o.part.ComputeChildTransform(nullptr, out));
}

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
        ExpectSamePlacement(o.owner.childTransforms[1], Compose(before, Inverse(o.owner.worldTransform)));
        ExpectSamePlacement(o.part.worldTransform, before);
        EXPECT_EQ(o.part.follow.token, Objects::TokenOf(&o.owner));

        o.part.state.hidden = 1;
        o.part.FollowOwner(&o.owner, 1);
        EXPECT_EQ(o.part.follow.token, 0u) << "a hidden part stops following";
        o.part.state.hidden = 0;
        o.part.follow.token = 5;
        o.part.FollowOwner(&o.owner, 2);
        EXPECT_EQ(o.part.follow.token, 0u) << "an index beyond the child transforms";
    }
    Owned o;
    o.part.SetChildTransformCount(2, false);
    o.part.FollowOwner(&o.owner, 1);
    ExpectSamePlacement(o.part.worldTransform, o.owner.worldTransform);
}

TEST(ChildTransforms, ABonesWorldTransformComesFromTheFollowedOwner) {
    Owned o;
    o.part.SetChildTransformCount(2, false);
    EXPECT_TRUE(SameMatrix(o.part.BoneWorldTransform(), o.part.worldTransform)) << "following nothing";
    o.part.follow.token = Objects::TokenOf(&o.owner);
    o.owner.childTransforms[0] = Placement({0, 0, 1}, 1.0f, {0, 0, 7});
    ExpectSamePlacement(o.part.BoneWorldTransform(),
                        Compose(o.owner.childTransforms[0], o.owner.worldTransform));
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
    follower.follow.transform = leader.worldTransform;
    const TransformValue relative = Compose(follower.worldTransform, Inverse(leader.worldTransform));

    const TransformValue unmoved = follower.ComposeTransformWith(&leader, leader.worldTransform);
    EXPECT_TRUE(SameMatrix(unmoved, follower.worldTransform)) << "nothing moved";

    leader.worldTransform = Placement({0, 1, 0}, 1.1f, {-4, 6, 1}, 2.0f);
    follower.CopyTransformFrom(&leader);
    ExpectSamePlacement(follower.worldTransform, Compose(relative, leader.worldTransform), 1e-3f);
    EXPECT_TRUE(SameMatrix(follower.follow.transform, leader.worldTransform));

    GameObject& stranger = builder.Object(0x1000).Get();
    const TransformValue before = follower.worldTransform;
    follower.CopyTransformFrom(&stranger);
    EXPECT_TRUE(SameMatrix(follower.worldTransform, before)) << "not the followed object";
}

std::vector<std::uint8_t> Record(std::uint32_t classification) {
    Karnwick::Testing::ByteWriter w;
    for (int i = 0; i < 16; ++i)
        w.U32(std::bit_cast<std::uint32_t>(static_cast<float>(i) * 0.5f));
    w.U32(classification);
    return w.Take();
}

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
        Engine::Math::Transform::Flags flags{9, 9, 9};
        Engine::World::ReadTransformRecord(value, flags, std::span<const std::uint8_t, 68>(bytes.data(), 68));
        EXPECT_EQ(flags, test.flags) << std::hex << test.word;
        EXPECT_EQ(value.m[3][3], 7.5f);
    }
    for (std::uint32_t word : {0x10u, 0x20u, 0x3Eu}) {
        const std::vector<std::uint8_t> bytes = Record(word);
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
