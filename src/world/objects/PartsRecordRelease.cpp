/*
 * Gives up an object's use of its parts record. When the last user is a part object, the rest of
 * its group is destroyed too, and the record itself goes after that, since the group list is read
 * from it.
 */
#include "resources/GameResourceLoader.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"

namespace vur::ziz {

void GameObject::ReleasePartsRecord() {
    namespace Objects = Engine::World::Objects;
    PartsRecord* record = resourceSlots.partsRecord;
    if (!record)
        return;
    const bool last = --record->useCount == 0;
    if (last && (flagWord & ObjectFlags::PartObject) && !record->Objects().empty()) {
        // The last part to let go destroys the other parts of its group, up to the first object that
        // is not a part.
        Objects::BeginDeferral();
        {
            Engine::World::BulkDestruction bulk;
            // The loop walks its own copy of the list, so destroying a part cannot disturb the
            // iteration.
            const std::vector<GameObject*> parts = record->Objects();
            for (GameObject* part : parts) {
                // A listed object may already be gone, so liveness is checked before its flags are
                // read.
                if (!Objects::LivePointer(part))
                    continue;
                if (!(part->flagWord & ObjectFlags::PartObject))
                    break;
                if (part == this)
                    continue;
                Engine::World::RemoveFromWorlds(part);
                Engine::World::DestroyObject(part, 0);
            }
        }
        Objects::EndDeferral();
    }
    if (last)
        Engine::Resource::DestroyLoadedRecord(Engine::Resource::GameResourceLoader::Instance(), record);
    // Clearing the pointer makes a second call return at the null test, so one object lowers the
    // count only once.
    resourceSlots.partsRecord = nullptr;
    flagWord &= ~ObjectFlags::PartsRecord;
}

} // namespace vur::ziz
