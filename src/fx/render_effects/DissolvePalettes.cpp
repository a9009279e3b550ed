// The dissolve's palettes: two palettes of the object glow toward a colour and back, dim and brighten,
// and flicker; the result also reaches the elements that show the glow level.
#include "core/math/Noise.h"
#include "fx/Colors.h"
#include "fx/PaletteEdits.h"
#include "fx/render_effects/Dissolve.h"
#include "fx/render_effects/ObjectParts.h"
#include "render/Material.h"
#include "resources/GraphicObjects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::FX::Dissolve {
namespace {

constexpr std::uint32_t GlowShown = 0x8;
constexpr std::uint32_t GlowLevelSet = 0x400;
// Five bits, 11 to 15, holding a level from 0 to 31.
constexpr std::uint32_t GlowLevelBits = 0x1Fu << 11;

// Null when the texture cannot be read, which WriteGlow takes as nothing to do for that palette.
std::unique_ptr<Palette> SavePalette(vur::ziz::GameObject* a, std::int32_t listIndex) {
    const auto read = Resource::Textures::ReadObjectTexturePixels(*a, static_cast<std::uint32_t>(listIndex));
    if (!read.valid)
        return nullptr;
    auto palette = std::make_unique<Palette>();
    std::memcpy(palette->data(), read.colours.data(), read.colours.size());
    return palette;
}

void WriteGlow(const Controller& c, vur::ziz::GameObject* a, const std::unique_ptr<Palette>& saved,
               std::int32_t listIndex, bool flag) {
    if (!saved)
        return;
    // Computed from the saved colours and not from what the texture now holds, so the glow does
    // not build up from step to step and fades out fully at level 0.
    const Palette glowing = GlowPalette(c, *saved, flag);
    std::array<std::uint8_t, 1024> bytes;
    std::memcpy(bytes.data(), glowing.data(), bytes.size());
    Resource::Textures::WriteObjectTexturePixels(*a, static_cast<std::uint32_t>(listIndex), bytes);
}

void WriteGlowing(const Controller& c, vur::ziz::GameObject* a, bool firstFlag, bool secondFlag) {
    WriteGlow(c, a, c.savedFirstPalette, c.firstPalette, firstFlag);
    WriteGlow(c, a, c.savedSecondPalette, c.secondPalette, secondFlag);
}

void StepGlow(Controller& c, vur::ziz::GameObject* a, float dt) {
    const bool flag = c.glowFirstPalette != 0;
    if (c.glowPhase == PhaseStart)
        c.glowPhase = PhaseUp;
    if (c.glowPhase == PhaseUp) {
        c.glowLevel += dt / c.glowRiseTime;
        // glowLevel times glowRiseTime is the time since the glow began, so the intensity reaches
        // zero after glowFalloff. With a rise of 2, a falloff of 1 and a level of 0.25, 0.5 has
        // passed and the intensity is 0.5.
        c.intensity = std::max(0.0f, 1.0f - c.glowRiseTime / c.glowFalloff * c.glowLevel);
        if (c.glowLevel >= 1.0f) {
            c.glowLevel = 1.0f;
            // The hold test below runs in this same step and adds dt back, so the hold is timed
            // from 0.
            c.glowClock = -dt;
            c.glowPhase = PhaseHold;
        }
        WriteGlowing(c, a, flag, flag);
    }
    if (c.glowPhase == PhaseHold) {
        c.intensity = 0.0f;
        c.glowClock += dt;
        if (c.glowClock / c.glowHoldTime >= 1.0f)
            c.glowPhase = PhaseBack;
    } else if (c.glowPhase == PhaseBack) {
        // The way back takes as long as the rise. The clamp to 0 comes before the write, so the
        // last write has no glow left in it.
        c.glowLevel -= dt / c.glowRiseTime;
        if (c.glowLevel < 0.0f) {
            c.glowLevel = 0.0f;
            c.glowPhase = PhaseOff;
        }
        c.intensity = 1.0f - c.glowLevel;
        // On the way back the first palette gets one weight for all its entries, while the second
        // still follows glowFirstPalette.
        WriteGlowing(c, a, false, flag);
    }
}

// Overwrites the intensity from StepGlow unless the phase is off. PhaseUp dims to zero over
// dimTime and does not move on by itself: the intensity stays at zero until PhaseHold is set from
// elsewhere, which starts the brightening.
void StepDim(Controller& c, float dt) {
    if (c.dimPhase == PhaseStart) {
        c.dimClock = -dt;
        c.dimPhase = PhaseUp;
    }
    if (c.dimPhase == PhaseUp) {
        c.dimClock += dt;
        c.intensity = 1.0f - c.dimClock / c.dimTime;
        if (c.intensity < 0.0f)
            c.intensity = 0.0f;
        return;
    }
    if (c.dimPhase == PhaseHold) {
        c.dimClock = -dt;
        c.dimPhase = PhaseBack;
    }
    if (c.dimPhase == PhaseBack) {
        c.dimClock += dt;
        // With a brightenTime of 2 and a clock of 0.5 the intensity is 0.25; at 1 the phase
        // switches itself off.
        c.intensity = c.dimClock / c.brightenTime;
        if (c.intensity >= 1.0f) {
            c.intensity = 1.0f;
            c.dimPhase = PhaseOff;
        }
    }
}

// Has to run after the glow and the dim: fadingOut must override both, and the flicker scales what
// they left.
void StepFlicker(Controller& c, float dt) {
    if (c.fadingOut) {
        c.intensity = 0.0f;
        return;
    }
    // The noise position travels back and forth between about 0 and 60, turning round at either
    // end.
    if (c.flickerTime <= 0.0f)
        c.flickerDirection = 1.0f;
    else if (c.flickerTime >= 60.0f)
        c.flickerDirection = -1.0f;
    c.flickerTime += dt * c.flickerRate * c.flickerDirection;
    const float n = Math::Noise1D(c.flickerTime + c.flickerPhase);
    // Noise of 0.5 with an amplitude of 0.4 scales the intensity by 0.8; an amplitude of 0 leaves
    // it unchanged.
    c.intensity = std::max(0.0f, 1.0f - std::fabs(n * c.flickerAmplitude)) * c.intensity;
}

void ShowGlowLevel(const Controller& c, vur::ziz::GameObject* a) {
    Resource::ListNode* list = RenderEffects::VisualList(a);
    if (!list)
        return;
    // An intensity of 0.5 gives 15.5, cut to 15. The loop starts at 1, so the first child is never
    // touched.
    const float scaled = std::trunc(c.intensity * 31.0f);
    for (std::size_t i = 1; i < list->children.size(); ++i) {
        Render::MaterialLayer* element = RenderEffects::FirstElement(*list, i);
        if (!element || !(element->layerFlags & GlowShown))
            continue;
        element->layerFlags |= GlowLevelSet;
        // Keeps the value inside its five bits and turns away NaN, which must not reach the
        // integer cast.
        if (scaled >= 0.0f && scaled <= 31.0f)
            element->extraFlags =
                (element->extraFlags & ~GlowLevelBits) | (static_cast<std::uint32_t>(scaled) << 11);
    }
}

} // namespace

Palette GlowPalette(const Controller& c, const Palette& saved, bool flag) {
    const float x = c.glowLevel;
    // Stretching the level by the band lets the glow front pass every alpha: at level 0 no entry
    // is reached, at level 1 all are.
    const float x2 = (c.glowBand + 1.0f) * x;
    const float d = x2 - c.glowBand;
    // A glowColor of 0x00112233 becomes 0x00332211.
    const std::uint32_t g0 =
        ((c.glowColor & 0xFFu) << 16) | (c.glowColor & 0xFF00u) | ((c.glowColor >> 16) & 0xFFu);
    Palette out;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const std::uint32_t v = saved[i];
        float w = x2;
        if (flag) {
            // Entries with low alpha glow first. With a band of 0.5 and a level of 0.5, d is 0.25:
            // an alpha of 0.25 or less has full weight, 0.5 has half, and 0.75 or more has none.
            const float t = (static_cast<float>(v >> 24) / 255.0f - d) / c.glowBand;
            w = t > 0.0f ? 1.0f - std::min(1.0f, t) : 1.0f;
        }
        const float sum = static_cast<float>((v & 0xFFu) + ((v >> 8) & 0xFFu) + ((v >> 16) & 0xFFu));
        const float dark = 1.0f - sum / 765.0f;
        // The fourth power keeps black entries black while middling ones already take most of the
        // colour: at half brightness b is 0.9375.
        const float b = 1.0f - dark * dark * dark * dark;
        const std::uint32_t g = b <= 0.02f ? 0u : b >= 0.98f ? g0 : BlendColor(0u, g0, b);
        // Only the three low bytes glow; the alpha comes from the saved entry.
        out[i] = (BlendColor(v, g, w) & 0x00FFFFFFu) | (v & 0xFF000000u);
    }
    return out;
}

void FadePalettes(Controller& c, vur::ziz::GameObject* a, float intensity, float dt) {
    if (!std::isfinite(dt) || !a)
        return;
    // Must come before StepGlow, which overwrites the textures. The palettes are read again on
    // later steps only while both are missing.
    if (!c.savedFirstPalette && !c.savedSecondPalette) {
        c.savedFirstPalette = SavePalette(a, c.firstPalette);
        c.savedSecondPalette = SavePalette(a, c.secondPalette);
    }
    c.intensity = intensity;
    StepGlow(c, a, dt);
    StepDim(c, dt);
    StepFlicker(c, dt);
    ShowGlowLevel(c, a);
}

} // namespace Engine::FX::Dissolve
