// The persistent-state record of the selected instance: binding it by key, its value, six slots, flags,
// counters and status bits, and storing every record of the map into the save buffer. A record native
// whose instance is missing, unbound or whose record the map let go does nothing and gives 0.
#include "ai/natives/gamestate/GameStateNativeRows.h"

#include "ai/instances/Instance.h"
#include "ai/natives/Adapter.h"
#include "core/AppState.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/persistent/PersistentState.h"
#include "world/persistent/PersistentStateTable.h"

#include <cstring>
#include <memory>

namespace Engine::AI::Natives {
namespace {

using World::PersistentState::Record;

constexpr int SlotCount = 6;
// Index 6 of the first game's slot natives names the record's value.
constexpr std::int32_t FirstGameValueSlot = 6;

// Locking gives the caller shared ownership, so the record stays alive while a native works on it
// even if the map drops it. Null covers both a missing instance and an expired binding.
std::shared_ptr<Record> BoundRecord(const Selected& selected) {
    return selected.instance ? selected.instance->persistent.lock() : nullptr;
}

// Shared by the three binding natives, which differ in the mode handed to Acquire and in whether
// they want its result. Without an instance Acquire is not called and found keeps the caller's
// value.
void Bind(std::uint32_t key, const Selected& selected, int mode, bool* found = nullptr) {
    if (!selected.instance)
        return;
    std::shared_ptr<Record> slot;
    const bool existed = World::PersistentState::Acquire(key, slot, mode);
    // The instance takes whatever Acquire left in slot, so an earlier binding is replaced even
    // when slot stays empty.
    selected.instance->persistent = slot;
    if (found)
        *found = existed;
}

// The six slots lie back to back over the record's block and its tail.
std::uint8_t* SlotAt(Record& record, std::int32_t index) {
    // The block holds the first InBlock slots of four bytes each, and index InBlock is the first
    // four bytes of the tail. The index must already have passed SlotUsable, as no range is
    // checked here.
    constexpr int InBlock = sizeof record.block / 4;
    return index < InBlock ? record.block + index * 4 : record.blockTail + (index - InBlock) * 4;
}

// Slots exist only on extended records, with indexes 0 to 5. Other requests are ignored on writing
// and read as 0.
bool SlotUsable(const Record& record, std::int32_t index) {
    return record.extended && index >= 0 && index < SlotCount;
}

void BindPersistentState(Key key, Selected selected) {
    Bind(key.value, selected, 1);
}

void BindPersistentStateWithSlots(Key key, Selected selected) {
    Bind(key.value, selected, 2);
}

// Looking a key up also rebinds the instance. The answer is Acquire's own result, and it stays 0
// when no instance is selected.
std::int32_t FindPersistentState(Key key, Selected selected) {
    bool found = false;
    Bind(key.value, selected, 0, &found);
    return found ? 1 : 0;
}

void SetPersistentValue(std::int32_t value, Selected selected) {
    if (const std::shared_ptr<Record> record = BoundRecord(selected)) {
        record->flag5 = true; // changed
        record->value = static_cast<std::uint32_t>(value);
    }
}

std::int32_t GetPersistentValue(Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    return record ? static_cast<std::int32_t>(record->value) : 0;
}

void SetPersistentSlot(std::int32_t index, std::int32_t value, Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    if (!record)
        return;
    // This test comes before the slot check because index 6 would fail it, and because the value
    // is reachable on records that are not extended. In the later games index 6 falls through and
    // is ignored.
    if (Core::CurrentGame() == 0 && index == FirstGameValueSlot)
        record->value = static_cast<std::uint32_t>(value);
    else if (SlotUsable(*record, index))
        std::memcpy(SlotAt(*record, index), &value, 4);
}

std::int32_t GetPersistentSlot(std::int32_t index, Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    if (!record)
        return 0;
    if (Core::CurrentGame() == 0 && index == FirstGameValueSlot)
        return static_cast<std::int32_t>(record->value);
    std::int32_t value = 0;
    // The slots are raw bytes, so memcpy moves the four bytes without relying on alignment; value
    // stays 0 if the slot is unusable.
    if (SlotUsable(*record, index))
        std::memcpy(&value, SlotAt(*record, index), 4);
    return value;
}

// One shared bit between the mask and the packed flags is enough for 1; a mask of 0 always gives
// 0.
std::int32_t TestPersistentStatus(std::int32_t mask, Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    return record && (record->PackedFlags() & ToByte(mask)) != 0 ? 1 : 0;
}

std::int32_t GetPersistentFlags(Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    if (!record)
        return 0;
    // Inverse of SetPersistentFlags: bits 0 and 1 come from the two booleans and the rest from
    // rawAux, which is stored in place and needs no shift.
    return (record->aux1 ? 2 : 0) | (record->aux0 ? 1 : 0) | record->rawAux;
}

// Splits the low byte over three fields and drops higher bits. For example 0x0D sets aux0, clears
// aux1 and leaves 0x0C in rawAux, which reads back as 0x0D.
void SetPersistentFlags(std::int32_t flags, Selected selected) {
    if (const std::shared_ptr<Record> record = BoundRecord(selected)) {
        record->flag2 = true; // flags updated
        record->aux0 = (flags & 1) != 0;
        record->aux1 = (flags & 2) != 0;
        record->rawAux = static_cast<std::uint8_t>(flags & 0xFC);
    }
}

std::int32_t GetPersistentCounters(Selected selected) {
    const std::shared_ptr<Record> record = BoundRecord(selected);
    if (!record)
        return 0;
    // Packs 16 bits: four of highValue, four of middleValue, then lowValue. High 1, middle 2 and
    // low 0x34 give 0x1234.
    return (record->highValue & 0xF) << 12 | (record->middleValue & 0xF) << 8 | record->lowValue;
}

// Takes the same 16-bit layout apart, so 0x1234 becomes low 0x34, middle 2 and high 1. Bits above
// 15 are lost.
void SetPersistentCounters(std::int32_t counters, Selected selected) {
    if (const std::shared_ptr<Record> record = BoundRecord(selected)) {
        record->flag6 = true; // counters updated
        record->lowValue = static_cast<std::uint8_t>(counters & 0xFF);
        record->middleValue = static_cast<std::uint8_t>((counters >> 8) & 0xF);
        record->highValue = static_cast<std::uint8_t>((counters >> 12) & 0xF);
    }
}

// Storing must come before clearing, since the loop walks the very map that Clear empties.
void FlushPersistentStates() {
    for (const auto& [key, record] : World::PersistentState::Records())
        World::PersistentState::Store(*record);
    World::PersistentState::Clear();
}

// Empties the map and both tables' entry counts.
void ClearPersistentState() {
    World::PersistentState::Clear();
    World::PersistentState::SaveTable& table = World::PersistentState::Table();
    table.count12 = 0;
    table.count36 = 0;
}

// The first game stores the selected instance's record, the later games the selected object's.
void StorePersistentState(Selected selected) {
    Instance* instance = selected.instance;
    if (Core::CurrentGame() != 0) {
        const vur::ziz::GameObject* object = World::Objects::LivePointer(selected.object);
        instance = object ? object->aiInstance : nullptr;
    }
    // The instance can be null on either path, for instance when the selected object is no longer
    // live; then nothing is stored.
    if (const std::shared_ptr<Record> record = instance ? instance->persistent.lock() : nullptr)
        World::PersistentState::Store(*record);
}

// Two numbers, 16008 and 16015, run the same clearing function. The rows that work on the whole
// map take no selection and so do not ask for its reset.
constexpr NativeRow PersistentRecordTable[] = {
    Row<ClearPersistentState>(16008),
    Row<ClearPersistentState>(16015),
    Row<StorePersistentState, Selection::Reset>(16016),
    Row<SetPersistentValue, Selection::Reset>(16002),
    Row<GetPersistentValue, Selection::Reset>(16005),
    Row<TestPersistentStatus, Selection::Reset>(16006),
    Row<BindPersistentState, Selection::Reset>(16007),
    Row<FindPersistentState, Selection::Reset>(16009),
    Row<FlushPersistentStates>(16010),
    Row<SetPersistentSlot, Selection::Reset>(16011),
    Row<GetPersistentSlot, Selection::Reset>(16012),
    Row<GetPersistentFlags, Selection::Reset>(16019),
    Row<GetPersistentCounters, Selection::Reset>(16020),
    Row<SetPersistentFlags, Selection::Reset>(16021),
    Row<SetPersistentCounters, Selection::Reset>(16022),
    Row<BindPersistentStateWithSlots, Selection::Reset>(16023),
};

} // namespace

NativeRows PersistentRecordRows() {
    return PersistentRecordTable;
}

} // namespace Engine::AI::Natives
