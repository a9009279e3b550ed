// Seeds of the camera-zone sections: post-FX volumes and distance zones of several versions and games
// with every part, and boundary ranges (fuzz/targets/zone_sections.cpp).
#include "seeds/SeedWriter.h"
#include "support/ByteWriter.h"
#include "support/CameraZoneKit.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Karnwick::Fuzz {

using namespace Karnwick::Testing;

namespace {

namespace Effects = Engine::FX::ScreenEffects;
namespace Zones = Engine::World::Components;

// Gives values to parts of every setting used here, so that a section written with many flags has
// contents that differ from one another. Which of them reach the bytes is decided by the flags and
// version passed to the section writers.
Effects::ZoneSettings EveryPart() {
    Effects::ZoneSettings s;
    s.burn[0] = 200;
    s.highlight[3] = 64;
    s.diffusion[0] = 1;
    s.diffusion[3] = 40;
    s.smartBlur = 1;
    // The values go through a local array because a C array cannot be assigned as a whole; the
    // copy needs room for six floats.
    const float monochrome[6] = {0.5f, 16, 200, 1.5f, 120, 60};
    std::copy(std::begin(monochrome), std::end(monochrome), s.monochrome);
    s.brightness = 0.7f;
    s.fog[0] = 0.4f;
    s.fog[1] = 30.0f;
    s.fog[2] = 2.5f;
    return s;
}

// The choice byte of a game, a reader and a version (fuzz/targets/zone_sections.cpp).
std::uint8_t Choice(int game, int reader, std::uint32_t version = 0) {
    // Three games times four readers make 12, so the version starts at that step. Game 2, reader 3
    // and version 6 give 2 + 9 + 72 = 83, well inside a byte; versions from 22 up would wrap.
    return static_cast<std::uint8_t>(game + 3 * reader + 12 * static_cast<int>(version));
}

} // namespace

void WriteZoneSeeds(SeedWriter& out) {
    const Effects::ZoneSettings s = EveryPart();
    const std::vector<std::uint32_t> keys = {0x0B000001u, 0x0B000002u};
    struct Version {
        int game;
        std::uint32_t version;
        std::uint32_t flags;
    } versions[] = {{2, 6, 0xFFF}, {2, 4, 0xFFF}, {1, 2, 0x1FF}, {0, 0, 0xFF}, {0, 1, 0x114}};
    // Each version gives three seeds: a volume, a distance zone and the bare settings. Only the
    // bare settings have the version in their choice byte.
    for (const Version& v : versions) {
        const std::string name = "game" + std::to_string(v.game) + "-v" + std::to_string(v.version);
        out.Add("zone_sections", "volume-" + name,
                CameraZoneSections::Volume(s, v.flags, v.version, v.game, keys), Choice(v.game, 0));
        out.Add("zone_sections", "distance-" + name,
                CameraZoneSections::Distance(s, v.flags, v.version, v.game, 2.0f, 6.0f, keys[0]),
                Choice(v.game, 1));
        // The flags are written before the settings, and both calls must get the same flags,
        // because these tell which parts follow.
        ByteWriter settings;
        CameraZoneSections::WriteFlags(settings, v.flags, false);
        CameraZoneSections::WriteSettings(settings, s, v.flags, v.version, 39, v.game);
        out.Add("zone_sections", "settings-" + name, settings.Take(), Choice(v.game, 3, v.version));
    }
    const Zones::PostFxRange range{-0.5f, 1.0f, 2.0f, 3.0f, 0, {{1, 1, 9, 7}, 1}};
    for (const std::uint32_t version : {2u, 5u}) {
        // The whole section is built first and then cut: 6 bytes go from the front and 4 from the
        // end. A change to the fields at either end of the section must change these two numbers
        // too.
        const std::vector<std::uint8_t> boundary =
            CameraZoneSections::Boundary(0, 0x3, range, range, 0.5f, version, 2, 0xD80);
        // The two ranges without the section's version, shape, options and extra time.
        const std::vector<std::uint8_t> ranges(boundary.begin() + 6, boundary.end() - 4);
        // Game 2 and reader 2 give 2 + 6 + 12 * version, so the two seeds have the choices 32 and
        // 68.
        out.Add("zone_sections", "boundary-ranges-v" + std::to_string(version), ranges,
                Choice(2, 2, version));
    }
}

} // namespace Karnwick::Fuzz
