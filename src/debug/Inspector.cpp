/*
 * Holds the process's single inspector state and decides when its contents are stale. The
 * selection is a token that SelectedObject resolves again on each call, so a freed object reads as
 * null. SyncInspectorWorld compares worlds first: a change empties everything built for the old
 * one, and only an unchanged world has its selection checked.
 */
#include "debug/Inspector.h"

#include "debug/inspector/FrameStep.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::Debug {
namespace {

bool InObjectList(const vur::ziz::WorldContainer& world, const vur::ziz::GameObject* object) {
    return std::any_of(
        world.objects.begin(), world.objects.end(),
        [object](const vur::ziz::ObjectEntry& entry) { return entry.IsValid() && entry.object == object; });
}

// Leaves selectedKind alone, since it means nothing while the token is 0.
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
    // Without the null test, a null argument would match an inspector that has no world.
    if (world && Inspector().inspectedWorld == world)
        DropInspectorWorld();
}

void ResetInspector() {
    Inspector() = InspectorState{};
    ReleaseInspectorScratch();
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
    // A live token is not enough: the object may still exist but have left this world's list.
    if (!selected || !world || !InObjectList(*world, selected))
        inspector.selectedToken = 0;
}

} // namespace Engine::Debug
