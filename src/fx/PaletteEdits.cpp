/*
 * Reads and replaces the 1024 colour bytes behind the first texture layer of an object's material.
 * The path runs from the object through its material list, the material and its texture slot to
 * the palette slot, and a missing step ends the call without colours. ReadObjectTexturePixels may
 * first move the material to newly registered slots and a palette of their own.
 * WriteObjectTexturePixels edits whatever palette the material names at that moment, so a caller
 * that wants a private edit has to read first.
 */
#include "fx/PaletteEdits.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cstring>

namespace Engine::Resource::Textures {
namespace {

constexpr std::size_t PaletteBytes = 1024;

std::uint32_t privateKeyCounter = FirstPrivateTextureKey;

Resource::ListNode* MaterialList(vur::ziz::GameObject& object) {
    if (!(object.flagWord & vur::ziz::ObjectFlags::Visual) || !object.visual)
        return nullptr;
    // The type is tested before the cast because static_cast checks nothing at run time.
    Resource::GraphicObject* list = object.visual->materialTree;
    return list && list->type == Resource::GraphicList ? static_cast<Resource::ListNode*>(list) : nullptr;
}

Render::Material* AsMaterial(Resource::GraphicObject* node) {
    if (!node || node->type != Resource::GraphicMaterial)
        return nullptr;
    auto* material = static_cast<Render::Material*>(node);
    // Refusing a material without layers here lets the callers use layers.front() without a test
    // of their own.
    return material->layers.empty() ? nullptr : material;
}

Render::Material* FindMaterial(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    Resource::ListNode* list = MaterialList(object);
    if (!list || materialIndex >= list->children.size())
        return nullptr;
    return AsMaterial(list->children[materialIndex]);
}

std::size_t ColourStart(const PaletteSlot& palette) {
    return (palette.flagWord & PaletteLeadingBlock) ? PaletteLeadingBlockBytes : 0;
}

std::uint32_t TakePrivateKey() {
    // Keys already in the store are stepped over. The counter then moves past the returned key, so
    // the next call does not offer it again even if nothing was stored under it.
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

PaletteSlot* ObjectPalette(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    Render::Material* material = FindMaterial(object, materialIndex);
    if (!material)
        return nullptr;
    Slot* slot = SlotByIndex(material->layers.front().textureSlot);
    if (!slot || !(slot->flagWord & SlotIndexed))
        return nullptr;
    PaletteSlot* palette = PaletteSlotByIndex(slot->paletteIndex);
    if (!palette)
        return nullptr;
    const std::size_t start = ColourStart(*palette);
    // The first test guards the unsigned subtraction, which would wrap to a huge value for a
    // palette shorter than its leading block. Palettes of 64 or 192 bytes are refused as well,
    // since they cannot supply 1024 colour bytes.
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

PaletteEditResult ReadObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex) {
    Render::Material* material = FindMaterial(object, materialIndex);
    if (!material)
        return {};
    if (!(material->materialFlags & MaterialPrivatePalette))
        return CopyObjectPalette(object, materialIndex);

    Registry& registry = TextureRegistry();
    const std::uint16_t oldIndex = material->layers.front().textureSlot;
    Slot* old = SlotByIndex(oldIndex);
    // A slot already marked private yields an empty result, so private copies are not copied
    // again.
    if (!old || !(old->flagWord & SlotIndexed) || (old->flagWord & SlotPrivate))
        return {};
    // Room for both slots and the palette is checked before anything is registered. With a
    // slotCount of 100, 97 registered slots pass and 98 do not, so one slot remains free
    // afterwards.
    if (registry.registeredSlots + 2 >= registry.slotCount ||
        registry.registeredPalettes + 1 >= registry.paletteCount)
        return {};
    const PaletteSlot* oldPalette = PaletteSlotByIndex(old->paletteIndex);
    if (!oldPalette)
        return {};

    const std::uint32_t key = old->key;
    const std::uint16_t a = RegisterKey(key, true);
    const std::uint16_t b = RegisterKey(key, true);
    const std::uint16_t p = RegisterPalette(oldPalette->key, true);
    Slot* slotA = SlotByIndex(a);
    Slot* slotB = SlotByIndex(b);
    PaletteSlot* palette = PaletteSlotByIndex(p);
    if (!slotA || !slotB || !palette)
        return {};
    // The first slot inherits the old slot's flags, while the second keeps those it was registered
    // with; both gain the private bit.
    slotA->flagWord = static_cast<std::uint16_t>(old->flagWord | SlotPrivate);
    slotB->flagWord = static_cast<std::uint16_t>(slotB->flagWord | SlotPrivate);
    LinkPalette(a, p);
    LinkSlot(a, b);

    // Only the low byte of the flags carries over, and the buffer size below follows from the
    // copy's flags: 16 colours of four bytes make 64, and 256 make 1024.
    palette->flagWord = static_cast<std::uint16_t>(oldPalette->flagWord & 0xFF);
    std::size_t bytes = PaletteBytes;
    const bool block = palette->flagWord & PaletteLeadingBlock;
    const bool small = palette->flagWord & Palette16Colours;
    if (block && small)
        bytes = 192;
    else if (block)
        bytes = PaletteBytes + PaletteLeadingBlockBytes;
    else if (small)
        bytes = 64;
    // Zero-filled first, so a shorter source leaves zeros at the end; a longer one is cut to the
    // chosen size.
    palette->colours.assign(bytes, 0);
    std::copy_n(oldPalette->colours.begin(), std::min(bytes, oldPalette->colours.size()),
                palette->colours.begin());

    // The texture may be absent from the store; the slots and palette are then still set up, but
    // no private key is recorded for them. Otherwise one copied texture serves both slots under
    // the same private key.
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

    if (Resource::ListNode* list = MaterialList(object)) {
        // Moves every material of the object that used the old slot, not just the requested one,
        // so they go on sharing one texture.
        for (Resource::GraphicObject* node : list->children) {
            Render::Material* entry = AsMaterial(node);
            if (!entry || entry->layers.front().textureSlot != oldIndex)
                continue;
            LoadSlot(oldIndex);
            RetainSlot(a);
            entry->layers.front().textureSlot = a;
            // The key changes together with the slot index, so that both fields of the layer name
            // the same texture.
            entry->layers.front().textureKey = KeyOfSlot(a);
        }
    }
    // Looks the palette up again through the material, which by now names the new slot.
    return CopyObjectPalette(object, materialIndex);
}

void WriteObjectTexturePixels(vur::ziz::GameObject& object, std::uint32_t materialIndex,
                              std::span<const std::uint8_t, 1024> colours) {
    PaletteSlot* palette = ObjectPalette(object, materialIndex);
    if (!palette)
        return;
    // ObjectPalette has already checked that 1024 bytes fit behind the start offset.
    std::memcpy(palette->colours.data() + ColourStart(*palette), colours.data(), PaletteBytes);
    std::vector<std::uint32_t> table;
    // The table is built once and reused for each texture below. If that fails, the new bytes stay
    // in the palette but no texture is expanded again.
    if (!PaletteColours(*palette, table))
        return;
    Registry& registry = TextureRegistry();
    const std::int16_t paletteIndex = palette->index;
    // All slots are searched, so textures of other objects that use this palette change too.
    for (std::int32_t i = 0; i < registry.slotCount; ++i) {
        const Slot& slot = registry.slots[static_cast<std::size_t>(i)];
        if (!(slot.state & SlotRegistered) || !(slot.flagWord & SlotIndexed) ||
            slot.paletteIndex != paletteIndex)
            continue;
        const std::uint32_t key = KeyOfSlot(slot.index);
        Texture* record = Resolve(key);
        // Only a texture whose expansion reports success is marked as changed.
        if (record && ExpandIndexedPixels(*record, table, false))
            MarkChanged(key);
    }
}

} // namespace Engine::Resource::Textures
