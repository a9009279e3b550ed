/*
 * Turns the 32-bit values that scripts hold into objects, reference records and element bytes.
 * Object lookups ask the registry first and then the loaded resources. Element lookups go through
 * ResolveResourceRef and then narrow a list to one entry. The pointers returned are borrowed.
 */
#include "ai/objects/ObjectLookups.h"

#include "ai/code/LoadedResources.h"
#include "ai/machine/Registers.h"
#include "core/AppState.h"
#include "render/ObjectVisual.h"
#include "render/ReferenceRecord.h"
#include "resources/GameResourceLoader.h"
#include "world/objects/ObjectRegistry.h"

#include <memory>

namespace Engine::AI {
namespace {

using vur::ziz::GameObject;
namespace Objects = World::Objects;

constexpr std::uint32_t KeyThreshold = 0x1000000;

} // namespace

GameObject* ObjectFromToken(std::uint32_t value) {
    if (GameObject* object = Objects::FromToken(value))
        return object;
    // Reached only when the value is no registered token, so a token wins over an equal resource
    // key.
    if (!Resource::GameResourceLoader::Instance() || value == 0)
        return nullptr;
    // The loaded object of a key counts only when it is a registered object.
    auto* loaded = static_cast<GameObject*>(LoadedResource(value));
    return Objects::TokenOf(loaded) != 0 ? loaded : nullptr;
}

std::uint32_t RunningObjectToken() {
    return Objects::TokenOf(Regs.currentObject);
}

bool LiveUnderToken(std::uint32_t token) {
    return Objects::LiveFromToken(token) != nullptr;
}

Render::ReferenceRecord* ResolveResourceRef(GameObject* object, std::uint32_t reference) {
    if (reference >= KeyThreshold) {
        void* loaded = LoadedResource(reference);
        return Render::IsReferenceRecord(loaded) ? static_cast<Render::ReferenceRecord*>(loaded) : nullptr;
    }
    // The registry is asked before the object is dereferenced, and the shared pointer holds the
    // object while its visual is read.
    const std::shared_ptr<GameObject> keep = Objects::SharedFromPointer(object);
    if (!keep || !(object->flagWord & vur::ziz::ObjectFlags::Visual) || !object->visual ||
        !object->visual->referenceRecord)
        return nullptr;
    Render::ReferenceRecord* record = object->visual->referenceRecord;
    if (record->kind != Render::ReferenceListKind)
        return record;
    // An empty list must leave here, as the modulo below would divide by zero. With 4 entries,
    // reference 6 picks entry 6 % 4 = 2.
    if (record->list.empty())
        return nullptr;
    return record->list[reference % record->list.size()];
}

std::uint8_t* ResourceRefElement(GameObject* object, std::uint32_t reference, std::int32_t subIndex,
                                 std::int32_t elementIndex) {
    Render::ReferenceRecord* record = ResolveResourceRef(object, reference);
    if (!record || elementIndex < 0)
        return nullptr;
    // subIndex counts only while the record is still a list, as when a key names one; a small
    // number has already picked its entry.
    if (record->kind == Render::ReferenceListKind) {
        if (record->list.empty() || subIndex < 0)
            return nullptr;
        auto entry = static_cast<std::size_t>(subIndex);
        // With 3 entries, subIndex 5 becomes entry 2 in game 2 and gives null in the others.
        if (entry >= record->list.size()) {
            if (Core::CurrentGame() != 2)
                return nullptr;
            entry = record->list.size() - 1;
        }
        record = record->list[entry];
        if (!record)
            return nullptr;
    }
    // Only one list level is followed, so an entry that is itself a list fails this kind test.
    if (record->kind != Render::ReferenceElementsKind ||
        static_cast<std::size_t>(elementIndex) >= record->elements.size())
        return nullptr;
    return record->elements[static_cast<std::size_t>(elementIndex)].data();
}

} // namespace Engine::AI
