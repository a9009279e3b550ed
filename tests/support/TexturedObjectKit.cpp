/*
 * Builds a small scene for palette edits: a fresh registry and store, two indexed textures with
 * palettes for each object, a material list per object, and a shared parent with a shadow
 * modifier. Lists, visuals and modifiers refer to the kit's members by raw address, so these live
 * in deques, which do not move elements when they grow at the end. PaletteOf and PaletteValid read
 * back through CopyObjectPalette, always on the first object, so the kit needs at least one.
 */
#include "support/TexturedObjectKit.h"

#include "fx/PaletteEdits.h"
#include "render/ObjectVisual.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureStore.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace Karnwick::Testing {
namespace {

namespace tx = Engine::Resource::Textures;
namespace C = Engine::World::Components;

// Object k adds k to each base key, which keeps the keys of different objects apart.
constexpr std::uint32_t TextureKeys[2] = {0x210000, 0x220000};
constexpr std::uint32_t PaletteKeys[2] = {0x310000, 0x320000};

// Fills and marks the palette slot as loaded before linking the texture slot to it, then stores a
// decoded texture under the same key. Returns the texture's slot, which the constructor puts into
// a material layer.
std::uint16_t IndexedTexture(std::uint32_t key, std::uint32_t paletteKey, const PaletteColours& colours) {
    const std::uint16_t palette = tx::RegisterPalette(paletteKey, false);
    tx::PaletteSlot* p = tx::PaletteSlotByIndex(palette);
    p->flagWord = 0x1A;
    p->colours.assign(1024, 0);
    // 256 entries of four bytes, copied in the machine's own byte order.
    std::memcpy(p->colours.data(), colours.data(), 1024);
    p->state |= tx::SlotLoaded | tx::SlotCommitted;
    const std::uint16_t slot = tx::RegisterKey(key, false);
    tx::SlotByIndex(slot)->flagWord |= tx::SlotIndexed;
    tx::LinkPalette(slot, palette);
    tx::LinkSlot(slot, slot);
    tx::RetireSlot(slot);
    auto record = tx::NewTexture();
    record->key = key;
    record->width = 2;
    record->height = 1;
    record->pixelKind = tx::PixelsIndex8;
    record->formatCode = 1;
    // The two pixels show palette entries 1 and 2, so changes to other entries do not alter the
    // picture.
    record->pixels = {1, 2};
    std::vector<std::uint32_t> table;
    // Expansion needs the colour table taken from the filled slot, and must precede the insert,
    // which gives the record away. A failure throws, so a broken setup cannot pass for a test
    // result.
    if (!tx::PaletteColours(*p, table) || !tx::ExpandIndexedPixels(*record, table, true))
        throw std::logic_error("the kit's palette does not expand");
    tx::InsertTexture(std::move(record));
    return slot;
}

} // namespace

PaletteColours PaletteRamp(std::uint8_t base) {
    PaletteColours out;
    // With base 0x20, entry 1 is 0x01FE2001. Every entry differs, since i is in both the top and
    // the bottom byte.
    for (std::uint32_t i = 0; i < 256; ++i)
        out[i] = (i << 24) | ((255 - i) << 16) | (static_cast<std::uint32_t>(base) << 8) | i;
    return out;
}

TexturedObjectKit::TexturedObjectKit(std::size_t children, const PaletteColours& first,
                                     const PaletteColours& second, std::size_t objects) {
    tx::ResetRegistry();
    tx::InstallStore(std::make_unique<tx::Store>());
    for (std::size_t k = 0; k < objects; ++k) {
        const auto n = static_cast<std::uint32_t>(k);
        const std::uint32_t keys[2] = {TextureKeys[0] + n, TextureKeys[1] + n};
        const std::uint16_t slots[2] = {IndexedTexture(keys[0], PaletteKeys[0] + n, first),
                                        IndexedTexture(keys[1], PaletteKeys[1] + n, second)};
        Engine::Resource::ListNode& list = lists_.emplace_back();
        // Materials of all objects share one deque: child i of object k is at k * children + i.
        // Child and MakePrivate therefore reach the first object only while i is below children.
        for (std::size_t i = 0; i < children; ++i) {
            Engine::Render::Material& material = materials_.emplace_back();
            material.layers.assign(1, Engine::Render::MaterialLayer{});
            // Children from 2 on keep an untextured layer. With fewer than two children the spare
            // textures are still registered, but no material shows them.
            if (i < 2) {
                material.layers[0].textureSlot = slots[i];
                material.layers[0].textureKey = keys[i];
                tx::RetainSlot(slots[i]);
            }
            list.children.push_back(&material);
        }
        vur::ziz::GameObject& object = objects_.emplace_back();
        object.flagWord = vur::ziz::ObjectFlags::Visual | vur::ziz::ObjectFlags::Behaviour;
        object.visual = new Engine::Render::ObjectVisual();
        object.visual->materialTree = &list;
        object.parent = &parent_;
    }
    C::Modifier* shadow = C::NewModifier();
    shadow->kind = 6;
    shadow->owner = &parent_;
    shadow->payload = std::make_shared<Engine::Render::ShadowControllers::Controller>();
    // Shadow() takes the parent's first modifier, so this one has to stay in front.
    parent_.modifiers.push_back(shadow);
}

TexturedObjectKit::~TexturedObjectKit() {
    // The lists belong to the kit, so each visual lets go of its tree before the objects that own
    // the visuals are destroyed. The store and registry go after them.
    for (vur::ziz::GameObject& object : objects_)
        object.visual->materialTree = nullptr;
    objects_.clear();
    tx::InstallStore(nullptr);
    tx::ResetRegistry();
}

PaletteColours TexturedObjectKit::PaletteOf(std::size_t i) {
    const tx::PaletteEditResult read = tx::CopyObjectPalette(objects_.front(), static_cast<std::uint32_t>(i));
    PaletteColours out;
    std::memcpy(out.data(), read.colours.data(), 1024);
    return out;
}

bool TexturedObjectKit::PaletteValid(std::size_t i) {
    return tx::CopyObjectPalette(objects_.front(), static_cast<std::uint32_t>(i)).valid != 0;
}

std::uint32_t& TexturedObjectKit::Shadow() {
    return C::PayloadAs<Engine::Render::ShadowControllers::Controller>(*parent_.modifiers.front())
        ->shadowParameter;
}

C::Modifier& TexturedObjectKit::AddLinked(std::uint32_t linkId, std::uint32_t flags) {
    C::Modifier* m = C::NewModifier();
    m->kind = 30;
    m->owner = &objects_.front();
    m->flags = flags;
    auto payload = std::make_shared<C::MeshParticleController>();
    payload->parameter = linkId;
    m->payload = payload;
    objects_.front().modifiers.push_back(m);
    return *m;
}

void TexturedObjectKit::MakePrivate(std::size_t i) {
    materials_[i].materialFlags |= tx::MaterialPrivatePalette;
}

} // namespace Karnwick::Testing
