/*
 * Mixes the screen-effect settings of camera zones into the shared State. BlendTowardZone starts
 * from what the record holds now, whereas BlendBetweenZones works from the two zones alone. Where
 * one side lacks a setting, both put in a neutral value, or the other side's value at zero
 * strength, so that an effect fades in or out without a jump in colour. Each part checks its claim
 * first, which keeps a running sequence from being overwritten.
 */
#include "fx/screen/ZoneBlends.h"

#include "core/AppState.h"
#include "core/math/Conversions.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"

namespace Engine::FX::ScreenEffects {
namespace {

constexpr Rgb White = {255, 255, 255};
constexpr Rgb Black = {0, 0, 0};

Rgb ZoneRgb(const std::uint8_t* bytes) {
    return {bytes[0], bytes[1], bytes[2]};
}

DiffusionBytes ZoneDiffusion(const std::uint8_t (&bytes)[4]) {
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// A zone without the part takes the other's bytes without their second step.
DiffusionBytes LentDiffusion(const DiffusionBytes& other) {
    // With the other three bytes equal on both sides, only the second step fades: a zone value of
    // 80 at x = 0.25 gives 20.
    return {other[0], other[1], other[2], 0};
}

void SetColour(std::uint32_t effect, const Rgb& colour) {
    for (std::uint32_t i = 0; i < 3; ++i)
        SetParameter(effect, i, colour[i]);
}

// A part that neither zone has switches its effect off; the first game has no switches 25 to 27 to
// switch off.
void SwitchOffWithoutPart(std::uint32_t effect) {
    // The first game's count is 25, so effects 25 to 27 fail this test and SetSwitch is not
    // reached with a number out of its range.
    if (effect < SwitchCount(Core::CurrentGame()))
        SetSwitch(effect, 0);
}

// The highlight's colour and intensity byte; the intensity is stored as byte / 128 (0..2).
void SetHighlight(const Rgb& colour, std::uint8_t intensity) {
    SetColour(ColourHighlight, colour);
    SetParameter(ColourHighlight, 3, static_cast<float>(intensity) / 128.0f);
}

// Monochrome parameters in the order given; the table is rebuilt after every one but the blend amount.
void SetMonochrome(const float (&p)[6], std::initializer_list<std::uint32_t> order) {
    for (const std::uint32_t i : order)
        SetParameter(Monochrome, i, p[i]);
}

void BlendFogToward(const ZoneSettings& zone, float x) {
    float* fog = CurrentState().zoneFog;
    for (int i = 0; i < 3; ++i)
        fog[i] = x * zone.fog[i] + (1.0f - x) * fog[i];
}

} // namespace

std::uint8_t ToByte(float v) {
    return Math::TruncateToByte(v);
}

Rgb BlendRgb(const Rgb& from, const Rgb& to, float x) {
    Rgb out{};
    // The added 0.5 turns the truncation into rounding to the nearest value. From 255 to 100 at x
    // = 0.25 the sum is 191.25 + 25 + 0.5 = 216.75, stored as 216.
    for (int i = 0; i < 3; ++i)
        out[i] = ToByte(static_cast<float>(from[i]) * (1.0f - x) + static_cast<float>(to[i]) * x + 0.5f);
    return out;
}

Rgb GetColourBytes(std::uint32_t effect) {
    return {ToByte(GetParameter(effect, 0)), ToByte(GetParameter(effect, 1)),
            ToByte(GetParameter(effect, 2))};
}

DiffusionBytes BlendDiffusionBytes(const DiffusionBytes& current, const DiffusionBytes& zone, float x) {
    // The first two bytes are on/off values that cannot be mixed, so they change over in one go;
    // at exactly 0.5 the current ones still hold.
    const DiffusionBytes& flags = x > 0.5f ? zone : current;
    DiffusionBytes out{flags[0], flags[1], 0, 0};
    for (int i = 2; i < 4; ++i)
        out[i] = ToByte(static_cast<float>(current[i]) * (1.0f - x) + static_cast<float>(zone[i]) * x + 0.5f);
    return out;
}

void ApplyDiffusionBytes(const DiffusionBytes& bytes) {
    SetParameter(ColourDiffusion, 0, bytes[0] ? 1.0f : 0.0f);
    SetParameter(ColourDiffusion, 6, bytes[1] ? 1.0f : 0.0f);
    SetParameter(ColourDiffusion, 4, bytes[2]);
    SetParameter(ColourDiffusion, 5, bytes[3]);
}

void BlendDiffusionTowardZone(const std::uint8_t (&zone)[4], float x) {
    if (IsClaimed(ColourDiffusion))
        return;
    const DiffusionBytes target = ZoneDiffusion(zone);
    // Used when the effect is off: the steps left in the record are then ignored, and the second
    // step rises from 0.
    DiffusionBytes current = LentDiffusion(target);
    if (IsSwitchOn(ColourDiffusion)) {
        const DiffusionUnit& d = CurrentState().diffusion;
        current = {d.switchOn, d.flag, ToByte(GetParameter(ColourDiffusion, 4)),
                   ToByte(GetParameter(ColourDiffusion, 5))};
    }
    ApplyDiffusionBytes(BlendDiffusionBytes(current, target, x));
}

// The result goes back into the record that the next call starts from, so repeated calls close in
// on the zone: two calls with x = 0.5 cover three quarters of the way, apart from rounding, and x
// = 1 lands on it at once. Parts the zone does not have are left as they are.
void BlendTowardZone(const ZoneSettings& zone, float x) {
    if (zone.diffusionPresent)
        BlendDiffusionTowardZone(zone.diffusion, x);
    if (zone.burnPresent && !IsClaimed(ColourBurn)) {
        // White is the burn's neutral colour. An effect that is off fades in from it, and one
        // whose blend comes out white is switched off.
        const Rgb from = IsSwitchOn(ColourBurn) ? GetColourBytes(ColourBurn) : White;
        const Rgb blended = BlendRgb(from, ZoneRgb(zone.burn), x);
        SetColour(ColourBurn, blended);
        SetSwitch(ColourBurn, blended != White);
    }
    if (zone.highlightPresent && !IsClaimed(ColourHighlight)) {
        const Rgb target = ZoneRgb(zone.highlight);
        // While the highlight is off, the zone's own colour is taken at intensity 0, so only the
        // intensity fades in. A zone intensity of 128 at x = 0.25 gives byte 32, stored as 0.25.
        Rgb from = target;
        std::uint8_t fromIntensity = 0;
        if (IsSwitchOn(ColourHighlight)) {
            from = GetColourBytes(ColourHighlight);
            // The factor 127 keeps the whole range within a byte: an intensity of 2.0 gives 254,
            // while 128 would give 256 and wrap to 0.
            fromIntensity = ToByte(GetParameter(ColourHighlight, 3) * 127.0f);
        }
        const std::uint8_t intensity = ToByte(static_cast<float>(fromIntensity) * (1.0f - x) +
                                              static_cast<float>(zone.highlight[3]) * x + 0.5f);
        const Rgb colour = BlendRgb(from, target, x);
        SetHighlight(colour, intensity);
        SetSwitch(ColourHighlight, intensity != 0 && colour != Black);
    }
    if (zone.monochromePresent && !IsClaimed(Monochrome)) {
        // From the off state only the blend amount starts at 0. Levels, gamma, hue and saturation
        // begin at the zone's values, so the tint does not drift while it fades in.
        float from[6] = {0.0f,
                         zone.monochrome[1],
                         zone.monochrome[2],
                         zone.monochrome[3],
                         zone.monochrome[4],
                         zone.monochrome[5]};
        if (IsSwitchOn(Monochrome)) {
            for (std::uint32_t i = 0; i < 6; ++i)
                from[i] = GetParameter(Monochrome, i);
            for (const std::uint32_t i : {1u, 2u, 4u, 5u}) // levels, hue and saturation as whole numbers
                from[i] = static_cast<float>(Math::TruncateToUInt32(from[i]));
        }
        float blended[6];
        for (int i = 0; i < 6; ++i)
            blended[i] = from[i] * (1.0f - x) + zone.monochrome[i] * x;
        SetMonochrome(blended, {0, 1, 2, 3, 4, 5});
        // Parameter 5 is the saturation; at 0 the effect is switched off even if the blend amount
        // is above 0.
        SetSwitch(Monochrome, blended[5] > 0.0f);
    }
    if (zone.brightnessPresent && !IsClaimed(Brightness))
        SetParameter(Brightness, 0, (1.0f - x) * GetParameter(Brightness, 0) + x * zone.brightness);
    // Smart blur is only on or off here, so its value acts as a threshold: a zone value of 1
    // switches it on from x = 0.5, a value of 2 from x = 0.25. The current state of the switch
    // plays no part.
    if (zone.smartBlurPresent && !IsClaimed(SmartBlur))
        SetSwitch(SmartBlur, ToByte(static_cast<float>(zone.smartBlur) * x + 0.5f) != 0);
    if (Core::CurrentGame() == 2 && zone.fogPresent && !IsClaimed(ZoneFog))
        BlendFogToward(zone, x);
}

// Nothing is read back from the record, so calling it again with the same zones and x gives the
// same result, and x may move either way. Burn, highlight and monochrome are switched off when
// neither zone has them; diffusion is then left untouched.
void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x) {
    if (Core::CurrentGame() == 2 && !IsClaimed(ZoneFog)) {
        float* fog = CurrentState().zoneFog;
        for (int i = 0; i < 3; ++i) {
            // A zone without fog counts as having the default one. From the default 20 to a zone's
            // 40 at x = 0.25, the second value becomes 25.
            const float a = from.fogPresent ? from.fog[i] : DefaultZoneFog[i];
            const float b = to.fogPresent ? to.fog[i] : DefaultZoneFog[i];
            fog[i] = (1.0f - x) * a + x * b;
        }
    }
    if (!IsClaimed(ColourBurn)) {
        if (to.burnPresent || from.burnPresent) {
            // On for the whole blend, even where the colour comes out white, unlike in
            // BlendTowardZone.
            SetSwitch(ColourBurn, 1);
            SetColour(ColourBurn, BlendRgb(from.burnPresent ? ZoneRgb(from.burn) : White,
                                           to.burnPresent ? ZoneRgb(to.burn) : White, x));
        } else {
            SwitchOffWithoutPart(ColourBurn);
        }
    }
    if (!IsClaimed(ColourHighlight)) {
        if (to.highlightPresent || from.highlightPresent) {
            SetSwitch(ColourHighlight, 1);
            // The side without a highlight borrows the other's colour and counts as intensity 0,
            // so the colour stays constant and only the intensity moves.
            const ZoneSettings& a = from.highlightPresent ? from : to;
            const ZoneSettings& b = to.highlightPresent ? to : from;
            const float fromIntensity = from.highlightPresent ? from.highlight[3] : 0.0f;
            const float toIntensity = to.highlightPresent ? to.highlight[3] : 0.0f;
            SetHighlight(BlendRgb(ZoneRgb(a.highlight), ZoneRgb(b.highlight), x),
                         ToByte(toIntensity * x + fromIntensity * (1.0f - x) + 0.5f));
        } else {
            SwitchOffWithoutPart(ColourHighlight);
        }
    }
    if (!IsClaimed(Monochrome)) {
        if (to.monochromePresent || from.monochromePresent) {
            SetSwitch(Monochrome, 1);
            const ZoneSettings& a = from.monochromePresent ? from : to;
            const ZoneSettings& b = to.monochromePresent ? to : from;
            float blended[6];
            for (int i = 0; i < 6; ++i) {
                // Only the blend amount (index 0) drops to 0 for a zone without the part; the
                // other five are borrowed and so stay constant. If only the destination has the
                // part, an amount of 0.8 at x = 0.25 becomes 0.2.
                const float f = i == 0 && !from.monochromePresent ? 0.0f : a.monochrome[i];
                const float t = i == 0 && !to.monochromePresent ? 0.0f : b.monochrome[i];
                blended[i] = (1.0f - x) * f + x * t;
            }
            SetMonochrome(blended, {0, 4, 5, 3, 2, 1});
        } else {
            SwitchOffWithoutPart(Monochrome);
        }
    }
    if (!IsClaimed(Brightness)) {
        // 0.5 is the brightness assumed for a zone without the part: from such a zone to one with
        // 0.7, x = 0.5 gives 0.6.
        const float a = from.brightnessPresent ? from.brightness : 0.5f;
        const float b = to.brightnessPresent ? to.brightness : 0.5f;
        SetParameter(Brightness, 0, (1.0f - x) * a + x * b);
    }
    if (!IsClaimed(SmartBlur)) {
        const float a = from.smartBlurPresent ? static_cast<float>(from.smartBlur) : 0.0f;
        const float b = to.smartBlurPresent ? static_cast<float>(to.smartBlur) : 0.0f;
        // On while the blended value is at least 0.5. Going from 1 to a zone without smart blur,
        // it stays on up to x = 0.5.
        SetSwitch(SmartBlur, Math::TruncateToUInt32((1.0f - x) * a + x * b + 0.5f) != 0);
    }
    if (!IsClaimed(ColourDiffusion) && (to.diffusionPresent || from.diffusionPresent)) {
        const DiffusionBytes a = from.diffusionPresent ? ZoneDiffusion(from.diffusion)
                                                       : LentDiffusion(ZoneDiffusion(to.diffusion));
        const DiffusionBytes b =
            to.diffusionPresent ? ZoneDiffusion(to.diffusion) : LentDiffusion(ZoneDiffusion(from.diffusion));
        ApplyDiffusionBytes(BlendDiffusionBytes(a, b, x));
    }
}

} // namespace Engine::FX::ScreenEffects
