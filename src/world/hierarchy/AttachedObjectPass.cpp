/*
 * Each turn of the loop updates one object, the highest ancestor still due above the current
 * entry, and marks it done.
 */
#include "world/hierarchy/AttachedObjectPass.h"

#include "world/hierarchy/ParentWalk.h"
#include "world/objects/GameObject.h"

namespace Engine::World {

void UpdateAttachedObjects(vur::ziz::WorldContainer& world) {
    const std::uint8_t due = world.attachedToggle;
    // Flipping the meaning of the byte saves resetting every object before the next pass.
    const std::uint8_t done = due ? 0 : 1;
    vur::ziz::ObjectList& list = world.attachedList;
    for (std::size_t i = 0; i < list.size();) {
        const vur::ziz::ObjectEntry entry = list[i];
        if (!entry.IsValid() || !entry.object->state.active || entry.object->bytes.toggle != due) {
            ++i;
            continue;
        }
        // Climb to the highest ancestor still due; a parent met twice ends the climb.
        ParentWalk walk;
        vur::ziz::GameObject* current = entry.object;
        walk.Visit(current);
        while (current->hierarchyFlag && current->attachParent &&
               current->attachParent->bytes.toggle == due && walk.Visit(current->attachParent))
            current = current->attachParent;
        current->bytes.toggle = done;
        current->UpdateAttachedTransform();
        // The index stays put until the entry itself was updated: for C under B under A, all due,
        // three turns update A, B and C. Each turn leaves one object fewer due, so the repeats
        // end.
        if (current == entry.object)
            ++i;
    }
    world.attachedToggle = done;
}

} // namespace Engine::World
