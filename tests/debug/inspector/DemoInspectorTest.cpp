// The inspector over the demo world as the program loads it, seen from in front of the scene's lit box:
// the scene's lamp is a light with its label and the player, whose modifier chain holds a halo
// controller, an effect. The scene's meshes are untextured and its streamed trigger has no trigger rule,
// so neither is listed.
#include "debug/Inspector.h"
#include "debug/inspector/EffectKinds.h"
#include "debug/inspector/FrameStep.h"
#include "debug/inspector/ScreenView.h"
#include "support/InspectorWorldKit.h"
#include "world/load/DemoWorldFixture.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace {

namespace kt = Karnwick::Testing;
namespace Debug = Engine::Debug;
namespace World = Engine::World;

class DemoInspectorTest : public kt::DemoWorldThreaded {
protected:
    void TearDown() override {
        Debug::ResetInspector();
        DemoWorldThreaded::TearDown();
    }
    static std::vector<const Debug::InspectorLabel*> LabelsOf(const vur::ziz::GameObject* object) {
        std::vector<const Debug::InspectorLabel*> found;
        for (const Debug::InspectorLabel& label : Debug::Inspector().labels)
            if (label.object == object)
                found.push_back(&label);
        return found;
    }
};

TEST_F(DemoInspectorTest, TheDemosLampIsALightAndItsPlayerAnEffect) {
    World::LoadWorld(kt::DemoStartWorldKey);
    for (int i = 0; i <= kt::DemoWaitSteps + 1; ++i)
        Step();
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    ASSERT_NE(super, nullptr);
    ASSERT_NE(InSuper(kt::DemoDeckMusicTriggerKey), nullptr);
    const vur::ziz::GameObject* lamp = nullptr;
    const vur::ziz::GameObject* player = nullptr;
    for (const vur::ziz::ObjectEntry& entry : super->objects) {
        if (entry.IsValid() && entry.object->name == "lamp")
            lamp = entry.object;
        if (entry.IsValid() && entry.object->name == "player")
            player = entry.object;
    }
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(player, nullptr);

    Debug::ResetInspector();
    Debug::Inspector().categories = {true, true, true, true, true};
    const Engine::Math::Vec3 box{0.0f, kt::DemoSceneBoxY, kt::DemoSceneFloorHeight};
    const Debug::ScreenView view = Debug::MakeScreenView(
        kt::CameraLookingAt({box.x, box.y - 25.0f, box.z + 3.0f}, box), 1.2f, 1280, 720, 1280.0f, 720.0f);
    Debug::ListInspectorObjects(*super, view, nullptr);

    ASSERT_EQ(Debug::Inspector().entries.size(), 1u);
    EXPECT_EQ(Debug::Inspector().entries[0].object, lamp);
    EXPECT_EQ(Debug::Inspector().entries[0].kind, Debug::InspectLight);
    ASSERT_EQ(LabelsOf(lamp).size(), 1u);
    EXPECT_TRUE(LabelsOf(lamp)[0]->onScreen);
    ASSERT_EQ(LabelsOf(player).size(), 1u);
    EXPECT_EQ(LabelsOf(player)[0]->kind, Debug::InspectFx);
    EXPECT_TRUE(LabelsOf(player)[0]->onScreen);
    const std::uint32_t kinds = Debug::EffectKinds(*player);
    EXPECT_STREQ(Debug::EffectKindNames(kinds), "Visual FX");
    EXPECT_EQ(Debug::EffectSources(*player, kinds), "Halo controller (32)");
}

} // namespace
