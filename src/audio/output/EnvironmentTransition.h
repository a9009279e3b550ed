// The blend from one reverb environment of the audio project to the next, over about one second, fed to
// the output's environment bus. Its owner (the request scheduler) selects environments, advances it every
// update and shuts it down; it runs on the owner's thread and reaches the device through SetEnvironment.
#pragma once

#include "audio/output/EnvironmentPreset.h"
#include "audio/output/Records.h"

#include <cstdint>
#include <span>

namespace Engine::Audio::Output {

// The environment that switches reverb off.
Vusk::EnvironmentPreset OffEnvironment();
// Clamps an entry of the project's table to the ranges the bus accepts; false when a value is not finite.
bool CheckEnvironment(Vusk::EnvironmentPreset& preset);
// The preset between a (fraction 0) and b (fraction 1).
Vusk::EnvironmentPreset BlendEnvironments(const Vusk::EnvironmentPreset& a, const Vusk::EnvironmentPreset& b,
                                          double fraction);
// The EAX-reverb description of a preset, enabled.
EnvironmentParameters ToEnvironmentParameters(const Vusk::EnvironmentPreset& preset);

class EnvironmentTransition {
public:
    // The longest progress; a blend reaches its target there.
    static constexpr double Span = 32765.0 / 32768.0;

    EnvironmentTransition();

    // 0 done (or unchanged), 1 the id is not in the table, 2 the entry holds a value that is not finite.
    std::int32_t SelectEnvironment(std::span<const Vusk::EnvironmentPreset> table, std::uint32_t id);
    // Switches the reverb on or off (the player's setting) and sends the target at once.
    bool SetEnabled(bool on);
    // Moves the blend on by the seconds and sends it; false for a negative or non-finite time or a failed
    // send (tried again at the next advance).
    bool Advance(double seconds);
    // Switches the bus off when something was sent.
    void Shutdown();

    const Vusk::EnvironmentPreset& Current() const { return current_; }
    const Vusk::EnvironmentPreset& Target() const { return target_; }
    bool Enabled() const { return enabled_; }
    bool Transitioning() const { return transitioning_; }
    bool Active() const { return active_; }
    bool Failed() const { return failed_; }

private:
    Vusk::EnvironmentPreset current_;
    Vusk::EnvironmentPreset from_;
    Vusk::EnvironmentPreset target_;
    double progress_ = 0.0;
    bool enabled_ = true;
    bool pending_ = false;
    bool transitioning_ = false;
    bool active_ = false;
    bool failed_ = false;
};

} // namespace Engine::Audio::Output
