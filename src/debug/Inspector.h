// The object inspector's state and its frame hooks. While the game is debug-paused with the free camera on,
// the inspector marks the game objects of the rendered world by category (five switches in the
// diagnostics window), lets the developer hover and select one and shows its details.
//
// The selection and the hovered object are kept as object tokens (never reused in a process), so an object
// freed while selected can never be mistaken for a new one at the same address; the entries and labels
// hold plain pointers because they are rebuilt every frame from the world's lists.
//
// The category tests, labels, picking, outlines and details live in debug/inspector/. Main thread only.
#pragma once

#include "core/math/Vector.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Debug {

struct DebugGeometry;

// The categories, in the order of the diagnostics window's switches; also the kinds of entries and labels.
enum InspectorKind : std::uint8_t {
    InspectGeometry = 0,
    InspectTrigger = 1,
    InspectLight = 2,
    InspectFx = 3,
    InspectNpc = 4,
};
inline constexpr std::size_t InspectorCategoryCount = 5;

// A listed object with the 8 corners of its bounding box in world space: corner i has the box's maximum x
// when bit 0 of i is set, maximum y for bit 1 and maximum z for bit 2.
struct InspectorEntry {
    vur::ziz::GameObject* object = nullptr;
    std::uint8_t kind = InspectGeometry;
    std::array<Math::Vec3, 8> corners{};
};

// A screen label of an object: where it projects (pixels), its distance from the camera, whether the
// camera is inside it (triggers), and whether it projects onto the screen and is drawn.
struct InspectorLabel {
    vur::ziz::GameObject* object = nullptr;
    std::uint8_t kind = InspectGeometry;
    float screenX = 0.0f;
    float screenY = 0.0f;
    float distance = 0.0f;
    bool inside = false;
    bool onScreen = false;
    bool shown = false;
};

struct InspectorState {
    // Geometry, Triggers, Lights, FX, NPC / Enemies: all off at start and after shutdown.
    std::array<bool, InspectorCategoryCount> categories{};
    // The world the lists were built for.
    vur::ziz::WorldContainer* inspectedWorld = nullptr;
    // The selected object's token (0: none) and kind; the object under the mouse this frame (0: none).
    std::uint32_t selectedToken = 0;
    std::uint8_t selectedKind = InspectGeometry;
    std::uint32_t hoveredToken = 0;
    std::vector<InspectorEntry> entries;
    std::vector<InspectorLabel> labels;
};

InspectorState& Inspector();

// Whether any category switch is on.
bool AnyInspectorCategory();
// The selected object while its token resolves to a live object; null otherwise.
vur::ziz::GameObject* SelectedObject();
void DropInspectorSelection();
// Drops the world, the selection, the hovered object, the entries and the labels (the end of the debug
// pause); the category switches stay.
void DropInspectorWorld();
// A world that goes away: the inspector forgets it (with everything built for it).
void ForgetInspectorWorld(const vur::ziz::WorldContainer* world);
// Everything back to its start: switches off, no world, no selection, lists freed (shutdown).
void ResetInspector();

// A world other than the inspected one becomes the inspected world, dropping the selection, the hovered
// object, the entries and the labels. For the same world, the selection is dropped when its token no
// longer resolves to a live object or the object left the world's object list.
void SyncInspectorWorld(vur::ziz::WorldContainer* world);

// The frame step, while the overlay is shown and the game debug-paused (debug/inspector/FrameStep.cpp):
// empties the lists and the debug geometry; while the free camera drives a world and a category is on, it
// synchronises with the rendered world, classifies the world's objects into entries and labels, keeps the
// label limits, picks the object under the mouse (a left click selects it, or drops the selection over
// nothing), draws the labels, stores the view (the rendered world's interpolated camera, effective field
// of view and viewport) and adds the selected and hovered objects' outlines to the debug geometry.
void UpdateObjectInspector(DebugGeometry& view);
// The content of the diagnostics window's "##SelectedGaoBlock" block (debug/inspector/Details.cpp).
void DrawSelectedObjectDetails();

} // namespace Engine::Debug
