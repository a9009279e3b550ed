// The switch values the sound event graphs read, as scripts set them: an object's own sound switch value
// (objects with AI and the flag-0x20000000 block), and the third game's two global values and per-object
// table (AI::Natives::ObjectSoundValues, which the audio session's switch reader answers from).
#include "ai/natives/Adapter.h"
#include "ai/natives/NativeState.h"
#include "ai/natives/audio/AudioNativeRows.h"

#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cstdint>

namespace Engine::AI::Natives {
namespace {

// An argument that names no live object sets nothing.
void SetObjectSoundSwitch(ObjectArg object, std::int32_t value) {
    vur::ziz::GameObject* o = World::Objects::LivePointer(object.object);
    if (o && o->animation.aiEnabled && (o->flagWord & vur::ziz::ObjectFlags::AttachmentBlock))
        o->attachment.value = static_cast<std::uint32_t>(value);
}

void SetSoundSwitchA(std::int32_t value) {
    ObjectSoundValues::Current().first = value;
}

void SetSoundSwitchB(std::int32_t value) {
    ObjectSoundValues::Current().second = value;
}

// The selected object's entry: a value set first stays until cleared.
void SetTableSoundSwitch(std::int32_t value, Selected selected) {
    if (const std::uint32_t token = World::Objects::TokenOf(World::Objects::LivePointer(selected.object)))
        ObjectSoundValues::Current().Insert(token, value);
}

void ClearTableSoundSwitch(Selected selected) {
    if (const std::uint32_t token = World::Objects::TokenOf(World::Objects::LivePointer(selected.object)))
        ObjectSoundValues::Current().Remove(token);
}

constexpr NativeRow SoundSwitchTable[] = {
    Row<SetObjectSoundSwitch>(15834),
    Row<SetSoundSwitchA>(8071, Game2),
    Row<SetSoundSwitchB>(18003, Game2),
    Row<SetTableSoundSwitch, Selection::Reset>(18006, Game2),
    Row<ClearTableSoundSwitch, Selection::Reset>(18007, Game2),
};

} // namespace

NativeRows SoundSwitchRows() {
    return SoundSwitchTable;
}

} // namespace Engine::AI::Natives
