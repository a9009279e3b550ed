/*
 * Checks how the render-mode word and the values that go with it are stored in the context, and
 * which groups of device state a change marks as dirty. SetMaterialState marks only the groups
 * affected by a new word, alpha reference or colour factor, and also settles the fog permission
 * and the texture-generation constants; SetRenderModeWithFactor derives the colour factor from the
 * word. The scoped guards act on the same context when they are entered and left. No device is
 * needed, and the game index is global, so it is changed only within a scope.
 */
#include "render/dx9/world/RenderModeWord.h"
#include "core/AppState.h"
#include "render/dx9/PcRenderContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vur::render::PcRenderContext;
using namespace Engine::Render::DX9;

// The member initialiser fills saved before the constructor body writes the new index, so the
// destructor has the old one to put back.
struct GameIndexScope {
    int saved = Engine::Core::App().gameIndex;
    explicit GameIndexScope(int game) { Engine::Core::App().gameIndex = game; }
    ~GameIndexScope() { Engine::Core::App().gameIndex = saved; }
};

TEST(Dx9RenderModeWordTest, OnlyTheGroupsAChangeTouchesAreMarked) {
    struct Case {
        const char* name;
        std::uint32_t from, to;
        std::uint8_t alphaReference;
        std::uint32_t factor;
        std::uint32_t dirty;
    };
    // A new alpha reference of 7 under an unchanged word marks AlphaTest alone, while switching
    // bit 7 on marks Blending as well. The word 0x10000 is blend mode 1 in the field that starts
    // at bit 16, and marks Blending and Fog.
    const Case cases[] = {
        {"the same word and factor", 0x10015, 0x10015, 0, 0, 0},
        {"addressing and filtering", 0, 0x4, 0, 0, DirtyGroup::Sampler},
        {"colour-write bits", 0, 0x40, 0, 0, DirtyGroup::ColourWrite},
        {"an alpha-test bit", 0, 0x80, 0, 0, DirtyGroup::AlphaTest | DirtyGroup::Blending},
        {"another alpha reference", 0x10, 0x10, 7, 0, DirtyGroup::AlphaTest},
        {"no depth write", 0, 0x200, 0, 0, DirtyGroup::DepthWrite},
        {"bit 10 alone", 0, 0x400, 0, 0, DirtyGroup::TextureFactor},
        {"another colour factor", 0x4000, 0x4000, 0, 0x123456, DirtyGroup::TextureFactor},
        {"the colour source", 0, 0x8000, 0, 0, DirtyGroup::TextureFactor},
        {"a blend mode", 0, 0x10000, 0, 0, DirtyGroup::Blending | DirtyGroup::Fog},
        {"bit 12", 0, 0x1000, 0, 0, DirtyGroup::Blending},
    };
    for (const Case& c : cases) {
        auto context = std::make_unique<PcRenderContext>();
        // This call only sets the baseline. Its own marks are cleared next, so dirtyGroups
        // afterwards shows just the step from one word to the other.
        PcRenderContext::SetMaterialState(context.get(), c.from, 0, 0, 0);
        context->renderMode.dirtyGroups = 0;
        // The selector goes from 0 to 3 in every case, the unchanged word included, so a new
        // selector marks no group by itself.
        PcRenderContext::SetMaterialState(context.get(), c.to, c.alphaReference, 3, c.factor);
        EXPECT_EQ(context->renderMode.dirtyGroups, c.dirty) << c.name;
        EXPECT_EQ(context->renderMode.word, c.to) << c.name;
        EXPECT_EQ(context->renderMode.textureSelector, 3) << c.name;
        EXPECT_EQ(context->renderMode.colour, c.factor) << c.name;
    }
    PcRenderContext::SetMaterialState(nullptr, 1, 0, 0, 0);
}

TEST(Dx9RenderModeWordTest, BlendModesThatLetFogThroughDependOnTheGame) {
    struct Case {
        int game;
        std::uint32_t mode;
        std::uint32_t fogAllowed;
    };
    // Mode 14 blocks fog for game 0 and lets it through for games 1 and 2; mode 7 lets it through
    // for game 0 and blocks it for game 1.
    const Case cases[] = {
        {0, 1, 1}, {0, 4, 0}, {0, 6, 0}, {0, 7, 1}, {0, 14, 0}, {1, 7, 0}, {1, 14, 1}, {2, 14, 1}, {2, 3, 1},
    };
    for (const Case& c : cases) {
        GameIndexScope game(c.game);
        auto context = std::make_unique<PcRenderContext>();
        // 7 is neither of the expected values, so a match shows that the call wrote the field.
        context->renderMode.fogAllowed = 7;
        PcRenderContext::SetMaterialState(context.get(), c.mode << 16, 0, 0, 0);
        EXPECT_EQ(context->renderMode.fogAllowed, c.fogAllowed) << c.game << " " << c.mode;
    }
}

TEST(Dx9RenderModeWordTest, TextureGenerationModeTwoFollowsTheTransformStackTop) {
    auto context = std::make_unique<PcRenderContext>();
    auto& top = context->transformStack.values[0];
    // This matrix swaps x and y. The expected constants are -0.5 times its entries with 0.5 as the
    // last component, so a coordinate of 1 maps to 0 and one of -1 maps to 1.
    top.m[0][0] = 0.0f;
    top.m[0][1] = 1.0f;
    top.m[1][0] = 1.0f;
    top.m[1][1] = 0.0f;
    VertexShaderGenerator& generator = context->vertexShaders;
    generator.keyDirty = false;
    PcRenderContext::SetMaterialState(context.get(), 0x200000, 0, 0, 0);
    EXPECT_EQ(generator.pendingKey.chromeTexgen0, 1);
    EXPECT_TRUE(generator.keyDirty);
    EXPECT_EQ(generator.constants[21], (Float4{-0.0f, -0.5f, -0.0f, 0.5f}));
    EXPECT_EQ(generator.constants[22], (Float4{-0.5f, -0.0f, -0.0f, 0.5f}));
    generator.keyDirty = false;
    PcRenderContext::SetMaterialState(context.get(), 0x100000, 0, 0, 0);
    EXPECT_EQ(generator.pendingKey.chromeTexgen0, 0);
    EXPECT_TRUE(generator.keyDirty);
}

TEST(Dx9RenderModeWordTest, FactorFromTheColourSourceAndAlpha) {
    struct Case {
        std::uint32_t word;
        std::uint32_t expected;
    };
    // Bits 14 and 15 choose the colour: 0 and 3 give black, 1 the argument's 0x332211, 2 the grey
    // 0x808080. Alpha is 0xFF unless bit 10 is set, as in 0x4400, which takes 0x7F; the argument's
    // top byte 0x44 is not used.
    const Case cases[] = {
        {0x0000, 0xFF000000u}, {0x4000, 0xFF332211u}, {0x8000, 0xFF808080u},
        {0xA000, 0xFF808080u}, {0xC000, 0xFF000000u}, {0x4400, 0x7F332211u},
    };
    for (const Case& c : cases) {
        auto context = std::make_unique<PcRenderContext>();
        PcRenderContext::SetRenderModeWithFactor(context.get(), c.word, 0, 0, 0x7F, 0x44332211u);
        EXPECT_EQ(context->renderMode.colour, c.expected) << std::hex << c.word;
    }
}

TEST(Dx9RenderModeWordTest, AlphaCullRecordOfADeferredDraw) {
    struct Case {
        std::uint32_t word, drawFlags;
        std::uint8_t reference;
        AlphaCullRecord expected;
    };
    // Bit 4 of the word enables the alpha test; without it the reference 0x40 is recorded as 0.
    // NoCulling wins over OtherWinding when both are set.
    const Case cases[] = {
        {0x10, 0, 0x40, {1, 0x40, {}, D3DCULL_CW}},
        {0x00, DrawFlag::OtherWinding, 0x40, {0, 0, {}, D3DCULL_CCW}},
        {0x10, DrawFlag::NoCulling | DrawFlag::OtherWinding, 0x20, {1, 0x20, {}, D3DCULL_NONE}},
    };
    for (const Case& c : cases) {
        const AlphaCullRecord record = MakeAlphaCullRecord(c.word, c.reference, c.drawFlags);
        EXPECT_EQ(record.alphaTest, c.expected.alphaTest);
        EXPECT_EQ(record.alphaReference, c.expected.alphaReference);
        EXPECT_EQ(record.cullMode, c.expected.cullMode);
    }
}

} // namespace

namespace {

TEST(Dx9RenderModeWordTest, GuardsPutBackWhatTheyCover) {
    auto context = std::make_unique<PcRenderContext>();
    Engine::World::ViewProjection view;
    context->viewFrame = &view;
    context->renderMode.alphaWriteAllowed = true;
    context->renderMode.word = 0x18;
    context->renderMode.dirtyGroups = 0;
    context->worldFrame.visionState[3] = 1;
    std::uint32_t drawFlags = 0x100;
    {
        // The writes below change all three covered values, and leaving the block has to bring
        // back stack depth 0, vision byte 1 and draw flags 0x100.
        TransformStackGuard stack(context.get(), 0);
        VisionFlagGuard vision(context.get());
        DrawFlagsGuard flags(drawFlags);
        context->transformStack.top = 3;
        context->worldFrame.visionState[3] = 0;
        drawFlags = 0x200;
    }
    EXPECT_EQ(context->transformStack.top, 0);
    EXPECT_TRUE(context->renderMode.alphaWriteAllowed) << "mode 0 keeps the alpha-write byte";
    EXPECT_EQ(context->worldFrame.visionState[3], 1);
    EXPECT_EQ(drawFlags, 0x100u);
    { TransformStackGuard stack(context.get(), 1); }
    EXPECT_FALSE(context->renderMode.alphaWriteAllowed);
    EXPECT_EQ(context->renderMode.dirtyGroups, DirtyGroup::ColourWrite);
    // Set again because the mode 1 guard has cleared it. ModeBitGuard clears it too and takes bit
    // 3 out of the word, 0x18 becoming 0x10.
    context->renderMode.alphaWriteAllowed = true;
    { ModeBitGuard bit(context.get()); }
    EXPECT_FALSE(context->renderMode.alphaWriteAllowed);
    EXPECT_EQ(context->renderMode.word, 0x10u);
    { ModeBitGuard none(nullptr); }
}

TEST(Dx9RenderModeWordTest, CapturedStateDropsTheColourWriteOverride) {
    RenderModeState state;
    state.colourWriteOverride = state.colourWriteRgb = state.colourWriteAlpha = true;
    state.word = 0x1234;
    state.alphaWriteAllowed = true;
    const RenderModeState copy = CaptureRenderState(state);
    EXPECT_FALSE(copy.colourWriteOverride || copy.colourWriteRgb || copy.colourWriteAlpha);
    EXPECT_EQ(copy.word, 0x1234u);
    EXPECT_TRUE(copy.alphaWriteAllowed);
    EXPECT_FALSE(IsColorDiffusionActive(nullptr));
}

} // namespace
