// The Direct3D 9 particle sprites: each batch of at most 16,384 quads is its own quad source (consecutive
// serials) drawn once per layer pass (two-pass layers twice, render-target layers only setting the
// material state, a depth-biased material at -2e-6 and 0 afterwards), or once with the default layer; the
// lights at the emitter tint the quads as the effect flags ask, as in the Vulkan scene.
#include "render/dx9/particles/ParticleSprites.h"

#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/dx9/objects/ObjectDrawSetup.h"
#include "render/dx9/particles/ParticlePass.h"
#include "render/dx9/world/WorldFrame.h"
#include "render/scene/WorldLights.h"
#include "resources/textures/TextureStore.h"
#include "support/LightKit.h"
#include "support/ParticleKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
using namespace Engine::Render;
using namespace Engine::Render::DX9;
using namespace Karnwick::Testing;

constexpr std::uint32_t Texture = 0x7E5B0001;
constexpr std::uint32_t RenderTargetTexture = 0x7E5B0002;
// Render flags: the layers drawn (bit 0), depth test.
constexpr std::uint32_t Layered = 0x1000001u;

// A particle-system object of the drawn world with `live` particles, a material of the given layers and a
// journal of the sprite layer draws.
struct SpriteSetup : ObjectDrawSetup {
    // Builds the definition without the template flag, so its particles become sprites. The
    // journal is installed last, and the destructor hands it back before the `layers` vector it
    // points to is destroyed.
    explicit SpriteSetup(int game = 1, std::uint32_t live = 3, std::uint32_t capacity = 32)
        : ObjectDrawSetup(game) {
        definition = &DefinitionBuilder{capacity}.Build();
        // Mid grey leaves room both to brighten and to darken, which the light test relies on: an
        // untinted quad reads 0x808080.
        for (std::uint32_t& colour : definition->colours)
            colour = 0xFF808080u;
        system = &RunParticles(world.DrawnObject(0, -2, 0), *definition);
        system->visual->enabled = 1;
        // The visual refers to this setup's own material, so layers added later through Layer()
        // are seen by the next draw.
        system->visual->materialTree = &material;
        runtime = P::GetRuntime(system);
        world.TextureRecord(Texture);
        Spawn(live);
        previous = SetParticleLayerJournal(&layers);
    }
    ~SpriteSetup() { SetParticleLayerJournal(previous); }
    void Spawn(std::uint32_t live) {
        SpawnLiveParticles(*runtime, live, [](std::uint32_t i, P::Particle& p) {
            // The x positions repeat every 16 particles, so even the 16,385 of the batch test stay
            // within 1.5 units of the emitter.
            p.position = {0.1f * static_cast<float>(i % 16), -2.0f, 0.0f};
            p.drawSize = p.radius = 0.25f;
        });
    }
    // Returns the new layer so that a test can adjust it. Use the reference before adding another
    // layer, as growing the list may move the earlier ones.
    MaterialLayer& Layer(std::uint32_t flags, std::uint32_t key = Texture) {
        MaterialLayer& layer = material.layers.emplace_back();
        layer.layerFlags = flags;
        layer.textureKey = key;
        layer.alpha = 0xFF;
        return layer;
    }
    // Goes straight to the system draw with the object's current transform, bypassing the history
    // and its gathering rules.
    void Draw(std::uint32_t renderFlags = Layered) {
        const PlacedTransform at{system->worldTransform.matrix, system->worldTransform.flags};
        DrawParticleSystem(context, *system, runtime, at, renderFlags);
    }

    ParticlePoolScope pool;
    ParticleRecordsScope records;
    Material material;
    P::Definition* definition = nullptr;
    vur::ziz::GameObject* system = nullptr;
    std::shared_ptr<P::Runtime> runtime;
    std::vector<ParticleLayerRecord> layers;
    std::vector<ParticleLayerRecord>* previous = nullptr;
};

TEST(Dx9ParticleSpritesTest, EachLayerDrawsTheBatchsQuadsWithItsTexture) {
    SpriteSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.Layer(0);
    setup.Draw();
    ASSERT_EQ(setup.layers.size(), 1u);
    const ParticleLayerRecord& draw = setup.layers[0];
    // Three particles make 3 * 4 = 12 vertices and 3 * 6 = 18 indices.
    EXPECT_EQ(draw.vertexCount, 12u) << "four corners a quad";
    EXPECT_EQ(draw.indexCount, 18u) << "six indices a quad";
    EXPECT_TRUE(draw.textured);
    EXPECT_TRUE(draw.vertexColours) << "colour class 0 takes the quads' colours";
    EXPECT_TRUE(draw.drawn);
    EXPECT_FALSE(setup.Draws().empty()) << "the quads reach the device";
    // Each batch registers its own quads as the source; a count of 0 afterwards means that later
    // draws do not pick them up.
    EXPECT_EQ(setup.context->geometryBatch.RegisteredQuads().quadCount, 0u) << "the quad source is put back";
}

TEST(Dx9ParticleSpritesTest,
     SixteenThousandThreeHundredEightyFiveParticlesAreTwoBatchesWithConsecutiveSerials) {
    // The setup starts without particles and they are spawned below; the capacity has to be raised
    // because the default is 32.
    SpriteSetup setup(1, 0, 16385);
    ASSERT_NE(setup.context, nullptr);
    setup.Spawn(16385);
    setup.Layer(0);
    setup.Draw();
    ASSERT_EQ(setup.layers.size(), 2u);
    // The first batch is full with 16,384 quads, or 65,536 vertices. The one particle left over
    // fills the second batch with 4 vertices.
    EXPECT_EQ(setup.layers[0].vertexCount, 4u * 16384);
    EXPECT_EQ(setup.layers[0].indexCount, 6u * 16384);
    EXPECT_EQ(setup.layers[1].vertexCount, 4u);
    EXPECT_EQ(setup.layers[1].serial, setup.layers[0].serial + 1);
}

TEST(Dx9ParticleSpritesTest, LayerRulesTwoPassRenderTargetDepthBiasAndTheDefaultLayer) {
    struct Case {
        const char* name;
        void (*prepare)(SpriteSetup&);
        std::uint32_t renderFlags;
        std::vector<bool> drawn; // per layer draw: drawn, or only the material state set
        float bias;
    } cases[] = {
        {"two-pass layer", [](SpriteSetup& s) { s.Layer(0x100); }, Layered, {true, true}, 0.0f},
        {"render-target layer",
         [](SpriteSetup& s) {
             namespace tx = Engine::Resource::Textures;
             s.world.TextureRecord(RenderTargetTexture);
             // The lookup returns the stored record itself, so the type and descriptor set here
             // are what the sprite draw finds under this key.
             tx::Texture& record = *tx::Find(RenderTargetTexture);
             record.type = 4;
             record.sharedDescriptor = std::make_shared<tx::SharedDescriptor>();
             s.Layer(0x100, RenderTargetTexture);
         },
         Layered,
         {},
         0.0f},
        {"skipped layers",
         [](SpriteSetup& s) {
             // Two separate reasons to skip a layer: bit 0x800 in its layer flags, and bit 16 in
             // its extra flags.
             s.Layer(0x800);
             s.Layer(0).extraFlags = 1u << 16;
         },
         Layered,
         {},
         0.0f},
        {"depth-biased material",
         [](SpriteSetup& s) {
             s.material.materialFlags |= MaterialDecal;
             s.Layer(0);
         },
         Layered,
         {true},
         -0.000002f},
        // The default layer draws with the bias it finds; both biases are 0 after the batch.
        {"layer switch off",
         [](SpriteSetup& s) {
             // The render flags below lack bit 0, so the two layers are ignored and a single draw
             // with the default layer takes their place.
             s.Layer(0);
             s.Layer(0);
         },
         0x1000000u,
         {true},
         0.5f},
        {"companion consumed",
         [](SpriteSetup& s) {
             // The second layer carries 0x1000 and is consumed as the companion of the first. That
             // is why two layers give one draw.
             s.Layer(0);
             s.Layer(0x1000);
         },
         Layered,
         {true},
         0.0f},
    };
    for (const Case& c : cases) {
        SpriteSetup setup;
        ASSERT_NE(setup.context, nullptr);
        c.prepare(setup);
        // A layer drawn by the normal path must overwrite this value, with 0 or with the decal
        // bias. The default layer shows 0.5 because it sets no bias of its own.
        setup.context->renderMode.depthBias = 0.5f; // stale from an earlier draw
        setup.Draw(c.renderFlags);
        std::vector<bool> drawn;
        for (const ParticleLayerRecord& r : setup.layers)
            drawn.push_back(r.drawn);
        // Checked apart from the rest because this layer does leave a journal record, marked as
        // not drawn, while the device receives nothing.
        if (std::string(c.name) == "render-target layer") {
            ASSERT_EQ(setup.layers.size(), 1u) << c.name;
            EXPECT_FALSE(setup.layers[0].drawn) << c.name << ": only the material state is set";
            EXPECT_TRUE(setup.Draws().empty()) << c.name;
        } else {
            EXPECT_EQ(drawn, c.drawn) << c.name;
        }
        for (const ParticleLayerRecord& r : setup.layers)
            EXPECT_FLOAT_EQ(r.depthBias, c.bias) << c.name;
        // The mask covers 0x200, 0x40 and 0x10. The second pass must have the first bit set and
        // the other two clear.
        if (std::string(c.name) == "two-pass layer")
            EXPECT_EQ(setup.layers[1].word & 0x250u, 0x200u)
                << c.name << ": no alpha test, alpha-only or depth write";
        if (std::string(c.name) == "companion consumed")
            EXPECT_TRUE(setup.layers[0].companion) << c.name;
        if (std::string(c.name) == "layer switch off")
            EXPECT_EQ(setup.layers[0].layerId, -1) << c.name << ": the default layer";
        // Holds for each case, including the one that drew with 0.5, so no bias leaks into what is
        // drawn next.
        EXPECT_EQ(setup.context->renderMode.depthBias, 0.0f) << c.name << ": left at 0";
        EXPECT_EQ(setup.context->renderMode.slopeScaleDepthBias, 0.0f) << c.name;
    }
}

TEST(Dx9ParticleSpritesTest, OnlyASingleMaterialDrawsSprites) {
    SpriteSetup setup;
    ASSERT_NE(setup.context, nullptr);
    Engine::Resource::ListNode list;
    // The list holds just the one material, so it is the list node itself that keeps the sprites
    // from being drawn, not the number of materials.
    list.children = {&setup.material};
    setup.system->visual->materialTree = &list;
    setup.Layer(0);
    setup.Draw();
    EXPECT_TRUE(setup.layers.empty());
    // `list` is destroyed before `setup`, so the visual is pointed back at the material to avoid a
    // dangling tree.
    setup.system->visual->materialTree = &setup.material;
}

TEST(Dx9ParticleSpritesTest, TheLightsAtTheEmitterTintTheQuadsAsInTheScene) {
    struct Case {
        const char* name;
        int game;
        std::uint32_t flagsB;
        std::uint32_t rgb;
    } cases[] = {
        {"added", 1, 1u << 16, 0xFF8080u},
        {"mixed halfway", 1, 1u << 24, 0xBE3F3Fu},
        {"first game: nothing asked", 0, 1u << 16, 0x808080u},
    };
    for (const Case& c : cases) {
        SpriteSetup setup(c.game);
        ASSERT_NE(setup.context, nullptr);
        setup.definition->flagsB = c.flagsB;
        LightKit lights(setup.world.Builder());
        lights.Point({0, -2, 1}, 0x00FF0000u, 2, 8);
        // The lights have to be gathered before the draw, because the tint is taken from the
        // shared frame lights.
        GatherWorldLights(&setup.world.World(), false, false, FrameLights());
        setup.Layer(0);
        setup.Draw();
        // Empties the shared light list so that the next case starts without this case's light.
        ClearFrameLights();
        const Engine::FX::ParticleQuadBuffer& quads = ParticleBatchList();
        ASSERT_FALSE(quads.quads.empty()) << c.name;
        // The alpha byte is masked off, as only the tint is under test.
        EXPECT_EQ(quads.quads[0].color & 0xFFFFFFu, c.rgb) << c.name;
    }
}

TEST(Dx9ParticleSpritesTest, TheWorldFrameDrawsASpriteSystemInItsParticleStep) {
    SpriteSetup setup;
    ASSERT_NE(setup.context, nullptr);
    setup.Layer(0);
    // Bit 0x80 makes the main pass record the system; together with the state and draw-list bytes
    // below it lets the system reach the particle step without a direct draw call.
    setup.definition->flagByte |= 0x80;
    setup.system->state.drawn = setup.system->state.active = 1;
    setup.system->bytes.particleDraw = 1;
    std::vector<std::string> journal;
    vur::render::SetStepJournal(&journal);
    RenderWorldFrame(setup.context);
    vur::render::SetStepJournal(nullptr);
    const auto particles = std::find(journal.begin(), journal.end(), "particles");
    ASSERT_NE(particles, journal.end());
    // The search starts at the particle step, so a sprite entry from before it would not satisfy
    // the check.
    EXPECT_NE(std::find(particles, journal.end(), "particle sprites"), journal.end());
    EXPECT_FALSE(setup.layers.empty()) << "the sprites were drawn";
}

} // namespace
