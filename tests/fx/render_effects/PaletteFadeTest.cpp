// Palette fades: their sections by sub-type and version, the tint by alpha range and by level, the
// element group and shadow of the level fade, the linked modifiers, and the clocks running back while
// the time rewind plays back. Palettes are read back through the palette edits.
#include "fx/render_effects/PaletteFade.h"

#include "fx/Colors.h"
#include "support/ModifierChainWriter.h"
#include "support/RenderEffectSections.h"
#include "support/TestImage.h"
#include "support/TexturedObjectKit.h"
#include "world/components/framework/Modifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace Karnwick::Testing;
namespace PF = Engine::FX::PaletteFade;
using Engine::FX::BlendColor;
using Engine::FX::DesaturateColor;

// A bit in a modifier's flags. The tests below expect a starting fade to clear it on the modifiers
// that carry its link id, and expect it set again when the level fade reaches its full level or
// when the range fade finishes.
constexpr std::uint32_t Disabled = 0x2000000;

// The expected colour of an entry at weight w: the colour blended towards its grey version, with
// the alpha byte taken unchanged from the source. The alpha has to survive because it decides
// which entries a fade touches.
std::uint32_t Tinted(std::uint32_t colour, float w) {
    return (BlendColor(colour, DesaturateColor(colour), w) & 0x00FFFFFFu) | (colour & 0xFF000000u);
}

// Builds a section and reads it back under the fixed id 7. The second check demands that the
// cursor stop exactly at the section's end, since a reader that took too few or too many bytes
// would misplace whatever follows.
PF::Effect Read(std::uint32_t subType, std::uint32_t version, const PaletteFadeFields& fields) {
    const std::vector<std::uint8_t> part = PaletteFadePart(subType, version, fields);
    PF::Effect effect;
    const std::uint8_t* at = part.data();
    EXPECT_TRUE(PF::ReadSection(effect, version, 7, subType, at, part.data() + part.size()));
    EXPECT_EQ(at, part.data() + part.size());
    return effect;
}

// Palette colours as a strip of 256 x 8 pixels (0xAARRGGBB, alpha shown opaque) under the ones before.
void AddStrip(std::vector<std::uint32_t>& pixels, const PaletteColours& colours) {
    // The row is repeated eight times because the image is stored row by row. Palette colours hold
    // red in the lowest byte and the image holds blue there, so the two bytes change places:
    // 0x11223344 becomes 0xFF443322.
    for (int row = 0; row < 8; ++row)
        for (std::uint32_t c : colours)
            pixels.push_back(0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
}

TEST(PaletteFadeSection, FieldsAppearBySubTypeAndVersion) {
    // The values all differ from each other, so a field read from a neighbour's place shows up as
    // a wrong number.
    const PaletteFadeFields f{.duration = 2.5f,
                              .listIndex = 1,
                              .lowAlpha = 10,
                              .highAlpha = 300,
                              .count = 3,
                              .linkId = 9,
                              .baseAlpha = 40,
                              .timelineId = 12};
    struct Case {
        std::uint32_t subType, version;
        std::size_t bytes;
        float duration;
        std::int32_t highAlpha, linkId, timelineId, baseAlpha, count;
    };
    // Bytes present and values kept are separate matters. Sub-type 4 takes 16 bytes at version 17
    // but keeps none of the fields listed here, and takes 20 bytes at both 18 and 19 although the
    // link id is kept only from 19. A field that is not kept stays at its default, and the default
    // link id differs: -1 for sub-type 4, 0 for sub-type 5.
    const Case cases[] = {
        {4, 16, 0, 0.0f, 0, -1, -1, 0, 0},    {4, 17, 16, 0.0f, 0, -1, -1, 0, 0},
        {4, 18, 20, 2.5f, 300, -1, -1, 0, 0}, {4, 19, 20, 2.5f, 300, 9, -1, 0, 0},
        {4, 24, 24, 2.5f, 300, 9, 12, 0, 0},  {5, 18, 0, 0.0f, 0, 0, -1, 0, 0},
        {5, 19, 20, 2.5f, 0, 9, -1, 0, 3},    {5, 20, 24, 2.5f, 0, 9, -1, 40, 3},
    };
    for (const Case& c : cases) {
        const PF::Effect e = Read(c.subType, c.version, f);
        // Pins the size the test's own writer produces, so that writer and reader cannot drift
        // together without a failure.
        EXPECT_EQ(PaletteFadePart(c.subType, c.version, f).size(), c.bytes) << c.subType << "/" << c.version;
        EXPECT_EQ(e.id, 7u);
        EXPECT_EQ(e.mode, c.subType == 5 ? 1u : 0u);
        EXPECT_EQ(e.duration, c.duration) << c.subType << "/" << c.version;
        EXPECT_EQ(e.highAlpha, c.highAlpha) << c.subType << "/" << c.version;
        EXPECT_EQ(e.linkId, c.linkId) << c.subType << "/" << c.version;
        EXPECT_EQ(e.timelineId, c.timelineId) << c.subType << "/" << c.version;
        EXPECT_EQ(e.baseAlpha, c.baseAlpha) << c.subType << "/" << c.version;
        EXPECT_EQ(e.count, c.count) << c.subType << "/" << c.version;
        // Reading never starts a fade, which is why the tests that step one first set
        // StartRequested themselves.
        EXPECT_EQ(e.state, 0u);
    }
}

// One effect goes through every bad section, so a partial write in any case would still be visible
// in the checks of that case or a later one.
TEST(PaletteFadeSection, BadSectionsFailAndKeepTheEffect) {
    PF::Effect kept = PF::Create(3, 4);
    kept.duration = 9.0f;
    std::vector<std::uint8_t> nan =
        PaletteFadePart(4, 24, {.duration = std::numeric_limits<float>::quiet_NaN()});
    std::vector<std::uint8_t> inf =
        PaletteFadePart(5, 20, {.duration = std::numeric_limits<float>::infinity()});
    // One byte short of the 24 that this version needs.
    std::vector<std::uint8_t> cut = PaletteFadePart(4, 24, {});
    cut.pop_back();
    const std::vector<std::uint8_t> fine = PaletteFadePart(4, 24, {});
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        std::uint32_t version, subType;
    };
    // The last case has well-formed bytes and fails only because sub-type 3 is not a palette fade.
    for (const Case& c : {Case{&nan, 24, 4}, Case{&inf, 20, 5}, Case{&cut, 24, 4}, Case{&fine, 24, 3}}) {
        const std::uint8_t* at = c.bytes->data();
        EXPECT_FALSE(PF::ReadSection(kept, c.version, 1, c.subType, at, c.bytes->data() + c.bytes->size()));
        // The cursor must not move on failure, so the caller still knows where the rejected
        // section begins.
        EXPECT_EQ(at, c.bytes->data());
        EXPECT_EQ(kept.id, 3u);
        EXPECT_EQ(kept.duration, 9.0f);
    }
}

TEST(PaletteFade, VersionSeventeenTintsFullyAtTheFirstStep) {
    TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
    const PaletteColours before = kit.PaletteOf(0);
    // Version 17 keeps neither duration nor range, so the duration is 0 and the first step goes
    // from the request straight to Held.
    PF::Effect e = Read(4, 17, {});
    e.state = PF::StartRequested;
    PF::Step(e, &kit.Object(), &kit.Parent(), 1.0f / 60.0f, false);
    EXPECT_EQ(e.state, PF::Held);
    const PaletteColours after = kit.PaletteOf(0);
    EXPECT_EQ(after[0], Tinted(before[0], 1.0f)) << "alpha 0 lies in the range [0, 0]";
    EXPECT_NE(after[0], before[0]);
    // Entry i of the ramp has alpha i, so entry 1 is the first one outside the range.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(kit.PaletteOf(1), PaletteRamp(0x80)) << "the other palette stays";
}

TEST(PaletteFade, TheAlphaRangeChoosesTheEntriesAndAHighBoundOf256IsOpen) {
    struct Case {
        std::int32_t low, high;
        int firstTinted, lastTinted;
    };
    // Both bounds are inclusive: 100 to 200 tints entries 100 and 200 themselves. Bounds above 255
    // simply reach the last entry.
    for (const Case c :
         {Case{0, 255, 0, 255}, Case{0, 300, 0, 255}, Case{100, 200, 100, 200}, Case{250, 256, 250, 255}}) {
        // A new kit for each case, because a step changes the palette and the next case must begin
        // from the plain ramp.
        TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
        const PaletteColours before = kit.PaletteOf(0);
        PF::Effect e = Read(4, 19, {.duration = 2.0f, .lowAlpha = c.low, .highAlpha = c.high});
        e.state = PF::StartRequested;
        // One second of a two-second fade gives the weight 0.5.
        PF::Step(e, &kit.Object(), &kit.Parent(), 1.0f, false);
        const PaletteColours half = kit.PaletteOf(0);
        for (int i = 0; i < 256; ++i) {
            const bool in = i >= c.firstTinted && i <= c.lastTinted;
            EXPECT_EQ(half[i], in ? Tinted(before[i], 0.5f) : before[i])
                << c.low << "-" << c.high << " entry " << i;
        }
    }
}

TEST(PaletteFade, AFadeRunsInHoldsAndWritesItsStripsForAPerson) {
    TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
    PF::Effect e = Read(4, 24, {.duration = 1.0f, .lowAlpha = 0, .highAlpha = 255});
    e.state = PF::StartRequested;
    std::vector<std::uint32_t> pixels;
    AddStrip(pixels, kit.PaletteOf(0));
    // Four steps of 0.25 add up to exactly 1.0, so the last one lands on the end of the fade.
    // After the second, the progress is 0.5, which gives the middle strip.
    for (int step = 0; step < 4; ++step) {
        PF::Step(e, &kit.Object(), &kit.Parent(), 0.25f, false);
        if (step == 1) {
            EXPECT_EQ(e.state, PF::FadingIn);
            AddStrip(pixels, kit.PaletteOf(0));
        }
    }
    EXPECT_EQ(e.state, PF::Held);
    // The step that completes the fade adds nothing to the hold; that clock starts with the next
    // step.
    EXPECT_EQ(e.holdTime, 0.0f);
    AddStrip(pixels, kit.PaletteOf(0));
    TestImage(256, 24, pixels).Write("palette-fade-start-middle-end");
    EXPECT_EQ(kit.PaletteOf(0)[77], Tinted(PaletteRamp(0x40)[77], 1.0f));

    // Held, then the rewind: the hold runs back to 0 and the fade runs back from its end.
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.5f, false);
    EXPECT_EQ(e.holdTime, 0.5f);
    // The hold of 0.5 minus 0.75 leaves -0.25, and this remainder is carried into the fade: 1.0 -
    // 0.25 = 0.75.
    PF::Step(e, &kit.Object(), &kit.Parent(), -0.75f, true);
    EXPECT_EQ(e.state, PF::FadingIn);
    EXPECT_EQ(e.progress, 0.75f) << "duration + hold time";
    // 0.75 - 1.0 falls below 0, so the fade becomes idle and requests its own finish. The palette
    // is put back only by the following step.
    PF::Step(e, &kit.Object(), &kit.Parent(), -1.0f, true);
    EXPECT_EQ(e.state, PF::Idle);
    EXPECT_EQ(e.finishRequested, 1);
    PF::Step(e, &kit.Object(), &kit.Parent(), -0.1f, true);
    EXPECT_EQ(e.finishRequested, 0);
    EXPECT_EQ(kit.PaletteOf(0), PaletteRamp(0x40)) << "the finish restores the palette";
}

TEST(PaletteFade, TheLevelFadeWeighsEntriesNearTheLevelAndRaisesTheGroup) {
    TexturedObjectKit kit(4, PaletteRamp(0x40), PaletteRamp(0x80));
    kit.Shadow() = 0xC8303030;
    // The group is chosen when the fade starts, so this flag must be set before the first step.
    kit.Element(2).layerFlags = 0x800; // opaque at the start: not in the group
    PF::Effect e = Read(5, 20, {.duration = 2.0f, .listIndex = 0, .count = 4, .linkId = 5});
    e.state = PF::StartRequested;
    PF::Step(e, &kit.Object(), &kit.Parent(), 1.0f, false);
    // One bit for each element: 0, 1 and 3 are in the group, and 2 is left out.
    EXPECT_EQ(e.elementMask, 0b1011u);
    const std::int32_t level = 127; // truncate(255 x 0.5)
    const PaletteColours now = kit.PaletteOf(0);
    const PaletteColours saved = PaletteRamp(0x40);
    EXPECT_EQ(now[100], Tinted(saved[100], 1.0f)) << "below the level";
    // Entries up to the level get the full weight, which then falls to 0 over the next 64 entries:
    // 1 - 32 / 64 = 0.5.
    EXPECT_EQ(now[level + 32], Tinted(saved[level + 32], 0.5f)) << "half weight at level + 32";
    EXPECT_EQ(now[level + 65], saved[level + 65]) << "beyond level + 64";
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(kit.Element(i).alpha, level) << i;
        EXPECT_TRUE(kit.Element(i).layerFlags & 0x10) << i;
    }
    EXPECT_EQ(kit.Element(2).alpha, 0);
    EXPECT_EQ(kit.Shadow() >> 24, 100u) << "200 x (1 - 0.5)";

    // At the full level every entry is tinted, the linked modifiers come on and the finish puts the
    // palette and shadow back and leaves the group translucent at alpha 10.
    Engine::World::Components::Modifier& linked = kit.AddLinked(5);
    // Two seconds of two bring the level to 255, so even the last entry is no longer above it.
    PF::Step(e, &kit.Object(), &kit.Parent(), 1.0f, false);
    EXPECT_EQ(e.state, PF::Held);
    EXPECT_EQ(kit.PaletteOf(0)[255], Tinted(saved[255], 1.0f));
    EXPECT_EQ(kit.Element(0).layerFlags & 0x810, 0x810u) << "opaque at 255";
    // This modifier was added after the start, so the bit reflects reaching the full level and not
    // the start's own switching.
    EXPECT_TRUE(linked.flags & Disabled);
    e.finishRequested = 1;
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.1f, false);
    EXPECT_EQ(e.state, PF::Held) << "a finish waits for idle";
    // Sets idle directly in place of a rewind, so the next step can carry out the pending finish.
    e.state = PF::Idle;
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.1f, false);
    EXPECT_EQ(kit.PaletteOf(0), saved);
    EXPECT_EQ(kit.Shadow(), 0xC8303030u);
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_EQ(kit.Element(i).alpha, 10) << i;
        // Only the translucent bit 0x10 remains; the finish has to clear 0x800 again.
        EXPECT_EQ(kit.Element(i).layerFlags & 0x810, 0x10u) << i;
    }
    // Element 2 was never in the mask, so neither the fade nor the finish may alter its flags.
    EXPECT_EQ(kit.Element(2).layerFlags, 0x800u);
}

TEST(PaletteFade, AFinishDuringTheFadeWaitsUntilTheRewindReachesIdle) {
    TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
    // Both modifiers begin with the bit set, so the start must clear it on link id 4 alone.
    Engine::World::Components::Modifier& linked = kit.AddLinked(4, Disabled);
    Engine::World::Components::Modifier& other = kit.AddLinked(6, Disabled);
    PF::Effect e = Read(4, 24, {.duration = 1.0f, .linkId = 4});
    e.state = PF::StartRequested;
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.5f, false);
    EXPECT_FALSE(linked.flags & Disabled) << "switched off at the start";
    EXPECT_TRUE(other.flags & Disabled);
    // The request stays pending while the fade goes on to 0.75; finishing here would restore the
    // palette in the middle of the fade.
    e.finishRequested = 1;
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.25f, false);
    EXPECT_EQ(e.state, PF::FadingIn);
    EXPECT_NE(kit.PaletteOf(0), PaletteRamp(0x40));
    PF::Step(e, &kit.Object(), &kit.Parent(), -1.0f, true);
    EXPECT_EQ(e.state, PF::Idle);
    // The rewind step only reached idle. This next one carries out the finish, even though its
    // time is negative.
    PF::Step(e, &kit.Object(), &kit.Parent(), -0.1f, true);
    EXPECT_EQ(e.finishRequested, 0);
    EXPECT_EQ(kit.PaletteOf(0), PaletteRamp(0x40));
    EXPECT_TRUE(linked.flags & Disabled) << "switched on by the finish";
}

TEST(PaletteFade, AnInvalidPaletteReadLeavesTheTextureUntouched) {
    TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
    kit.MakePrivate(0);
    PF::Effect first = Read(4, 24, {.duration = 1.0f});
    first.state = PF::StartRequested;
    PF::Step(first, &kit.Object(), &kit.Parent(), 1.0f, false);
    // Fatal on failure, because the rest of the test needs a palette that the first fade has
    // already taken.
    ASSERT_EQ(first.paletteSaved, 1) << "the first read makes the private copy";
    const PaletteColours tinted = kit.PaletteOf(0);
    // A second fade's read finds the palette already private: invalid, so it never writes.
    PF::Effect second = Read(4, 24, {.duration = 1.0f});
    second.state = PF::StartRequested;
    PF::Step(second, &kit.Object(), &kit.Parent(), 0.5f, false);
    EXPECT_EQ(second.paletteSaved, 0);
    // A finish without a saved palette must write nothing, or it would wipe out the first fade's
    // tint.
    second.finishRequested = 1;
    second.state = PF::Idle;
    PF::Step(second, &kit.Object(), &kit.Parent(), 0.5f, false);
    EXPECT_EQ(kit.PaletteOf(0), tinted);
}

TEST(PaletteFade, SuspensionAndNonFiniteTimeStepNothing) {
    TexturedObjectKit kit(2, PaletteRamp(0x40), PaletteRamp(0x80));
    PF::Effect e = Read(4, 24, {.duration = 1.0f});
    e.state = PF::StartRequested;
    for (float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        PF::Step(e, &kit.Object(), &kit.Parent(), dt, false);
    e.suspended = 1;
    PF::Step(e, &kit.Object(), &kit.Parent(), 0.5f, false);
    // The request is still pending, not dropped, so the fade can start once time is finite and the
    // suspension ends.
    EXPECT_EQ(e.state, PF::StartRequested);
    EXPECT_EQ(kit.PaletteOf(0), PaletteRamp(0x40));
}

} // namespace
