// Kind-23 effect parameters: the numbered setters, the mode change that keeps values A and B, and the
// restart of the shape-effect clocks.
#include "fx/EffectParameters.h"

#include "core/EffectsClock.h"
#include "fx/ObjectDeformations.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>

namespace {

namespace C = Engine::World::Components;
namespace P = Engine::FX::EffectParameters;

// Parameters travel as raw 32-bit words, so floats are compared by bit pattern, which is exact and
// tells values apart that differ in the last bit.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(EffectParameters, EachNumberHasItsPlaceAndNumbersAbove15ChangeNothing) {
    C::GeneratedSurfaceController p;
    const C::GeneratedSurfaceController defaults;
    // Defaults by number, then each number written with a value of its own.
    const std::uint32_t expectedDefaults[16] = {Bits(1.0f), 0, 0, Bits(0.1f),  0,           0, 0, 0, 0, 0,
                                                Bits(1.0f), 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0};
    for (std::uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(P::Parameter(p, n), expectedDefaults[n]) << n;
    // 0x40000000 is 2.0f, and adding n gives the floats just above it. Every number thus writes a
    // distinct finite value that survives being stored as a float, and the last hex digit of a
    // wrong field shows which number landed there.
    for (std::uint32_t n = 0; n < 16; ++n)
        P::SetParameter(p, n, 0x40000000u + n);
    EXPECT_EQ(p.shape[0], std::bit_cast<float>(0x40000000u));
    EXPECT_EQ(Bits(p.shape[1]), 0x40000003u);
    EXPECT_EQ(Bits(p.shape[2]), 0x40000004u);
    // The noise fields do not follow the numbering without gaps: 3 and 4 belong to shape, 5 to the
    // width noise and 10 to the base alpha.
    const std::uint32_t noiseNumbers[8] = {1, 2, 6, 7, 8, 9, 11, 12};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Bits(p.noise[i]), 0x40000000u + noiseNumbers[i]) << i;
    EXPECT_EQ(Bits(p.widthNoiseFrequency), 0x40000005u);
    EXPECT_EQ(Bits(p.baseAlpha), 0x4000000Au);
    EXPECT_EQ(p.colours[0], 0x4000000Du);
    EXPECT_EQ(p.colours[2], 0x4000000Fu);

    const C::GeneratedSurfaceController before = p;
    // The first number past the end of each setter. Neither may touch a field, and reading number
    // 16 gives 0.
    P::SetParameter(p, 16, 7);
    P::SetSecondaryParameter(p, 6, 7);
    for (std::uint32_t n = 0; n < 16; ++n)
        EXPECT_EQ(P::Parameter(p, n), P::Parameter(before, n)) << n;
    EXPECT_EQ(P::Parameter(p, 16), 0u);
    (void)defaults;
}

TEST(EffectParameters, AModeChangeKeepsValuesAAndB) {
    C::GeneratedSurfaceController p;
    // Secondary number 3 is the mode, 4 is value A and 5 is value B. Where A and B are stored
    // depends on the mode, so a mode change has to read both under the old mode and write them
    // under the new one. Mode 1 keeps them in parameters[3] and [4], mode 0 in parameters[1] and
    // [2].
    P::SetSecondaryParameter(p, 4, 7); // rows
    P::SetSecondaryParameter(p, 5, 9); // columns
    P::SetSecondaryParameter(p, 3, 1);
    EXPECT_EQ(p.parameters[0], 1u);
    EXPECT_EQ(p.parameters[3], 7u) << "wander clock";
    EXPECT_EQ(p.parameters[4], 9u) << "strand count";
    EXPECT_EQ(P::ValueA(p), 7u);
    EXPECT_EQ(P::ValueB(p), 9u);

    // Mode 4: value B 9 has bit 0 and not bit 1: slot 0 engaged, no use-target.
    P::SetSecondaryParameter(p, 3, 4);
    EXPECT_EQ(p.parameters[1], 7u);
    ASSERT_TRUE(p.sourceIndex.has_value());
    EXPECT_EQ(*p.sourceIndex, 0u);
    EXPECT_EQ(p.useTarget, 0);
    // In mode 4 value B is packed: bit 0 engages the slot, bit 1 is the use-target flag and the
    // upper 16 bits are the slot index. (5 << 16) | 3 therefore gives index 5 with use-target on,
    // and ValueB packs the same word again.
    P::SetSecondaryParameter(p, 5, (5u << 16) | 3u);
    EXPECT_EQ(*p.sourceIndex, 5u);
    EXPECT_EQ(p.useTarget, 1);
    EXPECT_EQ(P::ValueB(p), (5u << 16) | 3u);
    // Bit 1 alone: the index is gone, but the use-target flag still has to come back in ValueB.
    P::SetSecondaryParameter(p, 5, 2u);
    EXPECT_FALSE(p.sourceIndex.has_value()) << "a value B without bit 0 disengages the slot";
    EXPECT_EQ(P::ValueB(p), 2u);

    // Back to a grid: value B as mode 4 gave it lands in the general B word.
    P::SetSecondaryParameter(p, 3, 0);
    EXPECT_EQ(p.parameters[1], 7u);
    EXPECT_EQ(p.parameters[2], 2u);
    P::SetSecondaryParameter(p, 1, 0x12345678u);
    EXPECT_EQ(p.colours[1], 0x12345678u);
}

// Puts the effects clock back after a test.
struct ClockScope {
    // The copy is taken on construction and written back by the destructor, so the shared clock is
    // restored even when an ASSERT leaves the test early.
    Engine::Core::EffectsClockState saved = Engine::Core::EffectsClock();
    ~ClockScope() { Engine::Core::EffectsClock() = saved; }
};

TEST(ShapeEffects, RestartStoresTheClockInControllersThatReachOut) {
    Karnwick::Testing::WorldBuilder world;
    ClockScope clock;
    vur::ziz::GameObject& o = world.Object(0x2000).Enter();
    EXPECT_FALSE(Engine::FX::ObjectHasShapeEffects(&o)) << "no modifiers";
    // Appends a kind-23 modifier whose controller has the given reach in shape[0]. The returned
    // pointer shares ownership with the modifier's payload, so the test sees what the restart
    // writes.
    auto add = [&](float reach, std::uint32_t flags) {
        C::Modifier* m = C::NewModifier();
        m->kind = 23;
        m->flags = flags;
        m->owner = &o;
        auto controller = std::shared_ptr<C::GeneratedSurfaceController>(C::CreateEffectController());
        controller->shape[0] = reach;
        m->payload = controller;
        o.modifiers.push_back(m);
        return controller;
    };
    // Only the first should react: the second sits exactly on the reach threshold, which must be
    // exceeded, and the third has ample reach but carries the switch-off flag.
    auto reaching = add(0.5f, 0);
    auto tiny = add(0.0001f, 0);
    auto off = add(1.0f, 0x10000000u);
    EXPECT_TRUE(Engine::FX::ObjectHasShapeEffects(&o));

    struct Case {
        const char* name;
        std::uint8_t skip, hold, running;
        std::uint32_t flags;
        bool restarts;
    };
    // Each row after the first changes one condition of the restarting row, so a failure points at
    // the check that is missing.
    const Case cases[] = {
        {"restarts", 0, 0, 1, 0x2000, true},      {"entry skips", 1, 0, 1, 0x2000, false},
        {"object holds", 0, 1, 1, 0x2000, false}, {"clock stands", 0, 0, 0, 0x2000, false},
        {"no modifier bit", 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 differs from the clock's 12.5, so an untouched controller can be told from a
        // restarted one; it is reset for each row because the controllers are shared.
        reaching->effectTime = tiny->effectTime = off->effectTime = -1.0f;
        Engine::Core::EffectsClock() = {12.5, c.running};
        o.effectsHold = c.hold;
        o.flagWord = c.flags;
        Engine::FX::ShapeEffectList entry;
        entry.skip = c.skip;
        Engine::FX::RestartShapeEffects(entry, &o);
        EXPECT_EQ(entry.restarted, c.restarts ? 1 : 0);
        EXPECT_EQ(reaching->effectTime, c.restarts ? 12.5f : -1.0f);
        EXPECT_EQ(tiny->effectTime, -1.0f) << "a reach of 0.0001 or less is skipped";
        EXPECT_EQ(off->effectTime, -1.0f) << "a switched-off modifier is skipped";
    }
    o.effectsHold = 0;
}

} // namespace
