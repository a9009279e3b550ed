// Camera-zone sections (modifier kinds 39, 40 and 41) and their screen-effect settings. The choice byte
// picks the game (choice % 3), the reader ((choice / 3) % 4: a post-FX volume section, a distance
// section, the two ranges of a boundary section, the settings alone) and, for the last two, the version
// (choice / 12, modulo 8; the settings alone are those of kind 41 from 96 on). A read stays within the
// section, keeps at most ten portal keys and only finite floats; a failed read moves nothing.
#include "Check.h"
#include "FuzzSupport.h"
#include "Reader.h"
#include "fx/ZoneSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace Effects = Engine::FX::ScreenEffects;
using Karnwick::Fuzz::Check;

void CheckSettings(const Effects::ZoneSettings& s) {
    if (s.monochromePresent)
        Check(std::isfinite(s.monochrome[0]) && std::isfinite(s.monochrome[3]), "finite monochrome floats");
    if (s.brightnessPresent)
        Check(std::isfinite(s.brightness), "finite brightness");
    if (s.fogPresent)
        for (float f : s.fog)
            Check(std::isfinite(f), "finite fog");
}

} // namespace

KARNWICK_FUZZ_READER(zone_sections) {
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    const int game = Karnwick::Fuzz::GameOfChoice(input.choice);
    const std::uint32_t version = (input.choice / 12u) % 8u;
    // A copy of exactly the section's bytes, so that a read past its end is seen by the sanitizer.
    const std::vector<std::uint8_t> section(input.data.begin(), input.data.end());
    const std::uint8_t* begin = section.data();
    const std::uint8_t* end = begin + section.size();
    const std::uint8_t* at = begin;
    bool read = false;
    switch ((input.choice / 3u) % 4u) {
    case 0: {
        Effects::ZoneSettings settings;
        std::vector<std::uint32_t> keys;
        read = Effects::ReadZoneListSection(settings, keys, game, at, end);
        if (read) {
            Check(keys.size() <= Effects::MaxZonePortals, "at most ten portal keys");
            CheckSettings(settings);
        }
        break;
    }
    case 1: {
        Effects::ZoneSettings settings;
        float inner = 0.0f, outer = 0.0f;
        std::uint32_t key = 0;
        read = Effects::ReadZoneLinkSection(settings, inner, outer, key, game, at, end);
        if (read) {
            Check(std::isfinite(inner) && std::isfinite(outer), "finite radii");
            CheckSettings(settings);
        }
        break;
    }
    case 2: {
        for (int r = 0; r < 2; ++r) {
            Effects::ZoneBlendRecord record;
            const std::uint8_t* before = at;
            read = Effects::ReadZoneBlendRecord(record, version, game, at, end);
            if (!read) {
                Check(at == before, "a failed range moves nothing");
                at = begin;
                break;
            }
            Check(std::isfinite(record.threshold) && std::isfinite(record.fadeIn) &&
                      std::isfinite(record.fadeOut) && std::isfinite(record.hold),
                  "finite range times");
        }
        break;
    }
    default: {
        std::uint16_t flags = 0;
        if (section.size() >= 2)
            std::memcpy(&flags, begin, 2);
        at = begin + std::min<std::size_t>(2, section.size());
        const std::uint8_t* start = at;
        Effects::ZoneSettings settings;
        read =
            Effects::ReadZoneSettings(settings, flags, version, input.choice >= 96 ? 41 : 39, game, at, end);
        if (read)
            CheckSettings(settings);
        else
            Check(at == start, "failed settings move nothing");
        return 0;
    }
    }
    Check(at >= begin && at <= end, "the cursor stays within the section");
    if (!read)
        Check(at == begin, "a failed section moves nothing");
    return 0;
}
