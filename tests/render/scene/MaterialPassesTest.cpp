// Material pass expansion: which layers draw, shells, decals, filtering, colour sources, combined
// layers, textures and projector passes, over materials parsed from written records.
#include "render/scene/MaterialPasses.h"
#include "resources/textures/TextureStore.h"
#include "support/ParsedMaterial.h"

#include <gtest/gtest.h>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::LayerAlphaWord;
using Karnwick::Testing::MaterialFields;
using Karnwick::Testing::MaterialLayerFields;
using Karnwick::Testing::ParsedMaterial;
namespace tx = Engine::Resource::Textures;

constexpr std::uint32_t Textured = 0x7E0A0001;   // 4 x 4 with pixels
constexpr std::uint32_t Empty = 0x7E0A0002;      // no mip data
constexpr std::uint32_t SharedKind4 = 0x7E0A0003; // kind 4 with its shared descriptor

// Each test writes layer fields, lets ParsedMaterial turn them into a Material and passes that to
// Expand, which returns the records in the order the passes are added. The texture store is
// process-wide, so it is installed before each test and removed after it.
class MaterialPassesTest : public testing::Test {
protected:
    void SetUp() override {
        tx::InstallStore(std::make_unique<tx::Store>());
        Add(Textured, 0, true, false);
        Add(Empty, 0, false, false);
        Add(SharedKind4, 4, true, true);
    }
    void TearDown() override { tx::InstallStore(nullptr); }

    // Fills a 4 x 4 record and hands it to the store. The two switches are independent: pixels
    // decides whether there is data to bind, shared whether the record carries a shared
    // descriptor.
    static void Add(std::uint32_t key, std::uint8_t type, bool pixels, bool shared) {
        auto record = tx::NewTexture();
        record->key = key;
        record->type = type;
        record->width = record->height = 4;
        if (pixels)
            record->pixels.assign(64, 0x33);
        if (shared)
            record->sharedDescriptor = std::make_shared<tx::SharedDescriptor>();
        tx::InsertTexture(std::move(record));
    }

    // Game 0 is the first game, 1 the second and 2 the third. The material is taken by non-const
    // reference because expansion can write to its layers, so a second call on the same material
    // may start from changed values; tests that need the parsed state again parse the fields
    // again.
    std::vector<MaterialRecord> Expand(Material& material, int game = 1, std::int32_t filtering = 2,
                                       const ObjectDrawOptions& options = {}, bool force = false,
                                       bool hasMesh = false) {
        std::vector<MaterialRecord> records;
        ExpandMaterialPasses(&material, hasMesh, records, nullptr, force, options,
                             MaterialPassSettings{game, filtering});
        return records;
    }
};

MaterialLayerFields Layer(std::uint32_t flags, std::uint32_t key = 0, std::uint8_t alpha = 255,
                          std::uint32_t extra = 0) {
    MaterialLayerFields layer;
    layer.layerFlags = flags;
    layer.textureKey = key;
    // Alpha is not a field of its own in the written record; it is packed into this word. The
    // default of 255 gives an opaque layer.
    layer.wordE = LayerAlphaWord(alpha);
    layer.extraFlags = extra;
    return layer;
}

TEST_F(MaterialPassesTest, NoMaterialOrNoLayersGivesOneConstantRecord) {
    Material none = ParsedMaterial(MaterialFields{});
    // A null pointer and a material with an empty layer list must behave the same: one untextured,
    // unlit record instead of no draw at all.
    for (Material* material : {static_cast<Material*>(nullptr), &none}) {
        std::vector<MaterialRecord> records;
        ExpandMaterialPasses(material, true, records, nullptr, false, {}, {1, 2});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].colourMode, 3u);
        EXPECT_EQ(records[0].passClass, 0u);
        EXPECT_EQ(records[0].litFlag, 0);
        EXPECT_EQ(records[0].texture.data, nullptr);
    }
}

TEST_F(MaterialPassesTest, LayersThatDrawNothingAreLeftOut) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::uint32_t extra;
        std::uint32_t key;
        int game;
        std::size_t records;
    };
    // Kind is the number at bit 16, so 0x80000 is kind 8 and 0x70000 kind 7, and family 6 is
    // 0x600000. Some pairs change only the game column: the same flags give a record in one game
    // and none in another.
    const Case cases[] = {
        {"plain", 0, 0, 0, 1, 1},
        {"disabled", 0x800, 0, 0, 1, 0},
        {"belongs to the previous layer", 0, 0x10000, 0, 1, 0},
        {"family 6 in the third game", 0x600000, 0, 0, 2, 0},
        {"family 6 in the second game", 0x600000, 0, 0, 1, 1},
        {"kind 8", 0x80000, 0, 0, 1, 0},
        {"kind 7 outside the first game", 0x70000, 0, 0, 1, 0},
        {"kind 7 in the first game", 0x70000, 0, 0, 0, 1},
        {"a kind-4 texture with its descriptor", 0, 0, SharedKind4, 1, 0},
        {"depth-only class without depth write", 0x240, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        MaterialFields fields;
        fields.layers = {Layer(c.flags, c.key, 255, c.extra)};
        Material material = ParsedMaterial(fields);
        EXPECT_EQ(Expand(material, c.game).size(), c.records) << c.what;
    }
}

TEST_F(MaterialPassesTest, ShellsWriteTheirAlphaBackIntoTheLayer) {
    MaterialFields fields;
    // Four shells with a spacing of 2 are expected from this one layer, and the repeat bit set
    // below goes with the shell fields.
    MaterialLayerFields layer = Layer(0x10, Textured);
    layer.extraFlags = 0x80000; // repeated
    layer.shellCount = 4;
    layer.shellSpacing = 2.0f;
    fields.layers = {layer};
    Material material = ParsedMaterial(fields);
    const std::vector<MaterialRecord> records = Expand(material);
    ASSERT_EQ(records.size(), 4u);
    // These are 255 x 3/4, 2/4, 1/4 and 0, cut to whole numbers: 191.25 gives 191, 127.5 gives 127
    // and 63.75 gives 63.
    const std::uint8_t alphas[] = {191, 127, 63, 0};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(records[k].alpha, alphas[k] / 255.0f);
        EXPECT_EQ(records[k].alphaTestKind, k < 3 ? 1u : 0u);
        // The offset falls from the first record to the last: 1.5, 1.0, 0.5, 0. The last shell
        // therefore lies on the surface itself, and it is also the one without an alpha test.
        EXPECT_FLOAT_EQ(records[k].shellOffset, 2.0f / 4 * static_cast<float>(3 - k));
    }
    // Another Expand of this material now starts from alpha 0, not 255. The loop below reuses it
    // all the same, because it looks at the offsets only.
    EXPECT_EQ(material.layers[0].alpha, 0) << "the last shell's alpha stays in the layer";

    ObjectDrawOptions flat;
    flat.shellNoOffset = 1;
    for (const MaterialRecord& r : Expand(material, 1, 2, flat))
        EXPECT_EQ(r.shellOffset, 0.0f);
}

TEST_F(MaterialPassesTest, DecalsAndTexturesSetDepthAndColourScale) {
    MaterialFields fields;
    fields.materialFlags = MaterialDecal;
    // The three layers have a texture with pixels, a registered texture without data, and a key
    // that was never registered. A missing texture does not drop the layer here, unlike in the
    // lightmap pass; it only loses its binding.
    fields.layers = {Layer(0, Textured), Layer(0, Empty), Layer(0, 0x7E0AFFFF)};
    Material material = ParsedMaterial(fields);
    const std::vector<MaterialRecord> records = Expand(material);
    ASSERT_EQ(records.size(), 3u);
    for (const MaterialRecord& r : records) {
        EXPECT_EQ(r.depthWrite, 0);
        EXPECT_FLOAT_EQ(r.depthBias, -0.000002f);
    }
    EXPECT_NE(records[0].texture.data, nullptr);
    EXPECT_EQ(records[0].texture.width, 4u);
    // The scale of 2 goes with a bound texture. The two layers without a binding keep 1, so their
    // colour is not doubled.
    EXPECT_EQ(records[0].colourScale, 2.0f);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(records[i].texture.data, nullptr) << "no mip data or no texture: no binding";
        EXPECT_EQ(records[i].colourScale, 1.0f);
    }
}

TEST_F(MaterialPassesTest, FilteringFollowsTheSettingForLayersThatAskForIt) {
    struct Case {
        std::uint32_t flags;
        std::int32_t filtering;
        std::uint8_t linear;
        std::uint8_t mip;
    };
    // With flag 0x4 the setting decides: 0 turns both fields off, 1 gives linear filtering only, 2
    // adds mips. Without the flag the result is the same at settings 0 and 2: no linear filtering,
    // but mips on.
    const Case cases[] = {
        {0x4, 0, 0, 0}, {0x4, 1, 1, 0}, {0x4, 2, 1, 1}, {0x0, 0, 0, 1}, {0x0, 2, 0, 1},
    };
    for (const Case& c : cases) {
        MaterialFields fields;
        fields.layers = {Layer(c.flags)};
        Material material = ParsedMaterial(fields);
        const std::vector<MaterialRecord> records = Expand(material, 1, c.filtering);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].linearFilter, c.linear) << c.flags << " " << c.filtering;
        EXPECT_EQ(records[0].mipFlag, c.mip) << c.flags << " " << c.filtering;
    }
}

TEST_F(MaterialPassesTest, ColourSourcesChooseModeAndConstant) {
    struct Case {
        std::uint32_t source;
        bool force;
        bool hasMesh;
        std::uint32_t mode;
        std::uint32_t constant;
    };
    // Sources 3 and 5 depend on both switches: force gives the constant mode 3, a mesh gives mode
    // 0, and with neither they use their own modes, 1 and 2. Source 7 goes the other way, leaving
    // mode 3 only when forced.
    const Case cases[] = {
        {0, false, false, 0, 0xFF808080}, {1, false, false, 3, 0xFF000000}, {2, false, false, 3, 0xFF332211},
        {3, true, false, 3, 0},           {3, false, false, 1, 0xFF808080}, {3, false, true, 0, 0xFF808080},
        {4, false, false, 3, 0xFF808080}, {5, true, false, 3, 0x00808080},  {5, false, false, 2, 0xFF808080},
        {5, false, true, 0, 0xFF808080},  {6, false, false, 0, 0xFF808080}, {7, true, false, 0, 0xFF808080},
        {7, false, false, 3, 0xFF000000},
    };
    for (const Case& c : cases) {
        MaterialFields fields;
        // The constant comes out with red and blue exchanged and the layer's alpha on top:
        // 0x00112233 with alpha 255 becomes 0xFF332211 for source 2.
        fields.colour = 0x00112233;
        fields.renderFlags = 0x2;
        // The source takes the three bits from 13 up, so 7 becomes 0xE000. An 8 would run into bit
        // 16, where the kind begins.
        fields.layers = {Layer(c.source << 13)};
        Material material = ParsedMaterial(fields);
        const std::vector<MaterialRecord> records = Expand(material, 1, 2, {}, c.force, c.hasMesh);
        ASSERT_EQ(records.size(), 1u);
        SCOPED_TRACE(testing::Message() << "source " << c.source << " force " << c.force << " mesh " << c.hasMesh);
        EXPECT_EQ(records[0].colourMode, c.mode);
        EXPECT_EQ(records[0].constantColour, c.constant);
    }
}

TEST_F(MaterialPassesTest, ACombinedLayerDrawsInOnePassWithItsExtraPass) {
    MaterialFields fields;
    fields.colour = 0x00102030;
    // The second layer combines into the first (0x1000) with colour source 0 and alpha kind 0x80; its
    // flag 0x100 asks for the extra pass; it is also drawn on its own turn (no 0x10000).
    fields.layers = {Layer(0x8, Textured, 128), Layer(0x1000 | 0x80 | 0x100, Textured, 64)};
    Material material = ParsedMaterial(fields);
    const std::vector<MaterialRecord> records = Expand(material, 1);
    // Two records come from the first layer, the combined pass and its extra pass; the other two
    // come from the second layer's own turn.
    ASSERT_EQ(records.size(), 4u);
    const MaterialRecord& combined = records[0];
    EXPECT_EQ(combined.passKind, 5u);
    EXPECT_EQ(combined.combineFlag, 1u);
    // The material colour 0x00102030 with red and blue exchanged. The top byte stays 0 here, while
    // a constant colour takes its alpha from the layer.
    EXPECT_EQ(combined.secondColour, 0x00302010u);
    EXPECT_NE(combined.secondTexture.data, nullptr);
    EXPECT_EQ(combined.passClass, 0u) << "no transparent pass asked for in the second game";
    EXPECT_EQ(combined.cutout, 1);
    // The extra pass follows directly after the combined one. It keeps a first texture but must
    // not inherit the second, nor the depth write or alpha test.
    const MaterialRecord& extra = records[1];
    EXPECT_EQ(extra.passKind, 0u);
    EXPECT_EQ(extra.depthWrite, 0);
    EXPECT_EQ(extra.alphaTestKind, 0u);
    EXPECT_EQ(extra.secondTexture.data, nullptr);
    EXPECT_NE(extra.texture.data, nullptr);
    // In the first game the same pair is pass kind 2 without the combine flag, in class 1 (cutout).
    Material first = ParsedMaterial(fields);
    // Uses a freshly parsed material, so nothing the second game's expansion may have written to
    // the layers can reach this result.
    const std::vector<MaterialRecord> firstRecords = Expand(first, 0);
    EXPECT_EQ(firstRecords[0].passKind, 2u);
    EXPECT_EQ(firstRecords[0].combineFlag, 0u);
    EXPECT_EQ(firstRecords[0].passClass, 1u);
}

TEST_F(MaterialPassesTest, ProjectorPassesNameTheirProjectorsTwoAtATime) {
    MaterialFields fields;
    // The exponent 20 lies between 16 and 32, so the expected specular level is 4.
    fields.specular = 20.0f;
    fields.secondColour = 0xFF0000FF;
    // The first layer is kind 1. The second carries 0x10000 in its extra flags, so it belongs to
    // the layer before it and gets no turn of its own.
    fields.layers = {Layer(0x10000, Textured), Layer(0, Textured, 255, 0x10000 | 0x20000)};
    Material material = ParsedMaterial(fields);
    // Three projectors at two per pass need two passes: the first covers numbers 0 and 1, the
    // second starts at 2 and has one left.
    ProjectorSet projectors{3};
    ObjectDrawOptions options;
    options.projectedTextures = true;
    options.projectors = &projectors;
    const std::vector<MaterialRecord> records = Expand(material, 1, 2, options);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].passKind, 0u);
    for (std::size_t i : {1u, 2u}) {
        const MaterialRecord& r = records[i];
        EXPECT_EQ(r.passKind, 8u);
        EXPECT_EQ(r.firstLight, i == 1 ? 0u : 2u);
        EXPECT_EQ(r.lightCount, i == 1 ? 2u : 1u);
        EXPECT_EQ(r.specularLevel, 4u);
        // Red and blue change places as in the other colours, but the top byte is kept: 0xFF0000FF
        // becomes 0xFFFF0000.
        EXPECT_EQ(r.specularColour, 0xFFFF0000u);
        EXPECT_NE(r.projectorTexture.data, nullptr);
        EXPECT_EQ(r.nativeBlend, 1);
    }
    // The passes need different blends: the first uses the layer's own kind, and the later one is
    // blended over it without writing depth.
    EXPECT_EQ(records[1].blendIndex, 1u) << "kind 1 first";
    EXPECT_EQ(records[2].blendIndex, 4u) << "then kind 6 (0x60200)";
    EXPECT_EQ(records[2].depthWrite, 0);
    EXPECT_EQ(records[3].passKind, 10u);
    EXPECT_EQ(records[3].colourScale, 2.0f);

    // projectedTextures stays on, so the missing set alone removes the projector passes, and the
    // closing pass of kind 10 goes with them.
    options.projectors = nullptr;
    Material plain = ParsedMaterial(fields);
    EXPECT_EQ(Expand(plain, 1, 2, options).size(), 1u) << "no projector set: no projector passes";
}

TEST(MaterialPassesSpecularTest, LevelsArePowersOfTwoBelowTheExponent) {
    // Within the range the level is the whole part of the base-2 logarithm: 1.5 gives 0, 2 gives
    // 1, 127 gives 6. It stops at 7, so 1000 gives 7 and not 9. Exponents of 1 or less and
    // infinity give the fixed level 5.
    const std::pair<float, std::uint32_t> cases[] = {
        {0.5f, 5}, {1.0f, 5}, {std::numeric_limits<float>::infinity(), 5}, {1.5f, 0}, {2.0f, 1},
        {127.0f, 6}, {128.0f, 7}, {1000.0f, 7},
    };
    for (const auto& [exponent, level] : cases)
        EXPECT_EQ(SpecularLevel(exponent), level) << exponent;
}

} // namespace
