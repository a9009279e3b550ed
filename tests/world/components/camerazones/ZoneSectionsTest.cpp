/*
 * Checks how the bytes of camera zone sections become volume, boundary and distance records, and
 * how the effect settings inside them are decoded. The fixture tests build section bytes, read
 * them into a modifier of the matching kind, then compare the result, the bytes consumed and the
 * stored payload. A negative result means failure, and a failed read must leave the earlier record
 * in place. The game index is shared application state that affects which settings are read. The
 * last two tests call the settings reader directly on raw pointers.
 */
#include "core/AppState.h"
#include "fx/ZoneSettings.h"
#include "resources/Requests.h"
#include "support/ByteWriter.h"
#include "support/CameraZoneKit.h"
#include "world/components/camerazones/ZoneBlocks.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace Effects = Engine::FX::ScreenEffects;

// Holds the object that the modifiers hang on. TearDown releases whatever Make created, so a test
// may make several modifiers and may stop early at an ASSERT without cleaning up.
class ZoneSections : public ::testing::Test {
protected:
    void SetUp() override { savedGame_ = Engine::Core::App().gameIndex; }
    void TearDown() override {
        for (C::Modifier* m : owner_.modifiers)
            C::ReleaseZoneBlock(m);
        Engine::Core::App().gameIndex = savedGame_;
        // The request list outlasts a single test. Without this, the exact counts expected below
        // (10 and 1) would include earlier requests.
        Engine::Resource::Requests::Clear();
    }

    // Puts the new modifier in the owner's list, which is how TearDown finds it. The list holds
    // pointers, so the returned reference stays good when more modifiers are made.
    C::Modifier& Make(std::uint32_t kind) {
        C::Modifier* m = C::NewModifier();
        owner_.modifiers.push_back(m);
        m->kind = kind;
        m->owner = &owner_;
        C::CopyZoneBlock(m, nullptr);
        return *m;
    }
    // Returns the reader's result and the offset where the cursor stopped, counted from the first
    // byte. The offset equals bytes.size() when the section was read to its end. The game index is
    // picked up at the call, so a test must set it beforehand.
    std::pair<int, std::size_t> Read(C::Modifier& m, const std::vector<std::uint8_t>& bytes) {
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        C::SectionContext context{false, true, Engine::Core::App().gameIndex, &owner_,
                                  bytes.data() + bytes.size()};
        const int result = C::ReadSection(in, m, context);
        return {result, static_cast<std::size_t>(in.At() - bytes.data())};
    }

    vur::ziz::GameObject owner_;

private:
    int savedGame_ = 0;
};

TEST_F(ZoneSections, VolumeKeepsTenPortalsButReadsEveryKey) {
    std::vector<std::uint32_t> keys;
    for (std::uint32_t i = 1; i <= 12; ++i)
        keys.push_back(0x0B000000u + i);
    const std::vector<std::uint8_t> bytes = CameraZoneSections::Volume(0.75f, keys);
    C::Modifier& m = Make(C::PostFxVolumeKind);
    // Cleared first, so the 1 expected below must come from the read.
    owner_.bytes.cameraZone = 0;
    const auto [result, consumed] = Read(m, bytes);
    ASSERT_GE(result, 0);
    EXPECT_EQ(consumed, bytes.size()) << "the keys beyond the tenth are read past";
    const auto& volume = *C::PayloadAs<C::PostFxVolume>(m);
    EXPECT_EQ(volume.portalCount, 10u);
    EXPECT_EQ(volume.settings.brightnessPresent, 1);
    EXPECT_EQ(volume.settings.brightness, 0.75f);
    EXPECT_EQ(owner_.bytes.cameraZone, 1);
    EXPECT_TRUE(m.rawBytes.empty());
    EXPECT_EQ(Engine::Resource::Requests::Count(), 10u);
    // A section cut inside the keys fails.
    C::Modifier& cut = Make(C::PostFxVolumeKind);
    // The missing byte belongs to the twelfth key, which would not be stored anyway. Keys past the
    // tenth must still be complete for the section to pass.
    EXPECT_LT(Read(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)).first, 0);
}

TEST_F(ZoneSections, BoundaryReadsBothRangesAndChangesNothingOnFailure) {
    const C::PostFxRange first{-0.5f, 1.0f, 2.0f, 3.0f, 0, {{1, 1, 9, 7}, 1}};
    // Both ranges have 0 as their own scale value. After reading, only the second has 1, so it
    // comes from the 0x2 passed in the flags.
    const C::PostFxRange second{0.5f, 4.0f, 5.0f, 6.0f, 0, {}};
    const std::vector<std::uint8_t> bytes = CameraZoneSections::Boundary(7, 0x2, first, second, 0.25f);
    C::Modifier& m = Make(C::PostFxBoundaryKind);
    const auto [result, consumed] = Read(m, bytes);
    ASSERT_GE(result, 0);
    EXPECT_EQ(consumed, bytes.size());
    const auto& b = *C::PayloadAs<C::PostFxBoundary>(m);
    EXPECT_EQ(b.shape, 3u); // any shape above 2
    EXPECT_EQ(b.first.threshold, -0.5f);
    EXPECT_EQ(b.first.hold, 3.0f);
    EXPECT_EQ(b.first.scaleByViewAngle, 0);
    EXPECT_EQ(b.first.effect.enabled, 1);
    EXPECT_EQ(b.first.effect.colour[0], 1);
    EXPECT_EQ(b.first.effect.colour[1], 1);
    EXPECT_EQ(b.first.effect.colour[2], 9);
    EXPECT_EQ(b.first.effect.colour[3], 7);
    EXPECT_EQ(b.second.fadeIn, 4.0f);
    EXPECT_EQ(b.second.scaleByViewAngle, 1);
    EXPECT_EQ(b.second.effect.enabled, 0);
    EXPECT_EQ(b.extraTime, 0.25f);

    // An infinite hold in the second range fails the section and leaves the record as it was.
    C::PostFxRange bad = second;
    bad.hold = std::numeric_limits<float>::infinity();
    // A copy is needed because b refers to the live payload. The failing section carries shape 1,
    // so a reader that stored fields before checking them all would replace the 3 kept here.
    const C::PostFxBoundary before = b;
    EXPECT_LT(Read(m, CameraZoneSections::Boundary(1, 0, first, bad, 0.25f)).first, 0);
    EXPECT_EQ(b.shape, before.shape);
    EXPECT_EQ(b.second.hold, before.second.hold);
    // Version 1 reads the shape alone.
    const std::vector<std::uint8_t> old = ByteWriter().U32(1).U8(2).Take();
    EXPECT_EQ(Read(m, old), std::make_pair(0, old.size()));
    EXPECT_EQ(b.shape, 2u);
    EXPECT_EQ(b.first.hold, 3.0f);
}

TEST_F(ZoneSections, DistanceReadsRadiiTargetAndSettings) {
    const std::vector<std::uint8_t> bytes = CameraZoneSections::Distance(2.0f, 6.0f, 0x0B000001u, 0.5f);
    C::Modifier& m = Make(C::DistancePostFxKind);
    ASSERT_EQ(Read(m, bytes), std::make_pair(0, bytes.size()));
    const auto& d = *C::PayloadAs<C::DistancePostFx>(m);
    EXPECT_EQ(d.innerRadius, 2.0f);
    EXPECT_EQ(d.outerRadius, 6.0f);
    EXPECT_EQ(d.settings.brightness, 0.5f);
    EXPECT_EQ(Engine::Resource::Requests::Count(), 1u);
    // A distance section also keeps its raw bytes, whereas the volume above leaves that list
    // empty.
    EXPECT_EQ(m.rawBytes.size(), bytes.size());
    C::Modifier& nan = Make(C::DistancePostFxKind);
    EXPECT_LT(
        Read(nan, CameraZoneSections::Distance(std::numeric_limits<float>::quiet_NaN(), 6.0f, 1, 0.5f)).first,
        0);
}

TEST_F(ZoneSections, ANonFiniteFloatFailsTheSectionAndKeepsTheRecord) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Fog is read for game index 2 only, so under another index the spoiled fog value would go
    // unnoticed.
    Engine::Core::App().gameIndex = 2;
    Effects::ZoneSettings good;
    good.brightness = 0.75f;
    good.monochrome[0] = 0.5f;
    good.monochrome[3] = 1.0f;
    good.fog[1] = 30.0f;
    // Spoils one value in a copy of the good settings, so a failure can be traced to that value
    // alone.
    const auto bad = [&](const std::function<void(Effects::ZoneSettings&)>& change) {
        Effects::ZoneSettings s = good;
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        std::uint32_t kind;
        Effects::ZoneSettings settings;
        float inner;
    } cases[] = {
        {"volume brightness", 39, bad([&](auto& s) { s.brightness = inf; }), 1},
        {"volume monochrome blend", 39, bad([&](auto& s) { s.monochrome[0] = nan; }), 1},
        {"volume monochrome gamma", 39, bad([&](auto& s) { s.monochrome[3] = -inf; }), 1},
        {"volume fog", 39, bad([&](auto& s) { s.fog[1] = inf; }), 1},
        {"distance brightness", 41, bad([&](auto& s) { s.brightness = nan; }), 1},
        {"distance radius", 41, good, inf},
    };
    // Turns on the parts that the cases spoil: 0x10 monochrome, 0x100 brightness and 0x800 fog. A
    // part that is off is not read, so a bad number in it could not fail the section.
    const std::uint32_t flags = 0x10 | 0x100 | 0x800;
    const auto section = [&](std::uint32_t kind, const Effects::ZoneSettings& s, float inner) {
        return kind == 39 ? CameraZoneSections::Volume(s, flags, 6, 2, {0x0B000001u})
                          : CameraZoneSections::Distance(s, flags, 4, 2, inner, 6.0f, 0x0B000001u);
    };
    for (const Case& c : cases) {
        C::Modifier& m = Make(c.kind);
        // The good section goes in first, so the values checked after the failed read are known
        // ones and not defaults.
        ASSERT_GE(Read(m, section(c.kind, good, 1.0f)).first, 0) << c.name;
        EXPECT_LT(Read(m, section(c.kind, c.settings, c.inner)).first, 0) << c.name;
        const Effects::ZoneSettings& kept = c.kind == 39 ? C::PayloadAs<C::PostFxVolume>(m)->settings
                                                         : C::PayloadAs<C::DistancePostFx>(m)->settings;
        EXPECT_EQ(kept.brightness, 0.75f) << c.name;
        EXPECT_EQ(kept.fog[1], 30.0f) << c.name;
        EXPECT_EQ(kept.fogPresent, 1) << c.name;
    }
    // A boundary range's infinite fade-out fails its section too.
    C::PostFxRange range{0.0f, 1.0f, inf, 1.0f, 0, {{1, 0, 2, 3}, 1}};
    C::Modifier& boundary = Make(C::PostFxBoundaryKind);
    EXPECT_LT(Read(boundary, CameraZoneSections::Boundary(0, 0, range, range, 0.0f, 5, 2, 0xD80)).first, 0);
}

TEST_F(ZoneSections, SettingsReadBackByVersionFlagsAndGame) {
    Effects::ZoneSettings s;
    const std::uint8_t burn[3] = {1, 2, 3};
    std::copy(std::begin(burn), std::end(burn), s.burn);
    const std::uint8_t highlight[4] = {4, 5, 6, 7};
    std::copy(std::begin(highlight), std::end(highlight), s.highlight);
    const std::uint8_t diffusion[4] = {1, 1, 9, 10};
    std::copy(std::begin(diffusion), std::end(diffusion), s.diffusion);
    s.smartBlur = 11;
    const float monochrome[6] = {0.25f, 12, 13, 1.5f, 14, 15};
    std::copy(std::begin(monochrome), std::end(monochrome), s.monochrome);
    s.brightness = 0.125f;
    const float fog[3] = {0.5f, 16.0f, 3.0f};
    std::copy(std::begin(fog), std::end(fog), s.fog);
    // Fog comes back in two rows, both for game 2: kind 39 at version 6 and kind 41 at version 4.
    // The 0x1F row still returns burn, highlight, diffusion, smart blur and monochrome, so those
    // parts need no more than the low five bits.
    struct Case {
        int game;
        std::uint32_t kind, version, flags;
        bool fog;
    } cases[] = {
        {2, 39, 6, 0xFFF, true},  {2, 39, 5, 0xFFF, false}, {2, 41, 4, 0xFFF, true},
        {1, 39, 6, 0xFFF, false}, {0, 39, 0, 0xFF, false},  {0, 41, 1, 0x1F, false},
    };
    for (const Case& c : cases) {
        Engine::Core::App().gameIndex = c.game;
        C::Modifier& m = Make(c.kind);
        const std::vector<std::uint8_t> bytes =
            c.kind == 39
                ? CameraZoneSections::Volume(s, c.flags, c.version, c.game, {})
                : CameraZoneSections::Distance(s, c.flags, c.version, c.game, 1.0f, 2.0f, 0x0B000001u);
        const auto [result, consumed] = Read(m, bytes);
        ASSERT_GE(result, 0) << c.game << " " << c.kind << " " << c.version;
        EXPECT_EQ(consumed, bytes.size()) << c.game << " " << c.kind << " " << c.version;
        const Effects::ZoneSettings& r = c.kind == 39 ? C::PayloadAs<C::PostFxVolume>(m)->settings
                                                      : C::PayloadAs<C::DistancePostFx>(m)->settings;
        EXPECT_EQ(r.burn[2], 3);
        EXPECT_EQ(r.highlight[3], 7);
        EXPECT_EQ(r.diffusion[2], 9);
        EXPECT_EQ(r.diffusion[3], 10);
        EXPECT_EQ(r.smartBlur, 11u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.monochrome[i], monochrome[i]) << i;
        EXPECT_EQ(r.brightnessPresent, c.flags & 0x100 ? 1 : 0);
        EXPECT_EQ(r.fogPresent, c.fog ? 1 : 0) << c.game << " " << c.kind << " " << c.version;
        if (c.fog)
            EXPECT_EQ(r.fog[1], 16.0f);
    }
}

// Measures how far the reader moves its pointer over zero bytes, which is the total size of the
// chosen parts. From the first row to the third, 136 falls to 120: fog accounts for three
// four-byte floats and 0x40 for one word, so 12 + 4 = 16.
TEST(ZoneSettingsReader, PartsFollowFlagsVersionKindAndGame) {
    struct Case {
        int game;
        std::uint32_t kind;
        std::uint32_t version;
        std::uint32_t flags;
        std::size_t bytes;
    } cases[] = {
        {2, 39, 6, 0xFFF, 136}, // every part, fog and the third game's extra words
        {1, 39, 6, 0xFFF, 76},  // the same flags outside the third game
        {2, 39, 4, 0xFFF, 120}, // no fog before version 6, one word less for 0x40 before 5
        {2, 41, 4, 0xFFF, 128}, // kind 41: no 0x400 words; 0x40 and 0x200 and fog from lower versions
        {0, 39, 1, 0x0, 0},     {0, 41, 0, 0x14, 48}, // diffusion and monochrome
    };
    for (const Case& c : cases) {
        // Eight spare bytes follow the expected ones, so the reader has to stop by its own count
        // and not because the input ran out.
        const std::vector<std::uint8_t> zeros(c.bytes + 8, 0);
        const std::uint8_t* at = zeros.data();
        Effects::ZoneSettings s;
        ASSERT_TRUE(Effects::ReadZoneSettings(s, c.flags, c.version, c.kind, c.game, at,
                                              zeros.data() + zeros.size()));
        EXPECT_EQ(static_cast<std::size_t>(at - zeros.data()), c.bytes)
            << c.game << " " << c.kind << " " << c.version;
        // With no parts there is nothing to cut short, and the end pointer below would fall before
        // the buffer.
        if (c.bytes == 0)
            continue;
        // One byte too few must fail, and the pointer, which moves on success, must stay at the
        // start.
        at = zeros.data();
        EXPECT_FALSE(
            Effects::ReadZoneSettings(s, c.flags, c.version, c.kind, c.game, at, zeros.data() + c.bytes - 1));
        EXPECT_EQ(at, zeros.data());
    }
}

// Blend and gamma keep places 0 and 3. Low and high (10, 200) move from the end to places 1 and 2,
// and hue and saturation (120, 80) go to 4 and 5. The four integers become floats of the same
// value.
TEST(ZoneSettingsReader, MonochromeIsStoredInParameterOrder) {
    std::vector<std::uint8_t> bytes =
        ByteWriter().F32(0.5f).U32(120).U32(80).F32(1.5f).U32(200).U32(10).Take(); // blend, hue, sat, gamma,
                                                                                   // high, low
    const std::uint8_t* at = bytes.data();
    Effects::ZoneSettings s;
    ASSERT_TRUE(Effects::ReadZoneSettings(s, 0x10, 1, 39, 1, at, bytes.data() + bytes.size()));
    const float expected[6] = {0.5f, 10.0f, 200.0f, 1.5f, 120.0f, 80.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.monochrome[i], expected[i]) << i;
    EXPECT_EQ(s.monochromePresent, 1);
}

} // namespace
