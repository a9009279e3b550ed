/*
 * Returns a world container to an empty state and gives its lists the room they need for the next
 * load. Each reset drops the objects and contacts and replaces the view; a full one also empties
 * the listed objects, the draw list and the category lists, and resets the broad phase. Clearing
 * keeps capacity, so a container that is reset again mostly reuses its memory. Streaming zones are
 * outside the reset and are freed by their own call.
 */
#include "world/containers/ContainerReset.h"

#include "debug/DebugTools.h"
#include "world/containers/WorldContainer.h"
#include "world/view/ViewProjection.h"

#include <algorithm>
#include <cstring>

namespace vur::ziz {
namespace {

constexpr std::size_t ListedReserve = 1000;
constexpr std::size_t ContactReserve = 100;

// Clearing leaves the capacity alone, so the reservation allocates only when the list has never
// been this large.
void Reserve(ObjectList& list, std::size_t capacity) {
    list.clear();
    if (list.capacity() < capacity)
        list.reserve(capacity);
}

} // namespace

void WorldContainer::Reset(std::uint32_t capacity, bool full) {
    Engine::Debug::ForgetWorld(this);
    objects.clear();
    objects.reserve(capacity);
    if (full) {
        Reserve(listedObjects, ListedReserve);
        drawList.clear();
        lightList.reserve(100);
        flag40List.reserve(100);
        modifierDrawList.reserve(50);
        particleDrawList.reserve(10);
        ClearContacts();
        contacts.reserve(ContactReserve);
        smallScratch.fill(0);
    }
    ClearContacts();
    ViewBlock fresh;
    // AssignView empties the frame entries of its source, which is why a named block is passed and
    // not the container's own data.
    AssignView(view, fresh);
    view.projection = Engine::World::InitialisedViewProjection();
    objectsChanged = 1;
    navigationGrids = nullptr;
    if (full) {
        ReserveLists();
        Engine::World::Broadphase::Reset(broadphase);
    }
}

void WorldContainer::ReserveLists() {
    for (ObjectList* list : {&animatedList, &dynamicsList, &aiList, &triangleSetList, &shapeList, &shapeListB,
                             &modelList, &attachedList})
        Reserve(*list, 500);
    Reserve(partAttachedList, 32);
    Reserve(modifierListA, 150);
    Reserve(modifierListB, 32);
}

void WorldContainer::ReleaseStreamingZones() {
    for (auto& zone : streamingZones)
        if (zone) {
            // Swapping with a temporary gives the memory back, which clear() would not do.
            std::vector<std::uint32_t>().swap(zone->objects);
            zone.reset();
        }
    std::vector<std::unique_ptr<Engine::World::Streaming::StreamingZone>>().swap(streamingZones);
}

void WorldContainer::ClearContacts() {
    contacts.clear();
    resolveList.clear();
}

void WorldContainer::AssignView(ViewBlock& target, ViewBlock& source) {
    // Without this test, a self-assignment would clear the frame entries it had just moved onto
    // themselves.
    if (&target == &source)
        return;
    target.viewMatrix = source.viewMatrix;
    target.cameraObject = source.cameraObject;
    target.projection = source.projection;
    target.fov = source.fov;
    target.fovOverride = source.fovOverride;
    target.fovOverrideOn = source.fovOverrideOn;
    target.viewOverride = source.viewOverride;
    for (int i = 0; i < 2; ++i) {
        ViewFrame& to = target.frames[i];
        ViewFrame& from = source.frames[i];
        to.transform = from.transform;
        std::memcpy(to.position, from.position, sizeof to.position);
        std::memcpy(to.rows, from.rows, sizeof to.rows);
        // The entries are moved, not copied, and the source list is then cleared so that its state
        // is defined.
        to.entries = std::move(from.entries);
        from.entries.clear();
        to.marks = from.marks;
        std::memcpy(to.values, from.values, sizeof to.values);
    }
    std::memcpy(target.vectors, source.vectors, sizeof target.vectors);
    std::memcpy(target.values, source.values, sizeof target.values);
}

void WorldContainer::SetName(const char* text) {
    // Zeroing the whole array and copying at most one character less than its size keeps the name
    // terminated; a longer text is cut and null gives an empty name.
    std::memset(name, 0, sizeof name);
    if (text)
        std::strncpy(name, text, sizeof name - 1);
}

} // namespace vur::ziz
