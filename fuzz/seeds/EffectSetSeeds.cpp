// Seeds of the effect-set sections: every version in every game, padded and compact, with entries of
// each kind and keys on each track (fuzz/targets/effect_sets.cpp).
#include "seeds/SeedWriter.h"
#include "support/EffectSetSection.h"

#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

void WriteEffectSetSeeds(SeedWriter& out) {
    EffectSetFixture set;
    // The ids 1 to 4 differ across the lists, and the first number in each timeline key below
    // repeats the id of the emitter, element or spawn it goes with, so renumbering an entry means
    // changing its key too.
    set.emitters.push_back(
        {.id = 1, .targetSlot = 3, .offset = {0, 1, 0}, .angles = {0, 90, 0}, .sourceKey = 7});
    set.elements.push_back({.id = 2, .flags = 0x2C, .startAlpha = 10, .endAlpha = 200, .duration = 2.0f});
    set.spawns.push_back(
        {.id = 3, .flags = 0x8, .templateKey = 9, .fadeEnabled = 1, .fadeIn = 1, .fadeOut = 1});
    set.timelines.push_back({.id = 4,
                             .flags = 1,
                             .emitterKeys = {{1, 0, 2}},
                             .elementKeys = {{2, 1}},
                             .spawnKeys = {{3, 0.5f, 1}}});
    // Three games, three versions and two layouts give 18 seeds, all from the one fixture.
    for (int game = 0; game < 3; ++game)
        for (std::uint32_t version : {0u, 1u, 2u})
            for (bool full : {true, false}) {
                const std::string name = "game" + std::to_string(game) + "-v" + std::to_string(version) +
                                         (full ? "-full" : "-compact");
                // The choice byte carries the game as its remainder by 3 and the layout as its
                // quotient, so game 2 compact is 2 + 3 * 1 = 5.
                out.Add("effect_sets", name, WriteEffectSet(set, version, full, game),
                        static_cast<std::uint8_t>(game + 3 * (full ? 0 : 1)));
            }
}

} // namespace Karnwick::Fuzz
