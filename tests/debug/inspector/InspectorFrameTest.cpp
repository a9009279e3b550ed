// The inspector's frame step as the debug UI frame runs it, on SDL's dummy video driver: the stored view,
// picking by label and by ray with its refusals, selection by click, the outlines in the debug geometry,
// the labels drawn and the selected object's details in the diagnostics window.
#include "core/Window.h"
#include "core/platform/Mouse.h"
#include "debug/DebugGeometry.h"
#include "debug/DebugUi.h"
#include "debug/inspector/Details.h"
#include "debug/inspector/Outlines.h"
#include "render/ObjectVisual.h"
#include "support/ImGuiTestContext.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include "InspectorFixture.h"

#include <imgui_internal.h>

#include <algorithm>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

class InspectorFrameTest : public InspectorTest {
protected:
    void SetUp() override {
        InspectorTest::SetUp();
        ASSERT_TRUE(ui.Started());
    }
    // Two frames with the mouse at the pixel (the first lays new windows out unseen).
    void Hover(float x, float y) {
        DebugUiTestContext::Input().mouseX = x;
        DebugUiTestContext::Input().mouseY = y;
        ui.Frame();
        ui.Frame();
    }
    void Click(float x, float y) {
        Hover(x, y);
        DebugUiTestContext::Input().leftDown = true;
        ui.Frame();
        DebugUiTestContext::Input().leftDown = false;
        ui.Frame();
    }
    static GameObject* Hovered() {
        return State().hoveredToken ? Engine::World::Objects::LiveFromToken(State().hoveredToken) : nullptr;
    }
    static std::uint32_t TokenOf(const GameObject& object) {
        return Engine::World::Objects::TokenOf(&object);
    }
    static const Debug::DebugGeometry& Drawn() { return Debug::CurrentDebugGeometry(); }
    std::array<float, 2> PixelOf(const Vec3& point) {
        const std::optional<std::array<float, 2>> pixel = kit.Pixel(point);
        EXPECT_TRUE(pixel);
        return pixel.value_or(std::array<float, 2>{-1, -1});
    }

    DebugUiTestContext ui;
};

TEST_F(InspectorFrameTest, TheViewIsStoredWithTheDebugGeometry) {
    Switch({Debug::InspectGeometry});
    ui.Frame();
    const Debug::DebugGeometry& drawn = Drawn();
    EXPECT_EQ(drawn.width, InspectorViewportWidth);
    EXPECT_EQ(drawn.height, InspectorViewportHeight);
    EXPECT_FLOAT_EQ(drawn.fieldOfView, InspectorFieldOfView);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(drawn.camera.m[r][c], kit.Camera().m[r][c]) << r << c;
    EXPECT_EQ(State().inspectedWorld, &kit.World());
    kit.World().view.fovOverride = std::numeric_limits<float>::quiet_NaN();
    ui.Frame();
    EXPECT_EQ(Drawn().width, 0u) << "no view with a field of view that is not finite";
}

TEST_F(InspectorFrameTest, ALabelUnderTheMouseWinsOverTheObjectBehindIt) {
    GameObject& gate = kit.Trigger({0, 0, 0}, 0.5f, 0x1000u);
    MeshObjectKit& wall = kit.Geometry({0, 3, 0}, "Wall");
    Switch({Debug::InspectGeometry, Debug::InspectTrigger});
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &gate);
    // Beside the label (beyond its pick radius) the wall behind is picked by the ray.
    Hover(centre[0] + 30, centre[1] + 30);
    EXPECT_EQ(Hovered(), &wall.Object());
    Click(centre[0], centre[1]);
    EXPECT_EQ(State().selectedToken, TokenOf(gate));
    EXPECT_EQ(State().selectedKind, Debug::InspectTrigger);
    EXPECT_TRUE(ui.Shows("Selected GAO")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Type: Trigger"));
}

TEST_F(InspectorFrameTest, TheRayPicksTheNearerOfGeometryAndNpcsAndTheNpcOnATie) {
    InspectorWorldKit::Npc grunt = kit.MakeNpc({0, 0, 0}, InspectorWorldKit::Family::PartList);
    MeshObjectKit& wall = kit.Geometry({0, -1, 0}, "Wall"); // 9 from the camera, as the NPC's sphere is
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Switch({Debug::InspectGeometry, Debug::InspectNpc});
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &grunt.object) << "equal distances: the NPC";
    wall.Object().worldTransform.matrix.SetTranslation({0, -2, 0});
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &wall.Object()) << "the nearer geometry";
    Switch({Debug::InspectNpc});
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &grunt.object) << "geometry switched off: the NPC is still picked";
    // The skinned body at the NPC's place is geometry too, but its mesh is never ray-tested.
    Switch({Debug::InspectGeometry});
    wall.Object().worldTransform.matrix.SetTranslation({0, 40, 0});
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &wall.Object());
}

TEST_F(InspectorFrameTest, NothingIsPickedOverAWindowInRelativeModeOrOutsideTheDisplay) {
    MeshObjectKit& screen = kit.Geometry({0, -9.5f, 0}, "Screen"); // covers the whole view
    Switch({Debug::InspectGeometry});
    Hover(1000, 600);
    ASSERT_EQ(Hovered(), &screen.Object());
    const ImGuiWindow* window = ui.Diagnostics();
    ASSERT_NE(window, nullptr);
    Hover(window->Pos.x + 10, window->Pos.y + 10);
    EXPECT_EQ(Hovered(), nullptr) << "over the diagnostics window";
    Hover(1280, 600);
    EXPECT_EQ(Hovered(), nullptr) << "right of the display";
    Hover(1000, 720);
    EXPECT_EQ(Hovered(), nullptr) << "below the display";
    Hover(-1, -1);
    EXPECT_EQ(Hovered(), nullptr) << "no mouse";
    ASSERT_TRUE(Engine::Platform::SetRelativeMouseMode(ui.Window(), true));
    Hover(1000, 600);
    EXPECT_EQ(Hovered(), nullptr) << "looking around";
    Engine::Platform::SetRelativeMouseMode(ui.Window(), false);
    Hover(1000, 600);
    EXPECT_EQ(Hovered(), &screen.Object());
}

TEST_F(InspectorFrameTest, AClickSelectsTheObjectUnderTheMouseAndAClickOnNothingDropsIt) {
    MeshObjectKit& crate = kit.Geometry({0, 0, 0}, "Crate");
    Switch({Debug::InspectGeometry});
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Click(centre[0], centre[1]);
    EXPECT_EQ(State().selectedToken, TokenOf(crate.Object()));
    EXPECT_EQ(State().selectedKind, Debug::InspectGeometry);
    Hover(1100, 650);
    EXPECT_EQ(State().selectedToken, TokenOf(crate.Object())) << "moving away keeps it";
    Click(1100, 650);
    EXPECT_EQ(State().selectedToken, 0u) << "a click on nothing";
    Click(centre[0], centre[1]);
    ASSERT_NE(State().selectedToken, 0u);
    crate.Material().layers[0].textureKey = MissingTextureKey;
    ui.Frame();
    EXPECT_EQ(State().selectedToken, 0u) << "no longer listed";
}

TEST_F(InspectorFrameTest, TheSelectedAndHoveredObjectsAreOutlinedInTheirColours) {
    // Both right of the view's centre, clear of the diagnostics window at the top left.
    MeshObjectKit& crate = kit.Geometry({1, 0, 0}, "Crate");
    MeshObjectKit& barrel = kit.Geometry({4, 0, 0}, "Barrel");
    Switch({Debug::InspectGeometry});
    const std::array<float, 2> left = PixelOf({1, 0, 0});
    const std::array<float, 2> right = PixelOf({4, 0, 0});
    Click(left[0], left[1]);
    Hover(right[0], right[1]);
    ASSERT_EQ(State().selectedToken, TokenOf(crate.Object()));
    ASSERT_EQ(Hovered(), &barrel.Object());
    const Debug::DebugGeometry& drawn = Drawn();
    ASSERT_EQ(drawn.lines.size(), 2u * 2u * 12u);
    ASSERT_EQ(drawn.triangles.size(), 2u * 2u * 3u);
    const std::uint32_t selected = 0xFFu << 24 | 255u << 16 | 185u << 8 | 48u;
    const std::uint32_t hovered = 0xFFu << 24 | 64u << 16 | 160u << 8 | 255u;
    // The entries come in list order: the crate (selected), then the barrel (hovered).
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(drawn.lines[i].colour, selected) << i;
        EXPECT_EQ(drawn.lines[24 + i].colour, hovered) << i;
    }
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn.triangles[i].colour, (selected & 0xFFFFFFu) | 60u << 24) << i;
        EXPECT_EQ(drawn.triangles[6 + i].colour, (hovered & 0xFFFFFFu) | 72u << 24) << i;
    }
    // The edges join the box's corners: x from 0 to 2, y widened to -0.1 .. 0.1, z from -1 to 1.
    const Debug::InspectorEntry* entry = EntryOf(crate.Object());
    ASSERT_NE(entry, nullptr);
    for (std::size_t e = 0; e < 12; ++e)
        for (int end = 0; end < 2; ++end) {
            const Vec3& corner = entry->corners[Debug::BoxEdges[e][end]];
            const float* p = drawn.lines[2 * e + end].position;
            EXPECT_EQ(p[0], corner.x);
            EXPECT_EQ(p[1], corner.y);
            EXPECT_EQ(p[2], corner.z);
        }
    EXPECT_FLOAT_EQ(entry->corners[0].x, 0);
    EXPECT_FLOAT_EQ(entry->corners[7].y, 0.1f);
    // The triangles in world space: the quad's vertices (x, y, 0) at (x + 1, 0, y).
    const float expected[6][3] = {{0, 0, -1}, {2, 0, -1}, {2, 0, 1}, {0, 0, -1}, {2, 0, 1}, {0, 0, 1}};
    for (std::size_t i = 0; i < 6; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(drawn.triangles[i].position[k], expected[i][k], 1e-6f) << i << k;
}

TEST_F(InspectorFrameTest, SkinnedMeshesGetTheirBoxAndBadElementsAreSkippedWhole) {
    MeshObjectKit& crate = kit.Geometry({0, 0, 0}, "Crate");
    Switch({Debug::InspectGeometry});
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Click(centre[0], centre[1]);
    ASSERT_EQ(State().selectedToken, TokenOf(crate.Object()));
    Hover(1100, 650);
    EXPECT_EQ(Drawn().triangles.size(), 6u);
    // Two elements: the second names a vertex past the count and is skipped whole.
    crate.Mesh().elements = {{0, 0, 3}, {0, 3, 3}};
    crate.Mesh().positionIndices[4] = 4;
    ui.Frame();
    EXPECT_EQ(Drawn().triangles.size(), 3u);
    EXPECT_EQ(Drawn().lines.size(), 24u);
    // An element past the index buffer is skipped too.
    crate.Mesh().positionIndices[4] = 2;
    crate.Mesh().elements = {{0, 0, 3}, {0, 3, 9}};
    ui.Frame();
    EXPECT_EQ(Drawn().triangles.size(), 3u);
    crate.Mesh().elements = {{0, 0, 6}};
    InspectorWorldKit::Skin(crate.Mesh(), 2);
    ui.Frame();
    EXPECT_EQ(Drawn().triangles.size(), 0u) << "a skinned mesh: its box only";
    EXPECT_EQ(Drawn().lines.size(), 24u);
}

TEST_F(InspectorFrameTest, LabelsAreDrawnOnTheForegroundList) {
    for (int i = 0; i < 3; ++i)
        kit.Trigger({static_cast<float>(2 * i - 2), 0, 0}, 0.5f, 0x1000u);
    Switch({Debug::InspectTrigger});
    ui.Frame();
    const ImDrawList* foreground = ImGui::GetForegroundDrawList();
    const int without = foreground->VtxBuffer.Size;
    ui.Frame();
    EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Hover(centre[0], centre[1]);
    EXPECT_GT(ImGui::GetForegroundDrawList()->VtxBuffer.Size, without) << "the hovered label's text and box";
    Switch({});
    ui.Frame();
    EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
}

TEST(InspectorDetails, FlagNamesNameTheSetBitsThenTheRest) {
    EXPECT_EQ(Debug::FlagNames(0, Debug::ComponentFlagNames), "None");
    EXPECT_EQ(Debug::FlagNames(0x4122, Debug::ComponentFlagNames), "Animation, AI, Collision, Visual");
    EXPECT_EQ(Debug::FlagNames(0x4123, Debug::ComponentFlagNames),
              "Animation, AI, Collision, Visual, 0x00000001");
    EXPECT_EQ(Debug::FlagNames(0x80000010, Debug::ComponentFlagNames), "0x80000010");
    EXPECT_EQ(Debug::FlagNames(0x400000 | 0x80000 | 0x200 | 0x400 | 0x4, Debug::ComponentFlagNames),
              "Dynamics, Collision data A, Collision data B, Extended bounds, Paired object");
    EXPECT_EQ(Debug::FlagNames(0x2440063, Debug::RuntimeFlagNames),
              "Listed, Render-listed, Spatial overlaps, Has pair children, World active, Suspended, Preserve "
              "bounds");
    EXPECT_EQ(Debug::FlagNames(0x80 | 0x100, Debug::RuntimeFlagNames), "Collision ready, 0x00000100");
}

TEST_F(InspectorFrameTest, TheDetailsOfALightFollowItsType) {
    struct Case {
        std::uint32_t flags;
        const char* type;
        bool cone;
    };
    const Case cases[] = {
        {0x200200, "Omni", false},
        {0x202200, "Attenuated directional", false},
        {0x200201, "Directional", false},
        {0x280202, "Spot", true},
    };
    Switch({Debug::InspectLight});
    ui.Frame(); // the kit's world becomes the inspected one (a change of world drops the selection)
    for (const Case& c : cases) {
        GameObject& lamp = kit.Light({0, 0, 0}, c.flags, "Lamp");
        State().selectedToken = TokenOf(lamp);
        State().selectedKind = Debug::InspectLight;
        ui.Frame();
        ui.Frame();
        EXPECT_TRUE(ui.Shows(std::string("Light type: ") + c.type)) << ui.Texts();
        EXPECT_TRUE(ui.Shows("Color: 0x00808080"));
        EXPECT_TRUE(ui.Shows("Range: 1.000 .. 8.000"));
        EXPECT_EQ(ui.Shows("Cone: 0.500 .. 0.250"), c.cone);
        char flags[64];
        std::snprintf(flags, sizeof flags, "Flags: 0x%08X%s", c.flags,
                      (c.flags & 0x80000) ? "  [shadow projector]" : "");
        EXPECT_TRUE(ui.Shows(flags)) << flags << "\n" << ui.Texts();
        EXPECT_TRUE(ui.Shows("Type: Light"));
        EXPECT_TRUE(ui.Shows("Name: Lamp (0x00000000)"));
        EXPECT_TRUE(ui.Shows("Position: 0.000  0.000  0.000"));
        EXPECT_FALSE(ui.Shows("AI Model:"));
        kit.World().objects.clear();
        kit.World().lightList.clear();
    }
    EXPECT_STREQ(Debug::LightTypeName(0x3), "Unknown");
}

TEST_F(InspectorFrameTest, TheDetailsOfATriggerNameItsModelAndRule) {
    struct Case {
        std::uint32_t model;
        bool preserved;
        bool resource;
        const char* rule;
    };
    const Case cases[] = {
        {Debug::SectorVolumeModel, true, true, "Sector volume"},
        {0x12345678u, true, true, "Preserved volume"},
        {0x12345678u, false, true, "Collision resource"},
    };
    Switch({Debug::InspectTrigger});
    ui.Frame(); // the kit's world becomes the inspected one
    for (const Case& c : cases) {
        GameObject& gate = kit.Trigger({0, 0, 0}, 1.0f, c.model);
        if (!c.preserved)
            gate.stateWord &= ~0x2000000u;
        if (c.resource)
            InspectorWorldKit::CollisionResources(gate, 1, {true});
        State().selectedToken = TokenOf(gate);
        State().selectedKind = Debug::InspectTrigger;
        ui.Frame();
        ui.Frame();
        char model[32];
        std::snprintf(model, sizeof model, "AI Model: 0x%08X", c.model);
        EXPECT_TRUE(ui.Shows(model)) << ui.Texts();
        EXPECT_TRUE(ui.Shows(std::string("Trigger rule: ") + c.rule)) << ui.Texts();
        EXPECT_TRUE(ui.Shows("Components:"));
        kit.World().objects.clear();
    }
    GameObject& bare = kit.Builder().Object().Get();
    EXPECT_STREQ(Debug::TriggerRuleName(bare), "Unknown");
}

TEST_F(InspectorFrameTest, TheDetailsOfAnEffectCountItsLiveParticles) {
    GameObject& sparks = kit.Particles({0, 0, 0}, {3, 4, 0}, "Sparks");
    sparks.flagWord |= 0x122;
    Switch({Debug::InspectFx});
    ui.Frame(); // the kit's world becomes the inspected one
    State().selectedToken = TokenOf(sparks);
    State().selectedKind = Debug::InspectFx;
    ui.Frame();
    ui.Frame();
    EXPECT_TRUE(ui.Shows("Type: FX")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("FX kinds: Particles"));
    EXPECT_TRUE(ui.Shows("FX sources:"));
    EXPECT_TRUE(ui.Shows("Particle visual resource (11)"));
    EXPECT_TRUE(ui.Shows("Live particles: 7"));
    EXPECT_TRUE(ui.Shows("Animation, AI, Collision, Visual")) << ui.Texts();
    EXPECT_TRUE(ui.Shows("Runtime:"));
    EXPECT_EQ(Debug::LiveParticles(sparks), 7u);
    sparks.visual->emitterSet.reset();
    EXPECT_EQ(Debug::LiveParticles(sparks), 0u) << "no runtime";
}

TEST_F(InspectorFrameTest, ASelectionWhoseObjectIsFreedIsDroppedNotTakenForANewObject) {
    GameObject& gate = kit.Trigger({0, 0, 0}, 0.5f, 0x1000u, "Gate");
    Switch({Debug::InspectTrigger});
    const std::array<float, 2> centre = PixelOf({0, 0, 0});
    Click(centre[0], centre[1]);
    ASSERT_EQ(State().selectedToken, TokenOf(gate));
    const std::uint32_t token = State().selectedToken;
    // The object leaves the world and is freed; a new trigger takes its place (and maybe its memory).
    std::erase_if(kit.World().objects,
                  [&](const vur::ziz::ObjectEntry& entry) { return entry.object == &gate; });
    gate.aiInstance = nullptr;
    Engine::World::Objects::Unregister(&gate);
    GameObject& next = kit.Trigger({0, 0, 0}, 0.5f, 0x1000u, "Next");
    EXPECT_NE(TokenOf(next), token) << "tokens are never reused";
    ui.Frame();
    EXPECT_EQ(State().selectedToken, 0u);
    EXPECT_FALSE(ui.Shows("Selected GAO"));
    Hover(centre[0], centre[1]);
    EXPECT_EQ(Hovered(), &next);
}

} // namespace
