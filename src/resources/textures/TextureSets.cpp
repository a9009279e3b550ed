/*
 * Resolves the textures a world needs in ordered passes over one growing key list.
 * ResolveTextureSet describes each key, and what a description names is appended to the same list.
 * Palettes are loaded next, then the pixels are decoded in full, then references are built from
 * their finished sources. Last, the loaded slots are committed and the rest of the stream is
 * drained. The registry's pending lists say what is still to do, and the texture store holds the
 * records between passes.
 */
#include "resources/textures/TextureSets.h"

#include "resources/GameResourceLoader.h"
#include "resources/textures/LoaderTextures.h"
#include "resources/textures/Registry.h"
#include "resources/textures/Resize.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Engine::Resource::Textures {
namespace {

constexpr std::uint32_t StreamEndWord = 0x0FF7C0DE;
constexpr std::uint64_t FnvOffset = 0xCBF29CE484222325ull;
constexpr std::uint64_t FnvPrime = 0x100000001B3ull;

// Texture record types and format bytes the pass treats apart.
constexpr std::uint8_t SharedDescriptorType = 4;
constexpr std::uint8_t ReferenceType = 7;
constexpr std::uint8_t AnimationType = 9;
constexpr std::uint8_t LevelChainType = 10;
// DecodeTextureResource sets this bit on types 5 and 9, whose records are already finished by the
// describe pass.
constexpr std::uint16_t OriginSharedDescriptor = 0x20;
constexpr std::uint16_t PaletteRefreshFlags = 0x18;

std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = FnvOffset;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= FnvPrime;
    }
    return hash;
}

// Registers the palette and ties it to the texture's slot. A texture with the private-copy flag
// also marks the palette's own slot with the refresh bits.
void LinkPaletteOf(std::int32_t slot, const Texture& record) {
    const std::uint16_t palette = RegisterPalette(record.paletteKey, false);
    LinkPalette(slot, palette);
    if (record.flagWord & FlagPrivateCopy)
        if (PaletteSlot* entry = PaletteSlotByIndex(palette))
            entry->flagWord |= PaletteRefreshFlags;
}

// What a described record adds to the set and links in the registry.
void DescribeSetTexture(WorldTextureSet& set, std::uint32_t key, const Texture& record) {
    const std::int32_t index = RegisterKey(key, false);
    Slot* slot = SlotByIndex(index);
    if (!slot)
        return;
    slot->state |= SlotLoaded;
    switch (record.type) {
    case AnimationType:
        slot->flagWord |= SlotAnimated;
        // Animation frames are added with their slots retained, unlike the targets of references
        // and shared descriptors below.
        for (const AnimationFrame& frame : AnimationFrames(key))
            AddSetTexture(set, frame.textureKey, true);
        return;
    case ReferenceType: {
        slot->flagWord |= SlotIndexed;
        const std::int32_t target = AddSetTexture(set, record.referenceKey, false);
        if (target >= 0)
            LinkSlot(index, target);
        if (record.referenceKind == 1 && IsValidKey(record.paletteKey))
            LinkPaletteOf(index, record);
        return;
    }
    case SharedDescriptorType:
        slot->flagWord |= SlotSharedDescriptor;
        AddSetTexture(set, record.referenceKey, false);
        return;
    case LevelChainType:
        // A level chain in another format has no palette to link, so it leaves before the indexed
        // case below.
        if (record.formatByte != FormatIndex8 && record.formatByte != FormatIndex4)
            return;
        slot->flagWord |= SlotIndexed;
        break;
    default:
        break;
    }
    if ((record.pixelKind == PixelsIndex8 || record.pixelKind == PixelsIndex4) &&
        IsValidKey(record.paletteKey)) {
        LinkPaletteOf(index, record);
        // An indexed texture links to its own slot, where a reference links to the slot of its
        // target.
        LinkSlot(index, index);
    }
}

// A reference texture shows its source at its own size.
void BuildReferencePixels(std::uint32_t key, Texture& reference) {
    // Resolve follows the whole chain, so a reference to a reference still ends at a record with
    // content. If the chain is broken or circular, or the source is not 32-bit colour, the
    // reference is left unchanged.
    const Texture* source = Resolve(reference.referenceKey);
    if (!source || source->pixelKind != PixelsColour32)
        return;
    std::vector<std::uint8_t> pixels;
    if (!Resize(*source, reference.width, reference.height, pixels))
        return;
    reference.formatByte = source->formatByte;
    reference.formatCode = source->formatCode;
    reference.pixelKind = PixelsColour32;
    reference.mipCount = 1;
    // Once pixels are present, Resolve stops at this record instead of following its key.
    reference.pixels = std::move(pixels);
    // A reference that names its own key resolves to itself, and then there is nothing to copy.
    if (&reference != source) {
        reference.colourTable = source->colourTable;
        reference.font = source->font;
    }
    MarkChanged(key);
}

// Moves entries that are both registered and loaded to committed, and keeps the rest pending for a
// later pass. With pending slots 3 and 7 and only 3 loaded, 3 is committed and 7 stays in the
// list. An index outside the table is kept as well.
template <class Table> void CommitLoaded(std::vector<std::int16_t>& pending, Table& table) {
    std::vector<std::int16_t> kept;
    for (std::int16_t index : pending) {
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) {
            kept.push_back(index);
            continue;
        }
        auto& entry = table[static_cast<std::size_t>(index)];
        if ((entry.state & SlotRegistered) && (entry.state & SlotLoaded))
            entry.state |= SlotCommitted;
        else
            kept.push_back(index);
    }
    pending = std::move(kept);
}

} // namespace

std::size_t SlotHash::operator()(std::int16_t slot) const {
    const std::uint16_t value = static_cast<std::uint16_t>(slot);
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return static_cast<std::size_t>(Fnv1a(bytes, 2));
}

std::size_t NodeHash::operator()(const void* node) const {
    const std::uint64_t value = reinterpret_cast<std::uintptr_t>(node);
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return static_cast<std::size_t>(Fnv1a(bytes, 8));
}

std::int32_t AddSetTexture(WorldTextureSet& set, std::uint32_t key, bool retain) {
    if (!IsValidKey(key))
        return -1;
    const std::uint16_t slot = RegisterKey(key, false);
    if (slot == NoSlot)
        return -1;
    // Retaining comes before the set test, so each request with retain counts, even for a key
    // already in the set.
    if (retain)
        RetainSlot(slot);
    if (set.slots.insert(static_cast<std::int16_t>(slot)).second)
        set.keys.push_back(key);
    return slot;
}

} // namespace Engine::Resource::Textures

namespace Engine::Resource {

void GameResourceLoader::DrainStream() {
    if (!streaming_)
        return;
    // The stop flag is raised only while the remaining records are read and thrown away. Reading
    // ends at the end word or when no record can be had; a record under four bytes leaves the word
    // 0 and is passed over.
    stopFlag_ = true;
    std::vector<std::uint8_t> record;
    while (ReadStreamed(record)) {
        std::uint32_t word = 0;
        if (record.size() >= 4)
            std::memcpy(&word, record.data(), 4);
        if (word == Textures::StreamEndWord)
            break;
    }
    stopFlag_ = false;
}

void GameResourceLoader::ResolveTextureSet(const std::vector<std::uint32_t>& collected) {
    using namespace Textures;
    Registry& registry = TextureRegistry();
    // The map drops repeated keys and puts the rest in ascending order, so the pass does not
    // depend on the order in which keys were collected.
    std::map<std::uint32_t, std::int16_t> pending;
    for (std::uint32_t key : collected) {
        if (!IsValidKey(key))
            continue;
        const std::uint16_t slot = RegisterKey(key, false);
        if (slot == NoSlot)
            continue;
        const auto& index = registry.pendingSlots;
        if (std::find(index.begin(), index.end(), static_cast<std::int16_t>(slot)) != index.end())
            pending.emplace(key, static_cast<std::int16_t>(slot));
    }
    if (pending.empty()) {
        registry.pending = false;
        DrainStream();
        return;
    }

    WorldTextureSet set;
    for (const auto& [key, slot] : pending) {
        set.keys.push_back(key);
        set.slots.insert(slot);
    }
    // The loop goes by index and copies the key because DescribeSetTexture can append to the list
    // and move its storage. Appended keys are reached by this same loop, so chains of references
    // are described to their end.
    for (std::size_t i = 0; i < set.keys.size(); ++i) {
        const std::uint32_t key = set.keys[i];
        DecodeTextureResource(*this, key, DecodeMode::Describe);
        if (const Texture* record = Find(key))
            DescribeSetTexture(set, key, *record);
    }
    // Iterates over a copy, so changes to the pending list during a load do not disturb the loop.
    // This runs before the full decode, which applies palettes to indexed level chains.
    for (std::int16_t index : std::vector<std::int16_t>(registry.pendingPalettes)) {
        const PaletteSlot* palette = PaletteSlotByIndex(index);
        if (palette && (palette->state & SlotRegistered) && !(palette->state & SlotLoaded))
            LoadPalette(*this, palette->key);
    }
    // References wait for the next loop, which needs their sources decoded. Complete replaces the
    // stored record, so each loop looks its key up again instead of keeping a pointer.
    for (std::uint32_t key : set.keys) {
        const Texture* record = Find(key);
        if (record && record->type != ReferenceType && !(record->origin & OriginSharedDescriptor))
            DecodeTextureResource(*this, key, DecodeMode::Complete);
    }
    for (std::uint32_t key : set.keys)
        if (Texture* record = Find(key); record && record->type == ReferenceType)
            BuildReferencePixels(key, *record);

    registry.pending = false;
    CommitLoaded(registry.pendingSlots, registry.slots);
    CommitLoaded(registry.pendingPalettes, registry.palettes);
    DrainStream();
}

} // namespace Engine::Resource
