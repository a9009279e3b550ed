// The inspector's labels: their distances (triggers to their volumes, the camera inside one), their order,
// the limits of what is shown, and their texts.
#include "debug/inspector/Labels.h"

#include "world/objects/GameObject.h"

#include "InspectorFixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

class LabelsTest : public InspectorTest {
protected:
    void ListAndMark(const GameObject* selected = nullptr) {
        List(selected);
        Debug::MarkShownLabels(selected);
    }
    static std::string TextOf(const Debug::InspectorLabel& label) {
        char text[192];
        Debug::LabelText(label, text, sizeof text);
        return text;
    }
};

TEST_F(LabelsTest, TriggerDistancesReachTheirVolumesAndZeroWithTheCameraInside) {
    // The camera at (0, -10, 0).
    GameObject& box = kit.Trigger({3, -2, 2}, 1.0f, 0x1000u, "Box");
    GameObject& ball = kit.Trigger({-3, 0, 0}, 1.0f, 0x1000u, "Ball");
    ObjectBuilder(kit.World(), ball).Sphere({0, -1, 0}, 2);
    GameObject& column = kit.Trigger({0, 0, 6}, 1.0f, 0x1000u, "Column");
    ObjectBuilder(kit.World(), column).Cylinder({0, 0, 0}, 2, 1);
    GameObject& room = kit.Trigger({0, -10, 0}, 3.0f, 0x1000u, "Room");
    Switch({Debug::InspectTrigger});
    List();
    const auto distance = [](const GameObject& object) { return LabelsOf(object).at(0)->distance; };
    // The box from (2, -3, 1) to (4, -1, 3): outside by 2, 7 and 1.
    EXPECT_NEAR(distance(box), std::sqrt(4.0f + 49.0f + 1.0f), 1e-4f);
    // The sphere around (-3, -1, 0) of radius 2.
    EXPECT_NEAR(distance(ball), std::sqrt(9.0f + 81.0f) - 2.0f, 1e-4f);
    // The cylinder around (0, 0, 6): 10 across less 2, 6 up less 1.
    EXPECT_NEAR(distance(column), std::sqrt(64.0f + 25.0f), 1e-4f);
    EXPECT_EQ(distance(room), 0.0f);
    EXPECT_TRUE(LabelsOf(room).at(0)->inside);
    EXPECT_FALSE(LabelsOf(box).at(0)->inside);
    EXPECT_EQ(TextOf(*LabelsOf(room).at(0)), "Room  [inside]");
    EXPECT_EQ(TextOf(*LabelsOf(box).at(0)), "Box  7.3");
    box.name.clear();
    EXPECT_EQ(TextOf(*LabelsOf(box).at(0)), "<unnamed>  7.3");
    // The label sits at the box's centre.
    const std::optional<std::array<float, 2>> pixel = kit.Pixel({3, -2, 2});
    ASSERT_TRUE(pixel);
    EXPECT_TRUE(LabelsOf(box).at(0)->onScreen);
    EXPECT_NEAR(LabelsOf(box).at(0)->screenX, (*pixel)[0], 1e-2f);
    EXPECT_NEAR(LabelsOf(box).at(0)->screenY, (*pixel)[1], 1e-2f);
}

TEST_F(LabelsTest, TheThirtyTwoNearestOtherLabelsAreShownWithTheSelectedOne) {
    // 50 triggers along the view, and NPCs and geometry beside them, which add no labels.
    std::vector<GameObject*> triggers;
    for (int i = 0; i < 50; ++i) {
        GameObject& trigger =
            kit.Trigger({(i % 5) - 2.0f, static_cast<float>(i), (i % 3) - 1.0f}, 0.25f, 0x1000u);
        trigger.resourceKey = 0x100u + static_cast<std::uint32_t>(i);
        triggers.push_back(&trigger);
    }
    for (int i = 0; i < 5; ++i) {
        kit.MakeNpc({3, static_cast<float>(i), 0}, InspectorWorldKit::Family::PartList);
        kit.Geometry({-3, static_cast<float>(i), 0});
    }
    AllSwitches();
    GameObject* farthest = triggers.back();
    ListAndMark(farthest);
    ASSERT_EQ(State().labels.size(), 50u);
    // The expected order: the camera's distance to each box.
    std::vector<std::pair<float, GameObject*>> order;
    for (GameObject* trigger : triggers) {
        const Vec3 p = trigger->worldTransform.matrix.Translation();
        const Vec3 eye = kit.Eye();
        const auto outside = [](float c, float e) { return std::max(std::fabs(e - c) - 0.25f, 0.0f); };
        order.push_back(
            {Engine::Math::Length3({outside(p.x, eye.x), outside(p.y, eye.y), outside(p.z, eye.z)}),
             trigger});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < order.size(); ++i) {
        const Debug::InspectorLabel& label = State().labels[i];
        EXPECT_NEAR(label.distance, order[i].first, 1e-4f) << i;
        EXPECT_TRUE(label.onScreen) << i;
        EXPECT_EQ(label.shown, i < 32 || label.object == farthest) << i;
    }
    EXPECT_EQ(
        std::count_if(State().labels.begin(), State().labels.end(), [](const auto& l) { return l.shown; }),
        33);
}

TEST_F(LabelsTest, EqualDistancesAreOrderedByResourceKeyAndOnlyLabelsOnScreenCount) {
    GameObject& right = kit.Trigger({4, 0, 0}, 0.5f, 0x1000u, "Right");
    GameObject& left = kit.Trigger({-4, 0, 0}, 0.5f, 0x1000u, "Left");
    // Behind the camera at (0, -10, 0) and farther than the others (14.5 against about 10.1).
    GameObject& behind = kit.Trigger({0, -25, 0}, 0.5f, 0x1000u, "Behind");
    right.resourceKey = 2;
    left.resourceKey = 1;
    Switch({Debug::InspectTrigger});
    ListAndMark();
    ASSERT_EQ(State().labels.size(), 3u);
    EXPECT_EQ(State().labels[0].object, &left);
    EXPECT_EQ(State().labels[1].object, &right);
    EXPECT_EQ(State().labels[2].object, &behind) << "a label behind the camera is kept, not shown";
    EXPECT_FALSE(State().labels[2].onScreen);
    EXPECT_FALSE(State().labels[2].shown);
    ListAndMark(&behind);
    EXPECT_FALSE(State().labels[2].shown) << "not even selected";
}

TEST_F(LabelsTest, UpTo200LightLabelsAndEveryFxLabelAreShown) {
    for (int i = 0; i < 210; ++i)
        kit.Light({(i % 7) - 3.0f, 1.0f + static_cast<float>(i) * 0.1f, (i % 5) - 2.0f}, 0x200200);
    for (int i = 0; i < 40; ++i)
        kit.Geometry({(i % 5) - 2.0f, static_cast<float>(i), 0}, "vfx_quad");
    AllSwitches();
    ListAndMark();
    std::size_t lights = 0;
    std::size_t lightsShown = 0;
    std::size_t effects = 0;
    std::size_t effectsShown = 0;
    for (const Debug::InspectorLabel& label : State().labels) {
        ASSERT_TRUE(label.onScreen);
        lights += label.kind == Debug::InspectLight;
        lightsShown += label.kind == Debug::InspectLight && label.shown;
        effects += label.kind == Debug::InspectFx;
        effectsShown += label.kind == Debug::InspectFx && label.shown;
    }
    EXPECT_EQ(lights, 210u);
    EXPECT_EQ(lightsShown, 200u);
    EXPECT_EQ(effects, 40u);
    EXPECT_EQ(effectsShown, 40u);
    // The nearest 200 lights are the shown ones.
    for (std::size_t i = 1; i < State().labels.size(); ++i)
        ASSERT_LE(State().labels[i - 1].distance, State().labels[i].distance);
    std::size_t seen = 0;
    for (const Debug::InspectorLabel& label : State().labels)
        if (label.kind == Debug::InspectLight)
            EXPECT_EQ(label.shown, ++seen <= 200) << seen;
}

} // namespace
