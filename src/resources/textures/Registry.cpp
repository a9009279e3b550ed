/*
 * Hands out small indexes for texture and palette keys and counts their users. Registering a
 * shared key returns the slot that already has it or takes the one at the free hint, with a count
 * of zero; retaining and linking raise the count. LoadSlot lowers it and, at the end, tears the
 * slot down and passes the release on to its palette, linked slot and animation frames. Shared
 * registrations also wait in pending lists sorted by key until they are retired or released. All
 * of it works on the one registry behind TextureRegistry, whose tables ResetRegistry must size
 * before a registration can succeed.
 */
#include "resources/textures/Registry.h"

#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>

namespace Engine::Resource::Textures {
namespace {

bool IsRegistered(std::uint32_t state) {
    return (state & SlotRegistered) != 0;
}

// A delta of -1 becomes 0xFFFFFFFF, and the masked sum wraps to one less: 5 gives 4. The flag bits
// above the count stay as they were. A count of 0 would wrap to 0x1FFFFFFF, so callers that
// release check for 0 first.
void AddReference(std::uint32_t& state, int delta) {
    const std::uint32_t count =
        (ReferenceCount(state) + static_cast<std::uint32_t>(delta)) & SlotReferenceMask;
    state = (state & ~SlotReferenceMask) | count;
}

// Tries the position equal to the index first, which is where registration puts a slot, and scans
// the table only when that entry is free or carries another index. Null for an index out of range
// or not registered.
template <typename Table> auto* ByIndex(Table& table, std::int32_t count, std::int32_t index) {
    using Entry = typename Table::value_type;
    if (index < 0 || index >= count || static_cast<std::size_t>(index) >= table.size())
        return static_cast<Entry*>(nullptr);
    Entry& direct = table[static_cast<std::size_t>(index)];
    if (IsRegistered(direct.state) && direct.index == index)
        return &direct;
    for (std::int32_t i = 0; i < count; ++i) {
        Entry& entry = table[static_cast<std::size_t>(i)];
        if (IsRegistered(entry.state) && entry.index == index)
            return &entry;
    }
    return static_cast<Entry*>(nullptr);
}

// Inserts at the upper bound of the key, so equal keys stay in registration order.
template <typename Table>
void InsertPending(std::vector<std::int16_t>& pending, const Table& table, std::int16_t index) {
    // The key is read from the table, so the slot must be filled in before its index is inserted.
    const std::uint32_t key = table[static_cast<std::size_t>(index)].key;
    auto at =
        std::upper_bound(pending.begin(), pending.end(), key, [&table](std::uint32_t k, std::int16_t i) {
            return k < table[static_cast<std::size_t>(i)].key;
        });
    pending.insert(at, index);
}

// An index that is not in the list is ignored, which lets callers pass private slots, since those
// are not queued on registration.
void RemovePending(std::vector<std::int16_t>& pending, std::int32_t index) {
    auto it = std::find(pending.begin(), pending.end(), static_cast<std::int16_t>(index));
    if (it != pending.end())
        pending.erase(it);
}

// Takes the slot at the free hint and moves the hint to the next free slot; -1 when the table is full
// (a registered slot is never overwritten).
template <typename Table>
std::int32_t TakeSlot(Table& table, std::int32_t count, std::int32_t& registered, std::int32_t& hint) {
    if (hint < 0 || hint >= count || static_cast<std::size_t>(hint) >= table.size() ||
        IsRegistered(table[static_cast<std::size_t>(hint)].state))
        return -1;
    ++registered;
    const std::int32_t taken = hint;
    for (std::int32_t i = taken + 1; i < count; ++i) {
        if (!IsRegistered(table[static_cast<std::size_t>(i)].state)) {
            hint = i;
            break;
        }
    }
    return taken;
}

std::uint32_t ShownKey(const Registry& registry, const Slot& slot) {
    auto it = registry.privateCopies.find(slot.index);
    return it != registry.privateCopies.end() ? it->second : slot.key;
}

// Does nothing for an unknown palette or one whose count is already 0. The last release frees the
// slot: a committed palette drops its colours and marks its users changed, an uncommitted one
// leaves the pending list.
void ReleasePaletteReference(Registry& registry, std::int16_t paletteIndex) {
    PaletteSlot* palette = PaletteSlotByIndex(paletteIndex);
    if (!palette || ReferenceCount(palette->state) == 0)
        return;
    AddReference(palette->state, -1);
    if (ReferenceCount(palette->state) != 0)
        return;
    if (palette->index < registry.paletteFreeHint)
        registry.paletteFreeHint = palette->index;
    const bool committed = (palette->state & SlotCommitted) != 0;
    if (committed) {
        palette->colours.clear();
        palette->colours.shrink_to_fit();
        // The indexed flag must be tested as well, because paletteIndex starts at 0 and would make
        // plain slots look like users of palette 0. LoadSlot calls this before clearing that flag,
        // so the slot being released is marked too.
        for (std::int32_t i = 0; i < registry.slotCount; ++i) {
            const Slot& user = registry.slots[static_cast<std::size_t>(i)];
            if (IsRegistered(user.state) && (user.flagWord & SlotIndexed) &&
                user.paletteIndex == paletteIndex)
                MarkChanged(ShownKey(registry, user));
        }
    } else {
        if ((palette->flagWord & PaletteFreesColours) && !palette->colours.empty()) {
            palette->colours.clear();
            palette->colours.shrink_to_fit();
        }
        RemovePending(registry.pendingPalettes, palette->index);
    }
    palette->state &= ~(SlotRegistered | SlotCommitted);
    --registry.registeredPalettes;
}

} // namespace

Registry& TextureRegistry() {
    static Registry registry;
    return registry;
}

Slot* SlotByIndex(std::int32_t index) {
    Registry& r = TextureRegistry();
    return ByIndex(r.slots, r.slotCount, index);
}

PaletteSlot* PaletteSlotByIndex(std::int32_t index) {
    Registry& r = TextureRegistry();
    return ByIndex(r.palettes, r.paletteCount, index);
}

// Private registrations can repeat a key; the lowest index then wins.
Slot* FindSlotByKey(std::uint32_t key) {
    Registry& r = TextureRegistry();
    for (std::int32_t i = 0; i < r.slotCount; ++i) {
        Slot& slot = r.slots[static_cast<std::size_t>(i)];
        if (IsRegistered(slot.state) && slot.key == key)
            return &slot;
    }
    return nullptr;
}

std::uint16_t RegisterKey(std::uint32_t key, bool privateSlot) {
    if (key == NoKey)
        return NoSlot;
    Registry& r = TextureRegistry();
    if (!privateSlot) {
        // Finding an existing slot adds no reference; the caller has to retain or link it
        // separately.
        if (Slot* existing = FindSlotByKey(key))
            return static_cast<std::uint16_t>(existing->index);
    }
    const std::int32_t taken = TakeSlot(r.slots, r.slotCount, r.registeredSlots, r.slotFreeHint);
    if (taken < 0)
        return NoSlot;
    Slot& slot = r.slots[static_cast<std::size_t>(taken)];
    // Rewriting the whole slot clears the flags, links and count left by its previous user. It
    // must come before InsertPending, which sorts by the new key.
    slot = Slot{key, 0, 0, 0, static_cast<std::int16_t>(taken), SlotRegistered};
    if (!privateSlot) {
        InsertPending(r.pendingSlots, r.slots, static_cast<std::int16_t>(taken));
        r.pending = true;
    }
    return static_cast<std::uint16_t>(taken);
}

std::uint16_t RegisterPalette(std::uint32_t key, bool privateSlot) {
    if (key == NoKey)
        return NoSlot;
    Registry& r = TextureRegistry();
    if (!privateSlot) {
        for (std::int32_t i = 0; i < r.paletteCount; ++i) {
            const PaletteSlot& palette = r.palettes[static_cast<std::size_t>(i)];
            if (IsRegistered(palette.state) && palette.key == key)
                return static_cast<std::uint16_t>(palette.index);
        }
    }
    const std::int32_t taken = TakeSlot(r.palettes, r.paletteCount, r.registeredPalettes, r.paletteFreeHint);
    if (taken < 0)
        return NoSlot;
    PaletteSlot& palette = r.palettes[static_cast<std::size_t>(taken)];
    palette.key = key;
    palette.colours.clear();
    palette.flagWord = 0;
    palette.index = static_cast<std::int16_t>(taken);
    palette.state = SlotRegistered;
    if (!privateSlot)
        InsertPending(r.pendingPalettes, r.palettes, static_cast<std::int16_t>(taken));
    return static_cast<std::uint16_t>(taken);
}

void RetainSlot(std::int32_t index) {
    if (Slot* slot = SlotByIndex(index))
        AddReference(slot->state, 1);
}

// The reference taken on the target is given back when this slot is released, provided it is
// flagged as indexed by then. A slot may be linked to itself, and then holds one of its own
// references.
void LinkSlot(std::int32_t index, std::int32_t target) {
    Slot* slot = SlotByIndex(index);
    Slot* linked = SlotByIndex(target);
    if (!slot || !linked)
        return;
    slot->linkIndex = static_cast<std::int16_t>(target);
    AddReference(linked->state, 1);
}

// The indexed flag is not set here, yet LoadSlot gives the palette reference back only for slots
// that have it.
void LinkPalette(std::int32_t index, std::int32_t paletteIndex) {
    Slot* slot = SlotByIndex(index);
    PaletteSlot* palette = PaletteSlotByIndex(paletteIndex);
    if (!slot || !palette)
        return;
    slot->paletteIndex = static_cast<std::int16_t>(paletteIndex);
    AddReference(palette->state, 1);
}

// Once committed, the slot's final release marks its texture changed instead of searching the
// pending list.
void RetireSlot(std::int32_t index) {
    Slot* slot = SlotByIndex(index);
    if (!slot)
        return;
    slot->state |= SlotCommitted;
    RemovePending(TextureRegistry().pendingSlots, index);
}

void LoadSlot(std::int32_t index) {
    Registry& r = TextureRegistry();
    Slot* slot = SlotByIndex(index);
    if (!slot || ReferenceCount(slot->state) == 0)
        return;
    AddReference(slot->state, -1);
    const std::uint32_t count = ReferenceCount(slot->state);
    const bool indexed = (slot->flagWord & SlotIndexed) != 0;
    const bool selfLinked = indexed && slot->linkIndex == slot->index;
    // A slot linked to itself can't fall to 0 through its users alone. With one user and its own
    // link the count is 2; the user's release leaves 1, which is treated as the end.
    if (count != 0 && !(selfLinked && count == 1))
        return;

    if (slot->index < r.slotFreeHint)
        r.slotFreeHint = slot->index;
    // The shown key has to be looked up here, while the private copy is still in the map.
    if (slot->state & SlotCommitted)
        MarkChanged(ShownKey(r, *slot));
    else
        RemovePending(r.pendingSlots, slot->index);
    // Cleared before the link is followed, so that a second pass over a self-linked slot does not
    // mark the texture changed again.
    slot->state &= ~SlotCommitted;

    if (slot->flagWord & SlotAnimated) {
        // The list is held locally because the recursive releases can erase entries from the
        // store's animations.
        const std::vector<AnimationFrame> frames = AnimationFrames(slot->key);
        for (const AnimationFrame& frame : frames) {
            if (Slot* frameSlot = FindSlotByKey(frame.textureKey))
                LoadSlot(frameSlot->index);
        }
        if (Store* store = CurrentStore())
            store->animations.erase(slot->key);
    }

    const std::int16_t ownIndex = slot->index;
    bool releasedByLink = false;
    if (indexed) {
        ReleasePaletteReference(r, slot->paletteIndex);
        // Cleared before following the link: a self-linked slot enters LoadSlot again, and must
        // then count as plain, or it would release its palette twice.
        slot->flagWord = static_cast<std::uint16_t>(slot->flagWord & ~SlotIndexed);
        const std::int16_t link = slot->linkIndex;
        releasedByLink = link == ownIndex;
        LoadSlot(link);
    }
    // For a self-linked slot with 1 reference left, the nested call has already unregistered it,
    // and counting it here again would make registeredSlots too low.
    if (!releasedByLink) {
        slot->state &= ~SlotRegistered;
        --r.registeredSlots;
    }

    auto copy = r.privateCopies.find(ownIndex);
    if (copy != r.privateCopies.end()) {
        const std::uint32_t key = copy->second;
        r.privateCopies.erase(copy);
        // Several slots can show the same copy, so the texture is removed only when the last map
        // entry with its key is gone. The entry is erased first to keep it from matching itself.
        const bool shared = std::any_of(r.privateCopies.begin(), r.privateCopies.end(),
                                        [key](const auto& entry) { return entry.second == key; });
        if (!shared)
            RemoveTexture(key);
    }
}

std::uint32_t KeyOfSlot(std::int32_t index) {
    Slot* slot = SlotByIndex(index);
    return slot ? ShownKey(TextureRegistry(), *slot) : 0;
}

// Empties every slot without passing on any releases, so indexes handed out earlier must not be
// used afterwards.
void ResetRegistry() {
    Registry& r = TextureRegistry();
    r.slots.assign(TextureSlotCount, Slot{});
    r.palettes.assign(PaletteSlotCount, PaletteSlot{});
    r.slotCount = TextureSlotCount;
    r.paletteCount = PaletteSlotCount;
    r.registeredSlots = 0;
    r.registeredPalettes = 0;
    r.slotFreeHint = 0;
    r.paletteFreeHint = 0;
    r.pending = false;
    r.pendingSlots.clear();
    r.pendingPalettes.clear();
    r.privateCopies.clear();
}

// With both counts at 0, lookups give null and registrations give NoSlot until ResetRegistry runs
// again.
void ReleaseRegistry() {
    Registry& r = TextureRegistry();
    r.slots.clear();
    r.slots.shrink_to_fit();
    r.palettes.clear();
    r.palettes.shrink_to_fit();
    r.slotCount = 0;
    r.paletteCount = 0;
    r.registeredSlots = 0;
    r.registeredPalettes = 0;
    r.slotFreeHint = 0;
    r.paletteFreeHint = 0;
    r.pending = false;
    r.pendingSlots = {};
    r.pendingPalettes = {};
    r.privateCopies.clear();
}

} // namespace Engine::Resource::Textures
