/*
 * Works out a mode and three values from the post effect block, each on its own. The checks run
 * from weakest to strongest, so the last one that applies decides. Nothing is reset first: when no
 * check applies, out keeps the mode or values it came in with.
 */
#include "render/scene/ColorModulation.h"

namespace Engine::Render {
namespace {

void SetValues(ColorModulation& out, float a, float b, float c) {
    out.values[0] = a;
    out.values[1] = b;
    out.values[2] = c;
}

// Effects such as pinch or motion blur count here although they supply no values; the fades count
// only while the two differ.
bool AnyPostEffect(const FX::PostProcessBlock& p) {
    return p.pinch || p.brightness || p.overlay || p.colourBurn || p.colourHighlight || p.monochromatic ||
           p.colourDiffusion || p.fades[0] != p.fades[1] || p.speedKillBlur != 0.0f || p.smartBlur ||
           p.motionBlur[0] || p.motionBlur[1] || p.blurSteps != 0 || p.pulsingHighlight;
}

} // namespace

void ResolveColorModulation(ColorModulation& out, const FX::PostProcessBlock& post, bool forceBasic,
                            bool forceFull) {
    if (forceBasic)
        out.mode = 1;
    if (forceFull || AnyPostEffect(post))
        out.mode = 4;
    if (post.brightness)
        SetValues(out, post.brightnessValues[0], post.brightnessValues[1], post.brightnessValues[2]);
    // A blur of 16 gives e = 0.25 and the values 0.5, 0.5 and 0.25.
    if (post.speedKillBlur != 0.0f) {
        const float e = post.speedKillBlur / 64.0f;
        SetValues(out, 1.0f - 2.0f * e, 1.0f - 2.0f * e, e);
    }
    if (post.colourDiffusion) {
        const float grey = post.diffusionGrey / 255.0f;
        SetValues(out, grey, grey, grey);
    }
    if (post.colourBurn)
        SetValues(out, 255.0f / post.burnValues[0] - 1.0f, 255.0f / post.burnValues[1] - 1.0f,
                  255.0f / post.burnValues[2] - 1.0f);
    if (post.colourHighlight)
        SetValues(out, post.highlightValues[0], post.highlightValues[1], post.highlightValues[2]);
    if (post.monochromatic)
        SetValues(out, 0.0f, 0.0f, 0.0f);
    if (post.smartBlur)
        SetValues(out, 0.000625f, 0.00083333335f, 0.499375f);
}

} // namespace Engine::Render
