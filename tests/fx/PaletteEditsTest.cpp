/*
 * Checks how the palette of an indexed texture is read, copied and written back through one
 * object's materials. A read on a material that asks for a private palette first moves the object
 * to its own copy of texture and palette, while a read on another material only returns the
 * colours. A write then puts the 1024 colour bytes into the palette and expands the stored indices
 * again. The tests share the texture registry, the store and the private key counter; the fixture
 * rebuilds the first two for each test, but the counter runs on, so expected keys are taken
 * relative to its current value.
 */
#include "fx/PaletteEdits.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/Palettes.h"
#include "resources/textures/PixelFormats.h"
#include "resources/textures/TextureStore.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

namespace tx = Engine::Resource::Textures;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t TextureKey = 0x2000;
constexpr std::uint32_t PaletteKey = 0x3000;

// One object whose visual shows material 0 (private palette asked) and material 1, both on an indexed
// texture of 2 x 1 pixels with indices 1 and 2 through a 256-colour palette; another object holds the
// texture too.
class PaletteEditsTest : public ::testing::Test {
protected:
    // The order matters: the palette needs its colours and its loaded state before PaletteColours
    // can turn it into a table, and the record needs that table before its pixels can be expanded
    // and stored.
    void SetUp() override {
        tx::ResetRegistry();
        tx::InstallStore(std::make_unique<tx::Store>());
        tx::SetChangeCallback([this](std::uint32_t key) { changed.push_back(key); });

        palette = tx::RegisterPalette(PaletteKey, false);
        tx::PaletteSlot* p = tx::PaletteSlotByIndex(palette);
        // 0x1A includes bit 0x02, the alpha flag that the colour-writing test depends on.
        p->flagWord = 0x1A;
        p->colours.assign(1024, 0);
        // Colour i is opaque with i in its low byte, so a colour names the index it came from:
        // index 7 reads as 0xFF000007.
        for (std::size_t i = 0; i < 256; ++i)
            tx::StoreU32(p->colours.data() + i * 4, 0xFF000000u | static_cast<std::uint32_t>(i));
        p->state |= tx::SlotLoaded | tx::SlotCommitted;

        slot = tx::RegisterKey(TextureKey, false);
        tx::SlotByIndex(slot)->flagWord |= tx::SlotIndexed;
        tx::LinkPalette(slot, palette);
        tx::LinkSlot(slot, slot);
        tx::RetireSlot(slot);

        auto record = tx::NewTexture();
        record->key = TextureKey;
        record->width = 2;
        record->height = 1;
        record->pixelKind = tx::PixelsIndex8;
        record->formatCode = 1;
        record->pixels = {1, 2};
        std::vector<std::uint32_t> table;
        ASSERT_TRUE(tx::PaletteColours(*p, table));
        // The two index bytes become two colours of four bytes each, so the pixels start as
        // 0xFF000001 and 0xFF000002.
        ASSERT_TRUE(tx::ExpandIndexedPixels(*record, table, true));
        tx::InsertTexture(std::move(record));

        // Each material takes its own reference on the slot, because moving a material to another
        // slot or dropping it gives one back.
        for (auto* material : {&privateMaterial, &sharedMaterial}) {
            material->layers.assign(1, Engine::Render::MaterialLayer{});
            material->layers[0].textureSlot = slot;
            material->layers[0].textureKey = TextureKey;
            tx::RetainSlot(slot);
        }
        tx::RetainSlot(slot); // the other object
        privateMaterial.materialFlags = tx::MaterialPrivatePalette;
        materials.children = {&privateMaterial, &sharedMaterial};
        object.flagWord = 0x4000;
        object.visual = new Engine::Render::ObjectVisual();
        object.visual->materialTree = &materials;
        // Only changes made by the test itself should count, not those reported while the texture
        // was set up.
        changed.clear();
    }
    void TearDown() override {
        tx::InstallStore(nullptr);
        tx::ResetRegistry();
    }

    std::uint16_t slot = 0, palette = 0;
    // Declared before the object, so the materials and their list outlive the visual that points
    // at them.
    Engine::Render::Material privateMaterial, sharedMaterial;
    Engine::Resource::ListNode materials;
    vur::ziz::GameObject object; // owns its visual record
    std::vector<std::uint32_t> changed;
};

TEST_F(PaletteEditsTest, SharedMaterialCopiesThePaletteAndChangesNothing) {
    const std::int32_t registered = tx::TextureRegistry().registeredSlots;
    // Material 1 does not ask for a private palette, so the colours come back without a new slot
    // being registered and the material stays on its slot.
    const tx::PaletteEditResult result = tx::ReadObjectTexturePixels(object, 1);
    EXPECT_EQ(result.valid, 1);
    EXPECT_EQ(tx::LoadU32(result.colours.data() + 4 * 7), 0xFF000007u);
    EXPECT_EQ(tx::TextureRegistry().registeredSlots, registered);
    EXPECT_EQ(sharedMaterial.layers.front().textureSlot, slot);
    // Index 2 is the first one past the two materials, and 0xFFFFFFFF is the largest; both are
    // refused with an invalid result.
    EXPECT_EQ(tx::ReadObjectTexturePixels(object, 2).valid, 0);
    EXPECT_EQ(tx::ReadObjectTexturePixels(object, 0xFFFFFFFF).valid, 0);
    object.flagWord = 0; // no visual set
    EXPECT_EQ(tx::CopyObjectPalette(object, 1).valid, 0);
}

TEST_F(PaletteEditsTest, PrivatePaletteMakesACopyOnce) {
    // The counter starts at 0xF0000000 and never goes back.
    const std::uint32_t privateKey = tx::PrivateTextureKeyCounter();
    EXPECT_GE(privateKey, tx::FirstPrivateTextureKey);
    // The first read makes the copy and returns its colours in one go. The key is the counter's
    // value from before the call, which is why it was saved above.
    const tx::PaletteEditResult first = tx::ReadObjectTexturePixels(object, 0);
    ASSERT_EQ(first.valid, 1);
    EXPECT_EQ(tx::LoadU32(first.colours.data() + 4 * 2), 0xFF000002u);
    const std::uint16_t a = privateMaterial.layers.front().textureSlot;
    EXPECT_NE(a, slot);
    // Every material of the object on the old slot moves to the copy; the other object keeps the old slot.
    EXPECT_EQ(sharedMaterial.layers.front().textureSlot, a);
    EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(a)->state), 2u);
    ASSERT_NE(tx::SlotByIndex(slot), nullptr);
    // The references of the two materials went with them to the copy. What remains on the old slot
    // includes the one SetUp took for the other object.
    EXPECT_EQ(tx::ReferenceCount(tx::SlotByIndex(slot)->state), 2u);
    EXPECT_EQ(privateMaterial.layers.front().textureKey, privateKey);
    EXPECT_EQ(tx::PrivateTextureKeyCounter(), privateKey + 1);
    const tx::Texture* copy = tx::Find(privateKey);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->flagWord & tx::FlagPrivateCopy);
    // The copy keeps the indices next to its expanded pixels, so that an edited palette can be
    // applied to it later.
    EXPECT_EQ(copy->indexCopy, (Bytes{1, 2}));
    EXPECT_TRUE(tx::SlotByIndex(a)->flagWord & tx::SlotPrivate);
    EXPECT_NE(tx::SlotByIndex(a)->paletteIndex, static_cast<std::int16_t>(palette));
    // The second read finds the slot private already.
    EXPECT_EQ(tx::ReadObjectTexturePixels(object, 0).valid, 0);
}

TEST_F(PaletteEditsTest, WritingColoursReExpandsEveryUserOfThePalette) {
    tx::PaletteEditResult colours = tx::ReadObjectTexturePixels(object, 1);
    // Entries 1 and 2 are the ones the two pixels use, so each edit shows up in exactly one pixel:
    // entry 1 at byte 0, entry 2 at byte 4.
    tx::StoreU32(colours.colours.data() + 4 * 1, 0x80112233);
    tx::StoreU32(colours.colours.data() + 4 * 2, 0x80445566);
    changed.clear();
    tx::WriteObjectTexturePixels(object, 1, std::span<const std::uint8_t, 1024>(colours.colours));
    // The palette carries alpha (flag 0x02): colours are kept as written.
    const Bytes& pixels = tx::Find(TextureKey)->pixels;
    EXPECT_EQ(tx::LoadU32(pixels.data()), 0x80112233u);
    EXPECT_EQ(tx::LoadU32(pixels.data() + 4), 0x80445566u);
    // The texture is used by two materials but is reported once, by its key.
    EXPECT_EQ(changed, std::vector<std::uint32_t>{TextureKey});
}

TEST_F(PaletteEditsTest, PrivateCopyIsEditedAlone) {
    const std::uint32_t privateKey = tx::PrivateTextureKeyCounter();
    ASSERT_EQ(tx::ReadObjectTexturePixels(object, 0).valid, 1);
    // The read above already made the slot private, and another read would return an invalid
    // result. CopyObjectPalette still gives the colours of a private slot.
    tx::PaletteEditResult colours = tx::CopyObjectPalette(object, 0);
    ASSERT_EQ(colours.valid, 1);
    tx::StoreU32(colours.colours.data() + 4 * 1, 0xFFABCDEF);
    changed.clear();
    tx::WriteObjectTexturePixels(object, 0, std::span<const std::uint8_t, 1024>(colours.colours));
    EXPECT_EQ(tx::LoadU32(tx::Find(privateKey)->pixels.data()), 0xFFABCDEFu);
    // The shared texture still shows the colour of index 1 from its own palette, which the write
    // did not reach.
    EXPECT_EQ(tx::LoadU32(tx::Find(TextureKey)->pixels.data()), 0xFF000001u);
    EXPECT_EQ(changed, std::vector<std::uint32_t>{privateKey});
    // Dropping both materials' references releases the copy with its record.
    tx::LoadSlot(privateMaterial.layers.front().textureSlot);
    EXPECT_NE(tx::Find(privateKey), nullptr);
    tx::LoadSlot(sharedMaterial.layers.front().textureSlot);
    EXPECT_EQ(tx::Find(privateKey), nullptr);
    EXPECT_NE(tx::Find(TextureKey), nullptr);
}

TEST_F(PaletteEditsTest, NoRoomInTheRegistryRefusesACopy) {
    // Each key is built from the current number of slots, so no key repeats and each pass
    // registers one more slot until 698 are taken.
    while (tx::TextureRegistry().registeredSlots < 698)
        tx::RegisterKey(0x100000 + static_cast<std::uint32_t>(tx::TextureRegistry().registeredSlots), true);
    EXPECT_EQ(tx::ReadObjectTexturePixels(object, 0).valid, 0);
    // A refused copy leaves the material as it was, and no record is left in the store under the
    // next private key.
    EXPECT_EQ(privateMaterial.layers.front().textureSlot, slot);
    EXPECT_EQ(tx::Find(tx::PrivateTextureKeyCounter()), nullptr);
}

TEST_F(PaletteEditsTest, PrivateKeysSkipStoredKeys) {
    const std::uint32_t next = tx::PrivateTextureKeyCounter();
    // The keys are occupied by records in the store, while the counter still points at the first
    // of them. The copy has to step over both: it gets next + 2, and the counter ends at next + 3.
    for (std::uint32_t key : {next, next + 1}) {
        auto taken = tx::NewTexture();
        taken->key = key;
        tx::InsertTexture(std::move(taken));
    }
    ASSERT_EQ(tx::ReadObjectTexturePixels(object, 0).valid, 1);
    EXPECT_EQ(privateMaterial.layers.front().textureKey, next + 2);
    EXPECT_EQ(tx::PrivateTextureKeyCounter(), next + 3);
}

} // namespace
