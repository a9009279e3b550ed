// The Direct3D 9 per-object draw is lit by the front end's kept light selection of the object: the
// strongest lights on its first draw, then, once a world frame, the refreshed selection with its fades
// and its fallback light.
#include "render/dx9/objects/ObjectLights.h"
#include "render/dx9/objects/SceneObjectDraw.h"

#include "ObjectDrawSetup.h"
#include "fx/Colors.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/scene/LightQuery.h"
#include "render/scene/LightingCallbacks.h"
#include "render/scene/WorldLights.h"
#include "support/LightKit.h"
#include "support/MeshObjectKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace R = Engine::Render;
using namespace Engine::Render::DX9;
using Karnwick::Testing::LightGroup;
using Karnwick::Testing::LightKit;
using Karnwick::Testing::ObjectDrawSetup;

constexpr std::uint32_t LitVisual = 0x0D22513Fu; // lit, picks lights, groups 0 to 5 excluded

// The frame's gathered lights for the test's world, emptied again at the end.
struct FrameLightsScope {
    explicit FrameLightsScope(vur::ziz::WorldContainer& world) : world_(world) { Gather(); }
    ~FrameLightsScope() { R::ClearFrameLights(); }
    // The gather runs once, from the constructor, so a test places its lights before it creates
    // the scope. A light added later is not in the frame's list until Gather() is called again.
    void Gather() { R::GatherWorldLights(&world_, false, false, R::FrameLights()); }

private:
    vur::ziz::WorldContainer& world_;
};

// Draws the object with a local journal installed and returns its first record. Later records of
// the same draw are dropped, which is enough for objects of one submission.
ObjectDrawRecord DrawOnce(ObjectDrawSetup& setup, vur::ziz::GameObject& object) {
    std::vector<ObjectDrawRecord> journal;
    std::vector<ObjectDrawRecord>* previous = SetObjectDrawJournal(&journal);
    DrawSceneObject(setup.frame->Context(), &object, ObjectEntry::Nested, nullptr, false, nullptr);
    // The journal is a local vector, so the earlier pointer goes back before the function leaves,
    // including by the throw below.
    SetObjectDrawJournal(previous);
    if (journal.empty())
        throw std::runtime_error("the object drew nothing");
    return journal.front();
}

// A failed ASSERT returns from this helper only. The calling test goes on, so a wrong light count
// is reported once per call and the per-light comparison is skipped.
void ExpectLights(const ObjectDrawRecord& drawn, const std::vector<R::LightEntry>& expected,
                  const std::string& where) {
    ASSERT_EQ(drawn.lights, expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const float position[3] = {expected[i].position.x, expected[i].position.y, expected[i].position.z};
        for (int k = 0; k < 3; ++k) {
            // The record keeps its lights flattened, three floats to a light: the y of light 2 is
            // at 3 * 2 + 1 = 7.
            EXPECT_FLOAT_EQ(drawn.lightPositions[3 * i + k], position[k]) << where << ": light " << i;
            EXPECT_FLOAT_EQ(drawn.lightColours[3 * i + k], expected[i].colourA[k])
                << where << ": light " << i;
        }
    }
}

// The front end's light block of the object's kept selection, as the lit draw should carry it.
std::vector<R::LightEntry> KeptLights(const vur::ziz::GameObject& object, const Engine::Math::Vec3& eye) {
    const R::ObjectLighting* lighting = R::FindObjectLighting(&object);
    // An object that was never lit has no kept selection. The empty result makes the tests' size
    // checks fail instead of comparing nothing.
    if (!lighting)
        return {};
    // With no linked lights given, the lookup below can resolve a light only through the frame's
    // vertex-lit list, so the frame lights must still be gathered when this helper runs.
    const R::LinkedLights none;
    R::LightBlock block;
    lighting->selection.BuildLightBlock(
        object.worldTransform.matrix.Translation(), eye,
        [&](const vur::ziz::GameObject* light) {
            return R::FindWorldLight(none, R::FrameLights().vertexLit, light);
        },
        block);
    std::vector<R::LightEntry> out(block.lights, block.lights + block.count);
    // The draw has four light slots. Three kept lights leave the last one for the fallback light;
    // four kept lights push it out, even when the block carries one.
    if (block.fallback && out.size() < 4)
        out.push_back(block.fallbackLight);
    return out;
}

TEST(Dx9ObjectLightsTest, TheLitDrawTakesTheFrontEndsKeptSelection) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    LightKit lights(setup.world.Builder());
    std::vector<vur::ziz::GameObject*> lamps;
    // Five lamps compete for four slots, so the selection has to leave one out. They stand in a
    // row at x = 0 to 4, each a unit farther from the object at x = 0, and differ in colour so
    // that a swapped pair shows up in the comparison.
    const std::uint32_t colours[] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00808080u, 0x00404040u};
    for (int i = 0; i < 5; ++i)
        lamps.push_back(
            &lights.Point({static_cast<float>(i), 10.0f, 2.0f}, colours[i], 1.0f, 9.0f, LightGroup(8)));
    Karnwick::Testing::MeshObjectKit kit(setup.world, {0, 10, 0});
    vur::ziz::GameObject& object = kit.Object();
    object.visual->visualFlags = LitVisual;
    FrameLightsScope frameLights(setup.world.World());
    const Engine::Math::Vec3 eye{}; // the setup's camera is the identity

    // First draw: the full selection, the four strongest lights in order, no fallback light.
    const ObjectDrawRecord first = DrawOnce(setup, object);
    // The expected lights come from a query of their own with the object's bounds and transform,
    // not from the kept selection, so the first draw is checked against something it did not
    // produce.
    R::LightQuery query;
    query.volume = &object.bounds;
    query.transform = &object.worldTransform.matrix;
    query.game = 1;
    query.mode = 1;
    // The cast keeps the low byte of the visual flags, 0x3F, whose bits 0 to 5 are the excluded
    // groups. The lamps are in group 8 and pass.
    query.exclude = static_cast<std::uint8_t>(LitVisual);
    R::LightBlock strongest;
    ASSERT_EQ(query.SelectLights(R::FrameLights().vertexLit, &strongest, 4, nullptr), 4u);
    ExpectLights(first, std::vector<R::LightEntry>(strongest.lights, strongest.lights + 4), "first draw");

    // The frames that follow refresh the selection once each (a second draw in a frame steps nothing):
    // the kept lights with their fades, the fourth fading out, and the fallback light where a slot is free.
    struct Step {
        bool newFrame;
        const char* name;
    };
    for (const Step& step : {Step{true, "second frame"}, Step{false, "drawn again in the second frame"},
                             Step{true, "third frame"}, Step{true, "fourth frame"}}) {
        // The counter is what marks a new world frame for the refresh. Leaving it alone in the
        // second step makes that draw fall in the same frame, so its fades must not move.
        if (step.newFrame)
            ++setup.context->clearedWorldFrames;
        // The draw comes before KeptLights() because drawing is what refreshes the selection. Read
        // the other way round, the expected lights would carry the weights of the frame before.
        const ObjectDrawRecord drawn = DrawOnce(setup, object);
        const std::vector<R::LightEntry> kept = KeptLights(object, eye);
        ASSERT_FALSE(kept.empty()) << step.name;
        ExpectLights(drawn, kept, step.name);
    }
    // The fourth light is gone after two refreshes; the fallback light takes its slot.
    const std::vector<R::LightEntry> last = KeptLights(object, eye);
    // Three lights still selected and the fallback light make four. The fallback is not part of
    // the selection's own count, which is why that is checked as 3 below.
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(last.back().kind, 1u) << "the fallback light comes last";
    EXPECT_EQ(R::FindObjectLighting(&object)->selection.count, 3u) << "the fourth light faded out";
    // Three of the four steps start a new frame, so 0.15 works out at 0.05 a frame. If the
    // repeated draw in the second frame also stepped the fade, the weight would be higher.
    const float weight = R::FindObjectLighting(&object)->selection.weights[0];
    EXPECT_FLOAT_EQ(weight, 0.15f) << "three frames of fading in after the full selection";
}

TEST(Dx9ObjectLightsTest, AContainerWithoutAVisualCapturesItsKeptSelection) {
    ObjectDrawSetup setup(1);
    ASSERT_NE(setup.context, nullptr);
    LightKit lights(setup.world.Builder());
    for (int i = 0; i < 2; ++i)
        lights.Point({static_cast<float>(i), 0.0f, 2.0f}, 0x00FF8040u, 1.0f, 9.0f);
    // The container has bounds but no visual, so there are no visual flags to exclude light
    // groups. The lamps above are given no group and still have to be selected.
    vur::ziz::GameObject& container =
        setup.world.Builder().Object(0x2).At(0, 0, 0).Box({-1, -1, 0}, {1, 1, 2}).Get();
    ASSERT_EQ(container.visual, nullptr);
    FrameLightsScope frameLights(setup.world.World());
    const Engine::Math::Vec3 eye{0.0f, -5.0f, 0.0f};
    const PlacedTransform at{container.worldTransform.matrix, container.worldTransform.flags};
    for (int frame = 0; frame < 3; ++frame) {
        // Each pass is a new world frame, the first included, so every call may refresh the
        // selection instead of finding it already stepped.
        ++setup.context->clearedWorldFrames;
        LightSet captured;
        SelectContainerLights(*setup.context, container, at, eye, captured);
        const std::vector<R::LightEntry> kept = KeptLights(container, eye);
        ASSERT_EQ(captured.lightCount, kept.size()) << "frame " << frame;
        // The first frame makes the full selection, two lamps and no fallback light. From the
        // second frame on the fallback light joins them in a free slot, giving three.
        ASSERT_EQ(kept.size(), frame == 0 ? 2u : 3u) << "frame " << frame << ": group 0 is not left out";
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_FLOAT_EQ(captured.lights[i].colour[0], kept[i].colourA[0]) << "frame " << frame;
            // The kind tells the fallback light from the lamps, so this also checks that it sits
            // at the same place in both lists.
            EXPECT_EQ(captured.lights[i].type, kept[i].kind) << "frame " << frame;
        }
    }
}

TEST(Dx9ObjectLightsTest, LightRecordsCarryTheBlocksLightsUpToTheLimitThenTheFallback) {
    R::LightBlock block;
    block.count = 4;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The block's lights are of kind 3 and the fallback light is of kind 1, so the type of the
        // last record shows which of them took the last slot.
        block.lights[i].kind = 3;
        block.lights[i].position = {static_cast<float>(i), 0.0f, 0.0f};
        block.lights[i].colour = 0x00102030u;
        block.lights[i].rangeStart = 1.0f;
        block.lights[i].rangeEnd = 5.0f;
        block.lights[i].rangeScale = 0.25f;
        block.lights[i].outerCosine = 0.5f;
        block.lights[i].coneFactor = 2.0f;
    }
    R::FallbackLight({0, 0, 0}, {1, 0, 0}, block.fallbackLight);
    struct Case {
        std::size_t limit;
        bool fallback;
        std::uint32_t count;
        std::uint32_t lastType;
    };
    // The limit caps the block's lights and the fallback takes one slot more, within four in all.
    // Limit 4 leaves no room for it; limit 3 gives 3 + 1 = 4 records, limit 2 gives 2 + 1 = 3,
    // both ending in type 1. Limit 0 without a fallback gives an empty set.
    for (const Case& c : {Case{4, false, 4, 3}, Case{4, true, 4, 3}, Case{3, true, 4, 1}, Case{2, true, 3, 1},
                          Case{0, false, 0, 0}}) {
        block.fallback = c.fallback ? 1 : 0;
        LightSet set;
        // The ambient value is set beforehand to show that filling in the light records leaves it
        // alone.
        set.ambient[0] = 0.5f;
        LightRecordsFromBlock(block, c.limit, set);
        ASSERT_EQ(set.lightCount, c.count) << "limit " << c.limit;
        EXPECT_EQ(set.ambient[0], 0.5f) << "the set's other fields stay";
        // An empty set has no last record: count - 1 would wrap round as an unsigned number and
        // index far outside the array.
        if (c.count == 0)
            continue;
        EXPECT_EQ(set.lights[c.count - 1].type, c.lastType) << "limit " << c.limit;
        // The smallest limit that gets here is 2, so record 1 is one of the block's lights in each
        // case, and its x is its index.
        EXPECT_EQ(set.lights[1].position[0], 1.0f);
        EXPECT_EQ(set.lights[0].packedColour, 0x00102030u);
        // The record names some values differently from the block: rangeEnd arrives as
        // outerRadius, outerCosine as cosineOffset and coneFactor as cosineScale.
        EXPECT_EQ(set.lights[0].outerRadius, 5.0f);
        EXPECT_EQ(set.lights[0].rangeScale, 0.25f);
        EXPECT_EQ(set.lights[0].cosineOffset, 0.5f);
        EXPECT_EQ(set.lights[0].cosineScale, 2.0f);
    }
}

} // namespace
