// The demo world drawn through Vulkan on lavapipe (validation layer watching), read back through the F12
// capture: its water surface refracting the scene behind it, the brightness of the post-FX volume the
// camera stands in, the render-node owner's beam, the free camera flying behind the diagnostics window,
// the scene's boxes culled by where the camera looks, the effect set's particles, and the inspector
// labelling, picking and outlining a light of the demo. The frames go to test-images (demo-world-*.png).
#include "core/AppState.h"
#include "core/Window.h"
#include "core/platform/Keyboard.h"
#include "core/platform/Mouse.h"
#include "core/platform/Ticks.h"
#include "debug/DebugUi.h"
#include "debug/FreeCamera.h"
#include "debug/DebugGeometry.h"
#include "debug/Inspector.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"
#include "render/vulkan/ColorTarget.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/ImGuiVulkan.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/SceneBuild.h"
#include "render/SceneFrame.h"
#include "render/SceneGeometryCache.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/FrameScratch.h"
#include "render/scene/SortKeys.h"
#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/Presentation.h"
#include "render/vulkan/VulkanApi.h"
#include "render/Material.h"
#include "render/scene/MaterialPasses.h"
#include "resources/textures/TextureStore.h"
#include "support/CameraZoneKit.h"
#include "support/DemoContent.h"
#include "support/EffectsPassKit.h"
#include "world/components/framework/Modifier.h"
#include "world/frame/ObjectEffectsPass.h"
#include "support/GpuEnvironment.h"
#include "support/TestImage.h"
#include "support/TestSwapchain.h"
#include "support/VulkanFrameCapture.h"
#include "world/components/water/Water.h"
#include "world/components/trails/Trail.h"
#include "world/objects/GameObject.h"
#include "world/load/DemoWorldFixture.h"
#include "world/containers/WorldSession.h"
#include "support/ScreenEffectsScope.h"
#include "core/StepPasses.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory_resource>
#include <string>
#include <vector>

namespace {

namespace kt = Karnwick::Testing;
namespace World = Engine::World;
namespace vk = Engine::Render::Vulkan;
using Engine::Math::Matrix4;
using Engine::Math::Vec3;

// The camera record of a camera at `eye` looking at `target` with z up: the view looks along minus its
// second row, as the world's cameras do.
Matrix4 LookAt(Vec3 eye, Vec3 target) {
    const Vec3 forward = Engine::Math::Normalize3(target - eye);
    const Vec3 right = Engine::Math::Normalize3(Engine::Math::Cross({0, 0, 1}, forward));
    const Vec3 back = -forward;
    const Vec3 up = Engine::Math::Cross(right, back);
    Matrix4 m = Matrix4::Identity();
    const Vec3 rows[4] = {right, back, up, eye};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

// The free camera's clock and keys while a test flies it.
std::uint64_t flightNs = 0;
std::uint64_t FlightTicks() {
    return flightNs;
}
Engine::Platform::KeyboardBits ForwardHeld() {
    Engine::Platform::KeyboardBits keys{};
    keys[0] |= std::uint64_t{1} << 26; // W
    return keys;
}

// The mouse the inspector's frames see (the dummy and X11 drivers move none).
float inspectorMouseX = -1.0f;
float inspectorMouseY = -1.0f;
bool inspectorLeftDown = false;
void InspectorMouse(ImGuiIO& io) {
    io.MousePos = inspectorMouseX < 0.0f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(inspectorMouseX, inspectorMouseY);
    io.MouseDown[0] = inspectorLeftDown;
}

// Pixels that differ between two pictures by more than a few steps in any channel.
std::size_t DifferingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)) > 4) {
                ++count;
                break;
            }
    return count;
}

// The summed red, green and blue of a picture.
double Brightness(const std::vector<std::uint32_t>& pixels) {
    double sum = 0.0;
    for (std::uint32_t p : pixels)
        sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
    return sum;
}

// The draw items of a frame placed at a point (their object-to-world translation).
std::size_t ItemsAt(const Engine::Render::SceneFrame& frame, Vec3 at) {
    std::size_t count = 0;
    for (const auto* list : {&frame.opaqueItems, &frame.items})
        for (const Engine::Render::DrawItem& item : *list) {
            const float* t = item.objectToWorld[3];
            count += std::fabs(t[0] - at.x) < 1e-3f && std::fabs(t[1] - at.y) < 1e-3f &&
                     std::fabs(t[2] - at.z) < 1e-3f;
        }
    return count;
}

class DemoWorldGpuTest : public kt::DemoWorldThreaded {
protected:
    void SetUp() override {
        DemoWorldThreaded::SetUp();
        if (!kt::GpuEnvironment::Active())
            GTEST_SKIP() << "the GPU entry (KARNWICK_GPU_TESTS) runs this test";
        const vk::WindowState window = vk::ReadWindowState(Engine::Platform::MainWindow());
        extent_ = {window.width, window.height};
        ASSERT_TRUE(kt::BuildTestSwapchain(extent_));
        gpu_ = true;
        // Blended objects are drawn depth-sorted, as the renderer's start switches them on.
        sortWasEnabled_ = Engine::Render::SortedDraws().enabled;
        Engine::Render::SortedDraws().enabled = true;
    }
    void TearDown() override {
        if (gpu_) {
            Engine::Render::ResetSortedDraws();
            Engine::Render::SortedDraws().enabled = sortWasEnabled_;
            kt::DestroyTestSwapchain();
            vk::Scene::DestroyGeometry(vk::Context());
            Engine::Render::Scene::FrameScratch::Recycle();
            Engine::Render::SceneGeometries().Clear();
        }
        DemoWorldThreaded::TearDown();
    }

    // The super world seen from a camera placed by hand (no camera object), its camera zones updated
    // for that view as the render-manager stage updates them each frame.
    void Look(const Matrix4& camera) {
        vur::ziz::WorldContainer* world = World::Session().superWorld;
        world->view.cameraObject = nullptr;
        world->view.viewMatrix = camera;
        std::pmr::unsynchronized_pool_resource scratch;
        Engine::Core::RenderManagerPass pass(&scratch);
        pass.frameDelta = 1.0f / 60.0f;
        pass.worlds.Add(World::Containers::TokenOf(world), World::Containers::SharedFromPointer(world));
        vur::ziz::RenderManagerNode::UpdateWorlds(pass, false);
    }

    // Draws the super world, with `edit` applied to each built frame, and keeps the picture.
    std::vector<std::uint32_t> Draw(const std::string& name,
                                    const std::function<void(Engine::Render::SceneFrame&)>& edit = {}) {
        kt::VulkanFrameCapture capture;
        const Engine::Render::SceneFrameBuilder scene = [&edit](Engine::Render::SceneFrame& frame) {
            Engine::Render::BuildSceneFrame(World::Session().superWorld, frame);
            if (edit)
                edit(frame);
        };
        EXPECT_TRUE(capture.Capture({}, nullptr, scene));
        kt::TestImage(capture.Width(), capture.Height(), capture.Pixels()).Write("demo-world-" + name);
        return capture.Pixels();
    }

    // Light selections fade their lights in over twenty refreshes, and halos show from the frame after
    // their occlusion is measured: frames are built and drawn until the picture holds still, so that the
    // pictures that follow differ only by what they change.
    void Settle() {
        for (int i = 0; i < 24; ++i) {
            Engine::Render::SceneFrame frame;
            frame.width = extent_.width;
            frame.height = extent_.height;
            Engine::Render::BuildSceneFrame(World::Session().superWorld, frame);
        }
        Draw("settling");
        Draw("settling");
    }

    // The world script's screen fade (render node type 25) holds the screen black for its first half
    // second: it goes.
    static void EndTheScreenFade() {
        for (auto& list : World::Session().superWorld->nodeLists)
            std::erase_if(list, [](const std::shared_ptr<vur::ziz::RenderManagerNode>& node) {
                return node && node->type == 25;
            });
    }

    VkExtent2D extent_{};
    bool gpu_ = false;
    bool sortWasEnabled_ = false;
};

TEST_F(DemoWorldGpuTest, TheWaterSurfaceRefractsTheSceneBehindIt) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::GameObject* water = InSuper(kt::DemoWaterKey);
    ASSERT_NE(water, nullptr);
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    // The water pass builds the surface from the water's mesh.
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    for (int i = 0; i < 10; ++i) {
        Engine::Core::WaterPass pass;
        pass.stepSeconds = 1.0 / 60.0;
        pass.worlds.Add(World::Containers::TokenOf(super), World::Containers::SharedFromPointer(super));
        Engine::FX::Water::UpdatePass(pass);
    }
    ASSERT_NE(Engine::FX::Water::FindSurface(*water), nullptr);
    const float* at = &water->worldTransform.matrix.m[3][0];
    const Vec3 centre{at[0] + 4.0f, at[1] + 4.0f, at[2]};
    Look(LookAt({centre.x, centre.y + 12.0f, centre.z + 4.0f}, centre));
    std::size_t surfaces = 0;
    const std::vector<std::uint32_t> withWater =
        Draw("water", [&surfaces](Engine::Render::SceneFrame& frame) { surfaces = frame.waterSurfaces.size(); });
    EXPECT_GE(surfaces, 1u) << "the frame carries the water surface";
    const std::vector<std::uint32_t> without =
        Draw("water-off", [](Engine::Render::SceneFrame& frame) { frame.waterSurfaces.clear(); });
    // The refraction redraws what lies behind the surface where it covers the screen.
    EXPECT_GT(DifferingPixels(withWater, without), withWater.size() / 10);
}

TEST_F(DemoWorldGpuTest, InsideAPostFxVolumeItsBrightnessAppliesToTheFrame) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    // The world script turns the colour diffusion down to a soft glow.
    EXPECT_EQ(Engine::FX::ScreenEffects::CurrentState().diffusion.secondStep,
              static_cast<std::uint8_t>(kt::DemoDiffusionIntensity));
    const kt::ZoneEffectsScope effects;
    Engine::FX::ScreenEffects::SetParameter(21, 5, kt::DemoDiffusionIntensity);
    // From inside the lower volume (brightness 0.25), looking at the lit box on the floor far away
    // through a narrow field of view.
    const Vec3 eye{kt::DemoPortalX - 5.0f, kt::DemoCameraZoneY - 5.0f, 2.0f};
    const Matrix4 camera = LookAt(eye, {0.0f, kt::DemoSceneBoxY, kt::DemoSceneFloorHeight});
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    super->view.fovOverrideOn = 1;
    super->view.fovOverride = 0.25f;
    Look(camera);
    ASSERT_FLOAT_EQ(Engine::FX::ScreenEffects::GetParameter(8, 0), 0.25f);
    std::uint8_t brightnessOn = 0;
    const std::vector<std::uint32_t> inside = Draw("volume", [&brightnessOn](Engine::Render::SceneFrame& frame) {
        brightnessOn = frame.postParameters.brightnessPresent;
    });
    EXPECT_EQ(brightnessOn, 1);
    // The same view with the brightness at its neutral value.
    const std::vector<std::uint32_t> neutral = Draw("volume-neutral", [](Engine::Render::SceneFrame& frame) {
        frame.postParameters.brightnessPresent = 0;
    });
    EXPECT_GT(Brightness(neutral), 0.0);
    EXPECT_LT(Brightness(inside), Brightness(neutral) * 0.9);
    // From inside the upper volume (brightness 0.75) the same view is brighter.
    const Vec3 upperEye{kt::DemoPortalX + 5.0f, eye.y, eye.z};
    Look(LookAt(upperEye, {0.0f, kt::DemoSceneBoxY, kt::DemoSceneFloorHeight}));
    ASSERT_FLOAT_EQ(Engine::FX::ScreenEffects::GetParameter(8, 0), 0.75f);
    const std::vector<std::uint32_t> upper = Draw("volume-upper");
    EXPECT_GT(Brightness(upper), Brightness(neutral) * 1.1);
}

// The render-node owner's beam (from (-2, 0, 1) to (2, 0, 1)) is drawn by the scene build's node phase:
// seen from above, the picture has it across the middle, and loses it once the nodes are gone.
TEST_F(DemoWorldGpuTest, TheRenderNodeOwnersBeamIsDrawn) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    for (int i = 1; i <= 10; ++i)
        StepSuperWorld(static_cast<float>(i) / 60.0f);
    const Vec3 middle{0.0f, 0.0f, 1.0f};
    Look(LookAt({middle.x, middle.y + 0.5f, middle.z + 12.0f}, middle));
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    EndTheScreenFade();
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    const std::vector<std::uint32_t> withBeam = Draw("beam");
    for (auto& list : super->nodeLists)
        list.clear();
    const std::vector<std::uint32_t> without = Draw("beam-gone");
    // The beam crosses the picture's middle row.
    const std::size_t width = extent_.width;
    ASSERT_EQ(withBeam.size(), width * extent_.height);
    std::size_t changedInMiddle = 0;
    for (std::size_t x = 0; x < width; ++x) {
        const std::size_t i = (extent_.height / 2) * width + x;
        changedInMiddle += DifferingPixels({withBeam[i]}, {without[i]});
    }
    EXPECT_GT(changedInMiddle, width / 4) << "the beam crosses the middle of the picture";
}

// F1 and P over the demo world: the real debug UI frame draws the diagnostics window; the free camera
// adopts the world's view and flies forward for one second (W held, ten updates of 0.1 s: 15 units). The
// world moves behind the overlay, whose "General" title stays lit where it was.
TEST_F(DemoWorldGpuTest, TheFreeCameraFliesForwardBehindTheDiagnosticsWindow) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    EndTheScreenFade();
    // The lit box on the floor seen from 25 units away: flying forward comes 15 units closer.
    const Vec3 box{0.0f, kt::DemoSceneBoxY, kt::DemoSceneFloorHeight};
    Look(LookAt({box.x, box.y - 25.0f, box.z + 3.0f}, box));
    ASSERT_TRUE(Engine::Debug::StartDebugUi(Engine::Platform::MainWindow()));
    ASSERT_TRUE(vk::InitImGuiVulkan(vk::UnormCounterpart(vk::CurrentPresentation().surfaceFormat.format), 2));
    Engine::Core::App().diagnosticsVisible = true;
    Engine::Core::App().debugPaused = true;
    flightNs = 1'000'000'000ull;
    Engine::Platform::SetTicksSourceForTesting(&FlightTicks);
    Engine::Platform::SetKeyboardSourceForTesting(&ForwardHeld);
    Engine::Debug::SetFreeCameraEnabled(true);
    Engine::Debug::AdoptWorldView(*super);
    Engine::Debug::UpdateFreeCamera();
    const Vec3 start = Engine::Debug::FreeCameraPosition();
    Engine::Core::App().diagnosticsVisible = false;
    const std::vector<std::uint32_t> worldBefore = Draw("free-camera-world-before");
    Engine::Core::App().diagnosticsVisible = true;
    // ImGui lays a new window out unseen in its first frame.
    kt::VulkanFrameCapture().Draw({}, nullptr, [](Engine::Render::SceneFrame& frame) {
        Engine::Render::BuildSceneFrame(World::Session().superWorld, frame);
    });
    const std::vector<std::uint32_t> before = Draw("free-camera-before");
    for (int i = 0; i < 10; ++i) {
        flightNs += 100'000'000ull;
        Engine::Debug::UpdateFreeCamera();
    }
    const Vec3 flown = Engine::Debug::FreeCameraPosition() - start;
    EXPECT_NEAR(Engine::Math::Length3(flown), 15.0f, 1e-3f);
    Look(Engine::Debug::FreeCamera().cameraMatrix);
    const std::vector<std::uint32_t> after = Draw("free-camera-after");
    Engine::Core::App().diagnosticsVisible = false;
    const std::vector<std::uint32_t> hidden = Draw("free-camera-world-after");

    const ImGuiWindow* window = ImGui::FindWindowByName("##TessaloyDiagnostics");
    ASSERT_NE(window, nullptr);
    const ImGuiStyle& style = ImGui::GetStyle();
    const auto left = static_cast<std::size_t>(window->Pos.x);
    // The window's background is clear, so the strip ends after the title's word: the world lights pixels of
    // its own beside it, which move with the camera.
    const float titleRight = window->Pos.x + 4 * style.WindowPadding.x + ImGui::CalcTextSize("General").x;
    const auto right = std::min<std::size_t>(extent_.width, static_cast<std::size_t>(titleRight));
    const auto top = static_cast<std::size_t>(window->Pos.y);
    const auto titleBottom = static_cast<std::size_t>(window->Pos.y + 2 * style.WindowPadding.y + ImGui::GetFontSize());
    const auto lit = [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200; };
    std::size_t title = 0, kept = 0, litHidden = 0;
    for (std::size_t y = top; y < titleBottom; ++y)
        for (std::size_t x = left; x < right; ++x) {
            const std::size_t i = y * extent_.width + x;
            if (!lit(before[i]))
                continue;
            ++title;
            kept += lit(after[i]);
            litHidden += lit(hidden[i]);
        }
    EXPECT_GT(title, 20u) << "the title's text is drawn";
    EXPECT_EQ(kept, title) << "the overlay stays in place";
    EXPECT_LT(litHidden, title / 4) << "hidden, the title is gone";
    // Without the overlay: the world is in view, and moved.
    const std::size_t shown = static_cast<std::size_t>(std::count_if(worldBefore.begin(), worldBefore.end(), [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 48;
    }));
    EXPECT_GT(shown, worldBefore.size() / 10) << "the world is in view";
    EXPECT_GT(DifferingPixels(worldBefore, hidden), worldBefore.size() / 10) << "the world moved";

    vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
    vk::ShutdownImGuiVulkan();
    Engine::Debug::ShutdownDebugUi();
    Engine::Debug::FreeCamera() = {};
    Engine::Platform::SetKeyboardSourceForTesting(nullptr);
    Engine::Platform::SetTicksSourceForTesting(nullptr);
    Engine::Platform::SetRelativeMouseMode(Engine::Platform::MainWindow(), false);
    Engine::Platform::SetCursorVisible(false);
    Engine::Core::App().debugPaused = false;
}

// The scene's boxes and panel are written without the always-in-view bit: they are drawn while the view
// looks at them, exactly as with the bit set, and a box straight above the camera is not drawn.
TEST_F(DemoWorldGpuTest, TheScenesBoxesAreDrawnWhereTheCameraLooksWithoutTheAlwaysInViewBit) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    EndTheScreenFade();
    constexpr std::uint32_t AlwaysInView = vur::ziz::StateBits::AlwaysInView;
    std::vector<vur::ziz::GameObject*> shown;
    for (const std::uint32_t key : {kt::DemoSceneBoxKey, kt::DemoScenePlayerKey, kt::DemoScenePanelKey}) {
        vur::ziz::GameObject* object = InSuper(key);
        ASSERT_NE(object, nullptr) << std::hex << key;
        EXPECT_EQ(object->stateWord & AlwaysInView, 0u) << std::hex << key;
        shown.push_back(object);
    }
    const auto placeOf = [](const vur::ziz::GameObject* object) {
        return object->worldTransform.matrix.Translation();
    };
    const auto setBit = [&shown](bool on) {
        for (vur::ziz::GameObject* object : shown)
            object->stateWord = on ? object->stateWord | AlwaysInView : object->stateWord & ~AlwaysInView;
    };
    // Behind the scene's box, looking at it along -y, slightly down.
    const Vec3 eye{0.0f, 6.0f, 1.0f};
    const Vec3 box = placeOf(shown[0]);
    Look(LookAt(eye, box));
    Settle();
    std::vector<std::size_t> drawn;
    const std::vector<std::uint32_t> culled = Draw("boxes", [&](Engine::Render::SceneFrame& frame) {
        for (const vur::ziz::GameObject* object : shown)
            drawn.push_back(ItemsAt(frame, placeOf(object)));
    });
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_GE(drawn[i], 1u) << "object " << i << " ahead of the camera is drawn";
    setBit(true);
    const std::vector<std::uint32_t> always = Draw("boxes-always-in-view");
    EXPECT_EQ(DifferingPixels(culled, always), 0u) << "the same picture as with the always-in-view bit";
    EXPECT_GT(Brightness(culled), 0.0);

    // The box straight above the camera: drawn with the bit, not without it.
    const Vec3 above{eye.x, eye.y, eye.z + 6.0f};
    shown[0]->worldTransform.matrix.SetTranslation(above);
    std::size_t withBit = 0;
    Draw("box-above-always-in-view",
         [&](Engine::Render::SceneFrame& frame) { withBit = ItemsAt(frame, above); });
    setBit(false);
    std::size_t without = 0;
    const std::vector<std::uint32_t> boxAbove =
        Draw("box-above", [&](Engine::Render::SceneFrame& frame) { without = ItemsAt(frame, above); });
    EXPECT_GE(withBit, 1u) << "always in view, it is submitted";
    EXPECT_EQ(without, 0u) << "above the camera, out of its view";
    EXPECT_GT(DifferingPixels(culled, boxAbove), 0u) << "the box is gone from the middle of the picture";
    shown[0]->worldTransform.matrix.SetTranslation(box);
}

// P and F1 over the demo world with Lights and FX on: its lights and effects are labelled; the mouse on
// a light's label clear of the diagnostics window hovers it and a click selects it, whose diamond takes the
// selected colour, whose box edges are drawn into the 3D view and whose details fill the window.
TEST_F(DemoWorldGpuTest, TheInspectorLabelsPicksAndOutlinesADemoLight) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::WorldContainer* super = World::Session().superWorld;
    ASSERT_NE(super, nullptr);
    ASSERT_EQ(World::RenderedWorld(), super);
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    for (auto& list : super->nodeLists)
        std::erase_if(list, [](const std::shared_ptr<vur::ziz::RenderManagerNode>& node) {
            return node && node->type == 25;
        });
    const Vec3 box{0.0f, kt::DemoSceneBoxY, kt::DemoSceneFloorHeight};
    Look(LookAt({box.x, box.y - 25.0f, box.z + 3.0f}, box));
    // A window large enough for labels clear of the diagnostics window, and the view projection the
    // renderer's start makes; both put back at the end.
    struct Restore {
        int width = 0;
        int height = 0;
        bool hadProjection = World::InitialisedViewProjection() != nullptr;
        ~Restore() {
            Engine::Debug::SetDebugUiInputHookForTesting(nullptr);
            inspectorMouseX = inspectorMouseY = -1.0f;
            inspectorLeftDown = false;
            if (!hadProjection)
                World::ReleaseViewProjection();
            kt::DestroyTestSwapchain();
            SDL_SetWindowSize(Engine::Platform::MainWindow(), width, height);
            kt::BuildTestSwapchain({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
        }
    } restore;
    SDL_GetWindowSize(Engine::Platform::MainWindow(), &restore.width, &restore.height);
    kt::DestroyTestSwapchain();
    SDL_SetWindowSize(Engine::Platform::MainWindow(), 640, 480);
    extent_ = {640, 480};
    ASSERT_TRUE(kt::BuildTestSwapchain(extent_));
    if (!restore.hadProjection)
        ASSERT_TRUE(World::InitViewProjection(extent_.width, extent_.height));
    ASSERT_TRUE(Engine::Debug::StartDebugUi(Engine::Platform::MainWindow()));
    ASSERT_TRUE(vk::InitImGuiVulkan(vk::UnormCounterpart(vk::CurrentPresentation().surfaceFormat.format), 2));
    Engine::Debug::SetDebugUiInputHookForTesting(&InspectorMouse);
    Engine::Core::App().diagnosticsVisible = true;
    Engine::Core::App().debugPaused = true;
    Engine::Debug::SetFreeCameraEnabled(true);
    Engine::Debug::AdoptWorldView(*super);
    Engine::Debug::Inspector().categories[Engine::Debug::InspectLight] = true;
    Engine::Debug::Inspector().categories[Engine::Debug::InspectFx] = true;
    const auto frame = [] {
        kt::VulkanFrameCapture().Draw({}, nullptr, [](Engine::Render::SceneFrame& f) {
            Engine::Render::BuildSceneFrame(World::Session().superWorld, f);
        });
    };
    frame(); // ImGui lays a new window out unseen in its first frame
    const std::vector<std::uint32_t> labelled = Draw("inspector-labels");
    const ImGuiWindow* window = ImGui::FindWindowByName("##TessaloyDiagnostics");
    ASSERT_NE(window, nullptr);
    const vur::ziz::GameObject* light = nullptr;
    std::size_t shownLights = 0;
    std::size_t shownEffects = 0;
    for (const Engine::Debug::InspectorLabel& label : Engine::Debug::Inspector().labels) {
        if (!label.shown)
            continue;
        shownLights += label.kind == Engine::Debug::InspectLight;
        shownEffects += label.kind == Engine::Debug::InspectFx;
        const bool clear = label.screenX > window->Pos.x + window->Size.x + 8.0f ||
                           label.screenY > window->Pos.y + window->Size.y + 8.0f;
        if (!light && label.kind == Engine::Debug::InspectLight && clear) {
            light = label.object;
            inspectorMouseX = label.screenX;
            inspectorMouseY = label.screenY;
        }
    }
    EXPECT_GE(shownLights, 2u) << "the lamp and the quad light";
    EXPECT_GE(shownEffects, 2u) << "the player's halo and more";
    ASSERT_NE(light, nullptr) << "a light label clear of the window";
    frame();
    EXPECT_EQ(Engine::Debug::Inspector().hoveredToken, Engine::World::Objects::TokenOf(light));
    const std::vector<std::uint32_t> hovered = Draw("inspector-hovered");
    inspectorLeftDown = true;
    frame();
    inspectorLeftDown = false;
    frame();
    EXPECT_EQ(Engine::Debug::Inspector().selectedToken, Engine::World::Objects::TokenOf(light));
    EXPECT_EQ(Engine::Debug::Inspector().selectedKind, Engine::Debug::InspectLight);
    const std::vector<std::uint32_t> selected = Draw("inspector-selected");
    EXPECT_EQ(Engine::Debug::CurrentDebugGeometry().lines.size(), 24u) << "the light's 12 box edges";

    // Pixels of the selected colour (255, 185, 48), which the window's "Paused" shares: more after the pick,
    // the light's box edges in the world (the diamond itself may lie under its text near the display's edge).
    const auto selectedColour = [](std::uint32_t p) {
        const int r = static_cast<int>((p >> 16) & 0xFF);
        const int g = static_cast<int>((p >> 8) & 0xFF);
        const int b = static_cast<int>(p & 0xFF);
        return r > 215 && g > 145 && g < 225 && b < 100;
    };
    const auto count = [&](const std::vector<std::uint32_t>& pixels) {
        return static_cast<std::size_t>(std::count_if(pixels.begin(), pixels.end(), selectedColour));
    };
    EXPECT_GT(count(selected), count(labelled) + 40u) << "the outline";
    EXPECT_GT(DifferingPixels(hovered, selected), 400u) << "the details block and the outline";

    vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
    vk::ShutdownImGuiVulkan();
    Engine::Debug::ShutdownDebugUi();
    Engine::Debug::FreeCamera() = {};
    Engine::Platform::SetRelativeMouseMode(Engine::Platform::MainWindow(), false);
    Engine::Platform::SetCursorVisible(false);
    Engine::Core::App().debugPaused = false;
}

} // namespace

namespace {

// Whether a pixel is close to a colour (each channel within 70 steps).
bool IsNear(std::uint32_t p, std::uint32_t colour) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((colour >> shift) & 0xFF)) > 70)
            return false;
    return true;
}

// Pixels close to a colour: how much of the picture shows it.
std::size_t PixelsNear(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    return static_cast<std::size_t>(
        std::count_if(pixels.begin(), pixels.end(), [colour](std::uint32_t p) { return IsNear(p, colour); }));
}

// The effect set's particle object, sized and given its rate by the director and emitting through its
// binding, shows the sheet's colours on its rising sprites; the strand object its strands in their
// material's magenta; and the frame holds the trail bearer's part trail with its material.
TEST_F(DemoWorldGpuTest, TheParticleSpritesTheStrandsAndThePartTrailAreDrawn) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    vur::ziz::WorldContainer* world = World::Session().superWorld;
    {
        const kt::MainLoopGuard loop{true};
        for (int i = 1; i <= 40; ++i) {
            const float t = static_cast<float>(i) / 60.0f;
            StepSuperWorld(t);
            World::EffectsStepContext effects(1.0 / 60.0, t, 640, 480, false);
            World::RunObjectEffectsPass(effects, *world);
            kt::RunEffectsPass({world});
        }
    }
    vur::ziz::GameObject* particles = nullptr;
    vur::ziz::GameObject* bearer = nullptr;
    for (const vur::ziz::ObjectEntry& entry : world->objects)
        if (entry.IsValid() && entry.object->resourceKey == kt::DemoParticleObjectKey)
            particles = entry.object;
        else if (entry.IsValid() && entry.object->resourceKey == kt::DemoTrailBearerKey)
            bearer = entry.object;
    ASSERT_NE(particles, nullptr);
    ASSERT_NE(bearer, nullptr);
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    for (auto& list : world->nodeLists) // the script's screen fade holds the screen black at first
        std::erase_if(list, [](const std::shared_ptr<vur::ziz::RenderManagerNode>& node) {
            return node && node->type == 25;
        });

    const Vec3 emitter = particles->worldTransform.matrix.Translation();
    Look(LookAt({emitter.x, emitter.y - 4.0f, emitter.z + 1.5f}, {emitter.x, emitter.y, emitter.z + 1.0f}));
    ASSERT_NE(Engine::Resource::Textures::Find(kt::DemoParticleSheetTexture), nullptr)
        << "the world's texture pass read the sheet";
    const std::vector<std::uint32_t> sprites = Draw("particle-sprites");
    // A loaded definition names no sheet grid, so each sprite shows the whole sheet.
    for (int k = 0; k < 3; ++k) // red, green and blue of the sheet
        EXPECT_GT(PixelsNear(sprites, kt::DemoSheetColours[static_cast<std::size_t>(k)]), 0u)
            << "sheet colour " << k;

    Look(LookAt({emitter.x, emitter.y + 4.0f, emitter.z + 2.0f}, {emitter.x, emitter.y + 8.0f, emitter.z + 1.0f}));
    const std::vector<std::uint32_t> strands = Draw("strands");
    EXPECT_GT(PixelsNear(strands, 0xFF000000u | kt::DemoStrandColour), 0u) << "the strands' magenta";

    // The bearer's part trail among the frame's items, with its material's colour.
    const Vec3 tip = bearer->worldTransform.matrix.Translation();
    Look(LookAt({tip.x, tip.y - 4.0f, tip.z + 1.5f}, {tip.x, tip.y, tip.z + 0.5f}));
    const auto* trailMaterial = static_cast<const Engine::Render::Material*>(
        Engine::World::Components::ModifierGraphicTree(*bearer->modifiers.at(2)));
    ASSERT_NE(trailMaterial, nullptr);
    std::vector<Engine::Render::MaterialRecord> records;
    Engine::Render::ExpandMaterialPasses(const_cast<Engine::Render::Material*>(trailMaterial), false, records,
                                         nullptr, false, {});
    ASSERT_FALSE(records.empty());
    std::size_t trailItems = 0;
    Draw("part-trail", [&](Engine::Render::SceneFrame& frame) {
        for (const Engine::Render::DrawItem& item : frame.items)
            if (item.materialCount &&
                frame.materials[item.firstMaterial].constantColour == records.front().constantColour)
                ++trailItems;
    });
    EXPECT_GT(trailItems, 0u) << "the bearer's part trail";

    // The bone trails keep their points in the bearer's own space, so the bearer's transform places them
    // once: they show in their green around the bearer, in the middle of the picture where the camera
    // looks (placed twice, they would lie a whole bearer's offset away, out of view).
    // The bearer's bones sit at its origin, so its sampled ribbons have no breadth; each ring is laid
    // out as a band two units wide and half a unit high in the bearer's own space, facing the camera.
    auto* boneTrail = static_cast<Engine::World::Components::Trail*>(bearer->modifiers.at(1)->payload.get());
    ASSERT_NE(boneTrail, nullptr);
    ASSERT_EQ(bearer->modifiers.at(1)->kind, 9u);
    ASSERT_TRUE(boneTrail->valid && boneTrail->ownSpace && boneTrail->graphicObject);
    for (Engine::World::Components::TrailRing& ring : boneTrail->rings)
        for (std::uint32_t n = 0; n < ring.size(); ++n) {
            const float x = -1.0f + 2.0f * static_cast<float>((n - boneTrail->head) % ring.size()) /
                                        static_cast<float>(ring.size() - 1);
            ring[n] = {{x, 0.0f, 0.25f}, {x, 0.0f, 0.75f}};
        }
    // The trails add their green over what lies behind them: the frame with the band gains green around
    // the middle against the frame without it.
    boneTrail->valid = 0;
    Draw("bone-trails-hidden");
    const std::vector<std::uint32_t> hidden = Draw("bone-trails-hidden");
    boneTrail->valid = 1;
    const std::vector<std::uint32_t> shown = Draw("bone-trails");
    const std::uint32_t width = extent_.width, height = extent_.height;
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(width) * height);
    ASSERT_EQ(hidden.size(), shown.size());
    double sumX = 0, sumY = 0;
    std::size_t greener = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * width + x;
            const int rise = static_cast<int>((shown[i] >> 8) & 0xFF) - static_cast<int>((hidden[i] >> 8) & 0xFF);
            if (rise > 24) {
                sumX += x;
                sumY += y;
                ++greener;
            }
        }
    // The band is two units wide four units away: about a fifth of the picture's width.
    ASSERT_GT(greener, static_cast<std::size_t>(width) * height / 100) << "the bone trails' band";
    EXPECT_NEAR(sumX / static_cast<double>(greener), width / 2.0, width / 8.0);
    EXPECT_NEAR(sumY / static_cast<double>(greener), height / 2.0, height / 8.0);
}

} // namespace

namespace {

// The sign's world text, seen from the sign as the world script makes it the camera: its characters in
// the sign's font at the top of the picture (kt::DemoSignCells), the first four in the sign colour.
TEST_F(DemoWorldGpuTest, TheSignsTextIsDrawnInItsFontAtTheTopOfThePicture) {
    World::LoadWorld(kt::DemoStartWorldKey);
    Step();
    for (int i = 0; i < 8; ++i)
        StepSuperWorld(1.0f / 60.0f);
    const kt::ScreenEffectsScope effects(kt::DemoGame);
    EndTheScreenFade();
    const vur::ziz::WorldContainer* world = World::Session().superWorld;
    ASSERT_EQ(world->view.cameraObject, InSuper(kt::DemoSignKey));
    std::size_t textItems = 0;
    const std::vector<std::uint32_t> picture = Draw("sign", [&textItems](Engine::Render::SceneFrame& frame) {
        textItems = frame.items.size();
    });
    const kt::DemoSignCells cells{static_cast<float>(extent_.width), static_cast<float>(extent_.height)};
    const auto cellLeft = [&cells](int i) { return cells.Left(i); };
    // Ink (any channel lit) inside the cells' rows, none right of the last cell and none below the rows.
    const auto inkIn = [&](float left, float right, int top, int bottom, auto&& test) {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = static_cast<int>(std::floor(left)); x < static_cast<int>(std::ceil(right)); ++x)
                if (x >= 0 && x < static_cast<int>(extent_.width))
                    count += test(picture[static_cast<std::size_t>(y) * extent_.width + static_cast<std::size_t>(x)]);
        return count;
    };
    const auto white = [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 128 && ((p >> 8) & 0xFF) > 128 && (p & 0xFF) > 128;
    };
    const auto green = [](std::uint32_t p) {
        return ((p >> 8) & 0xFF) > 64 && ((p >> 16) & 0xFF) < 16 && (p & 0xFF) < 16;
    };
    const float end = cells.Right(7);
    const int rows = static_cast<int>(std::ceil(cells.Bottom()));
    EXPECT_GT(inkIn(cellLeft(5), end, 0, rows, white), 0) << textItems << " items";
    EXPECT_GT(inkIn(cellLeft(0), cellLeft(4), 0, rows, green), 0);
    EXPECT_EQ(inkIn(end + 1.0f, end + 30.0f, 0, rows + 2, white), 0);
    EXPECT_EQ(inkIn(cellLeft(0) - 30.0f, cellLeft(0) - 1.0f, 0, rows + 2, white), 0);
    EXPECT_EQ(inkIn(cellLeft(0), end, rows + 2, rows + 12, white), 0);
}

} // namespace
