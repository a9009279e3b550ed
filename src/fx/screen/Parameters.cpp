/*
 * Routes switch and parameter requests, keyed by effect number, to fields of the one current
 * State. In game 2 the pulsing highlight is handled before the range check and the speed-kill blur
 * just after it, because both live outside the switch array; other effects go through a switch
 * statement. Some setters also refresh derived data, such as byte copies, the highlight's scaled
 * colour or the monochrome table, so writing those State fields directly would leave it stale.
 */
#include "fx/screen/Parameters.h"

#include "core/AppState.h"
#include "core/math/Conversions.h"
#include "fx/screen/Monochrome.h"
#include "fx/screen/ScreenState.h"

#include <algorithm>
#include <stdexcept>

namespace Engine::FX::ScreenEffects {
namespace {

// The games keep their switches in a bitset; its range error is the one they report.
void RequireSwitchNumber(std::uint32_t effect, int game) {
    if (effect >= SwitchCount(game))
        throw std::out_of_range("invalid bitset<N> position");
}

// The pinch's floats by parameter index (8 and 10 are bytes).
float* PinchFloat(PinchParameters& p, std::uint32_t index) {
    // SetParameter and GetParameter both go through this mapping, so an index reads the field it
    // writes. A null result sends the caller on to PinchByte.
    switch (index) {
    case 0:
        return &p.gridSize;
    case 1:
        return &p.centreOffset[0];
    case 2:
        return &p.centreOffset[1];
    case 3:
        return &p.centre[0];
    case 4:
        return &p.centre[1];
    case 5:
        return &p.exponent;
    case 6:
        return &p.radiusShare;
    case 7:
        return &p.zoom;
    case 9:
        return &p.alpha;
    default:
        return nullptr;
    }
}

std::uint8_t* PinchByte(PinchParameters& p, std::uint32_t index) {
    return index == 8 ? &p.flag : index == 10 ? &p.wireframe : nullptr;
}

// The overlay channel of a parameter index: min(i, 3) in the second game, i mod 3 below 6 in the third;
// 3 or more means none.
std::uint32_t OverlayChannel(std::uint32_t index, int game) {
    // Games count from 0, so 2 is the third game. There index 4 maps to channel 1, and 0..2 and
    // 3..5 reach the same three channels; elsewhere index 4 gives 3, meaning none.
    if (game == 2)
        return index < 6 ? index % 3 : 3;
    return std::min<std::uint32_t>(index, 3);
}

void SetBrightness(State& s, float value, int game) {
    float applied = value;
    // Game 1 keeps the value as given for reading back and halves just the part above 0.5 for
    // display: 0.9 is applied as 0.7.
    if (game == 1) {
        s.brightnessRaw = value;
        if (value > 0.5f)
            applied = 0.5f + (value - 0.5f) * 0.5f;
    } else {
        // Values below one half are lifted, 0.4 to 0.464, and the top is held just under 1.
        if (applied < 0.5f)
            applied *= 1.16f;
        if (applied >= 1.0f)
            applied = 0.999f;
        if (s.brightnessRaw > 0.5f)
            applied = 0.5f + (applied - 0.5f) * 0.5f;
        // Unlike in game 1, the adjusted value is stored, so GetParameter returns that and not the
        // caller's number.
        s.brightnessRaw = applied;
    }
    for (int i = 0; i < 3; ++i)
        s.brightnessScale[i] = applied;
    s.brightnessScale[3] = 0.0f;
}

void SetDiffusion(DiffusionUnit& d, std::uint32_t index, float value) {
    switch (index) {
    case 0:
        d.switchOn = value >= 0.5f ? 1 : 0;
        break;
    case 4:
        d.firstStep = Math::TruncateToByte(value);
        break;
    case 5:
        d.secondStep = Math::TruncateToByte(value);
        break;
    case 6:
        d.flag = value >= 0.5f ? 1 : 0;
        break;
    case 8:
        // Divides by 128 * 0.95, so 121.6 gives a strength of 1. GetDiffusion multiplies by the
        // same factors to undo it.
        d.strength = value * 0.0078125f / 0.95f;
        break;
    default:
        break;
    }
}

float GetDiffusion(const DiffusionUnit& d, std::uint32_t index) {
    switch (index) {
    case 0:
        return d.switchOn;
    case 4:
        return d.firstStep;
    case 5:
        return d.secondStep;
    case 6:
        return d.flag;
    case 7:
        return d.strength * 128.0f * 0.95f;
    default:
        return 0.0f;
    }
}

} // namespace

void RecomputeHighlight() {
    HighlightBlock& h = CurrentState().highlight;
    for (int i = 0; i < 3; ++i) {
        // These values must follow each change of colour or intensity. Colour 127 with intensity
        // 1.5 gives a half intensity of 0.75 and a scaled colour of about 0.187.
        h.halfIntensity[i] = h.intensity * 0.5f;
        h.scaledColour[i] = h.colour[i] * h.intensity * 0.25f / 255.0f;
    }
}

bool IsSwitchOn(std::uint32_t effect) {
    // The check has to come before the array access. There is no exception for the pulsing
    // highlight here, so its number gets the range error.
    RequireSwitchNumber(effect, Core::CurrentGame());
    return CurrentState().switches[effect] != 0;
}

void SetSwitch(std::uint32_t effect, std::uint8_t on) {
    const int game = Core::CurrentGame();
    State& s = CurrentState();
    // Must precede the range check, which would reject this number. The byte is stored as passed,
    // not reduced to 0 or 1.
    if (game == 2 && effect == PulsingHighlight) {
        s.pulsingHighlight.active = on;
        return;
    }
    RequireSwitchNumber(effect, game);
    const std::uint8_t value = on ? 1 : 0;
    if (game == 2 && effect == SpeedKillBlur) {
        s.speedKillSwitch = value;
        return;
    }
    if (effect == ColourDiffusion)
        return; // only the defaults switch it; sequences and zones drive its parameters
    // Restarts only on the change from off to on, so the old switch value must be read before the
    // assignment at the end overwrites it.
    if (effect == MotionBlur && !s.switches[MotionBlur] && value)
        s.blurRestart = 1;
    // The motion reference is reset on every call, even when switching off; the restart flag needs
    // an off-to-on change and a game other than the first.
    if (effect == MotionSmooth) {
        ResetCameraMotionReference();
        if (game != 0 && !s.switches[MotionSmooth] && value)
            s.smoothRestart = 1;
    }
    s.switches[effect] = value;
}

void SetParameter(std::uint32_t effect, std::uint32_t index, float value) {
    const int game = Core::CurrentGame();
    State& s = CurrentState();
    if (game == 2 && effect == PulsingHighlight) {
        s.pulsingHighlight.SetParameter(static_cast<int>(index), value);
        return;
    }
    RequireSwitchNumber(effect, game);
    if (game == 2 && effect == SpeedKillBlur) {
        s.speedKillStrength = value;
        return;
    }
    switch (effect) {
    case MotionBlur:
        if (index == 0) {
            s.blurLevel = value;
            s.blurLevelByte = Math::TruncateToByte(value * 255.0f);
        }
        break;
    case MotionSmooth:
        if (index == 0 && game != 0) {
            // NaN fails both comparisons, so it ends as amount 0 like other values outside 0..1.
            if (value >= 0.0f && value <= 1.0f) {
                s.smoothAmount = value;
                s.smoothAmountByte = Math::TruncateToByte(value * 255.0f);
            } else {
                s.smoothAmount = 0.0f;
            }
        } else if (index == 1) {
            // Index 1 works as a command: the value is ignored.
            ResetCameraMotionReference();
        }
        break;
    case Brightness:
        if (index == 0 && game != 0)
            SetBrightness(s, value, game);
        break;
    case Pinch:
        // Floats are tried first, then the two byte flags. Exactly 0.5 leaves a flag off here,
        // while the diffusion switches take it as on.
        if (float* f = PinchFloat(s.pinch, index))
            *f = value;
        else if (std::uint8_t* b = PinchByte(s.pinch, index))
            *b = value > 0.5f ? 1 : 0;
        break;
    case ColourDiffusion:
        SetDiffusion(s.diffusion, index, value);
        break;
    case ColourBurn:
        // 128 is the floor. It is passed as the first argument, so a NaN value also yields 128.
        if (index < 3)
            s.burn[index] = std::max(128.0f, value);
        break;
    case ColourHighlight:
        if (index < 3)
            s.highlight.colour[index] = value;
        else if (index == 3)
            s.highlight.intensity = std::clamp(value, 0.0f, 2.0f);
        // Keeps halfIntensity and scaledColour in step with the fields just written.
        RecomputeHighlight();
        break;
    case Monochrome:
        if (index < 6)
            s.monochrome.parameters[index] = value;
        // The table doesn't depend on parameter 0, so setting it skips the 256-entry rebuild.
        if (index != 0)
            RebuildMonochromeTable();
        break;
    case Overlay:
        // Channels are stored as 0..1: 255 becomes 1.0, and GetParameter multiplies by 255 again.
        if (const std::uint32_t channel = OverlayChannel(index, game); channel < 3)
            s.overlay[channel] = value / 255.0f;
        break;
    default:
        break;
    }
}

float GetParameter(std::uint32_t effect, std::uint32_t index) {
    const int game = Core::CurrentGame();
    State& s = CurrentState();
    if (game == 2 && effect == PulsingHighlight) {
        const auto& c = s.pulsingHighlight.colour;
        // Packs the four bytes with c[0] lowest and reads them as a signed number, so four 0xFF
        // bytes return -1. A float holds 24 significant bits, so large packed colours lose their
        // lowest bits.
        if (index == 0)
            return static_cast<float>(static_cast<std::int32_t>(
                static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
                static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24));
        return index == 1 ? static_cast<float>(s.pulsingHighlight.slot) : 0.0f;
    }
    RequireSwitchNumber(effect, game);
    if (game == 2 && effect == SpeedKillBlur)
        return s.speedKillStrength;
    switch (effect) {
    case MotionBlur:
        return index == 0 ? s.blurLevel : 0.0f;
    case MotionSmooth:
        return index == 0 && game != 0 ? s.smoothAmount : 0.0f;
    case Brightness:
        // Returns the stored raw value, not the scale that is applied to the channels.
        return index == 0 && game != 0 ? s.brightnessRaw : 0.0f;
    case Pinch:
        if (const float* f = PinchFloat(s.pinch, index))
            return *f;
        if (const std::uint8_t* b = PinchByte(s.pinch, index))
            return *b ? 1.0f : 0.0f;
        return 0.0f;
    case ColourDiffusion:
        return GetDiffusion(s.diffusion, index);
    case ColourBurn:
        return index < 3 ? s.burn[index] : 0.0f;
    case ColourHighlight:
        return index < 3 ? s.highlight.colour[index] : index == 3 ? s.highlight.intensity : 0.0f;
    case Monochrome:
        return index < 6 ? s.monochrome.parameters[index] : 0.0f;
    case Overlay: {
        const std::uint32_t channel = OverlayChannel(index, game);
        return channel < 3 ? s.overlay[channel] * 255.0f : 0.0f;
    }
    default:
        return 0.0f;
    }
}

} // namespace Engine::FX::ScreenEffects
