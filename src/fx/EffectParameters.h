// The parameters of a kind-23 effect controller set by number: the section reader sets the sixteen
// parameter words (0 to 15) after it has set the mode through the secondary setter (number 3), and
// scripts reach both setters through their natives. Main thread.
#pragma once

#include <cstdint>

namespace Engine::World::Components {
struct GeneratedSurfaceController;
}

namespace Engine::FX::EffectParameters {

using Parameters = World::Components::GeneratedSurfaceController;

inline constexpr std::uint32_t ParameterCount = 16;
// The layout kinds whose value B is not in the general B word.
inline constexpr std::uint32_t WanderingMode = 1;
inline constexpr std::uint32_t SkinnedMode = 4;

// Stores value (a float's bits or a packed colour) into parameter number; numbers above 15 change nothing.
void SetParameter(Parameters& parameters, std::uint32_t number, std::uint32_t value);
// 0 to 2: parameters 13 to 15; 3: the mode, keeping values A and B; 4: value A, 5: value B of the current
// mode. Numbers above 5 change nothing.
void SetSecondaryParameter(Parameters& parameters, std::uint32_t number, std::uint32_t value);
// Value A and value B as the current mode holds them (mode 4 gives value B as (slot << 16) | 1 when the
// slot is engaged, with 2 added for the use-target byte).
std::uint32_t ValueA(const Parameters& parameters);
std::uint32_t ValueB(const Parameters& parameters);
// The parameter's word as stored (a float parameter's bits); 0 for numbers above 15.
std::uint32_t Parameter(const Parameters& parameters, std::uint32_t number);

} // namespace Engine::FX::EffectParameters
