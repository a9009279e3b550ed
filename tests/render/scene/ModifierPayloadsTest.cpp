// Modifier payloads in the Vulkan frame: halos with and without occlusion, their records and random
// state, a singular view, the trail list, the pass flags and the first game's model instances.
#include "render/scene/ModifierPayloads.h"

#include "core/config/Settings.h"
#include "fx/screen/HeatShimmer.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/SceneTrails.h"
#include "resources/Handles.h"
#include "support/ByteWriter.h"
#include "support/ModifierChainWriter.h"
#include "support/RenderEffectSections.h"
#include "support/ScreenEffectsScope.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/trails/Trail.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render;
namespace C = Engine::World::Components;
namespace MI = Engine::World::ModelInstances;
using Karnwick::Testing::WorldBuilder;

// Tests attach hand-made modifiers to an object, run one of the submission functions and read what
// it added to the frame or to the trail list. The occlusion setting, the halo random state and the
// trail list are process-wide, so SetUp saves them and TearDown puts them back.
class ModifierPayloadsTest : public testing::Test {
protected:
    void SetUp() override {
        occlusionWas_ = Video().haloOcclusionEnabled;
        randomWas_ = HaloRandomState();
        trailsWas_ = CurrentSceneTrails();
        // Starts from an empty list, since the trail tests compare absolute counts and entry
        // positions.
        CurrentSceneTrails() = {};
        sprite.layers.emplace_back();
        arguments.frame = &frame;
        arguments.view.m[3][2] = -10.0f; // the eye at (0, 0, 10)
    }
    void TearDown() override {
        CurrentSceneTrails() = trailsWas_;
        HaloRandomState() = randomWas_;
        Video().haloOcclusionEnabled = occlusionWas_;
    }
    static Engine::Config::VideoSettings& Video() { return Engine::Config::CurrentSettings().video; }

    // The default flag 0x2000 is what lets an object draw its modifiers; passing 0 gives an object
    // whose modifiers are ignored.
    vur::ziz::GameObject& Drawing(std::uint32_t flags = 0x2000) {
        vur::ziz::GameObject& object = world.Object(flags).Get();
        object.state.active = 1;
        return object;
    }
    // Links both ways, the record to its owner and the object's list to the record. No payload is
    // attached, so the caller has to add one of the type that fits the kind.
    C::Modifier& AddModifier(vur::ziz::GameObject& object, std::uint32_t kind, std::uint32_t flags) {
        C::Modifier* m = C::NewModifier();
        m->kind = kind;
        m->flags = flags;
        m->owner = &object;
        object.modifiers.push_back(m);
        return *m;
    }
    // The byte reaches the halo record as its occlusion mode, and with 0 the per-object pass skips
    // the halo. All halos share the fixture's sprite, and the other controller fields keep their
    // defaults.
    C::Modifier& AddHalo(vur::ziz::GameObject& object, std::uint8_t occlusionByte = 1) {
        C::Modifier& m = AddModifier(object, 32, C::ModifierActive);
        auto halo = std::make_shared<C::HaloController>();
        halo->flag = occlusionByte;
        m.payload = halo;
        m.resourceSlot = &sprite;
        return m;
    }
    // Measures the edge between the first two indexed vertices, so it relies on the quad's index
    // order starting with neighbouring corners, not with a diagonal.
    float QuadSide(const DrawItem& item) const {
        const SceneVertex& a = frame.vertices[frame.indices[item.firstIndex]];
        const SceneVertex& b = frame.vertices[frame.indices[item.firstIndex + 1]];
        return std::hypot(a.position[0] - b.position[0], a.position[1] - b.position[1], a.position[2] - b.position[2]);
    }

    WorldBuilder world{0};
    Material sprite;
    SceneFrame frame;
    ModifierFrameArguments arguments;

private:
    bool occlusionWas_ = true;
    std::uint32_t randomWas_ = 0;
    SceneTrails trailsWas_;
};

TEST_F(ModifierPayloadsTest, WithOcclusionAHaloDrawsATestQuadAndASpriteQuadOfTheirOwnSizes) {
    Video().haloOcclusionEnabled = true;
    vur::ziz::GameObject& object = Drawing();
    C::Modifier& halo = AddHalo(object);
    C::PayloadAs<C::HaloController>(halo)->field10 = 0; // no pull: the quads keep their sides
    SubmitObjectModifiers(object, false, arguments);

    ASSERT_EQ(frame.halos.size(), 1u);
    const HaloRecord& record = frame.halos[0];
    // The sprite and the test quad are separate items, 4 and 0.3 wide by default, and together use
    // 12 indices, six for each. Only one material record is added for the pair.
    ASSERT_EQ(frame.haloItems.size(), 2u);
    EXPECT_NE(record.occlusionItem, record.spriteItem);
    EXPECT_NEAR(QuadSide(frame.haloItems[record.spriteItem]), 4.0f, 1e-4f);
    EXPECT_NEAR(QuadSide(frame.haloItems[record.occlusionItem]), 0.3f, 1e-4f);
    EXPECT_EQ(record.ownerToken, Engine::World::Objects::TokenOf(&object));
    // The record identifies the modifier by its address, so the value holds only as long as that
    // modifier exists.
    EXPECT_EQ(record.modifierIdentity, reinterpret_cast<std::uintptr_t>(&halo));
    EXPECT_EQ(record.occlusionMode, 1);
    ASSERT_EQ(frame.materials.size(), 1u);
    EXPECT_EQ(frame.materials[0].colourMode, 3u);
    EXPECT_EQ(frame.materials[0].depthWrite, 0);
    EXPECT_EQ(frame.haloItems[0].firstMaterial, 0u);
    EXPECT_TRUE(frame.items.empty());
    EXPECT_EQ(frame.indices.size(), 12u);

    std::vector<std::uint8_t> dump(sizeof(HaloRecord));
    std::memcpy(dump.data(), &record, sizeof record);
    Karnwick::Testing::ByteWriter w;
    // The occlusion item is 1 and the sprite item 0, so the sprite quad is added first. Together
    // with the line below this describes 32 bytes, and the comparison also covers the seven bytes
    // after the mode.
    w.U32(1).U32(0).U32(Engine::World::Objects::TokenOf(&object)).U32(0);
    w.U64(reinterpret_cast<std::uintptr_t>(&halo)).U8(1).Fill(7);
    EXPECT_EQ(dump, w.Take()) << "occlusion quad, sprite quad, owner, modifier, occlusion mode";
}

TEST_F(ModifierPayloadsTest, AHaloReadFromItsSectionDrawsAtItsSizesAndOffset) {
    Video().haloOcclusionEnabled = true;
    vur::ziz::GameObject& object = Drawing();
    C::Modifier& m = AddModifier(object, 32, C::ModifierActive);
    // The payload has to exist before ReadSection, which fills it in.
    ASSERT_TRUE(C::CreatePayload(&object, &m));
    Karnwick::Testing::ModifierSections::HaloSection section;
    section.mode = 1; // with the ignored words
    section.occlusionSize = 0.5f;
    section.haloSize = 2.0f;
    section.pull = 0.0f;
    section.offset[0] = 3.0f;
    const std::vector<std::uint8_t> bytes = Karnwick::Testing::ModifierSections::Halo(section);
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    const C::SectionContext context{true, false, 0, &object, bytes.data() + bytes.size()};
    ASSERT_EQ(C::ReadSection(in, m, context), 0);
    // The cursor must stop exactly at the end: a reader that takes too few or too many bytes would
    // put whatever follows the section out of step.
    ASSERT_EQ(in.At(), bytes.data() + bytes.size());
    // The sprite is assigned by hand after the read, just as AddHalo does for a halo built without
    // a section.
    m.resourceSlot = &sprite;

    SubmitObjectModifiers(object, false, arguments);
    ASSERT_EQ(frame.halos.size(), 1u);
    EXPECT_NEAR(QuadSide(frame.haloItems[frame.halos[0].spriteItem]), 2.0f, 1e-4f);
    EXPECT_NEAR(QuadSide(frame.haloItems[frame.halos[0].occlusionItem]), 0.5f, 1e-4f);
    // The mean of a quad's four corners is its centre. With no pull, only the offset of 3 moves it
    // along x.
    float centreX = 0.0f;
    for (int i = 0; i < 4; ++i)
        centreX += frame.vertices[i].position[0] / 4.0f;
    EXPECT_NEAR(centreX, 3.0f, 1e-5f) << "the offset places the halo";
}

TEST_F(ModifierPayloadsTest, WithoutOcclusionOneQuadIsReferencedTwiceAndItComesFromTheChildPass) {
    Video().haloOcclusionEnabled = false;
    vur::ziz::GameObject& object = Drawing();
    AddHalo(object, 0);
    SubmitObjectModifiers(object, false, arguments);
    EXPECT_TRUE(frame.halos.empty()) << "the per-object pass draws halos only for the occlusion test";

    // The child pass is the one that draws a halo when occlusion is off. It is handed the
    // transform, the matrices and the camera separately, not through the arguments structure.
    DrawChildPayloads(object, Engine::Math::Transform::Value::Identity(), {}, arguments.view,
                      arguments.viewProjection, arguments.camera, frame, {}, false);
    ASSERT_EQ(frame.halos.size(), 1u);
    ASSERT_EQ(frame.haloItems.size(), 1u);
    // Both fields name the same item, so code that walks the records must not take two different
    // numbers for granted.
    EXPECT_EQ(frame.halos[0].occlusionItem, 0u);
    EXPECT_EQ(frame.halos[0].spriteItem, 0u);
    EXPECT_EQ(frame.halos[0].occlusionMode, 0);
    // Pulled one unit towards the eye at (0, 0, 10).
    EXPECT_NEAR(frame.vertices[0].position[2], 1.0f, 1e-5f);
}

TEST_F(ModifierPayloadsTest, HalosThatCannotBeDrawnLeaveNoRecordButStillAdvanceTheFlicker) {
    Video().haloOcclusionEnabled = true;
    vur::ziz::GameObject& object = Drawing();
    C::Modifier& untested = AddHalo(object, 0); // not enabled for the occlusion test
    // Any known value would do; it lets the test tell an untouched generator from one that has
    // moved a single step.
    HaloRandomState() = 7;
    SubmitObjectModifiers(object, false, arguments);
    EXPECT_EQ(HaloRandomState(), 7u) << "skipped before the sprite is read";

    C::DestroyModifierRecord(&untested);
    // The list still holds the pointer to the destroyed record, so it must be cleared before the
    // object is submitted again.
    object.modifiers.clear();
    C::Modifier& singular = AddHalo(object);
    arguments.view = Engine::Math::Matrix4{}; // all zero: not invertible
    SubmitObjectModifiers(object, false, arguments);
    // One step of the generator: 7 x 214013 + 2531011 = 4029102. The step comes before the view is
    // inverted, so it happens even though the inversion fails, while quads and material are added
    // only after it succeeds.
    EXPECT_EQ(HaloRandomState(), 7u * 214013u + 2531011u);
    EXPECT_TRUE(frame.halos.empty());
    EXPECT_TRUE(frame.haloItems.empty());
    EXPECT_TRUE(frame.materials.empty());
    C::DestroyModifierRecord(&singular);
    object.modifiers.clear();
}

TEST_F(ModifierPayloadsTest, TrailsAreListedByThePassTheirFlagsSelect) {
    vur::ziz::GameObject& object = Drawing();
    std::vector<const void*> trails;
    // Active alone selects the normal pass and the alternate flag the other one. Suspended cancels
    // active, and no flag selects neither, so of the four trails only numbers 0 and 2 are listed.
    for (const std::uint32_t flags : {C::ModifierActive, C::ModifierActive | C::ModifierSuspended,
                                      C::ModifierAlternatePass, 0u}) {
        C::Modifier& m = AddModifier(object, C::TrailKind, flags);
        m.payload = std::make_shared<C::Trail>();
        trails.push_back(m.payload.get());
    }
    SubmitObjectModifiers(object, false, arguments);
    // The second call appends to the same list, which is why the alternate trail comes after the
    // normal one.
    SubmitObjectModifiers(object, true, arguments);
    const SceneTrails& listed = CurrentSceneTrails();
    ASSERT_EQ(listed.count, 2u);
    EXPECT_EQ(listed.entries[0], trails[0]);
    EXPECT_EQ(listed.entries[1], trails[2]);

    CurrentSceneTrails() = {};
    vur::ziz::GameObject& many = Drawing();
    std::vector<const void*> listed33;
    // The list has room for 32. The count stays there while the write position goes back to the
    // start, so number 32 replaces number 0 and number 31 keeps the last place.
    for (int i = 0; i < 33; ++i) {
        C::Modifier& m = AddModifier(many, C::TrailKind, C::ModifierActive);
        m.payload = std::make_shared<C::Trail>();
        listed33.push_back(m.payload.get());
    }
    SubmitObjectModifiers(many, false, arguments);
    ASSERT_EQ(CurrentSceneTrails().count, 32u);
    EXPECT_EQ(CurrentSceneTrails().entries[0], listed33[32]) << "a 33rd trail takes the first entry";
    EXPECT_EQ(CurrentSceneTrails().entries[31], listed33[31]);
    // Emptied so that the count of 0 checked below comes from the object without the flag and not
    // from the earlier trails.
    CurrentSceneTrails() = {};

    vur::ziz::GameObject& plain = Drawing(0);
    AddModifier(plain, C::TrailKind, C::ModifierActive).payload = std::make_shared<C::Trail>();
    SubmitObjectModifiers(plain, false, arguments);
    EXPECT_EQ(CurrentSceneTrails().count, 0u) << "an object without flag 0x2000 draws no modifiers";
}

TEST_F(ModifierPayloadsTest, ModelInstancesOfLiveModelsReachTheCallbackWithTheirIdentity) {
    vur::ziz::GameObject& object = Drawing();
    C::Modifier& m = AddModifier(object, MI::Kind, C::ModifierActive);
    auto state = std::make_shared<MI::State>();
    m.payload = state;
    Engine::Resource::GraphicObject mesh{Engine::Resource::GraphicMesh};
    vur::ziz::GameObject& model = world.Object(0x1000 | 0x4000 | 0x2).Get();
    model.visual->graphicTree = &mesh;
    vur::ziz::GameObject& bare = world.Object(0x1000 | 0x4000 | 0x2).Get(); // no geometry: not drawn
    // Slots 1 and 2 are filled, and the instances below name their model by slot number. The model
    // in slot 2 has no geometry, so an instance using it is skipped even when enabled.
    state->models[1] = Engine::Resource::References::AcquireByObject(&model);
    state->models[2] = Engine::Resource::References::AcquireByObject(&bare);
    state->Resize(4);
    state->instances[0] = {};
    state->instances[0].enabled = 1, state->instances[0].modelSlot = 1;
    // With the scale flag clear the stored 5 must not reach the callback, which sees 0. Instance 3
    // has the flag set and keeps its 2.
    state->instances[0].transform[0][3] = 5.0f; // scale flag clear: cleared
    state->instances[1].enabled = 0, state->instances[1].modelSlot = 1;
    state->instances[2].enabled = 1, state->instances[2].modelSlot = 2;
    state->instances[3].enabled = 1, state->instances[3].modelSlot = 1;
    state->instances[3].flags.hasScale = 1;
    state->instances[3].transform[0][3] = 2.0f;

    std::vector<std::pair<std::uint64_t, float>> seen;
    // Records the instance index and the scale element. The identity is also resolved against the
    // model, so it has to lead back to the object being drawn.
    arguments.instanceCallback = [&](vur::ziz::GameObject& drawn, const Engine::Math::Transform::Value& t,
                                     const Engine::Math::Transform::Flags&, const MI::Identity& identity) {
        EXPECT_EQ(&drawn, &model);
        EXPECT_EQ(identity.modelSlot, 1);
        EXPECT_TRUE(MI::ResolveInstanceHandle(identity, &model));
        seen.emplace_back(identity.index, t.m[0][3]);
    };
    SubmitObjectModifiers(object, false, arguments);
    // The index is the position in the instance array, not a count of drawn instances: the
    // disabled 1 and the bare 2 leave a gap between 0 and 3.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, float>>{{0, 0.0f}, {3, 2.0f}}));

    // The held flag stops the drawing although the active flag is still set.
    m.flags |= C::ModifierHeld;
    seen.clear();
    SubmitObjectModifiers(object, false, arguments);
    EXPECT_TRUE(seen.empty());
    // The mesh is local to this test and is gone before the fixture's world is, so the model must
    // not keep pointing to it.
    model.visual->graphicTree = nullptr;
}

// A heat-shimmer visual (kind 28, record A of sub-kind 2) queues its source at the object's world position
// plus its offset, scaled by the object's world transform, outside the first game; it draws nothing.
TEST_F(ModifierPayloadsTest, AHeatShimmerVisualQueuesItsSourceOutsideTheFirstGame) {
    for (const int game : {0, 1}) {
        // A new scope for each round, so the queue count belongs to this game alone.
        Karnwick::Testing::ScreenEffectsScope effects(game);
        vur::ziz::GameObject& object = Drawing();
        object.worldTransform.matrix = Engine::Math::Transform::Value::Identity();
        // The rows hold the axes and the last column the scale of each axis, while the position is
        // set separately. The negative value shows that the width uses its absolute size.
        object.worldTransform.matrix.m[0][0] = -0.5f;
        object.worldTransform.matrix.m[0][3] = 4.0f; // the scale along x
        object.worldTransform.matrix.m[2][3] = 1.0f;
        object.worldTransform.matrix.SetTranslation({4, 5, 6});
        object.worldTransform.flags = {1, 1, 1};
        // In no pass group: drawn by DrawObjectPayloads.
        AddModifier(object, 28, 0).payload = Karnwick::Testing::HeatShimmerPayload(
            {.offset = {0, 0, 1}, .width = 3, .height = 2, .range = 40, .scaleByTransform = true});
        // Compared after the call to show that a heat source goes to its own queue and adds no
        // draw item.
        const std::size_t items = frame.items.size();
        DrawObjectPayloads(object, Engine::Math::Transform::Value::Identity(), {}, arguments.view,
                           arguments.viewProjection, frame, {});
        EXPECT_EQ(frame.items.size(), items) << game;
        ASSERT_EQ(Engine::FX::ScreenEffects::HeatTiming().queued, game == 0 ? 0u : 1u) << game;
        if (game == 0)
            continue;
        const Engine::FX::ScreenEffects::HeatSource& source =
            Engine::FX::ScreenEffects::QueuedHeatSources()[0];
        EXPECT_EQ(source.position.x, 4.0f);
        // The offset of 1 along z passes through row 2 with scale 1 and is added to the object's
        // 6, which gives 7.
        EXPECT_EQ(source.position.z, 7.0f);
        EXPECT_EQ(source.width, 6.0f) << "3 x |-0.5| x 4";
        EXPECT_EQ(source.height, 0.0f) << "2 x |row 2, y| (0) x 1";
        EXPECT_EQ(source.range, 40.0f);
    }
}

} // namespace
