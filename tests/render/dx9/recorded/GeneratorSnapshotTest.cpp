/*
 * Checks how shader generator state is saved and put back around recorded draws. A snapshot copies
 * the pending key and constants and derives its dirty flags from that key; a restore writes them
 * back and decides from the generator's own bound key whether the program must be chosen again.
 * The last test covers the texture generation matrix, which writes two constant rows and marks
 * them for upload.
 */
#include "render/dx9/recorded/GeneratorSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Engine::Render::DX9;

TEST(GeneratorSnapshotTest, DirtyFlagsFollowTheKeyAndOnlyASkinnedKeyCarriesThePalette) {
    // One edit to a default key and the flags that should follow from it. The edits are
    // captureless lambdas, so they fit a plain function pointer.
    struct Case {
        const char* name;
        void (*edit)(VertexShaderVariantKey&);
        bool bones, lights, textureMatrices, chrome, extrude, material;
    };
    // Texture coordinate modes 1 and 2 need the texture matrices, while mode 3 does not. The other
    // edits raise one flag of their own, and the plain key raises none of the six.
    const Case cases[] = {
        {"plain", [](VertexShaderVariantKey&) {}, false, false, false, false, false, false},
        {"skinned", [](VertexShaderVariantKey& k) { k.skinning = 1; }, true, false, false, false, false,
         false},
        {"lit", [](VertexShaderVariantKey& k) { k.lighting = 1; }, false, true, false, false, false, false},
        {"uv transform", [](VertexShaderVariantKey& k) { k.texcoordMode = 1; }, false, false, true, false,
         false, false},
        {"mode 2", [](VertexShaderVariantKey& k) { k.texcoordMode = 2; }, false, false, true, false, false,
         false},
        {"projected", [](VertexShaderVariantKey& k) { k.texcoordMode = 3; }, false, false, false, false,
         false, false},
        {"chrome", [](VertexShaderVariantKey& k) { k.chromeTexgen1 = 1; }, false, false, false, true, false,
         false},
        {"extrude", [](VertexShaderVariantKey& k) { k.normalExtrude = 1; }, false, false, false, false, true,
         false},
        {"tangent", [](VertexShaderVariantKey& k) { k.tangentHalfVectors = 1; }, false, false, false, false,
         false, true},
    };
    auto generator = std::make_unique<VertexShaderGenerator>();
    // Distinct values that can be recognised in the snapshot if they were copied.
    generator->bonePalette[5] = {1, 2, 3, 4};
    generator->constants[29] = {9, 9, 9, 9};
    generator->constants[30] = {7, 7, 7, 7};
    generator->boneCount = 12;
    for (const Case& c : cases) {
        generator->pendingKey = VertexShaderVariantKey{};
        c.edit(generator->pendingKey);
        // A new value-initialised snapshot for each case keeps its palette at zero unless the call
        // fills it. A reused one would still hold the palette of the skinned case.
        auto snapshot = std::make_unique<GeneratorSnapshot>();
        // Cleared first, so finding it true below proves that the call sets it.
        snapshot->boundKeyValid = false;
        SnapshotGeneratorState(*snapshot, *generator);
        // These three are raised whatever the key holds, and the next two stay down for the nine
        // keys.
        EXPECT_TRUE(snapshot->keyDirty && snapshot->transformsDirty && snapshot->fogDirty) << c.name;
        EXPECT_FALSE(snapshot->projectionDirty || snapshot->shadowFadeDirty) << c.name;
        EXPECT_EQ(snapshot->bonesDirty, c.bones) << c.name;
        EXPECT_EQ(snapshot->lightsDirty, c.lights) << c.name;
        EXPECT_EQ(snapshot->textureMatricesDirty, c.textureMatrices) << c.name;
        EXPECT_EQ(snapshot->chromeDirty, c.chrome) << c.name;
        EXPECT_EQ(snapshot->extrudeDirty, c.extrude) << c.name;
        EXPECT_EQ(snapshot->materialDirty, c.material) << c.name;
        EXPECT_TRUE(snapshot->boundKeyValid) << c.name;
        // The bound key is the default one even where the pending key was edited, so the two are
        // not mixed up.
        EXPECT_TRUE(snapshot->boundKey == VertexShaderVariantKey{}) << c.name;
        EXPECT_EQ(snapshot->boneCount, 12u) << c.name;
        EXPECT_EQ(snapshot->constants[29][0], 9.0f) << c.name;
        // Row 5 begins with 1 in the generator. It reaches the snapshot for the skinned key and
        // stays 0 for the rest, which saves copying a palette that the program would not read.
        EXPECT_EQ(snapshot->bonePalette[5][0], c.bones ? 1.0f : 0.0f) << c.name;
    }
}

// The key counts as clean when the generator's bound key is valid and equals the restored pending
// key. If either fails, the program has to be selected again.
TEST(GeneratorSnapshotTest, RestoreLeavesTheKeyCleanOnlyForTheBoundProgram) {
    auto generator = std::make_unique<VertexShaderGenerator>();
    generator->pendingKey.lighting = 1;
    generator->constants[3] = {1, 2, 3, 4};
    auto snapshot = std::make_unique<GeneratorSnapshot>();
    SnapshotGeneratorState(*snapshot, *generator);
    struct Case {
        const char* name;
        bool boundValid;
        std::uint8_t boundLighting;
        bool keyDirty;
    };
    // The last row has matching lighting but no valid bound key, so equality alone is not enough.
    const Case cases[] = {{"bound program", true, 1, false},
                          {"other program", true, 0, true},
                          {"no bound program", false, 1, true}};
    for (const Case& c : cases) {
        // Key and constants are wiped before the restore, so the values checked afterwards can
        // only have come from the snapshot.
        generator->pendingKey = VertexShaderVariantKey{};
        generator->constants[3] = {};
        // The bound key starts as a copy of the saved one and then differs at most in lighting,
        // which makes that field decide the comparison.
        generator->boundKey = snapshot->pendingKey;
        generator->boundKey.lighting = c.boundLighting;
        generator->boundKeyValid = c.boundValid;
        RestoreGeneratorState(*generator, *snapshot);
        EXPECT_EQ(generator->keyDirty, c.keyDirty) << c.name;
        EXPECT_EQ(generator->pendingKey.lighting, 1) << c.name;
        EXPECT_EQ(generator->constants[3][2], 3.0f) << c.name;
        // The lights stay marked even when the key is clean: a matching program does not mean that
        // its constants are already on the device.
        EXPECT_TRUE(generator->lightsDirty) << c.name;
    }
}

// Each row is a matrix column times -0.5, with 0.5 in the last place. This maps components from -1
// to 1 onto 1 to 0.
TEST(GeneratorSnapshotTest, TextureGenerationRowsAreTheFirstTwoColumnsHalvedAndNegated) {
    auto generator = std::make_unique<VertexShaderGenerator>();
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}};
    generator->chromeDirty = false;
    // The result equals the first number of row 21. The translation 5, 6, 7 appears in neither
    // row, so only the rotation part counts.
    EXPECT_EQ(SetTextureGenerationMatrix(*generator, identity), -0.5f);
    EXPECT_EQ(generator->constants[21], (Float4{-0.5f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(generator->constants[22], (Float4{0.0f, -0.5f, 0.0f, 0.5f}));
    EXPECT_TRUE(generator->chromeDirty);
    // A quarter turn about z: the first column is (0, 1, 0).
    const float turned[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Negative zero compares equal to zero, so the signs on the zeros here do not affect the
    // outcome.
    EXPECT_EQ(SetTextureGenerationMatrix(*generator, turned), -0.0f);
    EXPECT_EQ(generator->constants[21], (Float4{-0.0f, -0.5f, -0.0f, 0.5f}));
    // The second column is (-1, 0, 0), and -1 times -0.5 gives the leading 0.5.
    EXPECT_EQ(generator->constants[22], (Float4{0.5f, -0.0f, -0.0f, 0.5f}));
}

} // namespace
