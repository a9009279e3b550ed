/*
 * Draws one see-through ImGui window as a column of blocks, rebuilt from live engine state each
 * time it is drawn. DrawDiagnosticsWindow looks the player object up once, hands it to the general
 * and player blocks, and adds the interactive blocks while the game is debug-paused. Switches
 * write straight into the state they show: the one-hit-kill flag, the video settings and the
 * inspector's categories. The blocks share one draw-list splitter, so one must close before the
 * next opens. The free camera block may drop the inspector's selection, so the selected object is
 * tested after it.
 */
#include "debug/DiagnosticsWindow.h"

#include "collision/shapes/ShapeSet.h"
#include "core/AppState.h"
#include "core/config/VideoSettings.h"
#include "debug/DebugUi.h"
#include "debug/FreeCamera.h"
#include "debug/ImGuiCompat.h"
#include "debug/Inspector.h"
#include "debug/PlayerReadout.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"

#include <imgui.h>

#include <array>
#include <cstring>

namespace Engine::Debug {
namespace {

const ImVec4 PausedColour{1.0f, 0.85f, 0.2f, 1.0f};
const ImVec4 RunningColour{0.3f, 1.0f, 0.35f, 1.0f};
const ImVec4 BlockBackground{0.0f, 0.0f, 0.0f, 0.78f};

constexpr ImGuiWindowFlags WindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

// The post-effect switches of the video settings, in the window's order.
struct PostEffectSwitch {
    const char* label;
    bool (*get)();
    void (*set)(bool);
};
// The array size must match the rows: a missing row would leave null function pointers that
// PostFxBlock calls. Labels double as ImGui ids inside the table, so they must differ.
constexpr std::array<PostEffectSwitch, 15> PostEffects = {{
    {"Pinch", Config::PinchEnabled, Config::SetPinchEnabled},
    {"Smart Blur", Config::SmartBlurEnabled, Config::SetSmartBlurEnabled},
    {"Color Diffusion", Config::ColorDiffusionEnabled, Config::SetColorDiffusionEnabled},
    {"Motion Smooth", Config::MotionSmoothEnabled, Config::SetMotionSmoothEnabled},
    {"Motion Blur", Config::MotionBlurEnabled, Config::SetMotionBlurEnabled},
    {"Halo Occlusion", Config::HaloOcclusionEnabled, Config::SetHaloOcclusionEnabled},
    {"Brightness", Config::BrightnessEffectEnabled, Config::SetBrightnessEffectEnabled},
    {"Color Burn", Config::ColorBurnEnabled, Config::SetColorBurnEnabled},
    {"Color Highlight", Config::ColorHighlightEnabled, Config::SetColorHighlightEnabled},
    {"VUzo", Config::VuzoEnabled, Config::SetVuzoEnabled},
    {"Viradoza", Config::PredatorEnabled, Config::SetPredatorEnabled},
    {"Heat Shimmering", Config::HeatShimmeringEnabled, Config::SetHeatShimmeringEnabled},
    {"Monochromatic", Config::MonochromaticEnabled, Config::SetMonochromaticEnabled},
    {"Overlay", Config::OverlayEnabled, Config::SetOverlayEnabled},
    {"Per-Pixel Lighting", Config::PerPixelLightingEnabled, Config::SetPerPixelLightingEnabled},
}};

// Indexed like InspectorState::categories and selectedKind, so the order here decides which switch
// each label drives.
constexpr std::array<const char*, InspectorCategoryCount> CategoryLabels = {
    "Geometry", "Triggers", "Lights", "FX", "NPC / Enemies"};

// The blocks share one splitter; the frame the Post-FX block was last drawn in.
ImDrawListSplitter blockSplitter;
// Starts at -2 because ImGui's frame count is not negative: frame - 1 is at least -1, so the first
// draw counts as a reappearance.
int postFxLastFrame = -2;

double D(float value) {
    return static_cast<double>(value);
}

// The separator is only recorded here; the block draws it on closing, once its width is known.
void Header(ImGuiCompat::Block& block, const char* title) {
    ImGui::TextUnformatted(title);
    block.Separator();
}

void GeneralBlock(const vur::ziz::GameObject* player) {
    ImGuiCompat::Block block("##GeneralBlock", blockSplitter);
    Header(block, "General");
    ImGui::Text("FPS: %.1f", D(ImGui::GetIO().Framerate));
    const vur::ziz::WorldContainer* home = player ? PlayerHomeWorld(*player) : nullptr;
    if (player && home) {
        // The length is bounded by the field's size, so a name that fills it without a terminator
        // is not read past its end.
        const std::size_t length = strnlen(home->name, sizeof home->name);
        ImGui::Text("Current ZIZ: %.*s (0x%08X)", static_cast<int>(length), home->name, home->worldKey);
    } else {
        ImGui::TextDisabled("Current ZIZ: unavailable");
    }
    ImGui::TextUnformatted("State:");
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
    if (Core::App().debugPaused)
        ImGui::TextColored(PausedColour, "Paused");
    else
        ImGui::TextColored(RunningColour, "Running");
}

void PlayerBlock(const vur::ziz::GameObject* player) {
    ImGuiCompat::Block block("##TovrinBlock", blockSplitter);
    Header(block, "Tovrin");
    if (!player) {
        ImGui::TextDisabled("Tovrin: unavailable");
        // The block's destructor closes the group and merges the splitter on this early return
        // too.
        return;
    }
    const auto& m = player->worldTransform.matrix.m;
    ImGui::Text("Position: %.3f  %.3f  %.3f", D(m[3][0]), D(m[3][1]), D(m[3][2]));
    const Math::Vec3 velocity = PlayerVelocity(*player);
    ImGui::Text("Velocity: %.3f  %.3f  %.3f", D(velocity.x), D(velocity.y), D(velocity.z));
    // The length of the velocity above, so (3, 4, 0) shows 5.000.
    ImGui::Text("Speed:    %.3f", D(Math::Length3(velocity)));
    const MainSphere sphere = MainSphereOf(*player);
    if (sphere.entry) {
        const Math::Vec3& centre = sphere.entry->Centre();
        ImGui::Text("Main sphere radius: %.3f", D(sphere.entry->Radius()));
        ImGui::Text("Main sphere center (local): %.3f  %.3f  %.3f", D(centre.x), D(centre.y), D(centre.z));
        ImGui::Text("Main sphere active: %s", sphere.active ? "Yes" : "No");
    } else {
        ImGui::TextDisabled("Main sphere: unavailable");
    }
    const vur::ziz::GameObject* partner = FirstContactPartner(World::Session().currentWorld, *player);
    if (!partner)
        ImGui::TextUnformatted("Collision GAO: none");
    else if (partner->name.empty())
        ImGui::Text("Collision GAO: <unnamed> (0x%08X)", partner->resourceKey);
    else
        ImGui::Text("Collision GAO: %s (0x%08X)", partner->name.c_str(), partner->resourceKey);
}

void CheatsBlock() {
    ImGuiCompat::Block block("##CheatsBlock", blockSplitter);
    Header(block, "Cheats");
    bool& oneHitKill = OneHitKill();
    // ImGui takes the id from the part after ###, so the button stays the same item when its text
    // changes. The text is picked before the click is handled and follows one frame later.
    if (ImGui::Button(oneHitKill ? "1 hit kill ON###OneHitKill" : "1 hit kill OFF###OneHitKill"))
        oneHitKill = !oneHitKill;
}

void PostFxBlock() {
    ImGuiCompat::Block block("##PostFxBlock", blockSplitter);
    const int frame = ImGui::GetFrameCount();
    // Shown again after a frame without it: the header starts closed.
    if (postFxLastFrame != frame - 1)
        ImGui::SetNextItemOpen(false, ImGuiCond_Always);
    // Recorded before the early returns, so a closed header also counts as drawn. Last drawn in
    // frame 200, the block keeps its state in frame 201 but starts closed in frame 350, as 200 is
    // not 349.
    postFxLastFrame = frame;
    if (!ImGui::CollapsingHeader("Post-FX"))
        return;
    // EndTable may only follow a BeginTable that returned true, hence the return here.
    if (!ImGui::BeginTable("##PostFxToggles", 2, ImGuiTableFlags_SizingFixedFit))
        return;
    for (const PostEffectSwitch& effect : PostEffects) {
        ImGui::TableNextColumn();
        // Read afresh for each draw and written only on a click, so a setting changed elsewhere
        // shows up here.
        bool on = effect.get();
        if (ImGui::Checkbox(effect.label, &on))
            effect.set(on);
    }
    ImGui::EndTable();
}

void FreeCameraBlock() {
    ImGuiCompat::Block block("##FreeCameraBlock", blockSplitter);
    Header(block, "Free Camera");
    const FreeCameraState& camera = FreeCamera();
    // Enabled alone is not enough: until a world is adopted, the camera matrix does not yet
    // describe a view of it.
    if (camera.enabled && camera.viewWorld) {
        const Math::Vec3 position = FreeCameraPosition();
        ImGui::Text("Free world cam: %.3f  %.3f  %.3f", D(position.x), D(position.y), D(position.z));
        ImGui::TextUnformatted("T: teleport Tovrin to camera");
    } else {
        ImGui::TextDisabled("Free world cam: unavailable");
    }
    SyncInspectorWorld(World::RenderedWorld());
    InspectorState& inspector = Inspector();
    if (inspector.selectedToken != 0 && ImGuiCompat::EscapePressed())
        DropInspectorSelection();
    ImGui::TextUnformatted("GAO Inspector");
    bool changed = false;
    for (std::size_t i = 0; i < CategoryLabels.size(); ++i) {
        if (i > 0)
            ImGui::SameLine();
        // The |= evaluates the checkbox even when changed is already true; a short-circuiting ||
        // would leave out the boxes after the one clicked.
        changed |= ImGui::Checkbox(CategoryLabels[i], &inspector.categories[i]);
    }
    // The range test on selectedKind guards the array access after it. With a selected object of
    // kind 2, unticking Lights drops the selection, while unticking FX keeps it.
    if (changed && inspector.selectedToken != 0 && inspector.selectedKind < InspectorCategoryCount &&
        !inspector.categories[inspector.selectedKind])
        DropInspectorSelection();
}

void SelectedObjectBlock() {
    ImGuiCompat::Block block("##SelectedGaoBlock", blockSplitter);
    DrawSelectedObjectDetails();
}

} // namespace

void DrawDiagnosticsWindow() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float corner = 2.0f * style.WindowPadding.x;
    // Set on each draw, so the window cannot be dragged away although the flags do not forbid
    // moving. A window padding of 8 puts it 16 pixels from the left and top edges.
    ImGui::SetNextWindowPos(ImVec2(corner, corner), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.0f);
    const bool paused = Core::App().debugPaused;
    // While the game runs the overlay never takes the mouse from it.
    const ImGuiWindowFlags flags = WindowFlags | (paused ? 0 : ImGuiWindowFlags_NoMouseInputs);
    // ImGui wants End after Begin even when Begin returns false.
    if (!ImGui::Begin("##TessaloyDiagnostics", nullptr, flags)) {
        ImGui::End();
        return;
    }
    // Block's destructor reads this colour and the rounding below, so both must stay pushed until
    // the last block has closed.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, BlockBackground);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    const vur::ziz::GameObject* player = PlayerObject();
    GeneralBlock(player);
    ImGui::Spacing();
    PlayerBlock(player);
    if (paused) {
        ImGui::Spacing();
        CheatsBlock();
        ImGui::Spacing();
        PostFxBlock();
        ImGui::Spacing();
        FreeCameraBlock();
        if (SelectedObject()) {
            ImGui::Spacing();
            SelectedObjectBlock();
        }
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    ImGui::End();
}

} // namespace Engine::Debug
