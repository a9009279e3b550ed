/*
 * Checks the assembly text generated for a variant key, without a device: that the assembler
 * accepts it, and that certain lines are present, absent or in a certain order. Most tests start
 * from one plain key, change a few fields and search the text from GenerateSource. Keys that
 * cannot be served fail in two ways: light slots out of range throw, while a packed layout
 * combined with an unsupported feature gives an empty text. PackProgramText, the rewriting step
 * for the packed layout, is also called directly with small programs.
 */
#include "render/dx9/d3d9/ShaderAssembler.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include "support/VertexShaderCacheFile.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace {

using Engine::Render::DX9::VertexShaderGenerator;
using Engine::Render::DX9::VertexShaderVariantKey;

// The common starting point: transformed, one texture set, a normal, no lighting. It also meets
// the demands of the packed layout, so packedLayout can be switched on without further changes.
VertexShaderVariantKey Plain() {
    VertexShaderVariantKey key;
    key.transform = 1;
    key.texcoordCount = 1;
    key.normal = 1;
    return key;
}

bool Has(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// The ASSERT leaves just this helper, so a caller carries on after an empty text. On an assembler
// error the whole program is printed, as the message alone does not show the generated lines.
void ExpectAssembles(const std::string& text) {
    ASSERT_FALSE(text.empty());
    const auto result = Engine::Render::DX9::D3D9::AssembleProgram(text, "generated");
    if (const auto* error = std::get_if<Engine::Render::DX9::D3D9::AssemblyError>(&result))
        ADD_FAILURE() << error->message << "\n" << text;
}

// change is a plain function pointer, so the lambdas in the table cannot capture anything; they
// edit the key they are given.
struct FeatureCase {
    const char* name;
    void (*change)(VertexShaderVariantKey&);
    const char* fragment; // a line the text must hold
};

// One key per feature: the assembler accepts its text and the feature's fragment is there.
TEST(VertexShaderSourceTest, EveryFeatureGivesAProgramTheAssemblerAccepts) {
    const FeatureCase cases[] = {
        {"pre-transformed", [](VertexShaderVariantKey& k) { k.transform = 0; }, "mov oPos, r8"},
        {"mode 0 with two sets", [](VertexShaderVariantKey& k) { k.texcoordCount = 2; }, "mov oT1, v10"},
        {"mode 1", [](VertexShaderVariantKey& k) { k.texcoordMode = 1; }, "dp3 oT0.y, v9.xyww, c13"},
        {"mode 2", [](VertexShaderVariantKey& k) { k.texcoordMode = 2; }, "; s_pszTransformTexShadowMap"},
        {"mode 3", [](VertexShaderVariantKey& k) { k.texcoordMode = 3; }, "mul oT2.z, r6.y, c23.y"},
        {"mode 4", [](VertexShaderVariantKey& k) { k.texcoordMode = 4; }, "mul oT3.w, r6.x, c23.w"},
        {"mode 5", [](VertexShaderVariantKey& k) { k.texcoordMode = 5; }, "add oT1.x, r8.z, c29.z"},
        {"directional",
         [](VertexShaderVariantKey& k) {
             // The position in lightTypes is the light's slot and the value its kind: 1
             // directional, 2 attenuated directional, 3 omni, 4 spot, 0 for an empty slot.
             k.lighting = 1, k.lightTypes = {1, 0, 0, 0};
         },
         "; s_pszDirectionalLight"},
        {"attenuated",
         [](VertexShaderVariantKey& k) {
             k.lighting = 1, k.lightTypes = {2, 0, 0, 0};
         },
         "; s_pszAttenuatedDirectionalLight"},
        {"omni",
         [](VertexShaderVariantKey& k) {
             k.lighting = 1, k.lightTypes = {3, 3, 0, 0};
         },
         "mad r2, c37, r6.x, r2"},
        {"spot in slot 3",
         [](VertexShaderVariantKey& k) {
             // Slots 1 and 2 are empty, so the generator has to go past the gap and not stop at
             // the first unused slot.
             k.lighting = 1, k.lightTypes = {1, 0, 0, 4};
         },
         "mul r6.y, r6.y, c46.w"},
        {"skinning", [](VertexShaderVariantKey& k) { k.skinning = 1; }, "mad r11, v1.z, c[a0.x + 49], r11"},
        {"skinned shadow buffer", [](VertexShaderVariantKey& k) { k.skinning = 1, k.texcoordMode = 3; },
         "dp4 r5.x, r4, c12"},
        {"vertex colour", [](VertexShaderVariantKey& k) { k.vertexColor = 1; }, "mov oD0, v3"},
        {"chrome", [](VertexShaderVariantKey& k) { k.chromeTexgen0 = k.chromeTexgen1 = 1; },
         "dp4 oT1.y, v2, c22"},
        {"depth offset", [](VertexShaderVariantKey& k) { k.depthOffset = 1; }, "dp4 oPos.w, r0, c28"},
        {"extrusion", [](VertexShaderVariantKey& k) { k.normalExtrude = 1; }, "mad r7, v2, c29.w, r7"},
        {"point size", [](VertexShaderVariantKey& k) { k.pointSize = 1; }, "min oPts, r6.x, c23.x"},
        {"tangent light vectors, two lights",
         [](VertexShaderVariantKey& k) {
             // The fragment belongs to the second light, type 2 in slot 1; a text that handled
             // just the first light would fail here.
             k.tangentLightVectors = 1, k.twoLights = 1, k.lightTypes = {1, 2, 0, 0}, k.texcoordCount = 2;
         },
         "; Output Tangent Space light vector (Attenuated Directional)"},
        {"tangent light vectors, omni and spot",
         [](VertexShaderVariantKey& k) {
             // Starting at slot 2, two lights take slots 2 and 3, the last pair that fits.
             k.tangentLightVectors = 1, k.twoLights = 1, k.firstLight = 2, k.lightTypes = {0, 0, 3, 4};
         },
         "; Output Tangent Space light vector (Spot)"},
        {"half-way vectors",
         [](VertexShaderVariantKey& k) {
             k.tangentHalfVectors = 1, k.lightTypes = {3, 0, 0, 0};
         },
         "; Output Tangent Space half way vector (Omni)"},
        {"skinned tangent basis",
         [](VertexShaderVariantKey& k) {
             // Here the tangent basis has to follow the bones too, which takes a block of its own
             // in the program.
             k.skinning = 1, k.tangentHalfVectors = 1, k.twoLights = 1, k.lightTypes = {1, 4, 0, 0};
         },
         "; Tangent Space Basis generation (Skinning)"},
        {"swapped sets", [](VertexShaderVariantKey& k) { k.swapTexcoordSets = 1; }, "dcl_texcoord0 v10"},
        {"packed",
         [](VertexShaderVariantKey& k) {
             k.packedLayout = 1, k.lighting = 1, k.lightTypes = {3, 1, 0, 0};
         },
         "dcl_tangent v1"},
    };
    for (const FeatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no feature leaks into the next one.
        VertexShaderVariantKey key = Plain();
        c.change(key);
        const std::string text = VertexShaderGenerator::GenerateSource(key);
        ExpectAssembles(text);
        EXPECT_TRUE(Has(text, c.fragment)) << text;
    }
    for (const VertexShaderVariantKey& key : Karnwick::Testing::VertexShaderCacheFile::SampleKeys())
        ExpectAssembles(VertexShaderGenerator::GenerateSource(key));
}

TEST(VertexShaderSourceTest, OutputsFollowTheKeysRules) {
    VertexShaderVariantKey key = Plain();
    key.texcoordCount = 0;
    key.texcoordMode = 2;
    std::string text = VertexShaderGenerator::GenerateSource(key);
    // Searching for the bare register prefix rules out an output of any number, not just oT0.
    EXPECT_FALSE(Has(text, "oT")) << "no set, mode 2: no texture output";
    EXPECT_FALSE(Has(text, "oD")) << "no set, mode 2: no colour output";

    key = Plain();
    // Lighting and vertex colour both want oD0. The lit colour in r2 wins and the vertex colour is
    // not copied.
    key.lighting = 1;
    key.vertexColor = 1;
    key.lightTypes = {1, 0, 0, 0};
    text = VertexShaderGenerator::GenerateSource(key);
    EXPECT_FALSE(Has(text, "mov oD0, v3"));
    EXPECT_TRUE(Has(text, "mov oD0, r2"));

    key = Plain();
    // Swapping declares both sets even with a count of 0, and set 0 then reads v10 and set 1 reads
    // v9.
    key.texcoordCount = 0;
    key.swapTexcoordSets = 1;
    text = VertexShaderGenerator::GenerateSource(key);
    EXPECT_TRUE(Has(text, "dcl_texcoord0 v10\ndcl_texcoord1 v9\n"));

    key = Plain();
    // Input declarations end at the fourth set, v12, although the key asks for six; the program
    // must still assemble.
    key.texcoordCount = 6;
    text = VertexShaderGenerator::GenerateSource(key);
    EXPECT_TRUE(Has(text, "dcl_texcoord3 v12"));
    EXPECT_FALSE(Has(text, "dcl_texcoord4"));
    ExpectAssembles(text);

    key = Plain();
    // With both flags set the light vectors take precedence and the half-way vectors are left out.
    key.tangentLightVectors = key.tangentHalfVectors = 1;
    key.lightTypes = {1, 0, 0, 0};
    text = VertexShaderGenerator::GenerateSource(key);
    EXPECT_TRUE(Has(text, "light vector"));
    EXPECT_FALSE(Has(text, "half way vector"));
    EXPECT_TRUE(Has(text, "mov oT3, c20.x"));

    key = Plain();
    // Both features write oPos, and the last write counts: the skinned position goes first and the
    // depth offset replaces it.
    key.skinning = 1;
    key.depthOffset = 1;
    text = VertexShaderGenerator::GenerateSource(key);
    const std::size_t skinned = text.find("mov oPos, r8");
    const std::size_t offset = text.find("dp4 oPos.x, r0, c25");
    // npos is the largest value there is, so a missing line could pass or spoil the comparison
    // below; both positions are checked first.
    ASSERT_NE(skinned, std::string::npos);
    ASSERT_NE(offset, std::string::npos);
    EXPECT_LT(skinned, offset);
    EXPECT_TRUE(Has(text, "dp4 r5.x, v0, c4")) << "the depth offset starts from the unskinned position";
    EXPECT_EQ(text.find("mov oPos, r8", skinned + 1), std::string::npos);
}

// The last slot read is firstLight, or firstLight + 1 with twoLights, and it must be at most 3.
TEST(VertexShaderSourceTest, TangentLightsPastTheFourthSlotAreRefused) {
    VertexShaderVariantKey key = Plain();
    key.tangentLightVectors = 1;
    key.firstLight = 5;
    EXPECT_THROW(VertexShaderGenerator::GenerateSource(key), std::out_of_range);
    key.firstLight = 3;
    // Slot 3 alone is still in range, so it needs a real light type to give a program.
    key.lightTypes = {0, 0, 0, 1};
    EXPECT_NO_THROW(VertexShaderGenerator::GenerateSource(key));
    // Now slot 4 would be read as well, one past the end.
    key.twoLights = 1;
    EXPECT_THROW(VertexShaderGenerator::GenerateSource(key), std::out_of_range);
}

// The packed layout has fewer vertex inputs: v1 carries the tangent declaration, while the normal
// and the texture set are unpacked into temporaries that the rest of the program reads in place of
// v2 and v9.
TEST(VertexShaderSourceTest, PackedForm) {
    VertexShaderVariantKey key = Plain();
    key.packedLayout = 1;
    key.vertexColor = 1;
    key.chromeTexgen1 = 1;
    const std::string text = VertexShaderGenerator::GenerateSource(key);
    ExpectAssembles(text);
    // rfind with position 0 can match at the start only, so this tests the beginning of the text
    // without searching the rest.
    EXPECT_EQ(text.rfind("vs_1_1\ndcl_position v0\ndcl_tangent v1\n", 0), 0u) << text;
    EXPECT_TRUE(Has(text, "dcl_color0 v3"));
    EXPECT_FALSE(Has(text, "dcl_normal"));
    EXPECT_FALSE(Has(text, " v2")) << "the normal is read from a made register";
    EXPECT_FALSE(Has(text, ", v9")) << "the texture set is read from a made register";

    struct Case {
        const char* name;
        void (*change)(VertexShaderVariantKey&);
    };
    // Each entry makes one change to the key that was accepted above, so the empty result is due
    // to that change.
    const Case refused[] = {
        {"no transform", [](VertexShaderVariantKey& k) { k.transform = 0; }},
        {"no normal", [](VertexShaderVariantKey& k) { k.normal = 0; }},
        {"two sets", [](VertexShaderVariantKey& k) { k.texcoordCount = 2; }},
        {"skinning", [](VertexShaderVariantKey& k) { k.skinning = 1; }},
        {"swapped sets", [](VertexShaderVariantKey& k) { k.swapTexcoordSets = 1; }},
        {"point size", [](VertexShaderVariantKey& k) { k.pointSize = 1; }},
        {"tangent vectors", [](VertexShaderVariantKey& k) { k.tangentLightVectors = 1; }},
        {"half-way vectors", [](VertexShaderVariantKey& k) { k.tangentHalfVectors = 1; }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        VertexShaderVariantKey k = key;
        c.change(k);
        EXPECT_EQ(VertexShaderGenerator::GenerateSource(k), "");
    }
    // vs_1_1 has the temporaries r0 to r11, so r12 cannot be accounted for. The next program reads
    // v1, which the packed layout needs for itself.
    EXPECT_EQ(VertexShaderGenerator::PackProgramText("vs_1_1\n\nmov r12, v0\n", false), "");
    EXPECT_EQ(VertexShaderGenerator::PackProgramText("vs_1_1\n\nmov r0, v1\n", false), "");
    // r0 to r10 are in use, which leaves r11 alone where four are needed.
    EXPECT_EQ(VertexShaderGenerator::PackProgramText(
                  "vs_1_1\nmov r0, r1\nmov r2, r3\nmov r4, r5\nmov r6, r7\nmov r8, r9\nmov r10, v0\n", false),
              "")
        << "fewer than four free temporaries";
    // r0 is taken by the program, so the made registers start at r1: v0 is replaced by r1 and v9
    // by r3.
    const std::string packed =
        VertexShaderGenerator::PackProgramText("vs_1_1\n\nmov r0, v0\nmov oT0, v9\n", false);
    EXPECT_TRUE(Has(packed, "mov r0, r1\nmov oT0, r3\n")) << packed;
}

} // namespace
