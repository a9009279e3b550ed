// Voice settings into the output's records: source parameters in output axes (x right, y up, -z forward;
// a game vector (x, y, z) goes out as (x, z, -y)) with distance attenuation and the fade range folded into
// the gain, and the game's listener as the output's listener.
#pragma once

#include "audio/output/Records.h"
#include "audio/requests/Placement.h"

#include <optional>

namespace Engine::Audio::Requests {

struct SourcePlacement {
    Output::SourceParameters parameters;
    float distanceLoss = 0.0f; // dB, -96..0
};

// A game vector in output axes.
inline Output::Vector3 ToOutputAxes(const Vector& v) {
    return {v[0], v[2], -v[1]};
}

SourcePlacement BuildSourceParameters(const Placement& settings, const DistanceSettings& distances,
                                      const Vector& listenerPosition, const Vector& listenerVelocity);
// The parameters of one voice: its volume and, for a positional voice, the main occlusion's send level
// folded into the gain and the occlusion gains into the filters. A silent voice (a silence item) gets gain
// 0 and pitch 1.
Output::SourceParameters BuildVoiceParameters(const VoiceSettings& settings, bool silent);
// The same parameters with the distance loss that BuildSourceParameters gives for the settings themselves,
// found in the one pass.
SourcePlacement BuildVoicePlacement(const VoiceSettings& settings, bool silent);
// Nothing when a value is not finite. Forward and side are normalised (defaults (0, 1, 0) and (1, 0, 0)
// for a zero axis) and up is their cross product. Also known as ValidateListener.
std::optional<Output::ListenerParameters> BuildListenerParameters(const ListenerInput& listener);

} // namespace Engine::Audio::Requests
