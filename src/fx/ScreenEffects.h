// The screen-effect service as the camera zones drive it: the post-FX lock table, the active flag, the
// third game's zone shadow parameters (effect 33) and the operations that switch effects and set their
// parameters. The full-screen effects themselves are not drawn yet: the operations keep the state the
// zones read and hand every request to the installed backend, when there is one (nothing otherwise).
#pragma once

#include "fx/ZoneSettings.h"

#include <array>
#include <cstdint>

namespace Engine::FX::ScreenEffects {

// One byte per effect: 31 effects in the first and second game, 35 in the third.
inline constexpr std::size_t LockTableSize = 35;
std::array<std::uint8_t, LockTableSize>& PostFxLockTable();
// How many effects the game has.
std::uint32_t EffectCount(int game);
// True when the effect's lock byte is set (numbers beyond the table count as unlocked).
bool IsLocked(std::uint32_t effect);

// 1 after InitDefaults, 0 after ShutdownDefaults; the zone pass does nothing while it is 0.
std::uint8_t& ActiveFlag();
// Effect 33's three parameters, defaults (0.3, 20, 2).
inline constexpr float DefaultZoneShadow[3] = {0.3f, 20.0f, 2.0f};
std::array<float, 3>& ZoneShadowParameters();

// Renderer start: the zone shadow parameters go back to their defaults and the active flag is set.
void InitDefaults();
void ShutdownDefaults();

// What the effects do with the zones' requests.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void SetSwitch(std::uint32_t effect, bool on) = 0;
    virtual void SetParameter(std::uint32_t effect, std::uint32_t index, float value) = 0;
    virtual void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x) = 0;
    virtual void ApplyPostFxRange(const RangeEffect& effect, float level) = 0;
    virtual void ApplyDistancePostFx(const ZoneSettings& settings, float weight) = 0;
};
// Installs a backend (null: none) and returns the one it replaces.
Backend* SetBackend(Backend* backend);

void SetSwitch(std::uint32_t effect, bool on);
void SetParameter(std::uint32_t effect, std::uint32_t index, float value);
// Sets the zone-driven effects to the blend of two zones: x = 1 the destination, 0 the source. In the
// third game, unless effect 33 is locked, the zone shadow parameters take the same blend (a zone without
// fog counting as the defaults).
void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x);
// A boundary range's colour diffusion at a level in [0, 1]; nothing while effect 21 is locked.
void ApplyPostFxRange(const RangeEffect& effect, float level);
// A distance zone's settings at a weight in [0, 1].
void ApplyDistancePostFx(const ZoneSettings& settings, float weight);

} // namespace Engine::FX::ScreenEffects
