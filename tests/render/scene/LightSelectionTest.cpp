// Kept light selections: a full selection holds its lights through handles; refreshes fade lights out
// over twenty steps and back in; a jump snaps the kept lights to full weight; light blocks scale the
// colours by the fades and carry the steep fallback light; the lighting callbacks choose and look up
// lights for one object.
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/scene/LightingCallbacks.h"
#include "resources/GraphicObjects.h"
#include "resources/Handles.h"
#include "support/GraphicObjectState.h"
#include "support/LightKit.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/ObjectReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace Engine::Render;
using AnimatedLighting::Selection;
using AnimatedLighting::SelectionMode;
using Karnwick::Testing::GraphicObjectState;
using Karnwick::Testing::LightKit;
using Karnwick::Testing::WorldBuilder;
namespace References = Engine::Resource::References;

// A selection callback that answers with a prepared selection and records how it was asked.
struct ScriptedSelector {
    Selection answer;
    int calls = 0;
    SelectionMode lastMode = SelectionMode::Full;
    vur::ziz::GameObject* lastPrevious[4] = {};

    // The callback captures this, so the selector has to outlive it. The answer is read when the
    // callback runs, not when it is made.
    AnimatedLighting::SelectionCallback Callback() {
        return [this](SelectionMode mode, vur::ziz::GameObject* const (&previous)[4]) {
            ++calls;
            lastMode = mode;
            // The pointers are copied out because the array belongs to the caller and need not
            // exist once the call returns.
            std::copy(previous, previous + 4, lastPrevious);
            return answer;
        };
    }
    // Takes at most four lights, as there is no bounds check. The present values follow the slots
    // of the lights already kept, not the order of the lights answered here: present[1] speaks
    // about the light kept in slot 1.
    void Answer(std::initializer_list<vur::ziz::GameObject*> lights, std::initializer_list<float> present = {}) {
        // Starting from an empty Selection keeps present values of an earlier answer from leaking
        // into this one.
        answer = Selection{};
        for (vur::ziz::GameObject* light : lights) {
            answer.lights[answer.count] = light;
            // All lights get the same weight of 10. The tests below still see kept weights from 0
            // to 1, so the selector's weight is not what a LightSelection stores as its fade.
            answer.weights[answer.count++] = 10.0f;
        }
        int i = 0;
        for (float value : present)
            answer.present[i++] = value;
    }
};

class LightSelectionTest : public testing::Test {
protected:
    // The order of these members counts: lights is built on world, so world must be constructed
    // before it and destroyed after it.
    GraphicObjectState graphics{1};
    WorldBuilder world{1};
    LightKit lights{world};
    // Creates lamps up to index i on demand, each at x = index with range 1 to 9. Asking for
    // lamp(4) first also makes lamps 0 to 3, so a lamp's position never depends on which one a
    // test names first.
    vur::ziz::GameObject& lamp(int i) {
        while (lamps.size() <= static_cast<std::size_t>(i))
            lamps.push_back(&lights.Point({static_cast<float>(lamps.size()), 0, 0}, 0x00FF8040, 1, 9));
        return *lamps[i];
    }
    std::vector<vur::ziz::GameObject*> lamps;
};

TEST_F(LightSelectionTest, AFullSelectionTakesItsLightsWithHandles) {
    LightSelection selection;
    ScriptedSelector selector;
    selector.Answer({&lamp(0), &lamp(1), &lamp(2), &lamp(3)});
    std::uint8_t reset = 0;
    Engine::Math::Transform::Value at = Engine::Math::Transform::Value::Identity();
    at.SetTranslation({1, 2, 3});
    selection.Update(at, true, reset, 0x00102030, selector.Callback());
    EXPECT_EQ(selector.calls, 1);
    EXPECT_EQ(selector.lastMode, SelectionMode::Full);
    ASSERT_EQ(selection.count, 4u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(selection.handles[i]);
        EXPECT_EQ(selection.handles[i]->object, &lamp(i));
        EXPECT_EQ(selection.lights[i], &lamp(i));
    }
    EXPECT_EQ(selection.valid, 1);
    EXPECT_EQ(selection.refreshing, 0);
    EXPECT_EQ(selection.position.z, 3.0f);
    // The ambient colour is stored with its top byte set to FF, whatever the caller passed there.
    EXPECT_EQ(selection.ambient, 0xFF102030u);

    // Not full: refreshes from now on, asking in refresh mode with the kept lights.
    selector.Answer({&lamp(0), &lamp(1), &lamp(2)}, {5, 5, 5, 5});
    selection.Update(at, false, reset, 0, selector.Callback());
    EXPECT_EQ(selector.lastMode, SelectionMode::Refresh);
    EXPECT_EQ(selector.lastPrevious[0], &lamp(0));
    EXPECT_EQ(selection.refreshing, 1);
    // The fourth light is missing from the answer but still has a present value of 5, so it stays
    // in its slot and begins to fade instead of being removed.
    EXPECT_EQ(selection.count, 4u) << "four kept: none added, none dropped while present";
    EXPECT_EQ(selection.fadeStates[3], FadingOut) << "the fourth is no longer chosen";

    // The copy carries the plain pointers and fades but no handles, so it does not keep its lights
    // referenced and must not be relied on to do so.
    const LightSelection copy = selection.CloneWithoutHandles();
    EXPECT_EQ(copy.count, 4u);
    EXPECT_EQ(copy.lights[3], &lamp(3));
    EXPECT_EQ(copy.fadeStates[3], FadingOut);
    for (const References::HandlePtr& handle : copy.handles)
        EXPECT_FALSE(handle);
}

TEST_F(LightSelectionTest, ALightFadesOutOverTwentyRefreshesAndBackIn) {
    LightSelection selection;
    ScriptedSelector selector;
    selector.Answer({&lamp(0)});
    // Nothing is kept yet, so this refresh counts as the first one and its light skips the fade
    // from 0.
    selection.Refresh(selector.Callback());
    ASSERT_EQ(selection.count, 1u);
    EXPECT_EQ(selection.fadeStates[0], FadeSteady) << "the first refresh adds at full weight";
    EXPECT_EQ(selection.weights[0], 1.0f);

    // Still a candidate, no longer chosen: one refresh starts the fade, twenty take it to nothing.
    selector.Answer({}, {5});
    selection.Refresh(selector.Callback());
    EXPECT_EQ(selection.fadeStates[0], FadingOut);
    // Nineteen steps of 0.05 follow the refresh that started the fade, leaving 1 - 0.95 = 0.05.
    // The comparison is a near one because the repeated subtraction rounds.
    for (int i = 1; i < 20; ++i)
        selection.Refresh(selector.Callback());
    ASSERT_EQ(selection.count, 1u);
    EXPECT_NEAR(selection.weights[0], 0.05f, 1e-5f);
    selection.Refresh(selector.Callback());
    EXPECT_EQ(selection.count, 0u);
    EXPECT_FALSE(selection.handles[0]) << "its handle released";

    // Chosen again while fading out: it fades in from where it was.
    LightSelection again;
    selector.Answer({&lamp(1)});
    again.Refresh(selector.Callback());
    selector.Answer({}, {5});
    // Eleven refreshes make one that starts the fade and ten that lower it, so the weight comes to
    // 0.5.
    for (int i = 0; i < 11; ++i)
        again.Refresh(selector.Callback());
    EXPECT_NEAR(again.weights[0], 0.5f, 1e-5f);
    selector.Answer({&lamp(1)}, {5});
    // The refresh that turns the fade round still takes its downward step first: the weight goes
    // from 0.5 to 0.45 and only then is the state FadingIn.
    again.Refresh(selector.Callback());
    EXPECT_EQ(again.fadeStates[0], FadingIn);
    EXPECT_NEAR(again.weights[0], 0.45f, 1e-5f);
    int steps = 0;
    // From 0.45 to 1 takes eleven steps of 0.05, or a twelfth if rounding leaves the sum just
    // short. The limit of 20 ends the loop should the fade never settle, and the exact check of
    // 1.0 afterwards requires the weight to be clamped.
    while (again.fadeStates[0] != FadeSteady && steps < 20) {
        again.Refresh(selector.Callback());
        ++steps;
    }
    EXPECT_GE(steps, 11);
    EXPECT_LE(steps, 12);
    EXPECT_EQ(again.weights[0], 1.0f);

    // A light added after the first refresh fades in from 0; a dropped candidate (present value 0) goes at once.
    selector.Answer({&lamp(1), &lamp(2)}, {5});
    again.Refresh(selector.Callback());
    ASSERT_EQ(again.count, 2u);
    EXPECT_EQ(again.lights[1], &lamp(2));
    EXPECT_EQ(again.fadeStates[1], FadingIn);
    EXPECT_EQ(again.weights[1], 0.0f);
    // Slot 0 (lamp 1) reports 0 and is removed without a fade, while slot 1 (lamp 2) reports 5 and
    // stays. Lamp 2 has to bring its weight along to slot 0 and still take its step in this
    // refresh, from 0 to 0.05.
    selector.Answer({&lamp(2)}, {0, 5});
    again.Refresh(selector.Callback());
    ASSERT_EQ(again.count, 1u);
    EXPECT_EQ(again.lights[0], &lamp(2)) << "the last entry moved into the freed slot";
    EXPECT_NEAR(again.weights[0], 0.05f, 1e-6f);
}

TEST_F(LightSelectionTest, AJumpOfMoreThanTenUnitsSnapsTheKeptLights) {
    LightSelection selection;
    ScriptedSelector selector;
    selector.Answer({&lamp(0), &lamp(1), &lamp(2), &lamp(3)});
    std::uint8_t reset = 0;
    Engine::Math::Transform::Value at = Engine::Math::Transform::Value::Identity();
    selection.Update(at, true, reset, 0, selector.Callback());
    // A second reference to the fourth light's handle makes the release visible: the count is 2
    // while the selection holds it too, and 1 once only this watch is left.
    References::HandlePtr watch = References::AcquireByObject(&lamp(3));
    EXPECT_EQ(watch->referenceCount, 2);
    // Slot 1 is put in the middle of a fade by hand, so that the snap has a state and a weight to
    // correct.
    selection.fadeStates[1] = FadingOut;
    selection.weights[1] = 0.3f;

    at.SetTranslation({10, 0, 0});
    selector.Answer({&lamp(0), &lamp(1), &lamp(2)}, {5, 5, 5, 5});
    // The distance is measured from the position stored by the full update, the origin. This
    // refresh must not move that position: if it did, the next update at 10.01 would be a jump of
    // only 0.01 and nothing would snap.
    selection.Update(at, false, reset, 0, selector.Callback());
    EXPECT_EQ(reset, 0) << "exactly 10 units is no jump";
    EXPECT_EQ(selection.count, 4u);

    at.SetTranslation({10.01f, 0, 0});
    selection.Update(at, false, reset, 0, selector.Callback());
    // The jump is reported through the reset argument and by clearing valid. The fourth light,
    // which is no longer chosen, goes at once instead of fading on from the old place.
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(selection.valid, 0);
    ASSERT_EQ(selection.count, 3u);
    EXPECT_EQ(watch->referenceCount, 1) << "the fourth light's handle released";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(selection.fadeStates[i], FadeSteady) << i;
        EXPECT_EQ(selection.weights[i], 1.0f) << i;
    }
}

TEST_F(LightSelectionTest, ALightWhoseHandleCannotBeHadIsDroppedByTheNextRefresh) {
    // The vector is sized once, so each element has a fixed address of its own and can stand for a
    // separate object when the handle slots are used up.
    std::vector<int> others(References::SlotCount);
    std::vector<References::HandlePtr> taken;
    for (int& other : others)
        if (References::HandlePtr h = References::AcquireByObject(&other))
            taken.push_back(h);
    LightSelection selection;
    ScriptedSelector selector;
    selector.Answer({&lamp(0)});
    selection.Refresh(selector.Callback());
    ASSERT_EQ(selection.count, 1u);
    // The light is kept by its plain pointer even though no handle could be had, so code that
    // reads handles has to allow for null in a filled slot.
    EXPECT_FALSE(selection.handles[0]);
    selector.Answer({});
    selection.Refresh(selector.Callback());
    // The previous lights are handed to the selector through their handles and not from the lights
    // array, which still holds the lamp's pointer.
    EXPECT_EQ(selector.lastPrevious[0], nullptr) << "without a handle it reads as no light";
    EXPECT_EQ(selection.count, 0u);
    taken.clear();
}

TEST_F(LightSelectionTest, LightBlocksScaleColoursByTheFadeWhileRefreshing) {
    struct Case {
        float weight;
        std::uint32_t colour;
    };
    const WorldLight known = BuildWorldLight(lamp(0), *LightDataOf(lamp(0)));
    // The lookup returns a pointer to known, which therefore has to live as long as the blocks are
    // being built. Any other light gives null.
    const WorldLightLookup lookup = [&](const vur::ziz::GameObject* light) {
        return light == &lamp(0) ? &known : nullptr;
    };
    // At 0.5 each byte is halved and cut to a whole number: FF becomes 7F, 80 becomes 40, 40
    // becomes 20. The ends snap: 0.98 leaves the colour whole, where plain scaling would turn FF
    // into F9, and 0.02 gives 0, where it would give 05.
    for (const Case& c : {Case{1.0f, 0x00FF8040}, Case{0.98f, 0x00FF8040}, Case{0.5f, 0x007F4020}, Case{0.02f, 0}}) {
        LightSelection selection;
        selection.lights[0] = &lamp(1); // no record: skipped
        selection.lights[1] = &lamp(0);
        // The known lamp sits in slot 1 but ends up first in the block. Its fade must be read by
        // the slot in the selection, not by the place in the block, or it would take the weight of
        // the skipped light.
        selection.weights[1] = c.weight;
        selection.count = 2;
        selection.refreshing = 1;
        selection.ambient = 0xFF336699;
        LightBlock block;
        selection.BuildLightBlock({0, 0, 0}, {1, 0, 0}, lookup, block);
        ASSERT_EQ(block.count, 1u);
        EXPECT_EQ(block.lights[0].colour, c.colour) << c.weight;
        // Index 0 of the float colours is the low byte of the packed value: 0x40 for the unscaled
        // lamp, and 0x99 for the ambient colour below.
        EXPECT_FLOAT_EQ(block.lights[0].colourA[0], static_cast<float>(c.colour & 0xFF) / 255.0f);
        EXPECT_EQ(block.ambientColour, 0xFF336699u);
        EXPECT_FLOAT_EQ(block.ambient[0], 0x99 / 255.0f);
        EXPECT_EQ(block.fallback, 1);
        EXPECT_EQ(block.fallbackLight.kind, 1u);

        selection.refreshing = 0;
        // The same block is filled a second time, so the build has to overwrite the fallback mark
        // and the lights left by the first run. The weight is unchanged; only refreshing decides
        // whether it applies.
        selection.BuildLightBlock({0, 0, 0}, {1, 0, 0}, lookup, block);
        EXPECT_EQ(block.lights[0].colour, 0x00FF8040u) << "not refreshing: unscaled";
        EXPECT_EQ(block.fallback, 0);
    }
}

TEST_F(LightSelectionTest, TheFallbackLightLeansFromATowardsB) {
    struct Case {
        Engine::Math::Vec3 a, b, expected;
    };
    // The expected direction is sin(0.3) times the unit vector from a to b, with cos(0.3) as z. In
    // the second case b is 2 units away along -y, yet the lean is still s, so length has no
    // effect. With a equal to b there is no direction to take, and the light leans along -x.
    const float s = std::sin(0.3f), c = std::cos(0.3f);
    for (const Case& k : {Case{{0, 0, 0}, {1, 0, 0}, {s, 0, c}}, Case{{0, 0, 0}, {0, -2, 0}, {0, -s, c}},
                          Case{{5, 5, 5}, {5, 5, 5}, {-s, 0, c}}}) {
        LightEntry light;
        FallbackLight(k.a, k.b, light);
        EXPECT_NEAR(light.direction.x, k.expected.x, 1e-5f);
        EXPECT_NEAR(light.direction.y, k.expected.y, 1e-5f);
        EXPECT_NEAR(light.direction.z, k.expected.z, 1e-5f);
        // Row 1 of the transform must carry the same direction, compared exactly since it should
        // be the very same value.
        EXPECT_EQ(light.transform.m[1][2], light.direction.z);
        EXPECT_EQ(light.flags, 0x200201u);
        EXPECT_EQ(light.colour, 0x40404040u);
        EXPECT_FLOAT_EQ(light.colourA[2], 64.0f / 255.0f);
    }
}

TEST_F(LightSelectionTest, TheSelectionCallbackReportsPresentValuesAndLimits) {
    vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Enter();
    std::vector<WorldLight> frame;
    for (int i = 0; i < 5; ++i)
        frame.push_back(BuildWorldLight(lamp(i), *LightDataOf(lamp(i))));
    const LinkedLights none;
    AnimatedLighting::SelectionContext context{&lit, 0, &lit.worldTransform.matrix, 0, &none, frame, 1};
    vur::ziz::GameObject* const nothing[4] = {};
    // All five lamps, at x = 0 to 4 with range 9, reach the object, so the count of 4 is the limit
    // of a full selection. With no kept lights, every present value reads NotACandidate.
    const Selection full = AnimatedLighting::SelectLights(context, SelectionMode::Full, nothing);
    EXPECT_EQ(full.count, 4u);
    for (float present : full.present)
        EXPECT_EQ(present, AnimatedLighting::NotACandidate);
    // The kept lamp is put in slot 1 between empty ones to show that present values stay in the
    // slot of the light they describe.
    vur::ziz::GameObject* const kept[4] = {nullptr, &lamp(4), nullptr, nullptr};
    const Selection refresh = AnimatedLighting::SelectLights(context, SelectionMode::Refresh, kept);
    // With the same five lamps a refresh chooses one light fewer than the full selection did.
    EXPECT_EQ(refresh.count, 3u);
    // The factor 5/8 is the distance left to the far range over the width of the range: (9 - 4) /
    // (9 - 1).
    EXPECT_FLOAT_EQ(refresh.present[1], 0x1BF * 5.0f / 8.0f) << "lamp 4 is 4 units away, range 1 to 9";
    EXPECT_EQ(refresh.present[0], AnimatedLighting::NotACandidate);
}

TEST_F(LightSelectionTest, LookupsPreferTheMaterialLinkedList) {
    std::vector<WorldLight> frame{BuildWorldLight(lamp(0), *LightDataOf(lamp(0))),
                                  BuildWorldLight(lamp(1), *LightDataOf(lamp(1)))};
    LinkedLights linked;
    // The linked list holds its own copy of the record, so the address returned tells which of the
    // two lists answered.
    linked.lights[0] = frame[0];
    linked.count = 1;
    EXPECT_EQ(FindWorldLight(linked, frame, &lamp(0)), &frame[0]) << "an invalid linked list is not read";
    linked.valid = true;
    EXPECT_EQ(FindWorldLight(linked, frame, &lamp(0)), &linked.lights[0]);
    // A light that is not in the valid linked list is still searched for in the frame's lights;
    // null comes back only when neither has it.
    EXPECT_EQ(FindWorldLight(linked, frame, &lamp(1)), &frame[1]);
    EXPECT_EQ(FindWorldLight(linked, frame, &lamp(2)), nullptr);
    EXPECT_FALSE(MaterialLinkedLights(lamp(0), 2).valid);
}

TEST_F(LightSelectionTest, PrepareObjectSelectsOnceAndThenOnlyBuildsTheBlock) {
    std::vector<WorldLight> frame;
    for (int i = 0; i < 2; ++i)
        frame.push_back(BuildWorldLight(lamp(i), *LightDataOf(lamp(i))));
    {
        vur::ziz::GameObject& lit = world.Object().At(0, 0, 0).Enter();
        LightBlock block;
        // The object has no lighting record before this call, so a selection is made here even
        // though no reset is asked for.
        AnimatedLighting::PrepareObject(lit, lit.worldTransform.matrix, false, {1, 0, 0}, 0x00445566, 0, {0, 0, 0},
                                        frame, 0, block);
        ASSERT_NE(FindObjectLighting(&lit), nullptr);
        EXPECT_EQ(FindObjectLighting(&lit)->selection.count, 2u);
        EXPECT_EQ(block.count, 2u);
        EXPECT_EQ(block.ambientColour, 0xFF445566u);
        EXPECT_EQ(block.fallback, 0);

        // Without reset the kept selection is only looked up again: lights the frame no longer holds are
        // skipped, none is chosen anew.
        const std::vector<WorldLight> justOne{frame[1]};
        AnimatedLighting::PrepareObject(lit, lit.worldTransform.matrix, false, {1, 0, 0}, 0x00445566, 0, {0, 0, 0},
                                        justOne, 0, block);
        // The selection still counts both lamps while the block has one, so the two counts may
        // differ and a caller has to go by the block's.
        EXPECT_EQ(FindObjectLighting(&lit)->selection.count, 2u);
        EXPECT_EQ(block.count, 1u);
        EXPECT_EQ(block.lights[0].object, &lamp(1));
        EXPECT_EQ(ObjectLightingCount(), 1u);
        // The reference lit is dead after this call; the closing scope keeps it from being used
        // again.
        Engine::World::RemoveAndDestroyObject(&lit);
    }
    EXPECT_EQ(ObjectLightingCount(), 0u) << "a destroyed object releases its lighting";
}

TEST_F(LightSelectionTest, MaterialLinkedLightsAreTheObjectsFourLinkedLightsInTheThirdGame) {
    vur::ziz::GameObject& statue = world.Object(0x4000).At(0, 0, 0).Enter();
    if (!statue.visual)
        statue.visual = Engine::World::Objects::NewObjectVisual();
    Engine::Resource::MeshRecord mesh;
    // The first element uses the plain material. Only the clamped second one leads to the linking
    // material, so without the clamp the list would not be found valid.
    mesh.elements = {{0, 0, 3}, {5, 3, 3}}; // the second element's index is clamped to the list's last
    Engine::Render::Material plain;
    plain.layers.emplace_back();
    Engine::Render::Material linking;
    linking.layers.emplace_back().layerFlags = 0x10000;
    Engine::Resource::ListNode materials;
    materials.children = {&plain, &linking};
    statue.visual->graphicTree = &mesh;
    statue.visual->materialTree = &materials;
    statue.visual->visualFlags = 0x2000000;
    statue.extraLinks = 1;
    // Slot 1 stays empty and slot 3 holds an object without a light record. Both are passed over
    // and the rest close up, so the lamp from slot 2 becomes linked light 1.
    statue.resourceSlots.objects[0] = &lamp(0);
    statue.resourceSlots.objects[2] = &lamp(1);
    statue.resourceSlots.objects[3] = &world.Object().Enter().Get(); // no light record

    const LinkedLights linked = MaterialLinkedLights(statue, 2);
    EXPECT_TRUE(linked.valid);
    ASSERT_EQ(linked.count, 2u);
    EXPECT_EQ(linked.lights[0].object, &lamp(0));
    EXPECT_EQ(linked.lights[1].object, &lamp(1));
    EXPECT_FALSE(MaterialLinkedLights(statue, 1).valid) << "the third game only";
    // From here one condition is taken away at a time and put back before the next, so each
    // invalid result has a single cause.
    statue.extraLinks = 0;
    EXPECT_FALSE(MaterialLinkedLights(statue, 2).valid);
    statue.extraLinks = 1;
    linking.layers[0].layerFlags = 0;
    EXPECT_FALSE(MaterialLinkedLights(statue, 2).valid) << "no layer links lights";
    // The mesh, the material list and the materials are locals of this test, while the statue
    // lives in the fixture's world and outlasts them. Its pointers are cleared so that the
    // teardown does not follow them to destroyed objects.
    statue.visual->graphicTree = nullptr;
    statue.visual->materialTree = nullptr;
    for (vur::ziz::GameObject*& linkedObject : statue.resourceSlots.objects)
        linkedObject = nullptr;
}

} // namespace
