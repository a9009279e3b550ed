// Bone transforms by bone index: own bone records, bone objects and the bones of a skeleton a part is
// skinned to.
#include "animation/objects/Skinning.h"

#include "support/WaveTrailKit.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace {

using namespace Karnwick::Testing;
namespace Skinning = Engine::Animation::Skinning;
using Engine::World::TransformValue;

// The lookup hands out a pointer to the object's stored record and leaves computed false, so the
// address is compared, and an equal copy would fail.
TEST(Skinning, OwnBoneRecordsAreReturnedAsTheyAre) {
    WorldBuilder world{1};
    vur::ziz::GameObject& o = world.Object().Get();
    GiveBones(o, {{1, 0, 0}, {2, 0, 0}});
    TransformValue scratch;
    const Skinning::BoneLookup found = Skinning::BoneMatrix(&o, 1, scratch);
    EXPECT_EQ(found.transform, &o.childTransforms[1]);
    EXPECT_FALSE(found.computed);
    // With two records, index 2 is the first one out of range. 0xFFFFFFFF must be refused too:
    // read as a signed number it would be -1 and slip past a plain upper bound check.
    EXPECT_EQ(Skinning::BoneMatrix(&o, 2, scratch).transform, nullptr);
    EXPECT_EQ(Skinning::BoneMatrix(&o, 0xFFFFFFFFu, scratch).transform, nullptr);
    EXPECT_EQ(Skinning::BoneMatrix(nullptr, 0, scratch).transform, nullptr);
}

TEST(Skinning, BoneObjectsGiveTheirPlacementRelativeToTheObject) {
    WorldBuilder world{1};
    vur::ziz::GameObject& o = world.Object().At(10, 0, 0).Get();
    vur::ziz::GameObject& bone = world.Object().At(12, 3, 0).Get();
    vur::ziz::GameObject& skeleton = world.Object().Get();
    GiveBones(skeleton, {{0, 0, 0}, {0, 7, 0}});
    o.SetChildTransformCount(2, true);
    o.childObjects = {&bone, &skeleton};
    // The index beside each bone object chooses what is read from it. 0xFFFFFFFF names no record,
    // so the bone's own placement is used; 1 picks the second record of the skeleton object.
    o.childBoneIndices = {0xFFFFFFFFu, 1};
    TransformValue scratch;
    const Skinning::BoneLookup computed = Skinning::BoneMatrix(&o, 0, scratch);
    // A computed result has no stored record to point at, so it lives in the caller's scratch and
    // lasts only until scratch is written again.
    ASSERT_EQ(computed.transform, &scratch);
    EXPECT_TRUE(computed.computed);
    // The bone stands at (12, 3, 0) and the object at (10, 0, 0), which leaves (2, 3, 0) in the
    // object's space.
    EXPECT_FLOAT_EQ(scratch.matrix.m[3][0], 2.0f);
    EXPECT_FLOAT_EQ(scratch.matrix.m[3][1], 3.0f);
    // A bone object with bone records of its own gives its record.
    const Skinning::BoneLookup stored = Skinning::BoneMatrix(&o, 1, scratch);
    EXPECT_EQ(stored.transform, &skeleton.childTransforms[1]);
    EXPECT_FALSE(stored.computed);
    // The override stands in for the object's and the bone object's transforms.
    TransformValue reference = TransformValue::Identity();
    reference.matrix.SetTranslation({4, 0, 0});
    TransformValue posed = TransformValue::Identity();
    posed.matrix.SetTranslation({5, 5, 0});
    // The posed transform replaces the bone's and the reference replaces the object's: (5, 5, 0)
    // seen from (4, 0, 0) is (1, 5, 0), where the world placements would again give (2, 3, 0).
    const Skinning::BoneOverride override{&bone, &posed, &reference};
    ASSERT_TRUE(Skinning::BoneMatrix(&o, 0, scratch, &override).computed);
    EXPECT_FLOAT_EQ(scratch.matrix.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(scratch.matrix.m[3][1], 5.0f);
}

TEST(Skinning, ASkinnedPartReadsItsSkeletonsBonesThroughItsMap) {
    WorldBuilder world{1};
    vur::ziz::GameObject& skeleton = world.Object().Get();
    GiveBones(skeleton, {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}});
    vur::ziz::GameObject& part = world.Object().Get();
    GiveBones(part, {{0, 0, 0}, {0, 0, 0}});
    part.childrenOwner = &skeleton;
    // Bone 0 of the part reads skeleton bone 2. Entry 9 points past the skeleton's three bones,
    // and the lookup then gives null and does not fall back on the part's own record 1.
    part.childBoneIndices = {2, 9};
    TransformValue scratch;
    EXPECT_EQ(Skinning::BoneMatrix(&part, 0, scratch).transform, &skeleton.childTransforms[2]);
    EXPECT_EQ(Skinning::BoneMatrix(&part, 1, scratch).transform, nullptr); // beyond the skeleton's bones
    // The part still has two records here, so index 1 is refused because of the map's length and
    // not because of the part's bone count.
    part.childBoneIndices = {2};
    EXPECT_EQ(Skinning::BoneMatrix(&part, 1, scratch).transform, nullptr); // beyond the map
    part.childrenOwner = nullptr;
}

} // namespace
