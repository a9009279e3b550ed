// The flag words, packed state flags, script flag bytes and status word of the selected object, and its
// place on the world's lists.
#include "ai/natives/objects/ObjectNativeRows.h"
#include "ai/natives/objects/ObjectTarget.h"

#include "core/AppState.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjects.h"
#include "world/containers/Containers.h"
#include "world/containers/ObjectLists.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/decode/TypedRecords.h"
#include "world/objects/StateFlags.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

using Objects::Live;
using vur::ziz::GameObject;

// The state flags that scripts change sit in the upper 16 bits of the packed word.
constexpr std::uint32_t HighHalf = 0xFFFF0000u;
// Bit 21 is 0x200000; the mask 0xFFDF0000 used below is the high half without it.
constexpr std::uint32_t DisabledBit = 1u << 21;
// The second flag word's bit that keeps an object on the lists.
constexpr std::uint32_t StaysListed = 0x8000000u;

// Scripts pass signed words; masking is done unsigned, so -1 becomes 0xFFFFFFFF and selects each
// bit.
std::uint32_t Bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}
std::int32_t Signed(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

std::int32_t ChangeStateFlags(std::int32_t value, std::int32_t mask, Selected selected) {
    GameObject* o = Live(selected);
    if (!o)
        return 0;
    // Clears the mask's bits, then sets the value's, even those outside the mask. Packed
    // 0x00230005 with mask 0x00200000 and value 0x00400000 gives 0x00430000. The current low half
    // is not carried over.
    const std::uint32_t w = Bits(value) | (o->PackedStateFlags() & ~Bits(mask) & HighHalf);
    o->SetStateFlags(w);
    // Returns the high half of the word asked for, without reading the object's flags again.
    return Signed(w & HighHalf);
}

std::int32_t GetStateFlagsHigh(Selected selected) {
    const GameObject* o = Live(selected);
    // With bit 31 set the result is negative, so scripts should test bits rather than compare
    // sizes.
    return o ? Signed(o->PackedStateFlags() & HighHalf) : 0;
}

std::int32_t GetStateFlagsLow(Selected selected) {
    const GameObject* o = Live(selected);
    return o ? Signed(o->PackedStateFlags() & 0xFFFFu) : 0;
}

// The disabled byte (state bit 21) takes the value through the state flags, when it differs.
void SetDisabledByte(GameObject& o, bool disabled) {
    // SetStateFlags may run further code, so an unchanged value does not reach it.
    if ((o.state.hidden != 0) != disabled)
        o.SetStateFlags((o.PackedStateFlags() & 0xFFDF0000u) | (disabled ? DisabledBit : 0u));
}

void SetObjectDisabled(bool disabled, Selected selected) {
    if (GameObject* o = Live(selected))
        SetDisabledByte(*o, disabled);
}

// Every object of the selected object's group whose disabled byte differs takes the change; empty and
// retired entries are skipped.
void SetGroupDisabled(bool disabled, Selected selected) {
    GameObject* o = Live(selected);
    // The group hangs on the parts record, so the object needs the flag, AI and the record itself;
    // otherwise nothing is changed.
    if (!o || !(o->flagWord & vur::ziz::ObjectFlags::PartsRecord) || !o->aiInstance ||
        !o->resourceSlots.partsRecord)
        return;
    // A copy: a change may run code that edits the group.
    const std::vector<GameObject*> members = o->resourceSlots.partsRecord->Objects();
    for (GameObject* member : members) {
        // A retired entry is marked by 1 in the lowest two bits and is no usable pointer, so it is
        // skipped before the lookup.
        if (!member || (reinterpret_cast<std::uintptr_t>(member) & 3) == 1)
            continue;
        // Looked up at its turn, because the change of an earlier member may have ended this one.
        if (GameObject* live = World::Objects::LivePointer(member);
            live && (live->state.hidden != 0) != disabled)
            live->SetStateFlags((live->PackedStateFlags() & 0xFFDF0000u) | (disabled ? DisabledBit : 0u));
    }
}

void ChangeScriptFlags(std::int32_t value, std::int32_t mask, Selected selected) {
    GameObject* o = Live(selected);
    if (!o || !o->aiInstance)
        return;
    // The settings are separate bool bytes: they are packed into bits, edited and spread out
    // again. Packed 0x0006 with mask 0x0002 and value 0x0008 gives 0x000C; bits above 15 are
    // dropped.
    const std::uint32_t packed = World::PackBoolBytes(o->behaviour.settings);
    World::UnpackBoolBytes(o->behaviour.settings,
                           static_cast<std::uint16_t>((packed & ~Bits(mask)) | Bits(value)));
}

std::int32_t HasScriptFlags(std::int32_t mask, Selected selected) {
    const GameObject* o = Live(selected);
    const std::uint32_t packed = o && o->aiInstance ? World::PackBoolBytes(o->behaviour.settings) : 0u;
    // Each bit of the mask must be set. An empty mask therefore gives 1, even without an object.
    return (packed & Bits(mask)) == Bits(mask) ? 1 : 0;
}

void ChangeStatusWord(std::int32_t value, std::int32_t mask, Selected selected) {
    // The same clear-then-set as for the script flags, cut to 16 bits, but on one stored word and
    // without asking for AI.
    if (GameObject* o = Live(selected))
        o->behaviour.packed = static_cast<std::uint16_t>((o->behaviour.packed & ~Bits(mask)) | Bits(value));
}

std::int32_t TestStatusWord(std::int32_t mask, Selected selected) {
    const GameObject* o = Live(selected);
    // One common bit is enough here, so an empty mask gives 0, the opposite of HasScriptFlags.
    return o && (o->behaviour.packed & Bits(mask)) != 0 ? 1 : 0;
}

std::int32_t HasObjectFlags(std::int32_t mask, Selected selected) {
    const GameObject* o = Live(selected);
    // Also a test for one common bit: flags 0x5 with mask 0x6 give 1.
    return o && (o->flagWord & Bits(mask)) != 0 ? 1 : 0;
}

void ChangeObjectFlags(std::int32_t value, std::int32_t mask, Selected selected) {
    // The new word goes through ApplyFlagChange together with the present one instead of being
    // assigned here, so the object handles the change itself.
    if (GameObject* o = Live(selected))
        o->ApplyFlagChange((o->flagWord & ~Bits(mask)) | Bits(value), o->flagWord);
}

void ExcludeFromWorldLists(Selected selected) {
    GameObject* o = Live(selected);
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    // An object that is not listed, or whose second flag word keeps it listed, is left as it is
    // and is not marked excluded.
    if (!o || !world || !o->state.listed || (o->stateWord & StaysListed))
        return;
    o->state.excluded = 1;
    world->UnlistObject(o);
}

void ReturnToWorldLists(Selected selected) {
    GameObject* o = Live(selected);
    vur::ziz::WorldContainer* world = World::Session().currentWorld;
    if (!o || !world)
        return;
    // The exclusion is lifted before the object is listed, the reverse of ExcludeFromWorldLists;
    // objectsChanged then records that the world's objects changed.
    o->state.excluded = 0;
    world->ListObject(o);
    world->objectsChanged = 1;
}

// The object moves into the loaded world of the key; it leaves its old home world's list unless that is
// the super world.
void SetHomeWorld(Key world, Selected selected) {
    GameObject* o = Live(selected);
    if (!o || !o->homeWorld || o->homeWorld->worldKey == world.value)
        return;
    // The new world is found and checked before anything changes, so an unknown or dead world
    // leaves the object where it was.
    vur::ziz::WorldContainer* found = World::Containers::FindByKey(world.value);
    if (!found || !World::Containers::IsLive(found))
        return;
    // Taken off the old list while homeWorld still points to the old world.
    if (o->homeWorld != World::Session().superWorld)
        World::RemovePointerPair(o->homeWorld->objects, o);
    o->homeWorld = found;
}

// The light record of an object with flag 0x10.
Resource::LightNode* LightOf(const Selected& selected) {
    GameObject* o = Live(selected);
    Resource::GraphicObject* tree =
        o && (o->flagWord & vur::ziz::ObjectFlags::Light) ? o->resourceSlots.graphicTree : nullptr;
    // The type is checked before the cast, since the flag alone does not prove that the tree's
    // root is a light.
    return tree && tree->type == Resource::GraphicLight ? static_cast<Resource::LightNode*>(tree) : nullptr;
}

void SetLightFlags(std::int32_t flags, Selected selected) {
    // Replaces the whole word; SetLightFlag changes a single bit and keeps the others.
    if (Resource::LightNode* light = LightOf(selected))
        light->lightFlags = Bits(flags);
}

void SetLightFlag(std::int32_t bit, bool on, Selected selected) {
    Resource::LightNode* light = LightOf(selected);
    if (!light)
        return;
    // Only the low five bits of the number count, because a shift by 32 or more is undefined: 33
    // selects bit 1.
    const std::uint32_t mask = 1u << (Bits(bit) & 31);
    light->lightFlags = on ? light->lightFlags | mask : light->lightFlags & ~mask;
}

std::int32_t GetObjectResourceId(Selected selected) {
    const GameObject* o = Live(selected);
    const Resource::GameResourceLoader* loader = Resource::GameResourceLoader::Instance();
    // -1 is the answer for a missing object, loader or key, and whenever the current game is 0.
    if (!o || !loader || Core::CurrentGame() == 0)
        return -1;
    const std::optional<std::uint32_t> key = loader->KeyOfObject(o);
    return key ? Signed(*key) : -1;
}

constexpr NativeRow StateTable[] = {
    Row<ChangeStateFlags, Selection::Reset>(8115),      Row<GetStateFlagsHigh, Selection::Reset>(8116),
    Row<GetStateFlagsLow, Selection::Reset>(8117),      Row<SetObjectDisabled, Selection::Reset>(8152),
    Row<ChangeScriptFlags, Selection::Reset>(8167),     Row<HasScriptFlags, Selection::Reset>(15789),
    Row<ChangeStatusWord, Selection::Reset>(8133),      Row<TestStatusWord, Selection::Reset>(8137),
    Row<HasObjectFlags, Selection::Reset>(8142),        Row<ChangeObjectFlags, Selection::Reset>(8161),
    Row<ExcludeFromWorldLists, Selection::Reset>(8478), Row<ReturnToWorldLists, Selection::Reset>(8479),
    Row<GetObjectResourceId, Selection::Reset>(8485),   Row<SetHomeWorld, Selection::Reset>(8483),
    Row<SetGroupDisabled, Selection::Reset>(15300),     Row<SetLightFlags, Selection::Reset>(8501),
    Row<SetLightFlag, Selection::Reset>(8507),
};

} // namespace

NativeRows ObjectStateRows() {
    return StateTable;
}

} // namespace Engine::AI::Natives
