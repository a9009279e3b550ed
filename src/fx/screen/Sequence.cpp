/*
 * Advances a timed screen effect by one step per call. Step first turns the pending command into a
 * phase or a request, then runs the function for the sequence's kind, and only then adds dt to the
 * clock, so a restarted phase is first evaluated at time 0. Those functions derive a fraction or a
 * wave from the clock and write it into the shared State, partly through SetParameter and
 * SetSwitch and partly straight into its fields. Events change only the Sequence, so nothing they
 * set shows before the next Step. A false result tells the caller that the sequence has ended.
 */
#include "fx/screen/Sequence.h"

#include "core/AppState.h"
#include "core/math/Conversions.h"
#include "core/math/FastTrig.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::FX::ScreenEffects {
namespace {

// StepPinch has this length built into its plain factors: 2.5 is 1 / 0.4, 112.5 is 45 / 0.4 and
// 0.75 is 0.3 / 0.4. Changing it here alone would make the pinch jump between its phases.
constexpr float FadeSeconds = 0.4f;
constexpr float QuickEndSeconds = 0.3f;
constexpr float PulseHalfSeconds = 0.15f;
constexpr float TwoPi = 6.2831855f;
constexpr float Grey[3] = {170.0f, 170.0f, 170.0f};
constexpr float Red[3] = {170.0f, 0.0f, 0.0f};

bool ThirdGame() {
    return Core::CurrentGame() == 2;
}

void SetOverlayTo(const float (&colour)[3]) {
    for (std::uint32_t i = 0; i < 3; ++i)
        SetOverlayColour(i, colour[i]);
}

// The flash's blur: the third game's speed-kill strength (other games have no parameter for it).
void SetSpeedKillStrength(float value) {
    if (ThirdGame())
        CurrentState().speedKillStrength = value;
}

// 0 at the start and end of the quick end, 1 half way.
float QuickEndBump(float time) {
    // One full cosine turn over the 0.3 seconds: 0.5 at 0.075 s, 1 at 0.15 s, 0.5 again at 0.225
    // s. The lower bound keeps a cosine that comes out slightly above 1 from giving a negative
    // strength.
    return std::max(0.0f, (1.0f - Math::FastCos(time * TwoPi / QuickEndSeconds)) * 0.5f);
}

// Reads the command against the current kind. A command that the kind has no branch for is
// dropped, since the pending value is cleared in every case: 3 sent to a pinch does nothing.
// Commands 3 and 4 of the flash leave phase and time alone, so they can arrive during a fade.
void ApplyCommand(Sequence& q) {
    const std::int32_t command = q.pendingCommand;
    const auto restart = [&q](std::int32_t phase) {
        q.phase = phase;
        q.time = 0.0f;
    };
    switch (q.kind) {
    case 1:
        if (command == 1) {
            ApplyPinchPreset();
            Claim(PinchCompanion);
            restart(0);
        } else if (command == 2) {
            restart(2);
        } else if (command == 5) {
            ApplyPinchPreset();
            restart(3);
        }
        break;
    case 2:
        if (command == 1) {
            restart(0);
            // Has to come before the overlay is switched on. Saved afterwards, the switch would
            // read 1, and the end of the fade-out would leave the overlay on.
            SaveOverlayColour(q);
            SetSwitch(MotionBlur, 1); // a restart of the blur when it was off
            SetOverlaySwitch(1);
        } else if (command == 2) {
            restart(2);
        } else if (command == 5) {
            ApplyPinchPreset();
            // The tint has no quick end of its own. Step chooses the step function after this
            // call, so the changed kind already runs as a pinch in the same step.
            q.kind = 1;
            restart(3);
        }
        break;
    case 3:
        if (command == 1) {
            restart(0);
            SetSwitch(SpeedKillBlur, 1); // the third game's speed-kill switch, switch 5 elsewhere
            SaveOverlayColour(q);
            SetOverlaySwitch(1);
        } else if (command == 2) {
            restart(2);
        } else if (command == 3) {
            // A pulse that is still running is not restarted; the second request is lost.
            if (!q.pulseActive) {
                q.pulseActive = 1;
                q.pulseTime = 0.0f;
            }
        } else if (command == 4) {
            q.diffusionCutRequest = 1;
        } else if (command == 5) {
            SetSwitch(SpeedKillBlur, 1);
            restart(3);
        }
        break;
    default:
        break;
    }
    q.pendingCommand = 0;
}

// Motion blur with a grey overlay.
bool StepTint(Sequence& q) {
    State& s = CurrentState();
    float f = 0.0f;
    if (q.phase == 0) {
        // At 0.2 s f is 0.5, which gives a blur level of 0.35 and a level byte of 89. At f = 1 the
        // final values are stored once, and the hold phase then writes nothing more.
        f = q.time / FadeSeconds;
        if (f >= 1.0f) {
            Claim(MotionBlur);
            Claim(Overlay);
            s.blurLevel = 0.7f;
            s.blurLevelByte = 178;
            SetOverlayTo(Grey);
            q.phase = 1;
            return true;
        }
    } else if (q.phase == 2) {
        f = 1.0f - q.time / FadeSeconds;
        if (f <= 0.0f) {
            Unclaim(MotionBlur);
            Unclaim(Overlay);
            SetSwitch(MotionBlur, 0);
            SetOverlaySwitch(q.savedOverlaySwitch);
            return false;
        }
    } else {
        return true;
    }
    Claim(MotionBlur);
    Claim(Overlay);
    s.blurLevel = 0.7f * f;
    s.blurLevelByte = Math::TruncateToByte(0.7f * f * 255.0f);
    BlendOverlayColour(q, Grey, f);
    return true;
}

// Blur with a red overlay, a white pulse on request and a cut of the colour diffusion.
bool StepFlash(Sequence& q, float dt) {
    float pulse = 0.0f;
    // The pulse rises for 0.15 s, falls for 0.15 s and peaks at 0.6. At 0.225 s it is (2 - 1.5) x
    // 0.6 = 0.3. It runs on its own clock, so a change of phase does not disturb it.
    if (q.pulseActive) {
        const float t = q.pulseTime;
        if (t < PulseHalfSeconds)
            pulse = t / PulseHalfSeconds;
        else if (t <= 2.0f * PulseHalfSeconds)
            pulse = 2.0f - t / PulseHalfSeconds;
        else
            q.pulseActive = 0;
        q.pulseTime += dt;
        pulse *= 0.6f;
    }
    DiffusionUnit& diffusion = CurrentState().diffusion;
    // The cut lasts one step: the request is used up here, and the next step without a new one
    // releases the claim and switches the diffusion on again.
    if (q.diffusionCutRequest) {
        Claim(ColourDiffusion);
        diffusion.switchOn = 0;
        q.diffusionCutRequest = 0;
    } else {
        Unclaim(ColourDiffusion);
        diffusion.switchOn = 1;
    }
    switch (q.phase) {
    case 3:
        if (q.time >= QuickEndSeconds) {
            Unclaim(SpeedKillBlur);
            SetSwitch(SpeedKillBlur, 0);
            return false;
        }
        Claim(SpeedKillBlur);
        SetSpeedKillStrength(QuickEndBump(q.time) * 0.1f);
        break;
    case 0: {
        Claim(SpeedKillBlur);
        Claim(Overlay);
        const float f = q.time / FadeSeconds;
        if (f >= 1.0f) {
            SetParameter(SpeedKillBlur, 0, pulse + 0.1f);
            SetOverlayTo(Red);
            q.phase = 1;
        } else {
            SetParameter(SpeedKillBlur, 0, 0.1f * f + pulse);
            BlendOverlayColour(q, Red, f);
        }
        break;
    }
    case 1:
        Claim(SpeedKillBlur);
        Claim(Overlay);
        // Written in every step of the hold because a pulse can still add to it: 0.1 at rest, 0.7
        // at the peak.
        SetSpeedKillStrength(pulse + 0.1f);
        SetOverlayTo(Red);
        break;
    case 2: {
        const float f = 1.0f - q.time / FadeSeconds;
        if (f <= 0.0f) {
            Unclaim(SpeedKillBlur);
            Unclaim(Overlay);
            SetSwitch(SpeedKillBlur, 0);
            SetOverlaySwitch(q.savedOverlaySwitch);
            return false;
        }
        Claim(SpeedKillBlur);
        SetSpeedKillStrength(0.1f * f + pulse);
        BlendOverlayColour(q, Red, f);
        break;
    }
    default:
        break;
    }
    return true;
}

void ClaimPinchEffects(bool claim) {
    for (const std::uint32_t effect : {ColourDiffusion, Pinch, PinchCompanion})
        claim ? Claim(effect) : Unclaim(effect);
}

// A pinch whose colour diffusion wobbles; the diffusion strength runs down by one count per step before
// the pinch starts and climbs back by one per step after it.
bool StepPinch(Sequence& q) {
    State& s = CurrentState();
    const float jitter = q.random - 0.5f;
    switch (q.phase) {
    case 3: {
        if (q.time >= QuickEndSeconds) {
            Unclaim(Pinch);
            SetSwitch(Pinch, 0);
            return false;
        }
        Claim(Pinch);
        const float bump = QuickEndBump(q.time);
        // Both values follow the same bump, so the pinch swells to exponent 0.3 and alpha 200 half
        // way and is back near zero when it is switched off.
        s.pinch.exponent = 0.3f * bump;
        s.pinch.alpha = 200.0f * bump;
        break;
    }
    case 0: {
        ClaimPinchEffects(true);
        // The count in the record is itself the state of the run-down, so no separate phase is
        // needed. While it is not 0 the pinch waits. The clock keeps running meanwhile and is
        // therefore zeroed at the last count; otherwise the fade would be partly or wholly
        // skipped.
        const std::int32_t n = DiffusionStepCount();
        if (n != 0) {
            SetParameter(ColourDiffusion, 8, static_cast<float>(n - 1));
            if (n == 1) {
                SetParameter(ColourDiffusion, 5, 0.0f);
                q.time = 0.0f;
            }
        } else if (q.time >= FadeSeconds) {
            q.phase = 1;
            q.time = 0.0f;
        } else {
            ApplyPinchPreset();
            SetParameter(ColourDiffusion, 0, 0.0f);
            // Without jitter (random = 0.5) the ramps reach 45 and 0.3 at 0.4 s. These are the
            // values the hold phase gives at time 0, where its sines are zero, so the change of
            // phase does not show.
            q.wobble = q.time * 112.5f + jitter * 15.0f;
            q.pinchExponent = q.time * 0.75f + jitter * 0.03f;
            SetParameter(Pinch, 5, q.pinchExponent);
            SetParameter(ColourDiffusion, 5, q.wobble);
        }
        break;
    }
    case 1:
        // The preset sets the exponent to 0, which disables the grid, so it must run before the
        // exponent is written below.
        ApplyPinchPreset();
        ClaimPinchEffects(true);
        q.swirlAngle = Math::FastSin(q.time * 0.25f) * 6.2832f;
        q.pinchExponent = Math::FastSin(5.0f * q.time) * 0.15f + jitter * 0.03f + 0.3f;
        s.pinch.exponent = q.pinchExponent;
        q.wobble = Math::FastSin(3.0f * q.time) * 10.0f + jitter * 15.0f + 45.0f;
        s.diffusion.secondStep = Math::TruncateToByte(q.wobble);
        break;
    case 2: {
        ClaimPinchEffects(true);
        ApplyPinchPreset();
        // Falls from 1 to 0 over the fade, 0.5 at 0.2 s, and scales the last exponent and wobble
        // that the earlier phases left in the sequence. Those two are not updated here, or the
        // fade would compound from step to step.
        const float c = 1.0f - 2.5f * q.time;
        if (c * q.wobble > 0.0f && q.time <= FadeSeconds) {
            SetParameter(Pinch, 5, c * q.pinchExponent);
            SetParameter(ColourDiffusion, 5, c * q.wobble);
            break;
        }
        ClaimPinchEffects(false);
        s.diffusion.switchOn = 1;
        s.diffusion.secondStep = 128;
        SetSwitch(Pinch, 0);
        SetSwitch(PinchCompanion, 0);
        // Once the fade is over, each step comes through here again and raises the count by one;
        // the sequence ends when it reads 4.
        const std::int32_t n = DiffusionStepCount();
        if (n == 4)
            return false;
        SetParameter(ColourDiffusion, 8, static_cast<float>(n + 1));
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace

void ApplyPinchPreset() {
    Claim(Pinch);
    SetSwitch(Pinch, 1);
    const float preset[8] = {10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
    for (std::uint32_t i = 0; i < 8; ++i)
        SetParameter(Pinch, i, preset[i]);
    // Index 8 is passed over, so the flag kept there retains its value.
    SetParameter(Pinch, 9, 255.0f);
}

std::int32_t DiffusionStepCount() {
    const float count = CurrentState().diffusion.strength * 128.0f * 0.95f;
    if (!std::isfinite(count))
        return 0;
    // The limits are doubles because a float cannot hold 2147483647; it would round up to
    // 2147483648, and converting that to a 32-bit integer is undefined.
    return static_cast<std::int32_t>(std::clamp(static_cast<double>(count), -2147483647.0, 2147483646.0));
}

void SetOverlaySwitch(std::uint8_t on) {
    if (Core::CurrentGame() != 0)
        SetSwitch(Overlay, on);
}

void SetOverlayColour(std::uint32_t index, float value) {
    if (Core::CurrentGame() != 0)
        SetParameter(Overlay, index, value);
}

void SaveOverlayColour(Sequence& sequence) {
    const bool hasOverlay = Core::CurrentGame() != 0;
    const State& s = CurrentState();
    sequence.savedOverlaySwitch = hasOverlay ? s.switches[Overlay] : 0;
    // The record holds 0..1 while the saved colour and the blend targets use 0..255, hence the
    // scaling here and the division in BlendOverlayColour.
    for (int i = 0; i < 3; ++i)
        sequence.savedOverlay[i] = Math::TruncateToByte(s.overlay[i] * 255.0f);
}

void BlendOverlayColour(const Sequence& sequence, const float (&target)[3], float f) {
    if (Core::CurrentGame() == 0)
        return;
    State& s = CurrentState();
    // Always starts from the saved colour, not from the current one, so a falling f retraces the
    // fade back to it. Saved 50, target 170 and f = 0.5 give 110 / 255, about 0.43.
    for (int i = 0; i < 3; ++i)
        s.overlay[i] = (sequence.savedOverlay[i] + (target[i] - sequence.savedOverlay[i]) * f) / 255.0f;
}

bool Sequence::Step(float dt) {
    // The negated comparison also rejects NaN. Returning true keeps the sequence alive, and a
    // command sent before the kind is set, or while the effects are inactive, stays pending.
    if (!(dt > 0.0f) || !std::isfinite(dt) || kind == 0 || !ActiveFlag())
        return true;
    ApplyCommand(*this);
    bool running = true;
    switch (kind) {
    case 1:
        running = StepPinch(*this);
        break;
    case 2:
        running = StepTint(*this);
        break;
    case 3:
        running = StepFlash(*this, dt);
        break;
    default:
        break;
    }
    // The cap keeps the clock finite however long a phase is held.
    time = std::min(time + dt, std::numeric_limits<float>::max());
    return running;
}

void SetModeFromEvent(Sequence& sequence, std::int32_t event, std::int32_t type) {
    switch (event) {
    case CommandEvent:
        sequence.pendingCommand = type >= 1 && type <= 5 ? type : 0;
        break;
    case KindEvent:
        // Types 0, 1 and 2 become kinds 1, 2 and 3. Anything else becomes 4, which Step keeps
        // running without effect.
        sequence.kind = type >= 0 && type <= 2 ? type + 1 : 4;
        break;
    case PhaseEvent:
        sequence.phase = type >= 0 && type <= 3 ? type : 4;
        break;
    case PulseEvent:
        sequence.pulseActive = static_cast<std::uint8_t>(type & 1);
        sequence.diffusionCutRequest = static_cast<std::uint8_t>((type >> 1) & 1);
        break;
    default:
        break;
    }
}

void RemoveSequenceNodes(std::vector<std::shared_ptr<vur::ziz::RenderManagerNode>>& nodes) {
    std::vector<std::uint16_t> ids;
    // The ids are gathered first because erasing from the vector invalidates iterators into it.
    // Two sequence nodes that share an id enter it twice, and each entry removes one node.
    for (const auto& node : nodes)
        if (node && node->sequence.kind != 0)
            ids.push_back(node->id);
    for (const std::uint16_t id : ids) {
        const auto found = std::find_if(nodes.begin(), nodes.end(),
                                        [id](const auto& node) { return node && node->id == id; });
        if (found != nodes.end())
            nodes.erase(found);
    }
}

} // namespace Engine::FX::ScreenEffects
