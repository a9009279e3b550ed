// The camera zones' blends of the screen effects, as the zone pass calls them: handed to the installed
// backend, when there is one (nothing otherwise). The third game's zone fog is blended here.
#pragma once

#include "fx/ZoneSettings.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/ScreenState.h"

namespace Engine::FX::ScreenEffects {

// What the effects do with the zones' requests.
class Backend {
public:
    virtual ~Backend() = default;
    virtual void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x) = 0;
    virtual void ApplyPostFxRange(const RangeEffect& effect, float level) = 0;
    virtual void ApplyDistancePostFx(const ZoneSettings& settings, float weight) = 0;
};
// Installs a backend (null: none) and returns the one it replaces.
Backend* SetBackend(Backend* backend);

// Sets the zone-driven effects to the blend of two zones: x = 1 the destination, 0 the source. In the
// third game, unless effect 33 is claimed, the zone fog takes the same blend (a zone without fog counting
// as the defaults).
void BlendBetweenZones(const ZoneSettings& to, const ZoneSettings& from, float x);
// A boundary range's colour diffusion at a level in [0, 1]; nothing while effect 21 is claimed.
void ApplyPostFxRange(const RangeEffect& effect, float level);
// A distance zone's settings at a weight in [0, 1].
void ApplyDistancePostFx(const ZoneSettings& settings, float weight);

} // namespace Engine::FX::ScreenEffects
