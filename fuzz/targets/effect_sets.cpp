// Effect-set sections (modifier kind 47). The choice byte picks the game (choice % 3) and the layout
// (choice / 3 odd: compact, without the 128-byte pads). A read stays within the section, keeps only
// finite floats, links every key inside its track, and a failed read moves nothing and leaves the
// controller's earlier content as it was.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "fx/effectsets/Controller.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Karnwick::Fuzz::Check;
namespace ES = Engine::FX::EffectSets;

bool Finite(const Engine::Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckContent(const ES::Controller& c) {
    for (const ES::EmitterEntry& e : c.emitters)
        Check(Finite(e.offset) && Finite(e.angles) && e.emissionId == -1, "finite emitter entries at rest");
    for (const ES::ElementEntry& e : c.elements)
        Check(std::isfinite(e.duration), "finite element durations");
    for (const ES::SpawnEntry& s : c.spawns)
        Check(Finite(s.offset) && std::isfinite(s.fadeOut) && s.spawnedToken == 0, "finite spawn entries");
    const std::size_t sizes[3] = {c.emitters.size(), c.elements.size(), c.spawns.size()};
    for (const ES::Timeline& t : c.timelines) {
        Check(std::isfinite(t.length) && t.length >= 0.0f, "a finite timeline length");
        for (int track = 0; track < 3; ++track)
            for (const ES::TimelineKey& key : t.tracks[track])
                Check(!key.linked || key.entryIndex < sizes[track],
                      "a linked key names an entry of its track");
    }
}

} // namespace

KARNWICK_FUZZ_READER(effect_sets) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    Karnwick::Fuzz::SetGame(Karnwick::Fuzz::GameOfChoice(input.choice));
    const bool compact = (input.choice / 3u) % 2u == 1u;
    // A copy of exactly the section's bytes, so that a read past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> section(input.data.begin(), input.data.end());
    const std::uint8_t* begin = section.data();
    const std::uint8_t* end = begin + section.size();

    auto controller = std::make_shared<ES::Controller>();
    controller->timelines.resize(1);
    controller->timelines[0].id = 0xFEEDu;
    const std::uint8_t* at = begin;
    const bool read = controller->ReadSection(nullptr, compact, at, end);
    Check(at >= begin && at <= end, "the cursor stays within the section");
    if (read) {
        CheckContent(*controller);
    } else {
        Check(at == begin, "a failed section moves nothing");
        Check(controller->timelines.size() == 1 && controller->timelines[0].id == 0xFEEDu,
              "a failed section leaves the controller as it was");
    }
    Karnwick::Fuzz::SetGame(0);
    return 0;
}
