/*
 * Keeps the parameters of a timed colour envelope and computes its output for each step. Init
 * fixes the mode, which decides the numeric codes the getters and setters accept, so it has to
 * come first. Step derives a colour or fraction from the elapsed time and the phase times, and
 * Publish writes it to the out fields and raises changed. A fade also publishes through Refresh
 * before it starts, so its first colour is there without a step. For mode 4 the parameters are
 * merely stored here, and Step just clears changed.
 */
#include "render/nodes/NodeEnvelope.h"

#include "fx/Colors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vur::ziz {
namespace {

constexpr float Largest = std::numeric_limits<float>::max();

// Mode 1 uses five phases, mode 3 uses four and a fade uses three: in, hold and out.
int TimeCount(std::int32_t mode) {
    return mode == 1 ? 5 : mode == 3 ? 4 : 3;
}

bool TimesFinite(const NodeEnvelope& e, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(e.times[i]))
            return false;
    return true;
}

// The rectangle and extra outputs are reset too, so a plain colour result carries nothing over
// from a viewfinder frame.
void Publish(NodeEnvelope& e, std::uint32_t colour, float fraction) {
    std::fill(std::begin(e.outRect), std::end(e.outRect), 0.0f);
    e.outRectFraction = 0.0f;
    e.outColour2 = 0;
    std::fill(std::begin(e.outExtra), std::end(e.outExtra), 0.0f);
    e.outHasExtra = 0;
    e.outValid = 0;
    e.changed = 1;
    e.outColour = colour;
    e.outFraction = fraction;
}

// The sum is made in double and capped, so a long-running envelope stays at the largest float and
// never turns infinite.
float Advanced(float elapsed, float dt) {
    return static_cast<float>(std::min(static_cast<double>(elapsed) + dt, static_cast<double>(Largest)));
}

// The index into times of a mode's code, or -1.
int TimeIndex(std::int32_t mode, std::int32_t code) {
    // Each mode has its own code range: in mode 1, code 11002 gives index 2, while the same code
    // in mode 2 gives -1 and is ignored by the callers.
    if (mode == 1 && code >= 11000 && code <= 11004)
        return code - 11000;
    if (mode == 2 && code >= 25000 && code <= 25002)
        return code - 25000;
    if (mode == 3 && code >= 15000 && code <= 15003)
        return code - 15000;
    return -1;
}

} // namespace

// With a = 2, h = 3 and o = 4, t = 1 gives 0.5 * 255, truncated to 127; t = 5 is still held at
// 255; t = 7 gives 1 - 2 / 4, again 127; t = 9 is past the end and invalid.
NodeEnvelope::Alpha FadeAlpha(float t, float a, float h, float o) {
    float b = 0.0f;
    if (a > t)
        b = t / a;
    else if (t <= h + a)
        return {255, true};
    else if (t < o + h + a && o != 0.0f)
        b = 1.0f - (t - a - h) / o;
    else
        return {};
    const float scaled = b * 255.0f;
    if (!std::isfinite(scaled))
        return {};
    // A value beyond the 64-bit range truncates to the lowest integer, whose low byte is 0.
    if (!(std::fabs(scaled) < 9.2233720e18f))
        return {0, true};
    // The fraction is cut off and the low byte kept, without clamping; the range test above keeps
    // the 64-bit conversion defined.
    return {static_cast<std::uint8_t>(static_cast<std::int64_t>(scaled) & 0xFF), true};
}

float FrameParameter(const NodeEnvelope& e, std::int32_t code) {
    if (code >= 14000 && code <= 14003)
        return e.rect[code - 14000];
    if (code == 14004)
        return e.delay;
    if (code == 14005)
        return e.duration;
    if (code == 14006)
        return e.total;
    if (code >= 14007 && code <= 14011)
        return e.extraValues[code - 14007];
    return 0.0f;
}

void NodeEnvelope::Init(NodeEnvelope& e, std::int32_t mode) {
    e = NodeEnvelope{};
    e.mode = mode;
    // In mode 2 all times are still 0, so this publishes full cover at once: outColour becomes
    // 0xFF000000. In the other modes it does nothing.
    Refresh(e);
}

float NodeEnvelope::Get(const NodeEnvelope& e, std::int32_t code) {
    if (e.mode == 4)
        return FrameParameter(e, code);
    if (e.mode == 1 && code == 11005)
        return e.rate;
    const int i = TimeIndex(e.mode, code);
    return i < 0 ? 0.0f : e.times[i];
}

void NodeEnvelope::SetFloat(NodeEnvelope& e, std::int32_t code, float value) {
    if (e.mode == 4) {
        if (code >= 14000 && code <= 14003)
            e.rect[code - 14000] = value;
        else if (code == 14004)
            e.delay = value;
        else if (code == 14005)
            e.duration = value;
        else if (code == 14006)
            e.total = value;
        else if (code >= 14007 && code <= 14011)
            e.extraValues[code - 14007] = value;
        return;
    }
    if (e.mode == 1 && code == 11005) {
        e.rate = value;
        Refresh(e);
        return;
    }
    const int i = TimeIndex(e.mode, code);
    if (i < 0)
        return;
    e.times[i] = value;
    // A changed time alters the fade's first alpha, so it is published again as long as elapsed is
    // 0.
    Refresh(e);
}

void NodeEnvelope::SetInt(NodeEnvelope& e, std::int32_t code, std::int32_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    switch (e.mode) {
    case 1:
        if (code == 11100)
            e.colour = word;
        else if (code == 11101)
            e.colour2 = word;
        break;
    case 2:
    case 3:
        if (code == (e.mode == 2 ? 25100 : 15100)) {
            e.colour = word;
            Refresh(e);
        }
        break;
    case 4:
        if (code == 14100) {
            static constexpr std::int32_t RectModes[4] = {0, 2, 1, 3};
            // Code 14100 packs four settings in one word. For 0x112 the low two bits are 2, which
            // the table maps to rectMode 1; bits 4 and 8 turn on useExtra and delayed, and bit 9
            // leaves countdown off.
            e.rectMode = RectModes[word & 3];
            e.useExtra = static_cast<std::uint8_t>((word >> 4) & 1);
            e.delayed = static_cast<std::uint8_t>((word >> 8) & 1);
            e.countdown = static_cast<std::uint8_t>((word >> 9) & 1);
        } else if (code == 14101) {
            e.colour = word;
        } else if (code == 14102) {
            e.colour2 = word;
        }
        break;
    default:
        break;
    }
}

void NodeEnvelope::Refresh(NodeEnvelope& e) {
    // Once a fade has advanced, its output belongs to Step and a parameter change must not replace
    // it with the colour of time 0.
    if (e.mode != 2 || e.elapsed != 0.0f)
        return;
    e.changed = 0;
    if (!TimesFinite(e, 3))
        return;
    const Alpha alpha = FadeAlpha(0.0f, e.times[0], e.times[1], e.times[2]);
    // The alpha goes to the output alone; the stored colour takes it on in Step.
    if (alpha.valid)
        Publish(e, (e.colour & 0xFFFFFFu) | (static_cast<std::uint32_t>(alpha.value) << 24), 0.0f);
}

void NodeEnvelope::SkipHold(NodeEnvelope& e) {
    if (e.mode != 2 || (e.colour & 0xFFFFFFu) != 0 || e.times[0] != 0.0f)
        return;
    if (!(e.times[1] > 0.0f) || !(e.times[2] > 0.0f) || !std::isfinite(e.times[1]) || !std::isfinite(e.times[2]))
        return;
    // Taking the hold out of both the elapsed time and the phase keeps the fade at the same point.
    // With hold 3, fade-out 4 and elapsed 5, the alpha fraction is 1 - (5 - 3) / 4 = 0.5;
    // afterwards elapsed is 2, hold is 0, and 1 - 2 / 4 is the same. Inside the hold, elapsed
    // becomes 0 and the fade-out starts at once.
    e.elapsed = std::max(e.elapsed - e.times[1], 0.0f);
    e.times[1] = 0.0f;
    Refresh(e);
}

bool NodeEnvelope::Step(NodeEnvelope& e, float dt) {
    // The negated comparison also catches NaN. Such a step leaves everything as it was, including
    // changed, and does not end the envelope.
    if (!(dt > 0.0f) || !std::isfinite(dt))
        return true;
    e.changed = 0;
    if (e.mode == 0 || e.mode == 4 || e.mode > 4 || e.mode < 0)
        return e.mode == 4;
    const int n = TimeCount(e.mode);
    if (!TimesFinite(e, n))
        return false;
    if (e.mode == 2) {
        const Alpha alpha = FadeAlpha(e.elapsed, e.times[0], e.times[1], e.times[2]);
        if (!alpha.valid)
            return false;
        e.colour = (e.colour & 0xFFFFFFu) | (static_cast<std::uint32_t>(alpha.value) << 24);
        Publish(e, e.colour, 0.0f);
        e.elapsed = Advanced(e.elapsed, dt);
        return true;
    }
    // The iris advances before it is sampled, while modes 1 and 2 sample first and so show time 0
    // on their first step.
    if (e.mode == 3)
        e.elapsed = Advanced(e.elapsed, dt);
    const float c = e.elapsed;
    float d = 0.0f;
    // Up to times[0] the fraction stays 0. After that the loop subtracts phase after phase until d
    // is the time spent inside phase i + 1. With times 1, 2, 3, 4, 5 and c = 8, d goes 7, 5, 2 and
    // stops at i = 2, the falling phase, giving 1 - 2 / 4 = 0.5.
    if (c > e.times[0]) {
        int i = 0;
        d = c;
        for (;;) {
            // Running out of phases ends the envelope, and it stops i before times is read past
            // the mode's count.
            if (i + 1 == n)
                return false;
            d -= e.times[i];
            if (d <= e.times[i + 1])
                break;
            ++i;
        }
        // Phase 2 holds the fraction at 1 and phase 4 holds it at 0; the phases between them ramp
        // up or down.
        if (i == 1) {
            d = 1.0f;
        } else if (i == 3) {
            d = 0.0f;
        } else {
            if (e.times[i + 1] == 0.0f)
                return false;
            d = d / e.times[i + 1];
            if (i == 2)
                d = 1.0f - d;
        }
    }
    if (!std::isfinite(d))
        return false;
    if (e.mode == 1) {
        Publish(e, Engine::FX::BlendColor(e.colour, e.colour2, d), 0.0f);
        e.elapsed = Advanced(c, dt);
        return true;
    }
    Publish(e, e.colour, d);
    return true;
}

} // namespace vur::ziz
