/*
 * Writes a small archive into a temporary folder and takes it through a whole load, from queued
 * graphic objects to a world whose materials have resolved textures. The helpers at the top build
 * the records of one pack, and their order matters because the loader reads them as a stream. The
 * test keeps a fixed order too: build the world, mount the archive, begin the load, resolve the
 * queue, attach the loaded trees to an object, then bind the textures.
 */
#include "resources/textures/TextureSets.h"

#include "archive/MainArchive.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GameResourceLoader.h"
#include "resources/GraphicObjectLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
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
    // Sixteen pixels of four bytes make the 64 bytes that the test later expects of the decoded
    // source.
    ByteWriter pixels;
    for (int i = 0; i < 16; ++i)
        pixels.U32(colour);
    return TextureResource({SourceTexture, 6, 16, 0, 4, 4, 0}, pixels.Data());
}

// A 2 x 2 reference to the source texture.
Bytes ReferenceTextureResource() {
    // No pixels are written here, only the key of the source as the last word, so the 2 x 2 image
    // has to be made from the 4 x 4 one.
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
    // One triangle is listed in two elements, numbered 0 and 1, the second with its corners in
    // reverse order.
    mesh.elements = {{0, {{{0, 1, 2}, {}}}}, {1, {{{2, 1, 0}, {}}}}};
    PackWriter pack;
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

// The resource state and the texture store are global, so each test starts with fresh ones and
// resets them afterwards.
class TextureSetsThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(1);
        tx::InstallStore(std::make_unique<tx::Store>());
    }
    void TearDown() override {
        GraphicObjectState::Clear();
        // The loader was built on a raw pointer to the mounted archive, so it goes before the
        // resource state is reset.
        loader.reset();
        tx::InstallStore(nullptr);
        ResetResourceState();
    }
    void Mount(const MainArchiveWriter& writer) {
        // The archive has to be on disk before it can be mounted, and mounted before the loader
        // can take its pointer.
        writer.Write(folder.Path(), 1);
        ASSERT_TRUE(vur::Archive::MountMainArchive());
        loader = std::make_unique<Resource::GameResourceLoader>(vur::Archive::MainArchive().get());
    }

    GraphicObjectState graphics{1};
    TempFolder folder;
    std::unique_ptr<Resource::GameResourceLoader> loader;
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
    // The requests take the addresses of these local pointers, which are filled by the time
    // Resolve returns, so both must outlive that call.
    Resource::Requests::Enqueue(ListKey, &materials, Resource::LoadGraphicObject);
    Resource::Requests::Enqueue(MeshKey, &mesh, Resource::LoadGraphicObject);
    Resource::Requests::Resolve(*loader);
    ASSERT_NE(materials, nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(materials->children.size(), 2u);
    // The children keep the order of the list record: first MaterialA, which names the source,
    // then MaterialB, which names the reference.
    auto* first = static_cast<Engine::Render::Material*>(materials->children[0]);
    auto* second = static_cast<Engine::Render::Material*>(materials->children[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->layers[0].textureKey, SourceTexture);
    EXPECT_EQ(loader->FindLoaded(loader->ResolveKey(MeshKey)), std::optional<void*>(mesh));

    vur::ziz::GameObject& object = builder.Object(0x4000 | 0x1000).Enter();
    ASSERT_NE(object.visual, nullptr);
    // Attaching the loaded mesh and list by hand puts both materials within reach of the world
    // that is passed on below.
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
    // The mask clears the low two bits of each byte. This colour has none of them set, so the
    // expected value is 0x80402010 itself.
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
    EXPECT_TRUE(tx::SlotByIndex(second->layers[0].textureSlot)->flagWord & tx::SlotIndexed);
    // Record 0x4001 stays unread here, which leaves something for the second pass to drain.
    EXPECT_EQ(loader->StreamedRecords().back().key, 0x4000u) << "the stream is drained up to its end word";

    // A second pass finds nothing pending and only drains the stream.
    tx::TextureRegistry().pending = true;
    // The flag was raised by hand because the first pass had cleared it, while pendingSlots is
    // still empty.
    loader->ResolveWorldTextures(builder.World());
    EXPECT_FALSE(tx::TextureRegistry().pending);
    // The same address as before shows that this pass did not replace the stored record.
    EXPECT_EQ(tx::Find(SourceTexture), source);
    EXPECT_EQ(loader->StreamedRecords().back().key, 0x4001u);
    loader->EndLoad();
}

} // namespace
