// The passes the scene build reaches beyond the object visuals: each game's shadow part filled from a
// shadow-casting plate over a receiving floor, halos with and without their occlusion test, and the
// objects that render-manager nodes show in the two node phases and in screen space.
#include "ai/machine/ValueTypes.h"
#include "core/config/Settings.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/SceneFrameCheck.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/ModifierPayloads.h"
#include "render/scene/ProjectedShadows.h"
#include "resources/Handles.h"
#include "support/SceneKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"
#include "world/components/modelinstances/ModelInstances.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::SceneKit;
namespace C = Engine::World::Components;

Engine::Config::VideoSettings& Video() {
    return Engine::Config::CurrentSettings().video;
}

// The player slot, the halo flicker and the halo occlusion setting put back; the first game's projectors
// dropped before and after, so that ids start where the test expects and nothing reaches the next test.
class SceneBuildPassesTest : public testing::Test {
protected:
    void SetUp() override {
        playerWas_ = Engine::AI::Designated.slot[0];
        randomWas_ = HaloRandomState();
        occlusionWas_ = Video().haloOcclusionEnabled;
        ResetSceneScratch();
    }
    void TearDown() override {
        ResetSceneScratch();
        Video().haloOcclusionEnabled = occlusionWas_;
        HaloRandomState() = randomWas_;
        Engine::AI::Designated.slot[0] = playerWas_;
    }

    // A kind-32 halo on the object, enabled for the occlusion test, with a one-layer sprite.
    C::Modifier& AddHalo(vur::ziz::GameObject& object) {
        C::Modifier* m = C::NewModifier();
        m->kind = 32;
        m->flags = C::ModifierActive;
        m->owner = &object;
        auto halo = std::make_shared<C::HaloController>();
        halo->flag = 1;
        m->payload = halo;
        m->resourceSlot = &sprite_;
        object.modifiers.push_back(m);
        object.state.active = 1;
        return *m;
    }

    Material sprite_ = [] {
        Material m;
        m.layers.emplace_back();
        return m;
    }();

private:
    std::uint32_t playerWas_ = 0;
    std::uint32_t randomWas_ = 0;
    bool occlusionWas_ = true;
};

// A 2 x 2 plate 0.2 thick, 0.4 over a 6 x 6 floor (the first game lays a projected shadow only within
// the sphere around its owner), six units ahead of the camera and below its eye; the floor's material
// asks for the shadowed pass (render flag 0x200), as the second game's player-shadow receivers do. The
// plate is the player.
void MakePlateOverFloor(SceneKit& kit, std::int32_t shadowQuality) {
    Video().shadowQuality = shadowQuality;
    kit.Floor({0, -6, -2}, 3, &kit.NewMaterial(0xFFFFFFFFu, 0x200u));
    vur::ziz::GameObject& plate = kit.ShadowBox({0, -6, -1.5f}, {1, 1, 0.1f});
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&plate);
}

TEST_F(SceneBuildPassesTest, EachGameFillsItsOwnShadowPartFromAPlateOverAFloor) {
    for (const std::int32_t quality : {1, 0})
        for (const int game : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "game " << game << " quality " << quality);
            SceneKit kit(game);
            MakePlateOverFloor(kit, quality);
            const SceneFrame& frame = kit.Build();
            EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
            const bool on = quality != 0;
            // First game: one projector whose caster draw asks for its first redraw, and its receivers.
            EXPECT_EQ(frame.objectShadows.size, on && game == 0 ? 128u : 0u);
            ASSERT_EQ(frame.objectShadows.projectorIds.size(), on && game == 0 ? 1u : 0u);
            ASSERT_EQ(frame.objectShadows.receiverSets.size(), on && game == 0 ? 1u : 0u);
            if (on && game == 0) {
                const Shadows::ObjectShadowPart& part = frame.objectShadows;
                ASSERT_FALSE(part.casterDraws.empty());
                EXPECT_EQ(part.casterDraws[0].projectorId, part.projectorIds[0]);
                EXPECT_EQ(part.casterDraws[0].redraw, 1);
                EXPECT_EQ(part.receiverSets[0].projectorId, part.projectorIds[0]);
                EXPECT_FALSE(part.receiverSets[0].pieces.empty());
            }
            // Second game: the player's own draws are its shadow's casters, thrown from the light over the
            // player, and the floor's records receive it.
            EXPECT_EQ(frame.playerShadowSize, on && game == 1 ? 512u : 0u);
            EXPECT_EQ(frame.shadowCasters.empty(), !(on && game == 1));
            EXPECT_EQ(frame.playerShadow.projectionCount, on && game == 1 ? 1u : 0u);
            ASSERT_EQ(frame.opaqueItems.size(), 2u);
            const DrawItem& floorItem = frame.opaqueItems[0];
            EXPECT_EQ(frame.materials[floorItem.firstMaterial].playerShadowReceiver, on && game == 1 ? 1 : 0);
            // Third game: one map with the plate's depth and the floor under it.
            EXPECT_EQ(frame.shadowMaps.size, on && game == 2 ? 512u : 0u);
            ASSERT_EQ(frame.shadowMaps.maps.size(), on && game == 2 ? 1u : 0u);
            if (on && game == 2) {
                EXPECT_FALSE(frame.shadowMaps.maps[0].casters.empty());
                EXPECT_FALSE(frame.shadowMaps.maps[0].receivers.empty());
                EXPECT_EQ(frame.shadowMaps.maps[0].receivers[0].geometry, floorItem.geometry)
                    << "the floor's receiver draw reads the floor's own cached geometry";
            }
        }
}

TEST_F(SceneBuildPassesTest, TheFirstGamesProjectorKeepsItsIdAndRedrawsOnlyWhenAsked) {
    SceneKit kit(0);
    MakePlateOverFloor(kit, 2);
    const std::uint64_t first = kit.Build().objectShadows.projectorIds.at(0);
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.objectShadows.size, 256u);
    ASSERT_EQ(frame.objectShadows.projectorIds.size(), 1u);
    EXPECT_EQ(frame.objectShadows.projectorIds[0], first);
    ASSERT_FALSE(frame.objectShadows.casterDraws.empty());
    EXPECT_EQ(frame.objectShadows.casterDraws[0].redraw, 0) << "the controller asks for no redraw";
    // A changed quality drops the projector: the next one has a new id and is drawn anew.
    Video().shadowQuality = 1;
    const SceneFrame& resized = kit.Build();
    ASSERT_EQ(resized.objectShadows.projectorIds.size(), 1u);
    EXPECT_NE(resized.objectShadows.projectorIds[0], first);
    EXPECT_EQ(resized.objectShadows.casterDraws.at(0).redraw, 1);
}

// First game: a holder's kind-31 modifier places instances of an animated model with a shadow controller,
// whose one bone object is what it draws. Each instance casts its own shadow (a projector with its own
// caster draw and receivers, projected from the instance's place); the same instance drawn twice keeps one.
TEST_F(SceneBuildPassesTest, EachModelInstanceCastsItsOwnShadowInTheFirstGame) {
    namespace MI = Engine::World::ModelInstances;
    struct Case {
        const char* name;
        std::vector<float> instances; // x of each instance
        int holders;                  // holders sharing the instance list
        std::size_t projectors;
    } const cases[] = {
        {"two instances", {-2.0f, 2.0f}, 1, 2},
        {"one instance drawn twice", {-2.0f}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneKit kit(0);
        Video().shadowQuality = 1;
        kit.Floor({0, -6, -2}, 6, &kit.NewMaterial(0xFFFFFFFFu, 0x200u));
        vur::ziz::GameObject& model = kit.Undrawn(kit.ShadowBox({0, -6, -1.5f}, {0.5f, 0.5f, 0.1f}));
        model.flagWord |= vur::ziz::ObjectFlags::Animated;
        model.bytes.drawBones = 1;
        vur::ziz::GameObject& bone = kit.Undrawn(kit.Quad({0, -6, -1.5f}));
        bone.state.listed = 0;
        model.animation.partList.parts = {&bone};

        auto state = std::make_shared<MI::State>();
        state->models[1] = Engine::Resource::References::AcquireByObject(&model);
        state->Resize(c.instances.size());
        for (std::size_t i = 0; i < c.instances.size(); ++i) {
            Engine::Math::Transform::Value placed = Engine::Math::Transform::Value::Identity();
            placed.SetTranslation({c.instances[i], -6, -1.5f});
            state->instances[i].SetTransform(placed);
            state->instances[i].flags.hasTranslation = 1;
            state->instances[i].enabled = 1;
            state->instances[i].modelSlot = 1;
        }
        for (int h = 0; h < c.holders; ++h) {
            vur::ziz::GameObject& holder = kit.Quad({static_cast<float>(h) * 3.0f, -12, 4});
            holder.flagWord |= 0x2000u; // draws its modifiers
            holder.state.active = 1;
            C::Modifier* m = C::NewModifier();
            m->kind = MI::Kind;
            m->flags = C::ModifierActive;
            m->owner = &holder;
            m->payload = state;
            holder.modifiers.push_back(m);
        }

        const SceneFrame& frame = kit.Build();
        EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
        const Shadows::ObjectShadowPart& part = frame.objectShadows;
        ASSERT_EQ(part.projectorIds.size(), c.projectors);
        for (const std::uint64_t id : part.projectorIds) {
            SCOPED_TRACE(id);
            std::size_t draws = 0;
            for (const auto* list : {&part.casterDraws, &part.orderedCasterDraws})
                for (const Shadows::ProjectedCasterDraw& draw : *list)
                    draws += draw.projectorId == id ? 1 : 0;
            EXPECT_EQ(draws, static_cast<std::size_t>(c.holders)) << "a caster draw per drawing";
            std::size_t receivers = 0;
            for (const Shadows::ProjectedReceiverSet& set : part.receiverSets)
                receivers += set.projectorId == id && !set.pieces.empty() ? 1 : 0;
            EXPECT_EQ(receivers, 1u);
        }
        const auto& projectors = Shadows::ProjectedShadows().projectors;
        ASSERT_EQ(projectors.size(), c.projectors);
        if (c.projectors == 2)
            EXPECT_NEAR(projectors[1].projection.bounds[0] - projectors[0].projection.bounds[0], 4.0f, 1e-3f)
                << "projected from each instance's place";
    }
}

TEST_F(SceneBuildPassesTest, ObjectsThatAreNotDrawnStillReceiveButCastNothing) {
    // Third game: a caster whose flags draw nothing casts no map.
    SceneKit kit(2);
    Video().shadowQuality = 1;
    kit.ShadowBox({0, -6, -1.5f}, {1, 1, 0.1f}).visual->visualFlags |= 0x2000000u;
    EXPECT_TRUE(kit.Build().shadowMaps.maps.empty()) << "no caster, no map";
    // A blended floor after the frame's 513 sort keys are given is not drawn, but it still receives the
    // shadow of a drawn caster.
    for (int i = 0; i < 513; ++i)
        kit.Blended(kit.Quad({20, -5.0f - 0.01f * static_cast<float>(i), 0}));
    kit.Blended(kit.Floor({0, -6, -2}, 3));
    kit.ShadowBox({0.5f, -6, -1.5f}, {1, 1, 0.1f});
    const SceneFrame& frame = kit.Build();
    EXPECT_EQ(frame.items.size(), 513u) << "the floor is not drawn";
    ASSERT_EQ(frame.shadowMaps.maps.size(), 1u);
    EXPECT_FALSE(frame.shadowMaps.maps[0].receivers.empty());
}

TEST_F(SceneBuildPassesTest, AHaloIsDrawnWithOrWithoutItsOcclusionTest) {
    const struct {
        bool occlusion;
        std::size_t haloItems;
    } cases[] = {{true, 2}, {false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.occlusion);
        SceneKit kit(1);
        Video().haloOcclusionEnabled = c.occlusion;
        vur::ziz::GameObject& lamp = kit.Quad({0, -5, 0});
        C::Modifier& halo = AddHalo(lamp);
        const SceneFrame& frame = kit.Build();
        ASSERT_EQ(frame.halos.size(), 1u);
        EXPECT_EQ(frame.haloItems.size(), c.haloItems);
        EXPECT_EQ(frame.halos[0].ownerToken, Engine::World::Objects::TokenOf(&lamp));
        EXPECT_EQ(frame.halos[0].modifierIdentity, reinterpret_cast<std::uintptr_t>(&halo));
        EXPECT_EQ(frame.halos[0].occlusionMode, c.occlusion ? 1 : 0);
        EXPECT_EQ(frame.opaqueItems.size(), 1u) << "the lamp itself";
        EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
    }
}

// An animated object without a visual of its own draws the halos of its bone objects at their owner's
// world transform in the second and third games while halo occlusion is on; with it off the bone's child
// payloads draw the halo (once); the first game draws none.
TEST_F(SceneBuildPassesTest, ABoneObjectsHaloIsDrawnAtItsOwnersWorldTransform) {
    const struct {
        const char* name;
        int game;
        bool occlusion;
        std::size_t halos, haloItems;
    } cases[] = {
        {"second game, occlusion on", 1, true, 1, 2},
        {"third game, occlusion on", 2, true, 1, 2},
        {"second game, occlusion off", 1, false, 1, 1},
        {"first game", 0, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneKit kit(c.game);
        Video().haloOcclusionEnabled = c.occlusion;
        vur::ziz::GameObject& owner = kit.Quad({0, -5, 0});
        owner.flagWord = (owner.flagWord | vur::ziz::ObjectFlags::Animated) & ~0x4000u;
        vur::ziz::GameObject& bone = kit.Undrawn(kit.Quad({1, -6, 0.5f}));
        bone.state.listed = 0;
        bone.flagWord |= 0x2000u;
        owner.animation.partList.parts = {&bone};
        C::Modifier& halo = AddHalo(bone);
        C::PayloadAs<C::HaloController>(halo)->field10 = 0; // no pull toward the eye
        const SceneFrame& frame = kit.Build();
        owner.animation.partList.parts.clear();
        ASSERT_EQ(frame.halos.size(), c.halos);
        EXPECT_EQ(frame.haloItems.size(), c.haloItems);
        if (c.halos == 0)
            continue;
        EXPECT_EQ(frame.halos[0].ownerToken, Engine::World::Objects::TokenOf(&bone));
        EXPECT_EQ(frame.halos[0].occlusionMode, c.occlusion ? 1 : 0);
        // The sprite quad faces the eye about the bone's world position.
        const DrawItem& sprite = frame.haloItems[frame.halos[0].spriteItem];
        float centre[3] = {};
        for (std::uint32_t i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                centre[k] += frame.vertices[frame.indices[sprite.firstIndex] + i].position[k] / 4.0f;
        EXPECT_NEAR(centre[0], 1.0f, 1e-4f);
        EXPECT_NEAR(centre[1], -6.0f, 1e-4f);
        EXPECT_NEAR(centre[2], 0.5f, 1e-4f);
        EXPECT_EQ(FindSceneFrameFault(frame), nullptr);
    }
}

TEST_F(SceneBuildPassesTest, NodesShowTheirObjectsInTheirPhase) {
    // List 0 is the first node phase (its items go before the frame's own), list 2 the second (after
    // them), list 1 the screen-space nodes (after everything, from firstScreenItem on).
    for (const int list : {0, 1, 2}) {
        SCOPED_TRACE(list);
        SceneKit kit(1);
        kit.Blended(kit.Quad({0, -5, 0}));
        vur::ziz::GameObject& shown = kit.Undrawn(kit.Quad({0, 0, 0}));
        auto node = std::make_shared<vur::ziz::RenderManagerNode>();
        node->type = vur::ziz::RenderManagerNode::ShowsObject;
        node->flags = vur::ziz::RenderManagerNode::Active;
        node->objectCopy.target = &shown;
        node->objectCopy.scale = {0, -9, 0};
        kit.World().nodeLists[list].push_back(node);
        const SceneFrame& frame = kit.Build();
        ASSERT_EQ(frame.items.size(), 2u);
        const std::size_t at = list == 0 ? 0 : 1;
        EXPECT_FLOAT_EQ(frame.items[at].objectToWorld[3][1], -9.0f) << "placed at the node's offset";
        EXPECT_FLOAT_EQ(frame.items[1 - at].objectToWorld[3][1], -5.0f);
        EXPECT_EQ(frame.firstScreenItem, list == 1 ? 1u : NoScenePosition);
        EXPECT_FLOAT_EQ(shown.worldTransform.matrix.m[3][1], 0.0f) << "its own place put back";
        kit.World().nodeLists[list].clear();
    }
}

} // namespace
