/*
 * Rebuilds the inspector's entries and labels for a paused world seen through the free camera,
 * then works out hover and selection from the mouse. UpdateObjectInspector drives the order:
 * classify objects, sort and limit labels, pick, draw labels, add outlines. Picking reads the
 * shown flags and drawing reads the hovered and selected tokens, so each of these steps depends on
 * earlier ones. The lists hold raw object pointers and are cleared at the start of each update,
 * while hover and selection are stored as tokens and resolved when needed.
 */
#include "debug/inspector/FrameStep.h"

#include "ai/machine/ValueTypes.h"
#include "core/AppState.h"
#include "core/Window.h"
#include "core/platform/Mouse.h"
#include "debug/DebugGeometry.h"
#include "debug/FreeCamera.h"
#include "debug/Inspector.h"
#include "debug/inspector/Categories.h"
#include "debug/inspector/EffectKinds.h"
#include "debug/inspector/Labels.h"
#include "debug/inspector/ObjectBounds.h"
#include "debug/inspector/Outlines.h"
#include "debug/inspector/RayTests.h"
#include "render/CameraView.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewProjection.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Debug {
namespace {

using vur::ziz::GameObject;

constexpr float MinimumFieldOfView = 0.001f;
// Makes the pick circle larger than the diamond: a half-size of 10 gives a radius of 18.
constexpr float LabelPickScale = 1.8f;

// One static instance serves all calls, so its contents last until the next Build or until
// ReleaseInspectorScratch replaces it.
CategoryScratch& Scratch() {
    static CategoryScratch scratch;
    return scratch;
}

void AddLabel(InspectorState& inspector, const ScreenView& view, GameObject* object, std::uint8_t kind,
              const Math::Vec3& point, float distance, bool inside = false) {
    // A NaN distance would break the strict ordering std::sort needs in MarkShownLabels. This also
    // drops triggers whose box is degenerate, for which PointToBoxDistance returns infinity.
    if (!std::isfinite(distance))
        return;
    InspectorLabel label;
    label.object = object;
    label.kind = kind;
    label.distance = distance;
    label.inside = inside;
    // A point that does not project is still added; MarkShownLabels keeps it hidden and does not
    // count it against the limits.
    label.onScreen = ProjectToScreen(view, point, label.screenX, label.screenY);
    inspector.labels.push_back(label);
}

// What the mouse points at this frame.
struct Pick {
    // Null means nothing was hit, and kind is then not read.
    GameObject* object = nullptr;
    std::uint8_t kind = InspectGeometry;
};

// Finds the shown label nearest the mouse, using squared distances. Labels hidden by the limits
// cannot be picked.
Pick PickLabel(const InspectorState& inspector, const ImVec2& mouse) {
    const float radius = LabelSize() * LabelPickScale;
    float best = radius * radius;
    float bestDistance = 0.0f;
    const InspectorLabel* found = nullptr;
    for (const InspectorLabel& label : inspector.labels) {
        if (!label.shown)
            continue;
        const float dx = label.screenX - mouse.x;
        const float dy = label.screenY - mouse.y;
        const float squared = dx * dx + dy * dy;
        if (squared > radius * radius)
            continue;
        // The first label in range is taken outright, since one near the rim would fail both
        // comparisons with the starting values. After that, labels within 1 of the best squared
        // distance count as level and the one nearer the camera wins: 100 at distance 50 loses to
        // 100.5 at distance 20.
        const bool better = !found ? true
                                   : squared < best - 1.0f ||
                                         (std::fabs(squared - best) <= 1.0f && label.distance < bestDistance);
        if (better) {
            found = &label;
            best = squared;
            bestDistance = label.distance;
        }
    }
    return found ? Pick{found->object, found->kind} : Pick{};
}

// Finds the nearest geometry and the nearest NPC separately, then compares them. Lights and
// triggers are not tested here, so they can be picked only through their labels.
Pick PickByRay(const InspectorState& inspector, const Ray& ray) {
    constexpr float None = std::numeric_limits<float>::infinity();
    float geometryDistance = None;
    const InspectorEntry* geometry = nullptr;
    float npcDistance = None;
    const InspectorEntry* npc = nullptr;
    for (const InspectorEntry& entry : inspector.entries) {
        if (entry.kind == InspectGeometry && inspector.categories[InspectGeometry]) {
            // The box is only a cheap filter before the mesh test; its distance plays no part in
            // the choice.
            float boxDistance = 0.0f;
            if (!RayHitsBox(ray, entry.corners, boxDistance))
                continue;
            const Resource::MeshRecord* mesh = CurrentMesh(*entry.object);
            // The entry is taken whenever this returns true, so the loop relies on RayHitsMesh
            // accepting only hits nearer than geometryDistance and storing the new distance there.
            if (mesh && RayHitsMesh(ray, *entry.object, *mesh, geometryDistance))
                geometry = &entry;
        } else if (entry.kind == InspectNpc && inspector.categories[InspectNpc]) {
            float distance = 0.0f;
            if (RayHitsVolume(ray, *entry.object, entry.corners, distance) && distance < npcDistance) {
                npcDistance = distance;
                npc = &entry;
            }
        }
    }
    // At equal distances the NPC wins over the geometry.
    if (npc && (!geometry || npcDistance <= geometryDistance))
        return {npc->object, npc->kind};
    if (geometry)
        return {geometry->object, geometry->kind};
    return {};
}

// The mouse is in the display, not over an ImGui window and not looking around.
bool MouseCanPick(const ImVec2& mouse) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    // ImGui reports a missing mouse as a large negative position, which the tests against 0
    // reject.
    if (!std::isfinite(mouse.x) || !std::isfinite(mouse.y) || mouse.x < 0.0f || mouse.y < 0.0f ||
        mouse.x >= display.x || mouse.y >= display.y)
        return false;
    SDL_Window* window = Platform::MainWindow();
    if (window && Platform::RelativeMouseMode(window))
        return false;
    return !ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow);
}

void PickAndSelect(InspectorState& inspector, const ScreenView& view) {
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    if (!MouseCanPick(mouse))
        return;
    Pick picked = PickLabel(inspector, mouse);
    Ray ray;
    // The ray is cast only when no label is under the mouse, so a label wins over whatever
    // geometry lies in front of its object.
    if (!picked.object && PickRayDirection(view, mouse.x, mouse.y, ray.direction)) {
        ray.origin = view.position;
        picked = PickByRay(inspector, ray);
    }
    if (picked.object)
        inspector.hoveredToken = World::Objects::TokenOf(picked.object);
    // Hover has already been updated at this point; only a click changes the selection.
    if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        return;
    if (picked.object) {
        inspector.selectedToken = World::Objects::TokenOf(picked.object);
        inspector.selectedKind = picked.kind;
    } else {
        // A click on empty space clears the selection. A click on an ImGui window does not,
        // because MouseCanPick has already ended the step.
        DropInspectorSelection();
    }
}

// Works from entries, so an object listed only through its FX label gets no outline. An object
// both selected and hovered is outlined as selected.
void AddOutlines(const InspectorState& inspector, DebugGeometry& geometry) {
    const GameObject* selected = SelectedObject();
    const GameObject* hovered =
        inspector.hoveredToken ? World::Objects::LiveFromToken(inspector.hoveredToken) : nullptr;
    if (!selected && !hovered)
        return;
    for (const InspectorEntry& entry : inspector.entries)
        if (entry.object && (entry.object == selected || entry.object == hovered))
            AddEntryOutline(geometry, entry, entry.object == selected);
}

} // namespace

// Classifies the candidates, giving an object at most one entry but up to two labels, such as an
// FX label and a light label. Build must run first because the candidates and the kind tests come
// from the scratch lists.
bool ListInspectorObjects(const vur::ziz::WorldContainer& world, const ScreenView& view,
                          const GameObject* selected) {
    InspectorState& inspector = Inspector();
    const auto& on = inspector.categories;
    CategoryScratch& scratch = Scratch();
    scratch.Build(world);
    const GameObject* player = World::Objects::LiveFromToken(AI::Designated.slot[0]);
    const GameObject* second = World::Objects::LiveFromToken(AI::Designated.slot[1]);
    bool selectedListed = false;
    for (GameObject* object : scratch.Candidates()) {
        const Math::Vec3 position = object->worldTransform.matrix.Translation();
        // Tested before the two designated objects are skipped, so those can still appear as
        // effects.
        if (on[InspectFx] && EffectKinds(*object) != 0) {
            AddLabel(inspector, view, object, InspectFx, position, Math::Length3(position - view.position));
            selectedListed |= object == selected;
        }
        if (object == player || object == second)
            continue;
        std::uint8_t kind = InspectGeometry;
        // An NPC or a light whose category is off is skipped here and does not fall through to
        // geometry or trigger. Geometry differs: with its category off, the object can still be
        // listed as a trigger.
        if (scratch.IsNpc(*object)) {
            if (!on[InspectNpc])
                continue;
            kind = InspectNpc;
        } else if (scratch.IsLight(object)) {
            if (!on[InspectLight])
                continue;
            kind = InspectLight;
        } else if (on[InspectGeometry] && scratch.IsGeometry(*object)) {
            kind = InspectGeometry;
        } else if (on[InspectTrigger] && scratch.IsTrigger(*object)) {
            kind = InspectTrigger;
        } else {
            continue;
        }
        BoxCorners corners;
        const bool valid = ObjectBoundsCorners(*object, corners);
        // A light needs only its position, so it keeps its label without usable bounds. The other
        // kinds are dropped, which guarantees the trigger branch below valid corners.
        if (!valid && kind != InspectLight)
            continue;
        if (valid)
            inspector.entries.push_back({object, kind, corners});
        // Geometry and NPCs get an entry but no label of their own; they are picked by ray.
        if (kind == InspectTrigger) {
            bool inside = false;
            const float distance = TriggerDistance(*object, corners, view.position, inside);
            AddLabel(inspector, view, object, kind, BoxCentre(corners), distance, inside);
        } else if (kind == InspectLight) {
            AddLabel(inspector, view, object, kind, position, Math::Length3(position - view.position));
        }
        selectedListed |= object == selected;
    }
    return selectedListed;
}

void MarkShownLabels(const GameObject* selected) {
    std::vector<InspectorLabel>& labels = Inspector().labels;
    // std::sort does not keep equal elements in order, so the resource key settles labels at the
    // same distance. The comparison reads through the object pointers, so they must not be null.
    std::sort(labels.begin(), labels.end(), [](const InspectorLabel& a, const InspectorLabel& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.object->resourceKey < b.object->resourceKey;
    });
    std::size_t lights = 0;
    std::size_t others = 0;
    for (InspectorLabel& label : labels) {
        label.shown = false;
        if (!label.onScreen)
            continue;
        // These labels skip the limits and use up no place in them.
        if (label.kind == InspectFx || label.object == selected) {
            label.shown = true;
            continue;
        }
        // Because the list is sorted, the limits keep the nearest labels: of 40 triggers on screen
        // the first 32 are shown, leaving aside a selected one.
        std::size_t& shown = label.kind == InspectLight ? lights : others;
        const std::size_t limit = label.kind == InspectLight ? ShownLightLabels : ShownOtherLabels;
        if (shown < limit) {
            label.shown = true;
            ++shown;
        }
    }
}

void ReleaseInspectorScratch() {
    // The static object itself remains, so a later ListInspectorObjects call can fill it again.
    Scratch() = CategoryScratch{};
}

// The outputs are cleared before the early returns, so a frame that stops early leaves no old
// outlines, labels or hover behind, and its view size stays 0.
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
    // Runs before the null test, so a change to no world is passed on as well.
    SyncInspectorWorld(world);
    const World::ViewProjection* projection = World::InitialisedViewProjection();
    if (!world || !projection || projection->width == 0 || projection->height == 0)
        return;
    const float fov = world->EffectiveFov();
    if (!std::isfinite(fov) || fov <= MinimumFieldOfView)
        return;
    const Math::Matrix4 cameraMatrix = Render::InterpolatedCamera(*world).viewMatrix;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ScreenView screen =
        MakeScreenView(cameraMatrix, fov, projection->width, projection->height, display.x, display.y);

    const GameObject* selected = SelectedObject();
    // A selected object that was not listed, for instance because its category was switched off,
    // loses its selection. The local pointer is cleared too, so that MarkShownLabels does not go
    // on using it.
    if (!ListInspectorObjects(*world, screen, selected) && selected) {
        DropInspectorSelection();
        selected = nullptr;
    }
    MarkShownLabels(selected);
    // Comes after the shown flags are set, because PickLabel reads them, and before drawing, so a
    // new hover or click shows in the same frame.
    PickAndSelect(inspector, screen);
    DrawInspectorLabels();
    // The same camera matrix and field of view produced the label positions, which keeps outlines
    // and labels in line.
    view.camera = cameraMatrix;
    view.fieldOfView = fov;
    view.width = projection->width;
    view.height = projection->height;
    AddOutlines(inspector, view);
}

} // namespace Engine::Debug
