/*
 * Builds small archives, writes them to a temporary folder and checks what the world's texture
 * pass makes of them. One route streams a pack in record order: the request queue takes the
 * graphic objects, then the textures are read behind them from the same stream. The other opens a
 * plain archive and reads textures by key, starting from slots registered by hand. Registry and
 * store are global, so the fixtures set them up and clear them around each test. The last test
 * walks hand-built graphic trees without an archive.
 */
#include "world/view/WorldTextures.h"

#include "archive/BigFile.h"
#include "archive/MainArchive.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "support/BigWriter.h"
#include "support/ByteWriter.h"
#include "support/GraphicObjectState.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "support/TextureFixtures.h"
#include "support/WorldBuilder.h"

#include <gtest/gtest.h>

namespace Resource = Engine::Resource;
namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t PackKey = 0xFF0A0001;
constexpr std::uint32_t ListKey = 0x1001;
constexpr std::uint32_t MeshKey = 0x1002;
constexpr std::uint32_t MaterialA = 0x1003;
constexpr std::uint32_t MaterialB = 0x1004;
constexpr std::uint32_t SourceTexture = 0x3001;
constexpr std::uint32_t ReferenceTexture = 0x3002;

Bytes MaterialNaming(std::uint32_t textureKey) {
    MaterialFields fields;
    MaterialLayerFields layer;
    layer.textureKey = textureKey;
    fields.layers = {layer};
    return MaterialResource(fields);
}

// A 4 x 4 32-bit texture whose pixels are all one colour.
Bytes SourceTextureResource(std::uint32_t colour) {
    ByteWriter pixels;
    for (int i = 0; i < 16; ++i)
        pixels.U32(colour);
    return TextureResource({SourceTexture, 6, 16, 0, 4, 4, 0}, pixels.Data());
}

// A 2 x 2 reference to the source texture.
Bytes ReferenceTextureResource() {
    return TextureHeader({ReferenceTexture, 7, 0, 0, 2, 2, 0})
        .U32(0)
        .U32(0xFFFFFFFF)
        .U32(SourceTexture)
        .Take();
}

// The world pack: graphic objects in the order the queue asks for them, the textures as the texture pass
// reads them (described in key order, then completed), the end word, and one record after it.
Bytes WorldPack() {
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The leading numbers 0 and 1 name entries of the material list, so one triangle, wound both
    // ways, uses both materials and thereby both textures.
    mesh.elements = {{0, {{{0, 1, 2}, {}}}}, {1, {{{2, 1, 0}, {}}}}};
    PackWriter pack;
    // The stream is read front to back, so this order is part of the test. The source appears
    // twice, once to be described and once for its pixels, while the reference appears once
    // because it has none of its own. The last record sits behind the end word to show where
    // draining stops.
    pack.Record(ListKey, ListResource({MaterialA, MaterialB}))
        .Record(MeshKey, MeshResource(mesh))
        .Record(MaterialA, MaterialNaming(SourceTexture))
        .Record(MaterialB, MaterialNaming(ReferenceTexture))
        .Record(SourceTexture, SourceTextureResource(0x80402010))
        .Record(ReferenceTexture, ReferenceTextureResource())
        .Record(SourceTexture, SourceTextureResource(0x80402010))
        .Record(0x4000, ByteWriter().U32(0x0FF7C0DE).Take())
        .Record(0x4001, Bytes{1, 2, 3, 4});
    return pack.Take();
}

// Game 1 with a texture store installed; the loader, the graphic objects and the store go at the end.
class TextureStoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        tx::InstallStore(std::make_unique<tx::Store>());
    }
    void TearDown() override {
        // Graphic objects go first, while the loader and the store still exist. The loader must be
        // reset here and not left to its destructor: members of a derived fixture, such as the
        // archive it points at, are destroyed before members of this base class.
        GraphicObjectState::Clear();
        loader.reset();
        tx::InstallStore(nullptr);
        ResetResourceState();
    }

    std::unique_ptr<Resource::GameResourceLoader> loader;
};

class TextureSetsThreaded : public TextureStoreFixture {
protected:
    void Mount(const MainArchiveWriter& writer) {
        writer.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    }

    GraphicObjectState graphics{1};
    TempFolder folder;
};

TEST_F(TextureSetsThreaded, AWorldPackDecodesIntoGraphicObjectsWithResolvedTextures) {
    // The world's registries and lists first: the builder starts them empty.
    WorldBuilder builder(1);
    MainArchiveWriter writer;
    writer.Pack(PackKey, WorldPack(), BlockKind::Lzo, 4096);
    Mount(writer);
    ASSERT_TRUE(loader->BeginLoad(0x0A000001));

    Resource::ListNode* materials = nullptr;
    Resource::MeshRecord* mesh = nullptr;
    // List before mesh, as in the pack. Both pointers are locals that the queue writes through, so
    // they have to stay alive until Resolve returns.
    Resource::Requests::Enqueue(ListKey, &materials, Resource::LoadGraphicObject);
    Resource::Requests::Enqueue(MeshKey, &mesh, Resource::LoadGraphicObject);
    Resource::Requests::Resolve(*loader);
    ASSERT_NE(materials, nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(materials->children.size(), 2u);
    auto* first = static_cast<Engine::Render::Material*>(materials->children[0]);
    auto* second = static_cast<Engine::Render::Material*>(materials->children[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->layers[0].textureKey, SourceTexture);
    EXPECT_EQ(loader->FindLoaded(loader->ResolveKey(MeshKey)), std::optional<void*>(mesh));

    vur::ziz::GameObject& object = builder.Object(0x4000 | 0x1000).Enter();
    ASSERT_NE(object.visual, nullptr);
    object.visual->graphicTree = mesh;
    object.visual->materialTree = materials;
    ASSERT_TRUE(tx::TextureRegistry().pending);

    Engine::World::BindWorldTextures(*loader, builder.World());

    const tx::Texture* source = tx::Find(SourceTexture);
    const tx::Texture* reference = tx::Find(ReferenceTexture);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(source->pixels.size(), 64u);
    // The reference shows its source halved to 2 x 2.
    ASSERT_EQ(reference->pixels.size(), 16u);
    // The mask clears the low two bits of each byte. The bytes 0x80, 0x40, 0x20 and 0x10 have none
    // set, so the expected pixel is 0x80402010 itself.
    EXPECT_EQ(ReadU32(reference->pixels, 0), 0x80402010u & 0xFCFCFCFC);
    EXPECT_EQ(reference->pixelKind, tx::PixelsColour32);
    EXPECT_EQ(reference->mipCount, 1u);

    const tx::Registry& registry = tx::TextureRegistry();
    EXPECT_FALSE(registry.pending);
    EXPECT_TRUE(registry.pendingSlots.empty());
    for (const std::uint16_t slot : {first->layers[0].textureSlot, second->layers[0].textureSlot}) {
        const tx::Slot* entry = tx::SlotByIndex(slot);
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->state & tx::SlotCommitted) << entry->key;
    }
    // The second material names the reference, and it is that slot which carries SlotIndexed,
    // although its pixels are 32-bit colour.
    EXPECT_TRUE(tx::SlotByIndex(second->layers[0].textureSlot)->flagWord & tx::SlotIndexed);
    EXPECT_EQ(loader->StreamedRecords().back().key, 0x4000u) << "the stream is drained up to its end word";

    // A second pass finds nothing pending and only drains the stream.
    tx::TextureRegistry().pending = true;
    // The flag is raised by hand to let the pass run again. With the end word already consumed,
    // draining goes on to the end of the pack, which is why record 0x4001 comes last this time.
    Engine::World::ResolveWorldTextures(*loader, builder.World());
    EXPECT_FALSE(tx::TextureRegistry().pending);
    EXPECT_EQ(tx::Find(SourceTexture), source);
    EXPECT_EQ(loader->StreamedRecords().back().key, 0x4001u);
    loader->EndLoad();
}

// Textures read straight from an archive by key (no pack streams).
class TextureSetsTest : public TextureStoreFixture {
protected:
    void Open(BigWriter& big) {
        big.Write(folder.Path() / "textures.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder.Path() / "textures.bf", error)) << error;
        loader = std::make_unique<Resource::GameResourceLoader>(&archive);
    }

    // The graphics state first: clearing it also clears the world registries the builder fills.
    GraphicObjectState graphics{1};
    WorldBuilder builder{1};
    TempFolder folder;
    vur::Archive::BigFile archive;
};

Bytes OnePixel(std::uint32_t key, std::uint32_t colour) {
    return TextureResource({key, 6, 16, 0, 1, 1, 0}, ByteWriter().U32(colour).Data());
}

TEST_F(TextureSetsTest, AnimationFramesJoinTheSetAndLoadInTheSamePass) {
    constexpr std::uint32_t Animation = 0x5000;
    BigWriter big;
    // The animation's body is 6 filler bytes, a count of 3, then three pairs of a frame key and a
    // 16-bit value: 6 + 1 + 3 * 6 = 25 bytes. The count and the number of pairs must agree.
    big.Entry(
        Animation,
        TextureResource(
            {Animation, 9, 0, 0, 1, 1, 0},
            ByteWriter().Fill(6).U8(3).U32(0x5001).U16(4).U32(0x5002).U16(4).U32(0x5003).U16(4).Take()));
    for (std::uint32_t key : {0x5001u, 0x5002u, 0x5003u})
        big.Entry(key, OnePixel(key, key));
    Open(big);

    // A type-13 root names its textures by registry slot and needs no material set.
    Resource::Type13Node root;
    // The word holds two slot indices of 16 bits, and 0xFFFF marks a half as unused. With the
    // animation in slot 5 it would be 0xFFFF0005.
    root.words[23] = 0xFFFF0000u | tx::RegisterKey(Animation, false);
    vur::ziz::GameObject& object = builder.Object(0x4000 | 0x1000).Enter();
    object.visual->graphicTree = &root;

    Engine::World::BindWorldTextures(*loader, builder.World());
    // The visual points at a node on this test's stack, so the pointer is cleared before the node
    // goes out of scope.
    object.visual->graphicTree = nullptr;

    const tx::Slot* animation = tx::FindSlotByKey(Animation);
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->flagWord & tx::SlotAnimated);
    EXPECT_TRUE(animation->state & tx::SlotCommitted);
    for (std::uint32_t key : {0x5001u, 0x5002u, 0x5003u}) {
        const tx::Texture* frame = tx::Find(key);
        ASSERT_NE(frame, nullptr) << std::hex << key;
        ASSERT_EQ(frame->pixels.size(), 4u) << "completed in the same pass";
        EXPECT_EQ(ReadU32(frame->pixels, 0), key);
        const tx::Slot* slot = tx::FindSlotByKey(key);
        ASSERT_NE(slot, nullptr);
        EXPECT_TRUE(slot->state & tx::SlotCommitted);
        // The state word holds a reference count next to its flags. The test takes no reference
        // itself, so the one counted here was taken by the pass.
        EXPECT_EQ(tx::ReferenceCount(slot->state), 1u) << "frames are retained";
    }
    EXPECT_FALSE(tx::TextureRegistry().pending);
}

TEST_F(TextureSetsTest, TexturesThatCannotBeReadStayPending) {
    BigWriter big;
    big.Entry(0x6001, OnePixel(0x6001, 0x11223344));
    Open(big);
    Resource::Type13Node root;
    // Both halves are used here: the missing texture sits in the high 16 bits and the readable one
    // in the low 16.
    root.words[23] =
        static_cast<std::uint32_t>(tx::RegisterKey(0x6002, false)) << 16 | tx::RegisterKey(0x6001, false);
    vur::ziz::GameObject& object = builder.Object(0x4000 | 0x1000).Enter();
    object.visual->graphicTree = &root;

    Engine::World::BindWorldTextures(*loader, builder.World());
    object.visual->graphicTree = nullptr;

    EXPECT_TRUE(tx::FindSlotByKey(0x6001)->state & tx::SlotCommitted);
    const tx::Slot* missing = tx::FindSlotByKey(0x6002);
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->state & (tx::SlotLoaded | tx::SlotCommitted));
    const auto& pending = tx::TextureRegistry().pendingSlots;
    EXPECT_EQ(pending, (std::vector<std::int16_t>{missing->index}));
}

TEST_F(TextureSetsTest, IndexedTexturesLoadTheirPalettesAndReferencesResizeThem) {
    constexpr std::uint32_t Indexed = 0x7001;
    constexpr std::uint32_t Palette = 0x7002;
    constexpr std::uint32_t Reference = 0x7003;
    Bytes indices(16);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i);
    // Entry i is an opaque grey with i in each colour byte, so entry 10 is 0xFF0A0A0A.
    ByteWriter entries;
    for (std::uint32_t i = 0; i < 256; ++i)
        entries.U32(0xFF000000u | i * 0x010101u);
    BigWriter big;
    big.Entry(Indexed, LevelChainResource(Indexed, 1, 1, 4, 4, 1, Palette, indices));
    big.Entry(Palette, PaletteResource(Palette, entries.Data(), 1028));
    big.Entry(Reference,
              TextureHeader({Reference, 7, 0, 0, 2, 2, 0}).U32(0).U32(0xFFFFFFFF).U32(Indexed).Take());
    Open(big);
    Resource::Type13Node root;
    // Only the reference is registered. Its source, and through that the palette, must be found by
    // the pass while it reads the textures.
    root.words[23] = static_cast<std::uint32_t>(tx::RegisterKey(Reference, false)) << 16 | 0xFFFF;
    vur::ziz::GameObject& object = builder.Object(0x4000 | 0x1000).Enter();
    object.visual->graphicTree = &root;

    Engine::World::BindWorldTextures(*loader, builder.World());
    object.visual->graphicTree = nullptr;

    const tx::Texture* source = tx::Find(Indexed);
    ASSERT_NE(source, nullptr) << "the reference brings its source into the set";
    EXPECT_EQ(source->pixelKind, tx::PixelsColour32) << "expanded through its palette";
    const tx::Slot* slot = tx::FindSlotByKey(Indexed);
    ASSERT_NE(slot, nullptr);
    // A texture with pixels of its own links to itself, whereas the reference's linkIndex, checked
    // further down, leads to this slot.
    EXPECT_EQ(slot->linkIndex, slot->index);
    EXPECT_TRUE(slot->state & tx::SlotCommitted);
    const tx::PaletteSlot* palette = tx::PaletteSlotByIndex(slot->paletteIndex);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->key, Palette);
    EXPECT_TRUE(palette->state & tx::SlotCommitted);
    EXPECT_TRUE(tx::TextureRegistry().pendingPalettes.empty());

    // Indices 0, 2, 8 and 10: the even columns of the even rows.
    const tx::Texture* reference = tx::Find(Reference);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->pixels.size(), 16u);
    // Output pixel (x, y) takes source pixel (2x, 2y), so (1, 1) takes index 4 * 2 + 2 = 10, found
    // at byte 12. Neighbouring pixels are not averaged in.
    EXPECT_EQ(ReadU32(reference->pixels, 0), 0xFF000000u);
    EXPECT_EQ(ReadU32(reference->pixels, 4), 0xFF020202u);
    EXPECT_EQ(ReadU32(reference->pixels, 8), 0xFF080808u);
    EXPECT_EQ(ReadU32(reference->pixels, 12), 0xFF0A0A0Au);
    const tx::Slot* referenceSlot = tx::FindSlotByKey(Reference);
    EXPECT_EQ(referenceSlot->linkIndex, slot->index);
    EXPECT_TRUE(referenceSlot->state & tx::SlotCommitted);
}

TEST(TextureSetCollection, MeshesTakeTheMaterialsTheirElementsName) {
    GraphicObjectState state;
    auto material = [](std::uint32_t key) {
        auto m = std::make_unique<Engine::Render::Material>();
        m->layers.resize(1);
        m->layers[0].textureKey = key;
        return m;
    };
    auto a = material(0x10);
    auto b = material(0x20);
    auto c = material(0xFFFFFFFF);
    Resource::ListNode nested;
    nested.children = {a.get()};
    Resource::ListNode list;
    list.children = {a.get(), b.get(), c.get(), &nested, nullptr};
    Resource::MeshRecord mesh;
    // The first number of each element picks a list entry. In turn: 1 gives 0x20, 9 falls back to
    // entry 0 and gives 0x10, 2 has the invalid key, 3 leads through the nested list to a material
    // already seen, and 1 repeats.
    mesh.elements = {{1, 0, 3}, {9, 3, 3}, {2, 6, 3}, {3, 9, 3}, {1, 12, 3}};
    Resource::LevelNode levels;
    levels.childCount = 2;
    levels.children[0] = &mesh;
    levels.children[1] = &mesh;

    std::vector<std::uint32_t> keys;
    // The visited set belongs to one walk. Each call below gets a new one, since a used set would
    // make the collector skip its nodes; keys is cleared as well because results are appended.
    tx::VisitedNodes visited;
    tx::CollectGraphicTextures(&levels, &list, keys, visited);
    // Element 9 is past the list and takes entry 0; an invalid key adds nothing; each material is visited
    // once (so the nested list's material and the second level add nothing).
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x20, 0x10}));

    // A level set that names itself, and one that names it back, are each walked once.
    Resource::LevelNode outer;
    // outer holds itself, and levels will point back to outer, so a walk without the visited set
    // would never end.
    outer.childCount = 3;
    outer.children[0] = &outer;
    outer.children[1] = &levels;
    outer.children[2] = &mesh;
    levels.children[1] = &outer;
    keys.clear();
    tx::VisitedNodes cyclic;
    tx::CollectGraphicTextures(&outer, &list, keys, cyclic);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x20, 0x10}));
    levels.children[1] = &mesh;

    keys.clear();
    tx::VisitedNodes again;
    // With a material in place of a list there is nothing to index, so the element numbers, even
    // 9, do not matter.
    tx::CollectGraphicTextures(&mesh, b.get(), keys, again);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x20})) << "a single material serves the whole mesh";

    keys.clear();
    tx::VisitedNodes other;
    // Without a mesh the list is walked in its own order, stepping over the null entry, so 0x10
    // now comes before 0x20.
    tx::CollectTextureTree(&list, keys, other);
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{0x10, 0x20}));
}

} // namespace
