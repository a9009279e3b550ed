/*
 * Parses material records built in memory and checks the fields that come out, then drives the
 * texture animation and the render traits that such fields describe. The animation tests unpack a
 * pair of words into a UvAnimation, advance it by elapsed seconds and read its matrix, frame or
 * parameters. The trait tests gather several materials into one set of booleans. The advance tests
 * work on the material table behind MaterialAnimation::Entries, which outlives a test, so they
 * empty it before and after.
 */
#include "render/Material.h"

#include "render/MaterialAnimation.h"
#include "support/MaterialFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Engine::Render;
using Karnwick::Testing::MaterialFields;
using Karnwick::Testing::MaterialLayerFields;

// The version travels beside the record and not through it, so the same fields.version must both
// shape the bytes and tell the parser how to read them.
bool Parse(const MaterialFields& fields, Material& target) {
    const std::vector<std::uint8_t> record = Karnwick::Testing::MaterialRecord(fields);
    return ParseMaterialRecord(record.data(), record.size(), fields.version, target);
}

TEST(MaterialRecord, OldVersionsHalveTheColourAndIgnoreTheirFlags) {
    MaterialFields fields;
    fields.version = 1;
    fields.colour = 0x80FF4020; // bytes 0x20, 0x40, 0xFF, 0x80, lowest first
    fields.materialFlags = 0x40;
    fields.renderFlags = 0x3;
    Material material;
    ASSERT_TRUE(Parse(fields, material));
    EXPECT_EQ(material.materialFlags, 26u);
    // Each byte is halved by itself and rounded down: 0x80 to 0x40, 0xFF to 0x7F, 0x40 to 0x20 and
    // 0x20 to 0x10. Halving the whole word would let a low bit slip into the byte below.
    EXPECT_EQ(material.colour, 0x407F2010u);
    EXPECT_EQ(material.renderFlags, 0x3u);
    EXPECT_TRUE(material.layers.empty());
    fields.version = 4;
    // Parsed into the same material, so the values of the version 1 record have to be replaced.
    ASSERT_TRUE(Parse(fields, material));
    EXPECT_EQ(material.colour, 0x80FF4020u);
    EXPECT_EQ(material.materialFlags, 0x40u);
}

TEST(MaterialRecord, ARecordMustEndExactlyAfterItsLastLayer) {
    MaterialFields fields;
    fields.layers = {MaterialLayerFields{.textureKey = 0x111}, MaterialLayerFields{.textureKey = 0x222}};
    std::vector<std::uint8_t> resource = Karnwick::Testing::MaterialResource(fields);
    EXPECT_EQ(ReadMaterialLayers(resource), (std::vector<std::uint32_t>{0x111, 0x222}));
    resource.push_back(0);
    EXPECT_TRUE(ReadMaterialLayers(resource).empty()) << "one trailing byte";
    // The trailing byte is still there, so taking off two leaves the resource one byte short.
    resource.resize(resource.size() - 2);
    EXPECT_TRUE(ReadMaterialLayers(resource).empty()) << "one byte short";
    EXPECT_TRUE(ReadMaterialLayers({5, 0, 0, 0, 9, 0, 0}).empty());
    std::vector<std::uint8_t> wrongKind = Karnwick::Testing::MaterialResource(fields);
    // Changing the first byte alone is enough to have an otherwise valid resource refused.
    wrongKind[0] = 4;
    EXPECT_TRUE(ReadMaterialLayers(wrongKind).empty());

    Material target;
    // A mark that shows whether the parser writes to the target before it has accepted the record.
    target.colour = 0x1234;
    const std::vector<std::uint8_t> record = Karnwick::Testing::MaterialRecord(fields);
    EXPECT_FALSE(ParseMaterialRecord(record.data(), record.size(), 10, target)) << "version above 9";
    EXPECT_FALSE(ParseMaterialRecord(record.data(), record.size() - 1, 9, target));
    EXPECT_EQ(target.colour, 0x1234u) << "a rejected record leaves the target as it was";
    EXPECT_TRUE(target.layers.empty());
}

TEST(MaterialRecord, LayersOfEachVersionReadTheirFields) {
    MaterialFields fields;
    fields.version = 9;
    fields.materialFlags = 0x40; // decal: every layer gets 0x200
    fields.secondColour = 0x01020304;
    fields.specular = 8.0f;
    fields.layers = {{.extraFlags = 0x80000,
                      .layerFlags = 0xD0000000u | 0x10000000u,
                      .shellCount = 3,
                      .shellSpacing = 0.25f,
                      .wordE = 0xAB00800Au,
                      .textureKey = 0x99}};
    Material material;
    ASSERT_TRUE(Parse(fields, material));
    EXPECT_EQ(material.secondColour, 0x01020304u);
    EXPECT_EQ(material.specularExponent, 8.0f);
    ASSERT_EQ(material.layers.size(), 1u);
    const MaterialLayer& layer = material.layers[0];
    // The input flags come to 0xD0000000, that is bits 31, 30 and 28. The upper two move into uv,
    // bit 28 stays, and the decal flag of the material adds 0x200.
    EXPECT_EQ(layer.layerFlags, 0x10000000u | 0x200u) << "bits 30 and 31 become the scroll flags";
    EXPECT_EQ(layer.uv.scrollU, 1);
    EXPECT_EQ(layer.uv.scrollV, 1);
    EXPECT_EQ(layer.uv.flipbook, 1);
    EXPECT_EQ(layer.uv.rotating, 1);
    // Word E carries both values: its low byte 0x0A is the rate of 10 and its top byte 0xAB the
    // alpha.
    EXPECT_EQ(layer.uv.rate, 10);
    EXPECT_EQ(layer.alpha, 0xAB);
    EXPECT_EQ(layer.repeat, 1);
    EXPECT_EQ(layer.shellCount, 3);
    EXPECT_EQ(layer.shellSpacing, 0.25f);
    EXPECT_EQ(layer.textureKey, 0x99u);

    // Below version 5 the blend mode above 2 moves down one and blend kind 9 becomes 7 in bits 13-15;
    // below version 6 the alpha comes from bits 24-29 of the layer flags.
    fields = MaterialFields{.version = 4,
                            .layers = {{.layerFlags = 0x3F000000u | 0x40000 | 0x9000, .wordE = 0x12}}};
    ASSERT_TRUE(Parse(fields, material));
    // 0x40000 is blend mode 4 from bit 16 up and becomes 3, or 0x30000. In 0x9000 the kind 9 sits
    // in bits 12-15; as 7 in bits 13-15 it reads 0xE000.
    EXPECT_EQ(material.layers[0].layerFlags, 0x3F000000u | 0x30000 | 0xE000);
    // Bits 24-29 hold 63 at most, and 63 * 4 = 252, which is then scaled up toward 255 and cut to
    // a whole number.
    EXPECT_EQ(material.layers[0].alpha, 254) << "252 scaled by the stored factor falls just short of 255";
    EXPECT_EQ(material.layers[0].uv.rate, 0x12);
    fields.version = 2; // no word E at all
    ASSERT_TRUE(Parse(fields, material));
    // The fields still hold 0x12 for word E, but a version 2 record does not contain it, so the
    // rate has to return to 0.
    EXPECT_EQ(material.layers[0].uv.rate, 0);
}

TEST(UvAnimation, IdentityWordsAreInactiveAndAStepTurnsTheMatrix) {
    EXPECT_FALSE(UvAnimation::IsActive(UnpackUvWords(0x3F800000, 0x3F800000)));
    EXPECT_FALSE(UvAnimation::IsActive(UnpackUvWords(0, 0x3F800000)));
    // The upper half of a word is the upper half of a float, the scale: 0x3F80 reads as 1 and
    // 0x4000 as 2. The lower half holds the speed, and its lowest bits take part in the rotation
    // step.
    UvAnimation quarter = UnpackUvWords(0x3F800001, 0x40000000); // step 4: a quarter turn
    EXPECT_EQ(quarter.rotationStep, 4);
    EXPECT_TRUE(UvAnimation::IsActive(quarter));
    EXPECT_EQ(quarter.WordU(), 0x3F800001u);
    float m[6];
    UvAnimation::ComputeMatrix(quarter, m, 0.5f, 0.0f);
    // Compared exactly, so a quarter turn must give a true zero; the cosine of the nearest float
    // to a right angle is about -4e-8.
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_EQ(m[1], -2.0f);
    EXPECT_EQ(m[2], 1.0f);
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_NEAR(m[4], 0.5f, 1e-6f);
    EXPECT_EQ(quarter.matrixValid, 1);
    UvAnimation::ComputeMatrix(quarter, m, 0.0f, 0.0f);
    EXPECT_NEAR(m[4], 0.0f, 1e-6f) << "the cache holds the matrix without the extra offsets";
}

// One layer scrolling U at 0.5 per second, one flipbook of 5 frames at 0.2 s a frame.
class UvAnimationAdvance : public ::testing::Test {
protected:
    void SetUp() override {
        MaterialAnimation::Entries().clear();
        Material* material = MaterialAnimation::NewMaterial(0);
        // Sized before the pointers below are taken, as a later resize could move the layers and
        // leave scroll and flipbook dangling.
        material->layers.resize(2);
        scroll = &material->layers[0].uv;
        *scroll = UnpackUvWords(0x3F803F00, 0x3F800002);
        // The words give the speed, but the layer scrolls only with this flag, which is set by
        // hand because no record is parsed here.
        scroll->scrollU = 1;
        flipbook = &material->layers[1].uv;
        *flipbook = UnpackUvWords(0x3F803D4C, 0x3F800000);
        flipbook->flipbook = 1;
        flipbook->rate = 10;
    }
    void TearDown() override { MaterialAnimation::Entries().clear(); }

    UvAnimation* scroll = nullptr;
    UvAnimation* flipbook = nullptr;
};

TEST_F(UvAnimationAdvance, StepsRunInThirtiethsOfASecond) {
    EXPECT_EQ(scroll->SpeedU(), 0.5f);
    EXPECT_EQ(UvAnimation::FrameCount(*flipbook), 5.0f);
    AdvanceUvAnimations(0.1, false);
    // 0.1 s is three sub-steps of 1/30 s, each moving U by 0.5 / 30, so 0.05 in all.
    EXPECT_NEAR(scroll->offsetU, 3 * 0.5 / 30, 1e-6);
    EXPECT_EQ(scroll->accumulator, 0.0) << "three whole sub-steps";
    AdvanceUvAnimations(0.02, false);
    EXPECT_NEAR(scroll->offsetU, 3 * 0.5 / 30, 1e-6) << "less than a sub-step waits";
    // The two waiting parts add up to 0.04 s, which is one sub-step of 0.0333 s with the rest kept
    // for later.
    AdvanceUvAnimations(0.02, false);
    EXPECT_NEAR(scroll->offsetU, 4 * 0.5 / 30, 1e-6);
    AdvanceUvAnimations(0.0, false);
    // A NaN that reached the accumulator would stay there and stop the layer for good, so such a
    // step has to be dropped.
    AdvanceUvAnimations(std::nan(""), false);
    EXPECT_NEAR(scroll->offsetU, 4 * 0.5 / 30, 1e-6);
}

TEST_F(UvAnimationAdvance, RewindScrollsBackwardsWhileFlipbooksCountOn) {
    for (int i = 0; i < 3; ++i)
        AdvanceUvAnimations(0.1, true);
    // Nine sub-steps backwards give -0.15; wrapping into 0 to 1 would have given 0.85.
    EXPECT_NEAR(scroll->offsetU, -9 * 0.5 / 30, 1e-5) << "the fraction keeps the sign";
    EXPECT_EQ(flipbook->frame, 1.0f) << "0.3 s at 0.2 s a frame";
}

TEST_F(UvAnimationAdvance, AFlipbookWithoutFramesStays) {
    *flipbook = UnpackUvWords(0x3F800001, 0x3F800000);
    flipbook->flipbook = 1;
    flipbook->rate = 10;
    EXPECT_EQ(UvAnimation::FrameCount(*flipbook), 0.0f);
    // A whole second passes with a frame count of 0, so the frame must not be wrapped or divided
    // by that count.
    AdvanceUvAnimations(1.0, false);
    EXPECT_EQ(flipbook->frame, 0.0f);
    float m[6];
    UvAnimation::ComputeMatrix(*flipbook, m, 1.0f, 1.0f);
    EXPECT_EQ(m[4], 0.0f) << "a flipbook ignores the extra offsets";
}

TEST(MaterialTraits, ListsCombineTheEntriesTheirGroupsUse) {
    MaterialTraits traits;
    CollectMaterialTraits(traits, nullptr, nullptr);
    EXPECT_EQ(traits, (MaterialTraits{true, true, false, false, false, false}));
    Material lit, decal;
    lit.renderFlags = 0x1 | 0x80 | 0x400;
    decal.renderFlags = 0x40 | 0x200;
    // The same traits object is passed again and again, so a call must set all six values and not
    // add to the old ones. A single material can stand where a list is expected.
    CollectMaterialTraits(traits, &lit, nullptr);
    EXPECT_EQ(traits, (MaterialTraits{true, true, true, false, true, false}));

    Engine::Resource::ListNode list;
    list.children = {&lit, &decal};
    list.value = 0x10;
    Engine::Resource::MeshRecord mesh;
    // The first number of an element picks the list entry, here 1, the decal, so lit has no say
    // although it is in the list.
    mesh.elements = {{1, 0, 3}};
    CollectMaterialTraits(traits, &list, &mesh);
    EXPECT_EQ(traits, (MaterialTraits{false, false, false, true, false, true}));
    mesh.elements.push_back({7, 3, 3}); // clamped to the last entry
    mesh.elements.push_back({0, 6, 3});
    CollectMaterialTraits(traits, &list, &mesh);
    // With both entries in use, the fourth and sixth traits fall away because lit lacks them,
    // while the first, second, third and fifth hold because one entry has them.
    EXPECT_EQ(traits, (MaterialTraits{true, true, true, false, true, false}));

    MaterialTraitsOf(traits, &list, -1);
    EXPECT_EQ(traits, (MaterialTraits{false, true, false, false, false, false}));
    MaterialTraitsOf(traits, &list, -2);
    EXPECT_EQ(traits, MaterialTraits{});
    Engine::Resource::ListNode empty;
    // Index 0 is already past the end of an empty list, and the result is the default set.
    MaterialTraitsOf(traits, &empty, 0);
    EXPECT_EQ(traits, MaterialTraits{});
}

TEST(TextureTransformParameters, ReadTheLayersValues) {
    UvAnimation t = UnpackUvWords(0x40003F00, 0x08001000);
    t.scrollU = 1;
    t.offsetU = 0.25f;
    t.rate = 900;
    // 0x4000 is scale 2 and 0x3F00 speed 0.5, which parameters 0 and 4 return.
    EXPECT_EQ(TextureTransform::ParameterValue(t, 0), 2.0f);
    EXPECT_EQ(TextureTransform::ParameterValue(t, 1), 1.0f) << "a word without speed reads scale 1";
    EXPECT_EQ(TextureTransform::ParameterValue(t, 2), 0.25f);
    EXPECT_EQ(TextureTransform::ParameterValue(t, 4), 0.5f);
    EXPECT_EQ(TextureTransform::ParameterValue(t, 5), 0.0f);
    EXPECT_EQ(TextureTransform::ParameterValue(t, 6), 0.0f);
    // The rate is returned as it is stored, converted to float with no upper limit at 900.
    EXPECT_EQ(TextureTransform::ParameterValue(t, 7), 900.0f);
    EXPECT_EQ(TextureTransform::ParameterValue(t, 8), 0.0f);
}

} // namespace
