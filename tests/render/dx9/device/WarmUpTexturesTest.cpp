// The warm-up of an object prepares the device textures of the materials its mesh elements use: each
// textured layer's texture made and preloaded, key 0 and shared descriptors that hold their descriptor
// skipped, an element's list entry clamped to the last and a negative one using none.
#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/TextureFixtures.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::StoreTexture;
using Method = Engine::Render::DX9::D3D9::Method;

constexpr std::uint32_t FirstKey = 0x0C00B000u;

struct WarmUpCase {
    const char* name;
    std::vector<std::vector<std::uint32_t>> materials; // layer keys (offsets from FirstKey + 1; 0: key 0)
    bool list;                                          // a material list, else the single first material
    std::vector<std::uint32_t> elements;                // the mesh elements' material indexes
    std::size_t textures;                               // made and preloaded
};

TEST(Dx9WarmUpTexturesTest, AnObjectsMaterialTexturesAreMadeAndPreloadedBeforeItsDraw) {
    const WarmUpCase cases[] = {
        {"a two-layer material", {{1, 2}}, false, {0}, 2},
        {"key 0 and a shared descriptor skipped", {{0, 3}}, false, {0}, 0},
        {"index 7 of three entries takes entry 2", {{4}, {5}, {6}}, true, {7}, 1},
        {"index -1 takes none", {{4}, {5}, {6}}, true, {0xFFFFFFFFu}, 0},
        {"a null entry takes none", {{4}, {}, {6}}, true, {1}, 0},
    };
    for (const WarmUpCase& c : cases) {
        Karnwick::Testing::Dx9RendererFixture fixture{Karnwick::Testing::TracedRendererOptions()};
        ASSERT_NE(fixture.Activate(), nullptr);
        std::vector<std::unique_ptr<StoreTexture>> textures;
        for (std::uint32_t k = 1; k <= 6; ++k)
            textures.push_back(std::make_unique<StoreTexture>(FirstKey + k, 4, 4));
        // Key 3 is a shared descriptor that holds its descriptor.
        Engine::Resource::Textures::Texture* shared = Engine::Resource::Textures::Find(FirstKey + 3);
        ASSERT_NE(shared, nullptr);
        shared->type = 4;
        shared->sharedDescriptor = std::make_shared<Engine::Resource::Textures::SharedDescriptor>();

        std::deque<Engine::Render::Material> materials;
        Engine::Resource::ListNode list;
        for (const std::vector<std::uint32_t>& keys : c.materials) {
            if (keys.empty()) {
                list.children.push_back(nullptr);
                continue;
            }
            Engine::Render::Material& material = materials.emplace_back();
            for (const std::uint32_t key : keys)
                material.layers.emplace_back().textureKey = key ? FirstKey + key : 0;
            list.children.push_back(&material);
        }
        Engine::Resource::MeshRecord mesh;
        mesh.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        mesh.positionIndices = {0, 1, 2};
        mesh.vertexCount = 3;
        for (const std::uint32_t index : c.elements)
            mesh.elements.push_back({index, 0, 3});
        Engine::Render::ObjectVisual visual;
        visual.graphicTree = &mesh;
        visual.materialTree = c.list ? static_cast<Engine::Resource::GraphicObject*>(&list) : &materials.front();
        vur::ziz::GameObject object;
        object.visual = &visual;

        fixture.Layer().Recorder().ClearTrace();
        WarmUpObject(&object);
        const auto calls = Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::CreateTexture, Method::PreLoad});
        std::size_t made = 0, preloaded = 0;
        for (const auto& call : calls)
            (call.method == Method::CreateTexture ? made : preloaded) += 1;
        EXPECT_EQ(made, c.textures) << c.name;
        EXPECT_EQ(preloaded, c.textures) << c.name;
        if (c.textures)
            EXPECT_EQ(calls.back().method, Method::PreLoad) << c.name << ": made, then preloaded";

        // The draw finds them made.
        fixture.Layer().Recorder().ClearTrace();
        WarmUpObject(&object);
        EXPECT_TRUE(Karnwick::Testing::Only(fixture.Layer().Trace(), {Method::CreateTexture}).empty()) << c.name;
        object.visual = nullptr;
    }
}

} // namespace
