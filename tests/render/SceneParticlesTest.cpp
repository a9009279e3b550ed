// Particle systems in the Vulkan scene frame: a system's live particles become one quad item (geometry -2)
// per batch of at most 16,384 quads whose bytes are the sprite quads built for the same input, with the
// material's records, the entry's layer and material bytes; sorted systems take their sort entry's key,
// and what does not draw (template particles, a hidden object, a suspended system, a material list
// without entries) adds nothing. The lights at the emitter tint the quads as the effect flags ask.
#include "fx/EmitterHistory.h"
#include "fx/Particles.h"
#include "fx/particles/ParticlePool.h"
#include "fx/particles/Runtime.h"
#include "render/ObjectVisual.h"
#include "render/SceneBuild.h"
#include "render/nodes/SpriteSheetInput.h"
#include "render/scene/SortKeys.h"
#include "support/LightKit.h"
#include "support/ParticleKit.h"
#include "support/SceneKit.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

namespace P = Engine::FX::Particles;
namespace FX = Engine::FX;
using namespace Engine::Render;
using namespace Karnwick::Testing;

// A particle-system object of a scene kit's world with a one-layer material and a runtime whose first
// instance holds `live` particles in a row along x, two units ahead of the camera.
struct SpriteScene {
    explicit SpriteScene(int game = 1, std::uint32_t live = 3, std::uint32_t capacity = 32) : kit(game) {
        system = &kit.Particles({0, -2, 0});
        definition = static_cast<P::Definition*>(system->visual->graphicTree);
        definition->capacity = capacity;
        definition->flagByte |= 0x80; // the visual walk records its emitter
        definition->gridColumns = 2;
        definition->gridRows = 2;
        for (std::uint32_t& colour : definition->colours)
            colour = 0xFF808080u;
        material = &kit.NewMaterial();
        system->visual->materialTree = material;
        system->bytes.particleDraw = 1;
        system->state.drawn = system->state.active = 1; // recorded by the visual walk
        RunParticles(*system, *definition);
        runtime = P::GetRuntime(system);
        Spawn(live);
    }
    void Spawn(std::uint32_t live) {
        SpawnLiveParticles(*runtime, live, [](std::uint32_t i, P::Particle& p) {
            p.position = {0.1f * static_cast<float>(i % 16), -2.0f, 0.0f};
            p.drawSize = p.radius = 0.25f;
            p.spriteFrame = static_cast<std::uint8_t>(i);
        });
    }
    // The quads BuildSpriteSheetQuads gives for the system as the kit's camera sees it (right -x, the
    // view's y axis -z), built here from the definition's fields.
    FX::ParticleQuadBuffer Expected(std::uint32_t light = 0) const {
        FX::SpriteSheetEffect effect;
        effect.flags = {definition->flagsA, definition->flagsB, false};
        effect.columns = 2;
        effect.rows = 2;
        for (int i = 0; i < 4; ++i)
            effect.colours[i] = 0xFF808080u;
        const P::SlotRange& slots = runtime->instances.front()->slots;
        FX::SpriteSheetSystem s;
        s.count = slots.count;
        s.firstBlock = slots.firstBlock;
        // The camera's rows negated: its zeros are negative zeros.
        s.axes[0] = {-1.0f, -0.0f, -0.0f};
        s.axes[1] = {-0.0f, -0.0f, -1.0f};
        const float camera[2][3] = {{-1.0f, -0.0f, -0.0f}, {-0.0f, -0.0f, -1.0f}};
        FX::ParticleQuadBuffer out;
        const std::vector<FX::SpriteSheetSystem> systems{s};
        FX::BuildSpriteSheetQuads(effect, systems, camera, light, light, true, out);
        return out;
    }

    SceneKit kit;
    ParticlePoolScope pool;
    ParticleRecordsScope records;
    vur::ziz::GameObject* system = nullptr;
    P::Definition* definition = nullptr;
    Material* material = nullptr;
    std::shared_ptr<P::Runtime> runtime;
};

const DrawItem* QuadItem(const SceneFrame& frame, std::size_t nth = 0) {
    for (const DrawItem& item : frame.items)
        if (item.geometry == FrameQuads && nth-- == 0)
            return &item;
    return nullptr;
}

std::size_t QuadItems(const SceneFrame& frame) {
    std::size_t n = 0;
    for (const DrawItem& item : frame.items)
        n += item.geometry == FrameQuads ? 1 : 0;
    return n;
}

TEST(SceneParticlesTest, ThreeLiveParticlesBecomeOneQuadItemOfTheBuiltQuads) {
    SpriteScene scene;
    const SceneFrame& frame = scene.kit.Build();
    ASSERT_EQ(QuadItems(frame), 1u);
    const DrawItem& item = *QuadItem(frame);
    EXPECT_EQ(item.firstIndex, 0u);
    EXPECT_EQ(item.indexCount, 18u) << "six indices a quad";
    EXPECT_EQ(item.sortLayer, 4u) << "the entry's layer word: layer byte 0";
    EXPECT_EQ(item.materialCount, 1u);
    const FX::ParticleQuadBuffer expected = scene.Expected();
    ASSERT_EQ(frame.quads.size(), 3u);
    ASSERT_EQ(expected.quads.size(), 3u);
    EXPECT_EQ(std::memcmp(frame.quads.data(), expected.quads.data(), 3 * sizeof(BillboardQuad)), 0)
        << "the quads' bytes as built";

    // Frame bytes 0 to 2 of a 2 x 2 sheet: the UVs of frames 0, 1 and 2.
    EXPECT_FLOAT_EQ(frame.quads[1].uvs[0][0], 0.5f);
    EXPECT_FLOAT_EQ(frame.quads[2].uvs[0][1], 0.5f);
}

TEST(SceneParticlesTest, TheMaterialRecordsTakeTheEntrysTwoBytes) {
    struct Case {
        const char* name;
        std::uint32_t visualFlags;
        bool fogSetting;
        std::uint8_t depthTest, nativeBlend;
    } cases[] = {
        {"bit 24 and fog", 0x01004001u, true, 1, 1},
        {"no bit 24", 0x00004001u, true, 0, 1},
        {"no fog bit", 0x01000001u, true, 1, 0},
        {"fog switched off", 0x01004001u, false, 1, 0},
    };
    for (const Case& c : cases) {
        SpriteScene scene;
        scene.system->visual->visualFlags = c.visualFlags;
        bool& fog = Engine::Config::CurrentSettings().video.fogEnabled;
        const bool saved = fog;
        fog = c.fogSetting;
        const SceneFrame& frame = scene.kit.Build();
        fog = saved;
        const DrawItem* item = QuadItem(frame);
        ASSERT_NE(item, nullptr) << c.name;
        const MaterialRecord& record = frame.materials[item->firstMaterial];
        EXPECT_EQ(record.depthTest, c.depthTest) << c.name;
        EXPECT_EQ(record.nativeBlend, c.nativeBlend) << c.name;
        EXPECT_EQ(record.litFlag, 0) << c.name << ": appended quads are never lit by the world";
    }
}

TEST(SceneParticlesTest, MoreThanOneBatchOfParticlesMakesOneItemPerBatch) {
    SpriteScene scene(1, 0, 16385);
    scene.Spawn(16385);
    const SceneFrame& frame = scene.kit.Build();
    ASSERT_EQ(QuadItems(frame), 2u);
    EXPECT_EQ(QuadItem(frame, 0)->indexCount, 6u * 16384);
    EXPECT_EQ(QuadItem(frame, 1)->firstIndex, 6u * 16384);
    EXPECT_EQ(QuadItem(frame, 1)->indexCount, 6u);
    EXPECT_EQ(frame.quads.size(), 16385u);
}

TEST(SceneParticlesTest, ASortedSystemTakesItsEntrysLayerKeyAndSequence) {
    SpriteScene scene;
    scene.material->renderFlags |= 0x40u;
    scene.system->visual->layerOffset = 1;
    const SceneFrame& frame = scene.kit.Build();
    const DrawItem* item = QuadItem(frame);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sortLayer, 5u);
    // Depth 2 ahead: the key of 1 / 2.
    std::uint16_t key = 0;
    ResetSortedDraws();
    ASSERT_TRUE(TryAllocateSortKey(0.5f, key));
    ResetSortedDraws();
    EXPECT_EQ(item->sortDepthKey, key);
    EXPECT_GE(item->sequence, 0);
}

TEST(SceneParticlesTest, OnceTheFramesSortKeysAreGivenASortableSystemIsNotDrawn) {
    for (const int blended : {512, 513}) {
        SpriteScene scene;
        scene.material->renderFlags |= 0x40u;
        for (int i = 0; i < blended; ++i)
            scene.kit.Blended(scene.kit.Quad({0, -5.0f - 0.01f * static_cast<float>(i), 0}));
        const SceneFrame& frame = scene.kit.Build();
        EXPECT_EQ(QuadItems(frame), blended == 512 ? 1u : 0u) << blended << " sortable objects before it";
    }
}

TEST(SceneParticlesTest, SystemsThatDrawNoSprites) {
    struct Case {
        const char* name;
        void (*change)(SpriteScene&);
    } cases[] = {
        {"template particles",
         [](SpriteScene& s) {
             s.definition->flagsA |= 1u << 28;
             s.definition->templateObject = &s.kit.Undrawn(s.kit.Quad({0, -3, 0}));
         }},
        {"hidden object", [](SpriteScene& s) { s.system->state.hidden = 1; }},
        {"suspended system", [](SpriteScene& s) { s.system->bytes.particleSuspend = 1; }},
        {"no live particles", [](SpriteScene& s) { s.Spawn(0); }},
        {"a material list without entries",
         [](SpriteScene& s) {
             static Engine::Resource::ListNode empty;
             s.system->visual->materialTree = &empty;
         }},
    };
    for (const Case& c : cases) {
        SpriteScene scene;
        c.change(scene);
        const SceneFrame& frame = scene.kit.Build();
        EXPECT_EQ(QuadItems(frame), 0u) << c.name;
        EXPECT_TRUE(frame.quads.empty()) << c.name;
        scene.definition->templateObject = nullptr;
    }
}

TEST(SceneParticlesTest, AGridOfNoRowsAndAFramePastTheSheetStayInsideTheUvTable) {
    SpriteScene scene;
    scene.definition->gridRows = 0;
    const SceneFrame& frame = scene.kit.Build();
    ASSERT_EQ(frame.quads.size(), 3u);
    for (const BillboardQuad& q : frame.quads)
        EXPECT_EQ(q.firstUvIndices, 0x00010000u) << "the whole texture: entries 0 and 1";
    scene.definition->gridRows = 2;
    P::SlotRange& slots = scene.runtime->instances.front()->slots;
    slots.At(0).spriteFrame = 255; // frame 255 of 4 is frame 3
    const SceneFrame& again = scene.kit.Build();
    EXPECT_EQ(again.quads[0].firstUvIndices & 0xFFFFu, 12u);
}

// The lights at the emitter: added (bit 16), mixed halfway (bit 24), or nothing asked; none in the first
// game.
TEST(SceneParticlesTest, TheLightsAtTheEmitterTintTheQuadsAsTheEffectFlagsAsk) {
    // The saturating add works on halved channels: alpha's lowest bit drops (0xFF becomes 0xFE), also when
    // the lights in reach sum to black (0xFF000000 is not 0).
    struct Case {
        const char* name;
        int game;
        std::uint32_t flagsB;
        bool light;
        std::uint32_t rgb;
        std::uint32_t alpha;
    } cases[] = {
        {"added", 1, 1u << 16, true, 0xFF8080u, 0xFF}, // the red sum carries into alpha
        {"mixed halfway", 1, 1u << 24, true, 0xBE3F3Fu, 0xFF},
        {"no light in reach", 1, 1u << 16, false, 0x808080u, 0xFE},
        {"nothing asked", 1, 0, true, 0x808080u, 0xFF},
        {"first game", 0, 1u << 16, true, 0x808080u, 0xFF},
    };
    for (const Case& c : cases) {
        SpriteScene scene(c.game);
        scene.definition->flagsB = c.flagsB;
        LightKit lights(scene.kit.Render().Builder());
        if (c.light)
            lights.Point({0, -2, 1}, 0x00FF0000u, 2, 8);
        const SceneFrame& frame = scene.kit.Build();
        ASSERT_FALSE(frame.quads.empty()) << c.name;
        EXPECT_EQ(frame.quads[0].color & 0xFFFFFFu, c.rgb) << c.name;
        EXPECT_EQ(frame.quads[0].color >> 24, c.alpha) << c.name;
    }
}

} // namespace
