// A world pack end to end with what its objects show: a world resource, its object list, a game object
// whose visual names a mesh and a material list, the materials, and the textures they name, streamed
// through the archive's read-ahead thread, decoded through the request queue and bound by the world's
// texture pass.
#include "archive/MainArchive.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/textures/Registry.h"
#include "resources/textures/TextureStore.h"
#include "support/ByteWriter.h"
#include "support/GraphicObjectState.h"
#include "support/GraphicObjectWriters.h"
#include "support/MaterialFixtures.h"
#include "support/PackWriter.h"
#include "support/TextureFixtures.h"
#include "world/decode/ObjectResourceFixture.h"
#include "world/decode/WorldResource.h"
#include "world/view/WorldTextures.h"

namespace Res = Engine::Resource;
namespace tx = Engine::Resource::Textures;
using namespace Karnwick::Testing;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t ShownPackKey = 0xFF0A0001;
constexpr std::uint32_t ShownWorldKey = 0x1000;
constexpr std::uint32_t ShownListKey = 0x1001;
constexpr std::uint32_t ShownObjectKey = 0x1002;
constexpr std::uint32_t ShownMeshKey = 0x1010;
constexpr std::uint32_t ShownMaterialsKey = 0x1011;
constexpr std::uint32_t ShownMaterialKey = 0x1012;
constexpr std::uint32_t ShownTextureKey = 0x3001;

// The base fixture supplies the loader, the temporary folder and the game number used below; this
// one adds the texture store and the graphic state.
class WorldTexturesThreaded : public ObjectResourceTest {
protected:
    void SetUp() override {
        ObjectResourceTest::SetUp();
        tx::InstallStore(std::make_unique<tx::Store>());
    }
    void TearDown() override {
        // Ending the load here covers a test that an ASSERT cut short. The loader is still null if
        // that happened before it was built. The store is dropped after the graphic objects and
        // before the base fixture's own clean-up.
        if (loader)
            loader->EndLoad();
        GraphicObjectState::Clear();
        tx::InstallStore(nullptr);
        ObjectResourceTest::TearDown();
    }

    GraphicObjectState graphics{1};
};

Bytes ShownTexture() {
    ByteWriter pixels;
    // Four pixels of 4 bytes give the 16 bytes the test expects for a 2 x 2 texture.
    for (int i = 0; i < 4; ++i)
        pixels.U32(0xFF102030);
    return TextureResource({ShownTextureKey, 6, 16, 0, 2, 2, 0}, pixels.Data());
}

TEST_F(WorldTexturesThreaded, AWorldsObjectsShowMeshesWhoseTexturesResolve) {
    GaoWriter gao(false);
    gao.mask = 0x1000 | 0x4000;
    VisualRecordWriter visual(12, false);
    // The primary key ends up as the visual's graphicTree and the secondary as its materialTree,
    // which the test checks after resolving.
    visual.primary = ShownMeshKey;
    visual.secondary = ShownMaterialsKey;
    gao.visual = visual.Bytes();
    ZizWriter ziz;
    ziz.objectListKey = ShownListKey;
    MeshFields mesh;
    mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The element's leading 0 picks the first, and sole, entry of the material list.
    mesh.elements = {{0, {{{0, 1, 2}, {}}}}};
    MaterialFields material;
    material.layers = {MaterialLayerFields{}};
    material.layers[0].textureKey = ShownTextureKey;

    MainArchiveWriter writer;
    writer.Pack(ShownPackKey,
                PackWriter()
                    .Record(ShownWorldKey, ziz.Bytes())
                    .Record(ShownListKey, WordList({ShownObjectKey}))
                    .Record(ShownObjectKey, gao.Bytes())
                    .Record(ShownMeshKey, MeshResource(mesh))
                    .Record(ShownMaterialsKey, ListResource({ShownMaterialKey}))
                    .Record(ShownMaterialKey, MaterialResource(material))
                    .Record(ShownTextureKey, ShownTexture()) // described
                    .Record(ShownTextureKey, ShownTexture()) // completed
                    .Record(0x4000, ByteWriter().U32(0x0FF7C0DE).Take())
                    .Take(),
                BlockKind::Lzo, 4096);
    writer.Write(folder.Path(), game);
    ASSERT_TRUE(vur::Archive::MountMainArchive());
    loader = std::make_unique<Res::GameResourceLoader>(vur::Archive::MainArchive().get());
    ASSERT_TRUE(loader->BeginLoad(0x0A000001));

    vur::ziz::WorldContainer* world = nullptr;
    // Just the world is requested. The loads of the other records follow from the keys found while
    // decoding, and Resolve returns when that chain is done.
    Res::Requests::Enqueue(ShownWorldKey, &world, Res::LoadWorldResource);
    Res::Requests::Resolve(*loader);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(world->objects.size(), 1u);
    const vur::ziz::GameObject* object = world->objects[0].object;
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->visual, nullptr);
    ASSERT_NE(object->visual->graphicTree, nullptr);
    EXPECT_EQ(object->visual->graphicTree->type, Res::GraphicMesh);
    ASSERT_NE(object->visual->materialTree, nullptr);
    // The cast relies on the secondary key naming a list resource, as set up above.
    const auto* list = static_cast<const Res::ListNode*>(object->visual->materialTree);
    ASSERT_EQ(list->children.size(), 1u);
    const auto* shown = static_cast<const Engine::Render::Material*>(list->children[0]);
    ASSERT_NE(shown, nullptr);

    Engine::World::BindWorldTextures(*loader, *world);

    const tx::Texture* texture = tx::Find(ShownTextureKey);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->pixels.size(), 16u);
    // Byte 12 starts the last of the four pixels, so this shows that the data was filled to its
    // end.
    EXPECT_EQ(ReadU32(texture->pixels, 12), 0xFF102030u);
    const tx::Slot* slot = tx::SlotByIndex(shown->layers[0].textureSlot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->key, ShownTextureKey);
    EXPECT_TRUE(slot->state & tx::SlotCommitted);
    EXPECT_FALSE(tx::TextureRegistry().pending);
    EXPECT_EQ(loader->StreamedRecords().back().key, 0x4000u);
}

} // namespace
