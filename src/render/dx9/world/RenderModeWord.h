// The alpha-test and cull record that deferred world draws keep with their state.
#pragma once

#include "render/dx9/shaders/RenderModeState.h"

#include <cstdint>

namespace vur::render {
struct PcRenderContext;
}

namespace Engine::Render::DX9 {

namespace BlendMode {
inline constexpr std::uint32_t Shift = 16;
inline constexpr std::uint32_t Mask = 0xF0000;
} // namespace BlendMode

struct AlphaCullRecord {
    std::uint8_t alphaTest = 0;
    std::uint8_t alphaReference = 0;
    std::uint8_t reserved[2] = {};
    std::uint32_t cullMode = 0; // D3DCULL
};

AlphaCullRecord MakeAlphaCullRecord(std::uint32_t word, std::uint8_t alphaReference, std::uint32_t drawFlags);

// Whether blend mode `mode` lets fog through: none of the mode's bits 2 and 3, or the fogged additive
// mode of the game (7 in the first game, 14 in the others).
bool BlendModeAllowsFog(std::uint32_t mode, int gameIndex);

// Whether the colour-diffusion pass can run: screen effect 21 on, profile 26 validated when the effect's
// first parameter asks for it, profiles 15, 1 and 2 validated and "color_diffusion_enabled" on.
bool IsColorDiffusionActive(const vur::render::PcRenderContext* context);

// The render-mode record as a deferred draw keeps it: the copy's three colour-write bytes cleared.
RenderModeState CaptureRenderState(const RenderModeState& state);

// Scope guards, each putting one thing back when the scope ends.
// Mode 1 with the alpha-write byte set: the byte cleared and colour write marked; then the transform
// stack is reset.
class TransformStackGuard {
public:
    TransformStackGuard(vur::render::PcRenderContext* context, int mode) : context_(context), mode_(mode) {}
    ~TransformStackGuard();
    TransformStackGuard(const TransformStackGuard&) = delete;
    TransformStackGuard& operator=(const TransformStackGuard&) = delete;

private:
    vur::render::PcRenderContext* context_;
    int mode_;
};

// The late-phase byte written back.
class VisionFlagGuard {
public:
    explicit VisionFlagGuard(vur::render::PcRenderContext* context);
    ~VisionFlagGuard();
    VisionFlagGuard(const VisionFlagGuard&) = delete;
    VisionFlagGuard& operator=(const VisionFlagGuard&) = delete;

private:
    vur::render::PcRenderContext* context_;
    std::uint8_t saved_;
};

// The draw-flag word written back.
class DrawFlagsGuard {
public:
    explicit DrawFlagsGuard(std::uint32_t& flags) : flags_(flags), saved_(flags) {}
    ~DrawFlagsGuard() { flags_ = saved_; }
    DrawFlagsGuard(const DrawFlagsGuard&) = delete;
    DrawFlagsGuard& operator=(const DrawFlagsGuard&) = delete;

private:
    std::uint32_t& flags_;
    std::uint32_t saved_;
};

// With a renderer: the alpha-write byte cleared, colour write marked, bit 3 of the current word cleared.
class ModeBitGuard {
public:
    explicit ModeBitGuard(vur::render::PcRenderContext* context) : context_(context) {}
    ~ModeBitGuard();
    ModeBitGuard(const ModeBitGuard&) = delete;
    ModeBitGuard& operator=(const ModeBitGuard&) = delete;

private:
    vur::render::PcRenderContext* context_;
};

} // namespace Engine::Render::DX9
