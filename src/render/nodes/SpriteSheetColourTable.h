// The colours of a large particle system by phase and life step, worked out once per build of its quads.
#pragma once

#include "fx/Colors.h"
#include "fx/particles/Particle.h"

#include <algorithm>
#include <cstdint>

namespace Engine::FX {

// A particle's colour (ColorOverLife, then the mix and the add) depends on its life left only through the
// factor the packed colour blend and scale read: 1/256 steps of it (FactorBits), or
// their limits at 0.02 and 0.98. The fade-in reads 1 minus the life left. So for one colour set the
// colours of all ordinary particles are 3 phases x 258 factors, worked out once through the general path
// with a particle standing for each factor. A fading-out particle with a frozen colour, a phase past the
// fade-out and a NaN life take the general path.
class SheetColourTable {
public:
    static constexpr unsigned LowKey = 256;  // factor at or below 0.02
    static constexpr unsigned HighKey = 257; // factor at or above 0.98

    // general: the colour of one particle worked out in full. frozenMatters: a fading-out particle
    // starts from its frozen colour, which no table entry holds.
    template <typename General> void Fill(const General& general, bool frozenMatters) {
        frozenMatters_ = frozenMatters;
        Particles::Particle p = Particles::SpawnDefaults();
        p.phaseRate = 1.0f;
        for (std::uint8_t phase = 0; phase < 3; ++phase) {
            p.phase = phase;
            for (unsigned key = 0; key <= HighKey; ++key) {
                const float factor = StandIn(key);
                // Both life values are exact: 1 - factor is a multiple of 1/2048 like factor itself.
                p.phaseTimeLeft = phase == Particles::PhaseFadeIn ? 1.0f - factor : factor;
                colours_[phase][key] = general(p);
            }
        }
    }

    bool Find(const Particles::Particle& p, std::uint32_t& colour) const {
        if (p.phase > Particles::PhaseFadeOut ||
            (frozenMatters_ && p.colorFrozen && p.phase == Particles::PhaseFadeOut))
            return false;
        const float life = p.phaseTimeLeft * p.phaseRate;
        const float factor = p.phase == Particles::PhaseFadeIn ? 1.0f - life : life;
        unsigned key;
        if (factor >= 0.98f)
            key = HighKey;
        else if (factor <= 0.02f)
            key = LowKey;
        else if (factor == factor)
            key = FactorBits(factor);
        else
            return false;
        colour = colours_[p.phase][key];
        return true;
    }

private:
    // A factor inside (0.02, 0.98) with the key's 1/256 step (steps 5 to 251 occur there), or 0 and 1 for
    // the limits; every one a multiple of 1/2048.
    static float StandIn(unsigned key) {
        if (key == LowKey)
            return 0.0f;
        if (key == HighKey)
            return 1.0f;
        const unsigned step = std::clamp(key, 5u, 251u);
        if (step == 5)
            return 43.0f / 2048.0f; // 0.0210
        if (step == 251)
            return 1003.0f / 1024.0f; // 0.9795
        return static_cast<float>(step) / 256.0f;
    }

    std::uint32_t colours_[3][HighKey + 1];
    bool frozenMatters_ = false;
};

} // namespace Engine::FX
