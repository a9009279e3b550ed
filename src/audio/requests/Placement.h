// How a request's voices are placed: the distance settings, the game's placement of a request, the voice
// settings record that carries them with the level, the listener and the occlusion gains down an event
// graph, and the game's listener. Game axes: x right, y forward, z up.
#pragma once

#include "audio/requests/Occlusion.h"
#include "audio/vusk/Event.h"
#include "audio/vusk/Project.h"

#include <array>
#include <optional>

namespace Engine::Audio::Requests {

using Vector = std::array<float, 3>;

struct DistanceSettings {
    float minimum = 0.0f; // the reference distance; no loss within it
    float maximum = 0.0f;
    bool hasMaximum = false;
    float fadeStart = 0.0f; // the voice fades to silence between start and end
    float fadeEnd = 0.0f;
    bool hasFade = false;

    bool IsValid() const;
    bool operator==(const DistanceSettings&) const = default;
};

// Band-pass gains of a filter.
struct FilterSettings {
    float gain = 1.0f;
    float gainHF = 1.0f;
    float gainLF = 1.0f;
};

// What the game supplies with a request.
struct Placement {
    bool positional = false;
    bool distanceAttenuation = false;
    bool ownVelocity = false; // without it the voice takes the listener's velocity (no Doppler shift)
    Vector position{};
    Vector velocity{};
    DistanceSettings distanceOverride;
    bool hasDistanceOverride = false;
    float gain = 1.0f;
    float pitch = 1.0f;
    FilterSettings directFilter;
    FilterSettings sendFilter;
    float pan = 0.0f; // -1 left .. 1 right
    bool panning = false;

    // Also known as CheckPlacement.
    bool IsValid() const;
};

struct ListenerInput {
    Vector position{};
    Vector velocity{};
    Vector forward{0.0f, 1.0f, 0.0f};
    Vector side{1.0f, 0.0f, 0.0f}; // the listener's right-hand axis
};

// The voice parameter record an item player receives.
struct VoiceSettings : Placement {
    float volume = 0.0f; // dB after curves and fades, -96 floor, plus item offsets
    DistanceSettings distances;
    ListenerInput listener;
    OcclusionGains occlusion;                    // the request's main fade
    std::array<OcclusionGains, 8> partOcclusion; // one per part of a multichannel item
};

// The distance settings of an event node: fields of -2 take the project's defaults, -1 means none. When
// all four inherit, the request's previous settings stay (their fade dropped when it starts within the
// minimum, but in version 0), or the defaults apply to a request without any. Nothing when a value is not
// usable. Also known as EvaluateDistanceSettings.
std::optional<DistanceSettings> ResolveDistanceSettings(const Vusk::Project& project, const Vusk::Event& node,
                                                        const std::optional<DistanceSettings>& previous);

} // namespace Engine::Audio::Requests
