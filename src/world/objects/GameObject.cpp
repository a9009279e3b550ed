/*
 * Tears down a game object together with its optional records, and splits its query flags into
 * bytes and joins them again. The destructor passes the visual, slot and handle records to the
 * free functions at the end, which accept null, so an object lacking a part takes the same path.
 * Flag changes also use the visual's release, so it must work on an object that lives on.
 */
#include "world/objects/GameObject.h"

#include "ai/objects/MessageInbox.h"
#include "core/AppState.h"
#include "fx/Particles.h"
#include "render/ObjectVisual.h"
#include "render/scene/AmbientLight.h"
#include "render/scene/LightingCallbacks.h"
#include "resources/textures/Registry.h"
#include "world/components/framework/Modifier.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/GraphicTrees.h"

#include <bit>

namespace vur::ziz {
namespace {

constexpr std::uint32_t QueryBit2 = 0x4;
constexpr std::uint32_t QueryBit4 = 0x10;

bool KeepsQueryBit4() {
    return Engine::Core::CurrentGame() == 2;
}

template <class T> void Free(std::vector<T>& list) {
    std::vector<T>().swap(list);
}

} // namespace

// Lists of object pointers, such as contacts and parts, only lose their storage, because the
// registry owns the objects. The per-animation visuals are deleted before their list is freed.
GameObject::~GameObject() {
    Free(contacts);

    Engine::Render::ReleaseObjectLighting(this);
    Engine::Render::ReleaseAmbientState(this);

    Engine::World::DestroyHandleRecord(handleRecord);
    handleRecord = nullptr;

    for (Engine::World::Components::Modifier* modifier : modifiers)
        Engine::World::Components::DestroyModifierRecord(modifier);
    Free(modifiers);

    delete resourceSlots.inbox;
    resourceSlots.inbox = nullptr;

    Engine::World::DeleteObjectSlotRefs(slotRefs);
    slotRefs = nullptr;

    for (Engine::Render::ObjectVisual* perAnimation : animation.animationVisuals)
        Engine::World::DeleteObjectVisual(perAnimation);
    Free(animation.animationVisuals);

    Free(animation.savedPartList.parts);
    Free(animation.partList.parts);
    Free(animation.partValues);
    Free(animation.partObjects);
    Free(childIndexCopy);
    Free(resolvedChildren);
    Free(childBoneIndices);
    Free(childObjects);
    Free(interpolation.current.bones);
    Free(interpolation.previous.bones);
    Free(interpolation.boneCaches);
    Free(interpolation.palette);
    Free(childTransforms);

    delete dynamics;
    dynamics = nullptr;

    Engine::World::DeleteObjectVisual(visual);
    visual = nullptr;

    std::string().swap(name);
}

// Both marker patterns are NaNs, which never compare equal as floats, so the bits are compared;
// masking the lowest one matches both.
bool BoundsAreSphere(const ObjectBounds& bounds) {
    return (std::bit_cast<std::uint32_t>(bounds.working[5]) & ~1u) == 0xFFFFFFFEu;
}

std::uint32_t GameObject::QueryFlags() const {
    std::uint32_t value = queryFlags.flags | (queryFlags.bit2 ? QueryBit2 : 0u);
    if (KeepsQueryBit4() && queryFlags.bit4)
        value |= QueryBit4;
    return value;
}

// Bits above 7 are dropped. In the third game 0x1F is stored as 0x0B with bit2 and bit4 set;
// elsewhere as 0x1B with bit2 set. QueryFlags gives 0x1F back either way.
void GameObject::SetQueryFlags(std::uint32_t value) {
    const bool third = KeepsQueryBit4();
    queryFlags.flags = static_cast<std::uint8_t>(value & 0xFFu & ~QueryBit2 & ~(third ? QueryBit4 : 0u));
    queryFlags.bit2 = (value & QueryBit2) ? 1 : 0;
    queryFlags.bit4 = third && (value & QueryBit4) ? 1 : 0;
}

} // namespace vur::ziz

namespace Engine::World {

void DeleteObjectVisual(Render::ObjectVisual* visual) {
    if (!visual)
        return;
    Render::ReleaseAmbientState(visual);
    // Moving the pointer out empties the visual's member before Clear runs, while the local copy
    // keeps the runtime alive through the call.
    if (std::shared_ptr<FX::Particles::Runtime> runtime = std::move(visual->emitterSet))
        FX::Particles::EmitterSet::Clear(runtime.get());
    // Trees the visual does not own are left alone.
    if (visual->treesOwned) {
        ReleaseGraphicTree(visual->graphicTree);
        ReleaseGraphicTree(visual->materialTree);
        visual->treesOwned = 0;
    }
    std::vector<std::uint8_t>().swap(visual->scratch);
    const std::uint32_t key = visual->parameters.textureKey;
    if (key != 0 && key != 0xFFFFFFFFu) {
        if (const Resource::Textures::Slot* slot = Resource::Textures::FindSlotByKey(key))
            Resource::Textures::LoadSlot(slot->index);
        visual->parameters.textureKey = 0;
    }
    visual->sharedRenderData.reset();
    visual->references.clear();
    delete visual;
}

void DeleteObjectSlotRefs(vur::ziz::SlotRefs* refs) {
    if (!refs)
        return;
    for (Resource::References::Handle* handle : refs->handles)
        if (handle)
            Resource::References::Release(handle);
    delete refs;
}

void DestroyHandleRecord(vur::ziz::HandleRecord* record) {
    if (!record)
        return;
    record->weak[0].reset();
    record->weak[1].reset();
    record->handle.reset();
    delete record;
}

} // namespace Engine::World
