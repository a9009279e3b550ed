// Draw transforms: owner chains and the view-dependent orientation of kinds 5 and 7 and facing modes,
// compared with hand-computed frames.
#include "render/DrawTransforms.h"
#include "core/AppState.h"
#include "support/InterpolationKit.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewFrustum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace Karnwick::Testing;
using Engine::Math::Vec3;
using Engine::World::TransformValue;
using vur::ziz::GameObject;
namespace VS = Engine::Render::VisualState;
namespace C = Engine::World::Components;

// Rows 0 to 2 are the axes and row 3 is the position. The fourth column is left out because it
// carries the scale, which the tests check separately.
void ExpectRow(const TransformValue& t, int row, Vec3 expected, const char* what) {
    EXPECT_NEAR(t.matrix.m[row][0], expected.x, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(t.matrix.m[row][1], expected.y, 1e-5f) << what << " row " << row;
    EXPECT_NEAR(t.matrix.m[row][2], expected.z, 1e-5f) << what << " row " << row;
}

class DrawTransforms : public ::testing::Test {
protected:
    WorldBuilder world_;
    // Built on world_, so it has to be declared after it.
    InterpolationKit kit_{world_};
    VS::DrawCamera camera_;

    // The flag goes with the record: it marks the object as having behaviour, so adding a modifier
    // here also sets it.
    C::Modifier& AddModifier(GameObject& object, std::uint32_t kind, std::uint32_t flags) {
        C::Modifier* m = C::NewModifier();
        m->kind = kind;
        m->flags = flags;
        object.modifiers.push_back(m);
        object.flagWord |= vur::ziz::ObjectFlags::Behaviour;
        return *m;
    }
    // The returned reference stays valid because the modifier's payload shares ownership of the
    // link.
    C::ObjectLink& AddLink(GameObject& object, std::uint32_t mode, float distance, std::int32_t index,
                           GameObject* linked) {
        object.state.listed = 0; // the first pass runs in every game
        C::Modifier& m = AddModifier(object, 7, 0x1000000);
        auto link = std::make_shared<C::ObjectLink>();
        link->mode = mode;
        // The link keeps its float as raw bits in an integer field, so the value is bit-cast and
        // not converted.
        link->value = std::bit_cast<std::uint32_t>(distance);
        link->linkId = index;
        link->linked = linked;
        m.payload = link;
        return *link;
    }
};

TEST_F(DrawTransforms, AnObjectWithoutViewModifiersOrOwnerIsDrawnWithItsLiveTransform) {
    GameObject& object = kit_.Object({1, 2, 3});
    kit_.Step();
    EXPECT_TRUE(
        Engine::World::SameMatrixAndFlags(VS::WorldTransform(object, camera_), object.worldTransform));
}

TEST_F(DrawTransforms, AKindFiveBillboardTurnsAboutItsAxisUnlessTheAxisPointsAtTheCamera) {
    const struct {
        const char* what;
        Vec3 at;
        // The object starts a quarter turn about z, with its third axis along z. At (0, 10, 0) the
        // view direction crossed with that axis is (0, 1, 0) × (0, 0, 1) = (1, 0, 0), the new row
        // 0. At (0, 0, 10) both are parallel, the cross product is zero, and the old axes are
        // kept.
        bool turns;
    } cases[] = {{"beside the camera", {0, 10, 0}, true}, {"axis at the camera", {0, 0, 10}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& object = kit_.Object({c.at.x, c.at.y, c.at.z});
        object.worldTransform.matrix.SetAxis(0, {0, 1, 0});
        object.worldTransform.matrix.SetAxis(1, {-1, 0, 0});
        object.worldTransform.flags.hasRotation = 1;
        AddModifier(object, 5, 0);
        const TransformValue out = VS::WorldTransform(object, camera_);
        ExpectRow(out, 0, c.turns ? Vec3{1, 0, 0} : Vec3{0, 1, 0}, c.what);
        ExpectRow(out, 1, c.turns ? Vec3{0, 1, 0} : Vec3{-1, 0, 0}, c.what);
        ExpectRow(out, 2, {0, 0, 1}, c.what);
        ExpectRow(out, 3, c.at, c.what);
    }
}

TEST_F(DrawTransforms, TheFirstPassRunsAlwaysInTheFirstGameAndIsSkippedInTheOthersForASetSecondStateByte) {
    const int savedGame = Engine::Core::App().gameIndex;
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        Engine::Core::App().gameIndex = game;
        GameObject& object = kit_.Object({0, 10, 0});
        object.worldTransform.matrix.SetAxis(0, {0, 1, 0});
        object.worldTransform.matrix.SetAxis(1, {-1, 0, 0});
        // Flag 0x1000000 puts the modifier in the first pass, and the second state byte set below
        // is what makes the later games skip that pass.
        AddModifier(object, 5, 0x1000000);
        object.state.listed = 1;
        ExpectRow(VS::WorldTransform(object, camera_), 0, game == 0 ? Vec3{1, 0, 0} : Vec3{0, 1, 0}, "row 0");
        // Given an owner, here the object itself, the pass runs in all three games despite the
        // state byte.
        ExpectRow(VS::DrawTransform(object, camera_, object.worldTransform, &object, nullptr), 0, {1, 0, 0},
                  "relative to an owner the first pass runs");
    }
    Engine::Core::App().gameIndex = savedGame;
}

TEST_F(DrawTransforms, ASilhouetteDiscSitsOnTheTargetsSphereFacingTheCameraUnlessItIsLargerThanTheDistance) {
    GameObject& target = kit_.Object({0, 10, 0});
    const struct {
        const char* what;
        float distance;
        // The distance acts as the sphere's radius. With 20, k would be 400 / 100 = 4 and the
        // squared disc radius 400 - 1600, which has no real root, so the object keeps its own
        // transform.
        bool oriented;
    } cases[] = {{"radius 2", 2.0f, true}, {"radius past the camera", 20.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed away from the target, so that the result at (0, 9.6, 0) can come only from the
        // target and not from the object's own position.
        GameObject& object = kit_.Object({5, 5, 5});
        AddLink(object, 1, c.distance, -1, &target);
        const TransformValue out = VS::WorldTransform(object, camera_);
        if (!c.oriented) {
            EXPECT_TRUE(Engine::World::SameMatrixAndFlags(out, object.worldTransform));
            continue;
        }
        // k = d^2 / |v|^2 = 0.04: the centre is 0.4 towards the camera, the radius sqrt(4 - 0.16).
        ExpectRow(out, 3, {0, 9.6f, 0}, c.what);
        ExpectRow(out, 0, {1, 0, 0}, c.what);
        ExpectRow(out, 1, {0, 1, 0}, c.what);
        ExpectRow(out, 2, {0, 0, 1}, c.what);
        // The disc radius, about 1.96, is stored as a scale of about 0.0196, hence the division by
        // 100.
        EXPECT_NEAR(out.matrix.m[0][3], std::sqrt(3.84f) / 100.0f, 1e-6f);
        EXPECT_EQ(out.flags.hasScale, 1);
    }
}

TEST_F(DrawTransforms, AnAimedLinkFindsItsTargetInTheLinkListAndNothingPastIt) {
    GameObject& target = kit_.Object({0, 0, 0});
    const struct {
        const char* what;
        std::int32_t index;
        bool aims;
    } cases[] = {{"first link", 0, true}, {"past the four links", 7, false}, {"an empty link", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject& object = kit_.Object({0, 0, 4});
        // One slot is filled and the link's direct pointer is null, so the target can be found
        // just through index 0. Index 2 meets an empty slot, and index 7 must be rejected before
        // the list is read.
        object.resourceSlots.objects[0] = &target;
        AddLink(object, 2, 5.0f, c.index, nullptr);
        const TransformValue out = VS::WorldTransform(object, camera_);
        if (!c.aims) {
            EXPECT_TRUE(Engine::World::SameMatrixAndFlags(out, object.worldTransform));
            continue;
        }
        // Axis from the target (0, 0, 1); n = x × axis = (0, -1, 0); row 0 = axis × n = (1, 0, 0).
        ExpectRow(out, 1, {0, 0, 1}, c.what);
        ExpectRow(out, 2, {0, -1, 0}, c.what);
        ExpectRow(out, 0, {1, 0, 0}, c.what);
    }
}

TEST_F(DrawTransforms, AnOwnerChainThatLoopsBackStopsAtTheRepeatedOwner) {
    GameObject& a = kit_.Object({1, 0, 0});
    GameObject& b = kit_.Object({2, 0, 0});
    GameObject& c = kit_.Object({3, 0, 0});
    // The owners form a ring: a follows b, b follows c and c follows a. Without a check for
    // repeats the walk would not end, so returning at all is the main thing tested here.
    a.follow.token = Engine::World::Objects::TokenOf(&b);
    b.follow.token = Engine::World::Objects::TokenOf(&c);
    c.follow.token = Engine::World::Objects::TokenOf(&a);
    const TransformValue out = VS::WorldTransform(a, camera_);
    for (const auto& row : out.matrix.m)
        for (float x : row)
            EXPECT_TRUE(std::isfinite(x));
}

TEST_F(DrawTransforms, FacingModesLookFromTheCameraOrRideWithIt) {
    camera_.transform.matrix.SetTranslation({1, 2, 3});
    camera_.transform.flags.hasTranslation = 1;
    TransformValue t = TransformValue::Identity();
    t.matrix.SetTranslation({1, 2, 13});
    t.flags.hasTranslation = 1;
    // A scale other than 1 shows whether turning the axes keeps it.
    Engine::Math::Transform::SetScale(t.matrix, t.flags, {2, 2, 2});

    // The object is 10 units from the camera along z: (1, 2, 13) - (1, 2, 3) = (0, 0, 10), which
    // normalises to the expected row 2.
    const TransformValue faced = VS::ApplyFacingMode(1, camera_, t);
    ExpectRow(faced, 2, {0, 0, 1}, "row 2 along the view direction");
    ExpectRow(faced, 3, {1, 2, 13}, "in place");
    EXPECT_EQ(faced.flags.hasScale, 1);
    EXPECT_FLOAT_EQ(faced.matrix.m[0][3], 2.0f);

    const TransformValue riding = VS::ApplyFacingMode(2, camera_, t);
    // The camera position is added to the transform's own: (1 + 1, 2 + 2, 13 + 3). Mode 0 returns
    // its input unchanged.
    ExpectRow(riding, 3, {2, 4, 16}, "offset by the camera");
    EXPECT_TRUE(Engine::World::SameMatrixAndFlags(VS::ApplyFacingMode(0, camera_, t), t));
}

TEST_F(DrawTransforms, BoneObjectsAreDrawnAtTheOwnerOrUnderItWithTheFirstGamesDetailLevelFromTheView) {
    // Bone objects are parts (flag 0x1), which stay out of the listed objects.
    constexpr std::uint32_t Visual = vur::ziz::ObjectFlags::Visual | vur::ziz::ObjectFlags::PartObject;
    const int savedGame = Engine::Core::App().gameIndex;
    Engine::World::ViewFrustum view;
    view.detailScale = 1.0f;
    TransformValue ownerTransform = TransformValue::Identity();
    ownerTransform.matrix.SetTranslation({0, 0, 10});
    ownerTransform.flags.hasTranslation = 1;
    // A box of squared diagonal 12: 255 * sqrt(12 / d^2) at squared distance d^2.
    const auto projected = [](float d2) { return static_cast<int>(255.0f * std::sqrt(12.0f / d2)); };
    for (int game : {0, 1, 2}) {
        SCOPED_TRACE(game);
        Engine::Core::App().gameIndex = game;
        GameObject& owner = world_.Object(vur::ziz::ObjectFlags::Animated).Enter();
        GameObject& many = world_.Object(Visual | vur::ziz::ObjectFlags::Children)
                               .At(0, 5, 0)
                               .Box({-1, -1, -1}, {1, 1, 1})
                               .Enter();
        // Two child transforms make this a bone object of many bones, which is drawn without the
        // owner's draw-bones byte.
        many.childTransformCount = 2;
        many.childTransforms.assign(2, TransformValue::Identity());
        many.follow.token = Engine::World::Objects::TokenOf(&owner);
        many.follow.transform = owner.worldTransform;
        GameObject& one = world_.Object(Visual).At(0, 20, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter();
        one.follow.token = Engine::World::Objects::TokenOf(&owner);
        one.follow.transform = owner.worldTransform;
        GameObject& listed = world_.Object(Visual | vur::ziz::ObjectFlags::Children).Enter();
        listed.childTransformCount = 2;
        listed.childTransforms.assign(2, TransformValue::Identity());
        listed.state.listed = 1;
        GameObject& gone = world_.Object(Visual).Enter();
        owner.animation.partList.parts = {&many, &one, &listed, &gone};
        // With deferral on, the unregistered object keeps its memory, so the part list can still
        // point at it while it already counts as gone. The 3 is a marker that a size update would
        // overwrite.
        Engine::World::Objects::BeginDeferral();
        Engine::World::Objects::Unregister(&gone);
        gone.bytes.projectedSize = 3;

        // Only the bone object of many bones is drawn: the one of a single bone would need the owner's
        // draw-bones byte, the listed one has its first state flag set, and the last one is gone.
        std::vector<const GameObject*> drawn;
        std::vector<TransformValue> transforms;
        VS::ForEachBoneObject(owner, ownerTransform, view, [&](GameObject& bone, const TransformValue& t) {
            drawn.push_back(&bone);
            transforms.push_back(t);
        });
        ASSERT_EQ(drawn, std::vector<const GameObject*>{&many});
        ExpectRow(transforms[0], 3, game == 0 ? Vec3{0, 0, 10} : Vec3{0, 5, 10},
                  "at the owner transform in the first game, else composed under it");
        // In the first game this object is measured at the owner's transform, 10 units away, and
        // not at its own place 5 units away. The later games leave 255 for both bone objects.
        EXPECT_EQ(many.bytes.projectedSize, game == 0 ? projected(100) : 255);
        EXPECT_EQ(one.bytes.projectedSize, game == 0 ? projected(400) : 255)
            << "from its own transform in the first game, drawn or not";
        EXPECT_EQ(gone.bytes.projectedSize, 3) << "a bone object that is gone is left alone";

        owner.bytes.drawBones = 1;
        // The list still holds the first call's result, which would otherwise be counted again.
        drawn.clear();
        VS::ForEachBoneObject(owner, ownerTransform, view,
                              [&](GameObject& bone, const TransformValue&) { drawn.push_back(&bone); });
        EXPECT_EQ(drawn, (std::vector<const GameObject*>{&many, &one}))
            << "the owner's draw-bones byte draws the bone object of a single bone too";
        owner.bytes.drawBones = 0;

        // Another marker value, to show that both early exits, an owner without the animated flag
        // and an empty callback, happen before sizes are updated.
        many.bytes.projectedSize = 7;
        owner.flagWord &= ~vur::ziz::ObjectFlags::Animated;
        VS::ForEachBoneObject(owner, ownerTransform, view,
                              [&](GameObject&, const TransformValue&) { FAIL(); });
        owner.flagWord |= vur::ziz::ObjectFlags::Animated;
        VS::ForEachBoneObject(owner, ownerTransform, view, {});
        EXPECT_EQ(many.bytes.projectedSize, 7) << "nothing without animation state or a callback";
        // The list drops its pointers before the end of deferral completes the removal of the
        // object that is gone.
        owner.animation.partList.parts.clear();
        Engine::World::Objects::EndDeferral();
    }
    Engine::Core::App().gameIndex = savedGame;
}

TEST_F(DrawTransforms, APaletteEntryOrTheLiveBone) {
    GameObject& source = kit_.BoneSource(2);
    // The palette has one entry and the source two bones, so index 0 is found in the palette,
    // index 1 falls through to the live bone, and index 4 is in neither and gives an unfilled
    // identity entry.
    std::vector<Engine::Render::Interpolation::PaletteEntry> palette(1);
    palette[0].filled = 1;
    palette[0].transform.matrix.SetTranslation({9, 9, 9});
    ExpectRow(VS::PaletteBoneOrLive(0, palette, source).transform, 3, {9, 9, 9}, "from the palette");
    ExpectRow(VS::PaletteBoneOrLive(1, palette, source).transform, 3, {1, 0, 0}, "live");
    const auto missing = VS::PaletteBoneOrLive(4, palette, source);
    EXPECT_EQ(missing.filled, 0);
    EXPECT_TRUE(Engine::World::SameMatrixAndFlags(missing.transform, TransformValue::Identity()));
}

} // namespace
