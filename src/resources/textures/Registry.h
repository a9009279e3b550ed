// The texture registry: 16-bit slot indexes for the textures (700 slots) and palettes (150 slots) that
// game data refers to, with reference counts, links, a pending index of unresolved slots and the map of
// per-object private copies. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Engine::Resource::Textures {

inline constexpr std::int32_t TextureSlotCount = 700;
inline constexpr std::int32_t PaletteSlotCount = 150;

// State word bits; the low 29 bits are the reference count.
inline constexpr std::uint32_t SlotReferenceMask = 0x1FFFFFFF;
inline constexpr std::uint32_t SlotRegistered = 0x20000000;
inline constexpr std::uint32_t SlotLoaded = 0x40000000;
inline constexpr std::uint32_t SlotCommitted = 0x80000000;

// Texture slot flag word bits.
inline constexpr std::uint16_t SlotSharedDescriptor = 0x20;
inline constexpr std::uint16_t SlotIndexed = 0x40;
inline constexpr std::uint16_t SlotAnimated = 0x80;
inline constexpr std::uint16_t SlotPrivate = 0x100;

// Palette slot flag word bits.
inline constexpr std::uint16_t Palette16Colours = 0x01;
inline constexpr std::uint16_t PaletteAlpha = 0x02;
inline constexpr std::uint16_t PaletteFreesColours = 0x10;
inline constexpr std::uint16_t PaletteLeadingBlock = 0x40;
inline constexpr std::size_t PaletteLeadingBlockBytes = 96;

struct Slot {
    std::uint32_t key = 0;
    std::int16_t paletteIndex = 0;
    std::int16_t linkIndex = 0;
    std::uint16_t flagWord = 0;
    std::int16_t index = 0;
    std::uint32_t state = 0;
};

struct PaletteSlot {
    std::uint32_t key = 0;
    std::vector<std::uint8_t> colours;
    std::uint16_t flagWord = 0;
    std::int16_t index = 0;
    std::uint32_t state = 0;
};

struct Registry {
    std::vector<Slot> slots;
    std::vector<PaletteSlot> palettes;
    std::int32_t slotCount = 0;
    std::int32_t paletteCount = 0;
    std::int32_t registeredSlots = 0;
    std::int32_t registeredPalettes = 0;
    std::int32_t slotFreeHint = 0;
    std::int32_t paletteFreeHint = 0;
    std::vector<std::int16_t> pendingSlots;
    std::vector<std::int16_t> pendingPalettes;
    bool pending = false;
    std::map<std::int16_t, std::uint32_t> privateCopies;
};

// The global tables (for the world's resolve pass and for inspection).
Registry& TextureRegistry();

inline std::uint32_t ReferenceCount(std::uint32_t state) {
    return state & SlotReferenceMask;
}

Slot* SlotByIndex(std::int32_t index);
PaletteSlot* PaletteSlotByIndex(std::int32_t index);
Slot* FindSlotByKey(std::uint32_t key);
// The slot index, or 0xFFFF for key 0xFFFFFFFF or a full table.
std::uint16_t RegisterKey(std::uint32_t key, bool privateSlot);
std::uint16_t RegisterPalette(std::uint32_t key, bool privateSlot);
void RetainSlot(std::int32_t index);
void LinkSlot(std::int32_t index, std::int32_t target);
void LinkPalette(std::int32_t index, std::int32_t paletteIndex);
void RetireSlot(std::int32_t index);
// Releases one reference, and the slot with its links when it was the last one.
void LoadSlot(std::int32_t index);
// The key that the slot shows (its private copy's key first); 0 when the slot does not exist.
std::uint32_t KeyOfSlot(std::int32_t index);
void ResetRegistry();
void ReleaseRegistry();

} // namespace Engine::Resource::Textures
