/*
 * Turns packed render-mode words into the renderer's cached state and marks which groups of device
 * state have to be refreshed. SetRenderModeWithFactor works out a colour factor and passes it to
 * SetMaterialState, which compares the new word with the stored one and collects dirty bits
 * without touching the device. BindPixelShaderProfile, by contrast, acts on the device at once.
 * The guard destructors undo temporary changes to the same cached state, so they have to keep the
 * dirty bits in step with the fields they write.
 */
#include "render/dx9/world/RenderModeWord.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/recorded/GeneratorSnapshot.h"
#include "render/dx9/world/DefaultTextureStages.h"

namespace Engine::Render::DX9 {

namespace {
constexpr std::uint32_t ColourDiffusionEffect = 21;
}

AlphaCullRecord MakeAlphaCullRecord(std::uint32_t word, std::uint8_t alphaReference,
                                    std::uint32_t drawFlags) {
    AlphaCullRecord record;
    record.alphaTest = (word & RenderModeBits::AlphaTest) ? 1 : 0;
    // With the alpha test off the reference is forced to 0, so an unused value makes no difference
    // between two records. For culling, NoCulling wins when both draw flags are set.
    record.alphaReference = record.alphaTest ? alphaReference : 0;
    record.cullMode = (drawFlags & DrawFlag::NoCulling)      ? D3DCULL_NONE
                      : (drawFlags & DrawFlag::OtherWinding) ? D3DCULL_CCW
                                                             : D3DCULL_CW;
    return record;
}

bool BlendModeAllowsFog(std::uint32_t mode, int gameIndex) {
    // Modes with bits 2 and 3 clear allow fog, and so does one further mode that depends on the
    // game. Mode 3 passes for any game, mode 4 for none, mode 7 only for game index 0 and mode 14
    // only for the others.
    return (mode & 0xC) == 0 || mode == (gameIndex == 0 ? 7u : 14u);
}

bool IsColorDiffusionActive(const vur::render::PcRenderContext* context) {
    if (!context)
        return false;
    const auto& valid = context->pixelShaders.valid;
    const bool on = FX::ScreenEffects::IsSwitchOn(ColourDiffusionEffect);
    const bool variant = FX::ScreenEffects::CurrentState().diffusion.switchOn != 0;
    // Shader 26 is required only while the variant is switched on; 15, 1 and 2 are required either
    // way, as is the user's setting.
    return on && (!variant || valid[26]) && valid[15] && valid[1] && valid[2] &&
           Config::CurrentSettings().video.colorDiffusionEnabled;
}

RenderModeState CaptureRenderState(const RenderModeState& state) {
    RenderModeState copy = state;
    copy.colourWriteOverride = copy.colourWriteRgb = copy.colourWriteAlpha = false;
    return copy;
}

TransformStackGuard::~TransformStackGuard() {
    if (!context_)
        return;
    // The group is marked dirty only if the permission was really on. The transform stack is reset
    // in any mode, as long as there is a context.
    if (mode_ == 1 && context_->renderMode.alphaWriteAllowed) {
        context_->renderMode.alphaWriteAllowed = false;
        context_->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    }
    vur::render::PcRenderContext::ResetTransformStack(context_);
}

VisionFlagGuard::VisionFlagGuard(vur::render::PcRenderContext* context)
    : context_(context), saved_(context->worldFrame.visionState[3]) {}

VisionFlagGuard::~VisionFlagGuard() {
    context_->worldFrame.visionState[3] = saved_;
}

ModeBitGuard::~ModeBitGuard() {
    if (!context_)
        return;
    context_->renderMode.alphaWriteAllowed = false;
    context_->renderMode.dirtyGroups |= DirtyGroup::ColourWrite;
    // Clears the bit in the stored word itself, so the next SetMaterialState compares against a
    // word without it and sees a change if the bit is wanted again.
    context_->renderMode.word &= ~RenderModeBits::AlphaCapableA;
}

} // namespace Engine::Render::DX9

namespace vur::render {

using namespace Engine::Render::DX9;

void PcRenderContext::SetMaterialState(PcRenderContext* context, std::uint32_t word,
                                       std::uint8_t alphaReference, std::int32_t textureSelector,
                                       std::uint32_t colourFactor) {
    if (!context)
        return;
    RenderModeState& mode = context->renderMode;
    // Only bits that differ from the stored word mark groups, and one bit can mark several: going
    // from 0x0 to 0x80 falls in both 0x90 and 0xF1080, so AlphaTest and Blending become dirty
    // while Sampler does not.
    const std::uint32_t changed = mode.word ^ word;
    std::uint32_t dirty = 0;
    if (changed & 0x7)
        dirty |= DirtyGroup::Sampler;
    if (changed & 0x68)
        dirty |= DirtyGroup::ColourWrite;
    if ((changed & 0x90) || mode.alphaReference != alphaReference) {
        dirty |= DirtyGroup::AlphaTest;
        mode.alphaReference = alphaReference;
    }
    if (changed & RenderModeBits::NoDepthWrite)
        dirty |= DirtyGroup::DepthWrite;
    if (changed & 0xF1080)
        dirty |= DirtyGroup::Blending;
    if (changed & 0xE400)
        dirty |= DirtyGroup::TextureFactor;
    if (mode.colour != colourFactor) {
        dirty |= DirtyGroup::TextureFactor;
        mode.colour = colourFactor;
    }
    if (changed & BlendMode::Mask) {
        mode.fogAllowed =
            BlendModeAllowsFog((word & BlendMode::Mask) >> BlendMode::Shift, Engine::Core::CurrentGame()) ? 1
                                                                                                          : 0;
        dirty |= DirtyGroup::Fog;
    }
    if (changed & 0xF00000) {
        VertexShaderGenerator& generator = context->vertexShaders;
        // The generator is switched on by the value 2 in bits 20 to 23, as in 0x200000. The shader
        // key is marked dirty only when this flips, so a change between two other values keeps the
        // current key.
        const std::uint8_t generate = ((word >> 20) & 0xF) == 2 ? 1 : 0;
        if (generator.pendingKey.chromeTexgen0 != generate) {
            generator.pendingKey.chromeTexgen0 = generate;
            generator.keyDirty = true;
        }
        if (generate) {
            // u and v from the normal through the top of the transform stack, mapped from [-1, 1] to [1, 0].
            SetTextureGenerationMatrix(generator, context->transformStack.values[context->transformStack.top].m);
        }
    }
    // Added to what is already pending, so groups marked by earlier calls are not lost.
    mode.dirtyGroups |= dirty;
    mode.textureSelector = textureSelector;
    // Both texture pointers are dropped on each call, even when the word is unchanged.
    mode.currentTexture = nullptr;
    mode.textureOverride = nullptr;
    mode.word = word;
}

void PcRenderContext::SetRenderModeWithFactor(PcRenderContext* context, std::uint32_t word,
                                              std::uint8_t alphaReference, std::int32_t textureSelector,
                                              std::uint8_t alpha, std::uint32_t colour) {
    const std::uint32_t source = word & RenderModeBits::ColourSource;
    // With source 0x4000, a colour of 0xFF112233, alpha 0x80 and AlphaFromFactor set, the factor
    // is 0x80112233: the colour's own top byte is discarded. Source 0x8000 without AlphaFromFactor
    // gives 0xFF808080.
    std::uint32_t factor = source == 0x4000                         ? (colour & 0xFFFFFFu)
                           : (source == 0x8000 || source == 0xA000) ? 0x808080u
                                                                    : 0u;
    // The alpha is widened to 32 unsigned bits before the shift, since a byte would be promoted to
    // a signed int, which cannot hold 0x80 or more in its top byte.
    factor |= std::uint32_t{(word & RenderModeBits::AlphaFromFactor) ? alpha : std::uint8_t{0xFF}} << 24;
    SetMaterialState(context, word, alphaReference, textureSelector, factor);
}

void PcRenderContext::BindPixelShaderProfile(PcRenderContext* context, std::uint32_t profile) {
    // The range test must come before the lookup in `created`, which it keeps within bounds.
    // Profile 0 also has to be marked as created, although it sets the default texture stages
    // instead of binding a shader.
    if (!context || !context->device || profile >= PixelShaderProfiles::Count ||
        !context->pixelShaders.created[profile])
        return;
    if (profile == 0)
        SetDefaultTextureStages(context->device);
    else
        DeviceState::SetPixelShader(context->device, context->pixelShaders.shaders[profile]);
}

} // namespace vur::render
