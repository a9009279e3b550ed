/*
 * Reads and replaces the 256-colour palette behind a material of a game object. Each access walks
 * from the object's material list to the material's first texture slot and on to that slot's
 * palette slot. ReadObjectTexturePixels can first split the material off onto private slots, a
 * private palette and a private texture copy. WriteObjectTexturePixels makes no such split: it
 * changes whatever palette the material uses at that moment and expands the dependent textures
 * again, so a caller that wants a private palette has to read first.
 */
#include "resources/textures/PaletteEdits.h"

#include "resources/textures/Palettes.h"
#include "resources/textures/TextureStore.h"
#include "world/GameObject.h"

#include <algorithm>
#include <cstring>

namespace Engine::Resource::Textures {
namespace {

constexpr std::uint32_t ObjectHasVisual = 0x4000;
constexpr std::uint32_t GraphicList = 4;
constexpr std::uint32_t GraphicMaterial = 5;
constexpr std::size_t PaletteBytes = 1024;

// The next candidate for a private key. TakePrivateKey moves it past each key it hands out.
std::uint32_t privateKeyCounter = FirstPrivateTextureKey;

vur::ziz::GraphicNode* MaterialList(vur::ziz::GameObject& object) {
    if (!(object.flagWord & ObjectHasVisual) || !object.visual)
        return nullptr;
    vur::ziz::GraphicNode* list = object.visual->materials;
    return list && list->kind == GraphicList ? list : nullptr;
}

// A material that is returned has at least one texture slot, which is why the callers take front()
// without a check.
vur::ziz::GraphicNode* FindMaterial(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    vur::ziz::GraphicNode* list = MaterialList(object);
    if (!list || materialIndex >= list->entries.size())
        return nullptr;
    vur::ziz::GraphicNode* material = list->entries[materialIndex];
    if (!material || material->kind != GraphicMaterial || material->textureSlots.empty())
        return nullptr;
    return material;
}

std::size_t ColourStart(const PaletteSlot& palette) {
    return (palette.flagWord & PaletteLeadingBlock) ? PaletteLeadingBlockBytes : 0;
}

// Skips keys that the store already holds. With the counter at K and K taken, it returns K + 1 and
// leaves the counter at K + 2.
std::uint32_t TakePrivateKey() {
    std::uint32_t key = privateKeyCounter;
    while (Find(key))
        ++key;
    privateKeyCounter = key + 1;
    return key;
}

} // namespace

std::uint32_t PrivateTextureKeyCounter() {
    return privateKeyCounter;
}

// Returns a palette only when 1024 bytes follow its colour start, so the two memcpy calls that
// rely on it stay in bounds. A 16-colour palette of 64 bytes gives null.
PaletteSlot* ObjectPalette(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    vur::ziz::GraphicNode* material = FindMaterial(object, materialIndex);
    if (!material)
        return nullptr;
    Slot* slot = SlotByIndex(material->textureSlots.front());
    if (!slot || !(slot->flagWord & SlotIndexed))
        return nullptr;
    PaletteSlot* palette = PaletteSlotByIndex(slot->paletteIndex);
    if (!palette)
        return nullptr;
    const std::size_t start = ColourStart(*palette);
    if (palette->colours.size() < start || palette->colours.size() - start < PaletteBytes)
        return nullptr;
    return palette;
}

PaletteEditResult CopyObjectPalette(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    PaletteEditResult result;
    if (const PaletteSlot* palette = ObjectPalette(object, materialIndex)) {
        std::memcpy(result.colours.data(), palette->colours.data() + ColourStart(*palette), PaletteBytes);
        result.valid = 1;
    }
    return result;
}

// Without MaterialPrivatePalette this is a plain copy of the palette. With it, the shared slot is
// first duplicated and the object's materials are moved to the duplicate.
PaletteEditResult ReadObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    vur::ziz::GraphicNode* material = FindMaterial(object, materialIndex);
    if (!material)
        return {};
    if (!(material->flagWord & MaterialPrivatePalette))
        return CopyObjectPalette(object, materialIndex);

    Registry& registry = TextureRegistry();
    const std::uint16_t oldIndex = material->textureSlots.front();
    Slot* old = SlotByIndex(oldIndex);
    // A slot that is already private gives an empty result, so a slot made by an earlier split is
    // not split again.
    if (!old || !(old->flagWord & SlotIndexed) || (old->flagWord & SlotPrivate))
        return {};
    // Room for two slots and one palette is checked before anything is registered, so a refusal
    // here leaves the registry as it was.
    if (registry.registeredSlots + 2 >= registry.slotCount ||
        registry.registeredPalettes + 1 >= registry.paletteCount)
        return {};
    const PaletteSlot* oldPalette = PaletteSlotByIndex(old->paletteIndex);
    if (!oldPalette)
        return {};

    // Both slots are registered under the old key, with true where the shared path passes false.
    // Slot a carries the palette and is linked to slot b.
    const std::uint32_t key = old->key;
    const std::uint16_t a = RegisterKey(key, true);
    const std::uint16_t b = RegisterKey(key, true);
    const std::uint16_t p = RegisterPalette(oldPalette->key, true);
    Slot* slotA = SlotByIndex(a);
    Slot* slotB = SlotByIndex(b);
    PaletteSlot* palette = PaletteSlotByIndex(p);
    if (!slotA || !slotB || !palette)
        return {};
    // The old flags come along because ObjectPalette accepts only a slot with SlotIndexed.
    slotA->flagWord = static_cast<std::uint16_t>(old->flagWord | SlotPrivate);
    slotB->flagWord = static_cast<std::uint16_t>(slotB->flagWord | SlotPrivate);
    LinkPalette(a, p);
    LinkSlot(a, b);

    palette->flagWord = static_cast<std::uint16_t>(oldPalette->flagWord & 0xFF);
    // The byte count follows the palette's flags. The copy below stops at the shorter of the two
    // sizes, so a short source leaves zeros at the end.
    std::size_t bytes = PaletteBytes;
    const bool block = palette->flagWord & PaletteLeadingBlock;
    const bool small = palette->flagWord & Palette16Colours;
    if (block && small)
        bytes = 192;
    else if (block)
        bytes = PaletteBytes + PaletteLeadingBlockBytes;
    else if (small)
        bytes = 64;
    palette->colours.assign(bytes, 0);
    std::copy_n(oldPalette->colours.begin(), std::min(bytes, oldPalette->colours.size()),
                palette->colours.begin());

    // The stored texture is duplicated under a fresh key, and both new slots are mapped to that
    // key, so later pixel changes can go to the copy.
    if (const Texture* stored = Find(key)) {
        const std::uint32_t privateKey = TakePrivateKey();
        auto copy = std::make_unique<Texture>(*stored);
        copy->key = privateKey;
        copy->flagWord = static_cast<std::uint16_t>(copy->flagWord | FlagPrivateCopy);
        InsertTexture(std::move(copy));
        registry.privateCopies[static_cast<std::int16_t>(a)] = privateKey;
        registry.privateCopies[static_cast<std::int16_t>(b)] = privateKey;
    }
    slotB->state |= SlotCommitted;
    palette->state |= SlotCommitted;

    // Moves every material of this object that starts with the old slot, not just the requested
    // one. The slot index and the texture key change together so that they keep naming the same
    // texture.
    if (vur::ziz::GraphicNode* list = MaterialList(object)) {
        for (vur::ziz::GraphicNode* entry : list->entries) {
            if (!entry || entry->kind != GraphicMaterial || entry->textureSlots.empty() ||
                entry->textureSlots.front() != oldIndex)
                continue;
            LoadSlot(oldIndex);
            RetainSlot(a);
            entry->textureSlots.front() = a;
            entry->textureKey = KeyOfSlot(a);
        }
    }
    // The material now leads to slot a, so this reads the colours through the new palette.
    return CopyObjectPalette(object, materialIndex);
}

void WriteObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex,
                              std::span<const std::uint8_t, 1024> colours) {
    PaletteSlot* palette = ObjectPalette(object, materialIndex);
    if (!palette)
        return;
    std::memcpy(palette->colours.data() + ColourStart(*palette), colours.data(), PaletteBytes);
    std::vector<std::uint32_t> table;
    // The table is built after the colours are replaced. Alpha is forced to opaque in the table
    // only; the palette keeps the bytes it was given.
    if (!PaletteColours(*palette, table))
        return;
    Registry& registry = TextureRegistry();
    const std::int16_t paletteIndex = palette->index;
    // Several slots can share one palette, so the whole registry is searched for indexed slots
    // that refer to it.
    for (std::int32_t i = 0; i < registry.slotCount; ++i) {
        const Slot& slot = registry.slots[static_cast<std::size_t>(i)];
        if (!(slot.state & SlotRegistered) || !(slot.flagWord & SlotIndexed) ||
            slot.paletteIndex != paletteIndex)
            continue;
        const std::uint32_t key = KeyOfSlot(slot.index);
        Texture* record = Resolve(key);
        // Passing false expands from the saved indices, since the pixels already hold colours from
        // the previous expansion. A record whose expansion fails is not marked as changed.
        if (record && ExpandIndexedPixels(*record, table, false))
            MarkChanged(key);
    }
}

} // namespace Engine::Resource::Textures
