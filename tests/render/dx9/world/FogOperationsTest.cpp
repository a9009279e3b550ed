/*
 * Checks how fog settings reach the render mode and vertex constant 24, and how shadow texture
 * matrices are built from the light matrices. ConfigureFog stores a record and makes it current
 * subject to the user setting, while ApplyFog puts a given record, or the current one, into
 * effect. The contexts are plain objects without a device, so the tests read their fields
 * directly.
 */
#include "render/dx9/world/FogOperations.h"
#include "core/config/Settings.h"
#include "render/dx9/PcRenderContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vur::render::PcRenderContext;
using namespace Engine::Render::DX9;

// Sets the fog setting for one scope. The member initializer saves the old value before the
// constructor body overwrites it, and the destructor puts it back even when a test returns early.
struct FogSettingScope {
    bool saved = Engine::Config::CurrentSettings().video.fogEnabled;
    explicit FogSettingScope(bool on) { Engine::Config::CurrentSettings().video.fogEnabled = on; }
    ~FogSettingScope() { Engine::Config::CurrentSettings().video.fogEnabled = saved; }
};

TEST(Dx9FogOperationsTest, ConfiguredFogReachesTheConstantsOnlyWhileSwitchedOn) {
    struct Case {
        const char* name;
        bool setting;
        std::uint8_t enabled;
        bool fogOn;
    };
    // Fog is on only if both the setting and the record say so; the two other rows switch off one
    // of them each.
    const Case cases[] = {
        {"fog on", true, 1, true},
        {"the record off", true, 0, false},
        {"\"fog_enabled\" off keeps c24", false, 1, false},
    };
    const Float4 previous = {7, 7, 7, 7};
    for (const Case& c : cases) {
        FogSettingScope setting(c.setting);
        auto context = std::make_unique<PcRenderContext>();
        // A recognisable old value, so that a constant left alone can be told from one written
        // with zeros.
        context->vertexShaders.constants[24] = previous;
        context->vertexShaders.keyDirty = false;
        context->renderMode.dirtyGroups = 0;
        ConfigureFog(context.get(), c.enabled, 0x11223344u, 10.0f, 30.0f, 0.75f);
        // The red and blue bytes change places on the way in: 0x11223344 becomes 0x11443322. The
        // configured record takes the colour even when fog ends up off.
        EXPECT_EQ(context->worldFrameRecords.configuredFog.colour, 0x11443322u) << c.name;
        EXPECT_EQ(context->worldFrameRecords.currentFog.enabled, c.fogOn ? 1 : 0) << c.name;
        EXPECT_EQ(context->renderMode.fogOn, c.fogOn ? 1u : 0u) << c.name;
        EXPECT_EQ(context->renderMode.fogColour, c.fogOn ? 0x11443322u : 0u) << c.name;
        // The fog group and the shader key become dirty in either direction, since switching fog
        // off has to reach the device as well.
        EXPECT_EQ(context->renderMode.dirtyGroups, DirtyGroup::Fog) << c.name;
        EXPECT_EQ(context->vertexShaders.fogDirty, c.fogOn) << c.name;
        EXPECT_TRUE(context->vertexShaders.keyDirty) << c.name;
        // The fourth component is the reciprocal of the fog range: 1 / (30 - 10) = 0.05.
        EXPECT_EQ(context->vertexShaders.constants[24],
                  (c.fogOn ? Float4{10.0f, 30.0f, 0.75f, 0.05f} : previous))
            << c.name;
    }
}

TEST(Dx9FogOperationsTest, AGivenRecordOverridesTheCurrentFog) {
    FogSettingScope setting(true);
    auto context = std::make_unique<PcRenderContext>();
    // Makes the current fog a disabled one, so any fog seen next must come from the record passed
    // in.
    ConfigureFog(context.get(), 0, 0, 0, 0, 0);
    Engine::Render::FogRecord record;
    record.enabled = 1;
    record.colour = 0xFF0000FFu;
    record.start = 1.0f;
    record.end = 3.0f;
    record.maximum = 1.0f;
    ApplyFog(context.get(), &record);
    // ApplyFog takes the colour as it stands; exchanging the bytes here would give 0xFFFF0000.
    EXPECT_EQ(context->renderMode.fogColour, 0xFF0000FFu);
    // 1 / (3 - 1) = 0.5 for the range.
    EXPECT_EQ(context->vertexShaders.constants[24], (Float4{1.0f, 3.0f, 1.0f, 0.5f}));
    ApplyFog(context.get(), nullptr);
    // A null record falls back to the current fog, which is still disabled.
    EXPECT_EQ(context->renderMode.fogOn, 0u);
    // A null context must simply be tolerated; the test passes if the call returns.
    ApplyFog(nullptr, &record);
}

TEST(Dx9FogOperationsTest, ShadowTextureMatricesMapIntoTheMaps) {
    auto context = std::make_unique<PcRenderContext>();
    ShadowMaps& maps = context->shadowMaps;
    maps.size = 512;
    maps.count = 1;
    maps.lightView[1][3][0] = 5.0f; // not used with one map
    UpdateShadowTextureMatrices(context.get());
    // The scale is (size - 2) / (2 size) and the offset (size + 1) / (2 size). Clip x from -1 to 1
    // thus lands on 3/1024 to 1023/1024, which is texel 1.5 to 511.5 of 512, keeping lookups off
    // the map's edge. The y scale is negative because texture rows run downwards.
    const float s = 510.0f / 1024.0f, k = 513.0f / 1024.0f;
    EXPECT_EQ(maps.textureMatrices[0],
              (Matrix4x4{{{s, 0, 0, 0}, {0, -s, 0, 0}, {0, 0, 1, 0}, {k, k, 0, 1}}}));
    // With one map the second matrix stays identity although its light view has a translation.
    EXPECT_EQ(maps.textureMatrices[1], IdentityMatrix4x4);

    // Two maps: view x projection x bias, a translation of the light view carried through the bias.
    maps.count = 3;
    maps.size = 1024;
    // Doubles x and y, so a product taken in another order would give a different translation.
    maps.lightProjection[1] = {{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    UpdateShadowTextureMatrices(context.get());
    const float s2 = 1022.0f / 2048.0f, k2 = 1025.0f / 2048.0f;
    EXPECT_FLOAT_EQ(maps.textureMatrices[1][0][0], 2 * s2);
    // The 5 set on the light view earlier is still there: 5 x 2 x 1022/2048 + 1025/2048 is about
    // 5.49.
    EXPECT_FLOAT_EQ(maps.textureMatrices[1][3][0], 5 * 2 * s2 + k2);
    EXPECT_FLOAT_EQ(maps.textureMatrices[1][3][1], k2);
}

} // namespace
