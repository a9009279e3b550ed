/*
 * Checks the steps that turn a halo light into a flare on screen: reading its parameters from an
 * object or a modifier, working out a colour from an intensity and a flicker value, drawing the
 * next flicker value, and building a quad that faces the camera. The parameter tests need a
 * texture store with one known texture, which the fixture installs before a test and removes after
 * it. The colour and quad tests work on plain values and need no store.
 */
#include "render/nodes/Flares.h"

#include "render/Material.h"
#include "resources/GraphicObjects.h"
#include "resources/textures/TextureStore.h"
#include "support/ModifierRecords.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/EffectPayloads.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

namespace {

using namespace Engine::Render;
using Engine::World::Components::HaloController;
using Engine::World::Components::Modifier;
namespace tx = Engine::Resource::Textures;

constexpr std::uint32_t FlareTexture = 0x7E0B0001;

// A halo light of size 8 between intensities 100 and 200 showing the given graphic object.
struct HaloLight {
    // The payload keeps its numbers as raw 32-bit words, so the floats go in by bit pattern:
    // field4 is the size, field8 the lower intensity and field9 the upper. The slot only borrows
    // the graphic object, which must therefore outlive this light; the const_cast is there because
    // the slot's type is not const.
    explicit HaloLight(const Engine::Resource::GraphicObject* shown) {
        auto halo = std::make_shared<HaloController>();
        halo->field4 = std::bit_cast<std::uint32_t>(8.0f);
        halo->field8 = std::bit_cast<std::uint32_t>(100.0f);
        halo->field9 = std::bit_cast<std::uint32_t>(200.0f);
        modifier.kind = 32;
        modifier.payload = std::move(halo);
        modifier.resourceSlot = const_cast<Engine::Resource::GraphicObject*>(shown);
    }
    Modifier modifier;
};

// The store is global, so a new one is installed for each test and taken away afterwards. Only
// FlareTexture resolves in it.
class FlaresTest : public testing::Test {
protected:
    void SetUp() override {
        tx::InstallStore(std::make_unique<tx::Store>());
        auto record = tx::NewTexture();
        record->key = FlareTexture;
        record->width = record->height = 4;
        tx::InsertTexture(std::move(record));
    }
    void TearDown() override { tx::InstallStore(nullptr); }
};

TEST_F(FlaresTest, ParametersComeFromTheLightItsImageAndTheImagesFirstLayer) {
    Karnwick::Testing::WorldBuilder world;
    vur::ziz::GameObject& plain = world.Object(vur::ziz::ObjectFlags::Behaviour).Get();
    // Without a halo light the defaults apply: size 4 and both intensities 255. With no visual the
    // colour is opaque white whatever the scale, boost or flicker, even at a scale of 0.25 that
    // would darken an image's colour.
    const FlareParameters none = ReadFlareParameters(&plain);
    EXPECT_EQ(none.size, 4.0f);
    EXPECT_EQ(none.minIntensity, 255.0f);
    EXPECT_EQ(none.maxIntensity, 255.0f);
    EXPECT_FALSE(none.hasVisual);
    for (float t : {0.0f, 0.5f, 1.0f})
        EXPECT_EQ(FlareColour(none, 0.25f, true, t), 0xFFFFFFFFu);

    Material image;
    image.colour = 0x11223344;
    // Two lists with the same two children in opposite order, to show that only the first child
    // decides whether there is a visual.
    Engine::Resource::MeshRecord mesh;
    Engine::Resource::ListNode meshFirst;
    meshFirst.children = {&mesh, &image};
    Engine::Resource::ListNode imageFirst;
    imageFirst.children = {&image, &mesh};

    // The object's first halo light is found on its modifier list.
    Karnwick::Testing::AttachPayload<HaloController>(plain, 32).field4 = std::bit_cast<std::uint32_t>(6.0f);
    EXPECT_EQ(ReadFlareParameters(&plain).size, 6.0f);

    const HaloLight onMesh(&meshFirst); // a later image in the list is not looked at
    const FlareParameters light = ReadFlareParameters(&onMesh.modifier);
    EXPECT_EQ(light.size, 8.0f);
    EXPECT_EQ(light.minIntensity, 100.0f);
    EXPECT_EQ(light.maxIntensity, 200.0f);
    EXPECT_FALSE(light.hasVisual);

    struct Case {
        std::uint32_t layerFlags; // ~0: no layer
        std::uint32_t key;
        std::uint32_t flags;
        std::uint8_t alpha;
        bool hasMaterial, textured;
    };
    // The layer's own alpha of 0x80 counts only with bit 10 set and bit 11 clear; otherwise alpha
    // is 255. In the second row both bits are set and bit 11 wins, although both still show up in
    // the material flags. A texture that is not found leaves hasMaterial true, since the layer
    // itself is still used.
    const Case cases[] = {
        {~0u, FlareTexture, 0x40000, 255, false, false},  // an image without layers
        {0x800 | 0x400, FlareTexture, 0xC00, 255, false, false}, // bit 11: the layer is not used
        {0x400, FlareTexture, 0x400, 0x80, true, true},   // bit 10: the layer's alpha
        {0, FlareTexture, 0, 255, true, true},
        {0, 0x7E0B0099, 0, 255, true, false},             // a key that does not resolve
        {0, 0, 0, 255, true, false},
    };
    for (const Case& c : cases) {
        // The same image serves all the cases, so the layer of the previous one has to go first.
        image.layers.clear();
        if (c.layerFlags != ~0u) {
            MaterialLayer& layer = image.layers.emplace_back();
            layer.layerFlags = c.layerFlags;
            layer.alpha = 0x80;
            layer.textureKey = c.key;
        }
        // The image gives the same result shown directly or as the first child of a list. The
        // casts give the braced list a single element type.
        for (const Engine::Resource::GraphicObject* shown : {static_cast<const Engine::Resource::GraphicObject*>(&image),
                                                            static_cast<const Engine::Resource::GraphicObject*>(&imageFirst)}) {
            const HaloLight halo(shown);
            const FlareParameters p = ReadFlareParameters(&halo.modifier);
            EXPECT_TRUE(p.hasVisual);
            EXPECT_EQ(p.colour, 0x11443322u); // red and blue exchanged
            EXPECT_EQ(p.materialFlags, c.flags) << c.layerFlags;
            EXPECT_EQ(p.alpha, c.alpha) << c.layerFlags;
            EXPECT_EQ(p.hasMaterial, c.hasMaterial) << c.layerFlags;
            EXPECT_EQ(p.texture, c.textured ? tx::Find(FlareTexture) : nullptr) << c.layerFlags << " " << c.key;
        }
    }
}

TEST(FlareColourTest, IntensityFlickersBetweenTheLightsLevels) {
    FlareParameters p;
    p.hasVisual = true;
    p.colour = 0x00804020;
    p.minIntensity = 100.0f;
    p.maxIntensity = 200.0f;
    struct Case {
        float scale;
        bool boost;
        float t;
        std::uint32_t colour;
    };
    // The flicker t picks a level from 100 at 0 to 200 at 1, boost multiplies it by 1.5, and the
    // scale applies after the cap. In the fourth row 3 * 200 / 255 is about 2.35, so 0x80 becomes
    // 301 and is held at 255, 0x40 becomes 150 (0x96) and 0x20 becomes 75 (0x4B), fractions cut
    // off. A negative scale ends at black, and alpha is 0xFF even though the input has 0.
    const Case cases[] = {
        {1.0f, true, 1.0f, 0xFF804020},  // 200 x 1.5 caps at 255: e = 1
        {1.0f, true, 0.0f, 0xFF4B2512},  // 150 / 255
        {1.0f, false, 0.0f, 0xFF32190C}, // 100 / 255
        {3.0f, false, 1.0f, 0xFFFF964B}, // channels above 254 become 255
        {-1.0f, false, 1.0f, 0xFF000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlareColour(p, c.scale, c.boost, c.t), c.colour) << c.scale << " " << c.boost << " " << c.t;

    // From state 0 the generator moves to 2531011. Shifted right by 16 bits that is 38, which is
    // then divided by 32767 to give a value from 0 to 1.
    std::uint32_t state = 0;
    EXPECT_EQ(NextFlareFlicker(state), 38.0f / 32767.0f);
    EXPECT_EQ(state, 2531011u);
}

TEST(FlareQuadTest, CornersSpanTheCamerasRightAndUp) {
    FlareView view;
    view.position[0] = 10;
    view.position[1] = 20;
    view.position[2] = 30;
    // The camera looks along x: its right is -z, its up y.
    const float turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    std::copy(std::begin(turned), std::end(turned), view.view);
    const std::array<FlareVertex, 4> q = BuildFacingQuad(view, 2.0f, 0x12345678);
    // The size is the full side, so a corner lies 1 from the centre along each axis. The first one
    // is the centre plus right minus up: right is -z, which gives z = 30 - 1 = 29, and y = 20 - 1
    // = 19.
    const float expected[4][5] = {
        {10, 19, 29, 0, 0}, {10, 19, 31, 1, 0}, {10, 21, 31, 1, 1}, {10, 21, 29, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q[i].position[0], expected[i][0]) << i;
        EXPECT_EQ(q[i].position[1], expected[i][1]) << i;
        EXPECT_EQ(q[i].position[2], expected[i][2]) << i;
        EXPECT_EQ(q[i].u, expected[i][3]) << i;
        EXPECT_EQ(q[i].v, expected[i][4]) << i;
        EXPECT_EQ(q[i].colour, 0x12345678);
    }
}

} // namespace
