#include "debug/Inspector.h"

#include "core/AppState.h"
#include "debug/DebugGeometry.h"
#include "debug/FreeCamera.h"
#include "render/CameraView.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace Engine::Debug {
namespace {

constexpr float MinFieldOfView = 0.001f;

const char* const KindNames[] = {"Geometry", "Trigger", "Light", "FX", "NPC / Enemy"};

bool InObjectList(const vur::ziz::WorldContainer& world, const vur::ziz::GameObject* object) {
    return std::any_of(world.objects.begin(), world.objects.end(), [object](const vur::ziz::ObjectEntry& entry) {
        return entry.IsValid() && entry.object == object;
    });
}

void DropWorldLists(InspectorState& inspector) {
    inspector.selectedToken = 0;
    inspector.hoveredToken = 0;
    inspector.entries.clear();
    inspector.labels.clear();
}

} // namespace

InspectorState& Inspector() {
    static InspectorState state;
    return state;
}

bool AnyInspectorCategory() {
    const auto& categories = Inspector().categories;
    return std::any_of(categories.begin(), categories.end(), [](bool on) { return on; });
}

vur::ziz::GameObject* SelectedObject() {
    const std::uint32_t token = Inspector().selectedToken;
    return token ? World::Objects::LiveFromToken(token) : nullptr;
}

void DropInspectorSelection() {
    Inspector().selectedToken = 0;
}

void DropInspectorWorld() {
    InspectorState& inspector = Inspector();
    inspector.inspectedWorld = nullptr;
    DropWorldLists(inspector);
}

void ForgetInspectorWorld(const vur::ziz::WorldContainer* world) {
    if (world && Inspector().inspectedWorld == world)
        DropInspectorWorld();
}

void ResetInspector() {
    Inspector() = InspectorState{};
}

void SyncInspectorWorld(vur::ziz::WorldContainer* world) {
    InspectorState& inspector = Inspector();
    if (world != inspector.inspectedWorld) {
        inspector.inspectedWorld = world;
        DropWorldLists(inspector);
        return;
    }
    if (inspector.selectedToken == 0)
        return;
    const vur::ziz::GameObject* selected = SelectedObject();
    if (!selected || !world || !InObjectList(*world, selected))
        inspector.selectedToken = 0;
}

void UpdateObjectInspector(DebugGeometry& view) {
    InspectorState& inspector = Inspector();
    view.triangles.clear();
    view.lines.clear();
    view.width = 0;
    view.height = 0;
    inspector.entries.clear();
    inspector.labels.clear();
    inspector.hoveredToken = 0;
    const FreeCameraState& camera = FreeCamera();
    if (!Core::App().debugPaused || !camera.enabled || !camera.viewWorld || !AnyInspectorCategory())
        return;
    vur::ziz::WorldContainer* world = World::RenderedWorld();
    SyncInspectorWorld(world);
    const World::ViewProjection* projection = World::InitialisedViewProjection();
    if (!world || !projection || projection->width == 0 || projection->height == 0)
        return;
    const float fov = world->EffectiveFov();
    if (!std::isfinite(fov) || fov <= MinFieldOfView)
        return;
    view.camera = Render::InterpolatedCamera(*world).viewMatrix;
    view.fieldOfView = fov;
    view.width = projection->width;
    view.height = projection->height;
}

void DrawSelectedObjectDetails() {
    const InspectorState& inspector = Inspector();
    const vur::ziz::GameObject* object = SelectedObject();
    if (!object)
        return;
    ImGui::TextUnformatted("Selected GAO");
    ImGui::Separator();
    ImGui::Text("Name: %s (0x%08X)", object->name.c_str(), object->resourceKey);
    const char* kind = inspector.selectedKind < std::size(KindNames) ? KindNames[inspector.selectedKind] : "Unknown";
    ImGui::Text("Type: %s", kind);
    const auto& m = object->worldTransform.matrix.m;
    ImGui::Text("Position: %.3f  %.3f  %.3f", static_cast<double>(m[3][0]), static_cast<double>(m[3][1]),
                static_cast<double>(m[3][2]));
}

} // namespace Engine::Debug
