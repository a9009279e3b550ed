// The effect inspector: effect kinds from an object's current geometry, its modifiers and its name, the
// kinds' names, the modifier labels (kind 28's with its sub-kind number) and the effect sources.
#include "debug/inspector/EffectKinds.h"

#include "fx/render_effects/PaletteFade.h"
#include "render/ObjectVisual.h"
#include "support/ModifierRecords.h"
#include "support/WorldBuilder.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/components/pendulum/PendulumKinds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace Debug = Engine::Debug;
namespace Components = Engine::World::Components;

// The aliases keep the expected masks short: a case such as V | N reads as the visual bit plus the
// mark that the name itself supplied a bit.
constexpr std::uint32_t P = Debug::EffectParticles;
constexpr std::uint32_t V = Debug::EffectVisual;
constexpr std::uint32_t S = Debug::EffectSound;
constexpr std::uint32_t N = Debug::EffectNamed;

// GoogleTest builds a new fixture for each test, so objects and modifiers attached in one test
// never reach another. Within a test, both helpers build the input and leave the call under test
// to the body.
class EffectKindsTest : public ::testing::Test {
protected:
    // Modifiers are attached in list order and repeats are kept, which the source-listing test
    // relies on. With no kinds given, the name is the only thing that can set bits.
    vur::ziz::GameObject& Object(const char* name, std::vector<std::uint32_t> kinds = {}) {
        vur::ziz::GameObject& object = world.Object().Get();
        object.name = name;
        for (std::uint32_t kind : kinds)
            AttachRecord(object, kind, Components::ModifierActive);
        return object;
    }
    // A kind-28 modifier whose controller holds the records asked for.
    static Components::Modifier& FxController(vur::ziz::GameObject& object, bool header,
                                              std::uint32_t subKind, bool burst, int fadeMode) {
        // Parts that aren't asked for stay null, so a test can present any mix of header, burst
        // and fade records, including a controller with nothing in it.
        auto controller = std::make_shared<Components::FxController>();
        if (header) {
            controller->a = std::make_unique<Components::FxSelectorA>();
            controller->a->subKind = subKind;
        }
        if (burst)
            controller->c = std::make_unique<Engine::FX::Burst::Record>();
        // A negative mode means no fade record at all. Zero can't serve for that, because a record
        // with mode 0 is a real case with its own label number.
        if (fadeMode >= 0) {
            controller->d = std::make_unique<Engine::FX::PaletteFade::Effect>();
            controller->d->mode = static_cast<std::uint32_t>(fadeMode);
        }
        return AttachRecord(object, 28, Components::ModifierActive, controller);
    }

    WorldBuilder world;
};

TEST_F(EffectKindsTest, NamesMarkEffectsByTheirWords) {
    struct Case {
        const char* name;
        std::uint32_t mask;
    };
    // The table fixes two matching rules. A bare "fx" must stand apart from letters and digits, so
    // "wall.fx" counts but "afx" and "fx2" don't. The longer words match inside a name and in
    // either case, as "BoomSfx2" and "EffectBox" show. In "dust_particle_sfx" the "fx" follows an
    // "s", so the sound bit is set without the visual one.
    const Case cases[] = {
        {"torch_fx_01", V | N},
        {"fx", V | N},
        {"FX", V | N},
        {"wall.fx", V | N},
        {"afx", 0},
        {"fx2", 0},
        {"torchfx", 0},
        {"boom_sfx", S | N},
        {"BoomSfx2", S | N},
        {"Sound", S | N},
        {"PARTICLE", P | N},
        {"my_particles", P | N},
        {"gfx_ring", V | N},
        {"postFX", V | N},
        {"EffectBox", V | N},
        {"crate", 0},
        {"dust_particle_sfx", P | S | N},
        {"\xC9"
         "fx",
         V | N}, // a byte above ASCII is no letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(Debug::EffectKinds(Object(c.name)), c.mask) << c.name;
}

TEST_F(EffectKindsTest, TheNameMarkJoinsTheModifierAndGeometryBits) {
    // "torch_fx_01" with a spatial sound: the name's visual bit and mark plus the modifier's sound bit.
    EXPECT_EQ(Debug::EffectKinds(Object("torch_fx_01", {15})), V | N | S);
    EXPECT_EQ(Debug::EffectKinds(Object("lamp", {15})), S) << "no name bit: no mark";
    // The object starts with flag 0x4000, which lets its visual count as current geometry; the
    // same bit is cleared further down to show the geometry being ignored.
    vur::ziz::GameObject& sparks = world.Object(0x4000).Get();
    sparks.name = "sparks";
    sparks.visual = new Engine::Render::ObjectVisual(); // freed with the object
    Engine::Resource::GraphicObject particles(Engine::Resource::GraphicParticles);
    Engine::Resource::GraphicObject generated(Engine::Resource::GraphicType13);
    sparks.visual->graphicTree = &particles;
    // "sparks" contains none of the effect words and the object has no modifiers, so this bit can
    // come only from the graphic tree.
    EXPECT_EQ(Debug::EffectKinds(sparks), P);
    EXPECT_EQ(Debug::EffectSources(sparks, P), "Particle visual resource (11)");
    // Swapping the tree on the same object shows that the kinds follow whatever geometry it holds
    // now, with nothing left over from the particle tree.
    sparks.visual->graphicTree = &generated;
    EXPECT_EQ(Debug::EffectKinds(sparks), V);
    EXPECT_EQ(Debug::EffectSources(sparks, V), "Generated visual resource (13)");
    sparks.flagWord &= ~0x4000u;
    EXPECT_EQ(Debug::EffectKinds(sparks), 0u) << "without the Visual flag there is no current geometry";
    // Both graphic objects are locals that die when this body ends, while the fixture's world
    // outlives it and frees the visual later. Clearing the pointer keeps the visual from holding a
    // dangling address at that point.
    sparks.visual->graphicTree = nullptr;
}

TEST_F(EffectKindsTest, EachModifierKindGivesItsBits) {
    std::map<std::uint32_t, std::uint32_t> expected;
    for (std::uint32_t kind : {15u, 35u})
        expected[kind] = S;
    for (std::uint32_t kind : {24u, 30u, 44u})
        expected[kind] = P;
    for (std::uint32_t kind : {9u, 21u, 23u, 32u, 37u, 39u, 40u, 41u, 46u, 28u, 34u})
        expected[kind] = V;
    expected[47] = P | V;
    // The range takes in the unlisted kinds as well, which must give 0, and runs past 47, the
    // highest listed one. Kinds 28 and 34 are attached here without a controller or payload, so
    // they show their base visual bit alone.
    for (std::uint32_t kind = 1; kind <= 50; ++kind) {
        const std::uint32_t bits = expected.count(kind) ? expected[kind] : 0;
        EXPECT_EQ(Debug::EffectKinds(Object("plain", {kind})), bits) << "kind " << kind;
    }
    // Kind 28 adds particles with a sub-kind-1 part; kind 34 sound with a payload whose fourth field is set.
    vur::ziz::GameObject& burst = Object("plain");
    FxController(burst, false, 0, true, -1);
    EXPECT_EQ(Debug::EffectKinds(burst), V | P);
    vur::ziz::GameObject& swings = Object("plain");
    AttachPayload<Components::SwingSet>(swings, 34).soundId = 7;
    EXPECT_EQ(Debug::EffectKinds(swings), V | S);
    vur::ziz::GameObject& silent = Object("plain");
    // An all-ones id stands for no sound, so having the payload isn't enough to add the sound bit;
    // the id 7 above does add it.
    AttachPayload<Components::SwingSet>(silent, 34).soundId = 0xFFFFFFFFu;
    EXPECT_EQ(Debug::EffectKinds(silent), V);
}

TEST_F(EffectKindsTest, KindNamesJoinTheThreeKindsInOrder) {
    const char* names[] = {"Particles", "Visual FX", "SFX"};
    // Sixteen masks cover the three named bits and a fourth that has no name. Mask 5 gives
    // "Particles, SFX", mask 9 just "Particles", and mask 8 falls back to "Unknown" like mask 0.
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        std::string expected;
        for (int bit = 0; bit < 3; ++bit)
            if (mask & (1u << bit))
                expected += (expected.empty() ? "" : ", ") + std::string(names[bit]);
        if (expected.empty())
            expected = "Unknown";
        EXPECT_EQ(Debug::EffectKindNames(mask), expected) << mask;
    }
}

TEST_F(EffectKindsTest, SourcesListTheGeometryTheNameAndEachModifierKindOnce) {
    // Two modifiers of kind 9 yield one entry, and the name adds none because "trail" isn't an
    // effect word.
    EXPECT_EQ(Debug::EffectSources(Object("trail", {9, 9}), V), "Trail controller (9)");
    vur::ziz::GameObject& voice = Object("voice", {35});
    EXPECT_STREQ(Debug::EffectKindNames(Debug::EffectKinds(voice)), "SFX");
    EXPECT_EQ(Debug::EffectSources(voice, Debug::EffectKinds(voice)), "Movie audio voice set (35)");
    vur::ziz::GameObject& named = Object("rain_effect");
    EXPECT_EQ(Debug::EffectSources(named, Debug::EffectKinds(named)), "Authored Particle/FX/SFX name");
    // The name entry comes first, then the modifiers in the order they were attached: 47, 15, 46.
    // Kind 3 has no label and is skipped, and the second 47 adds nothing.
    vur::ziz::GameObject& many = Object("fx", {47, 3, 15, 47, 46});
    EXPECT_EQ(
        Debug::EffectSources(many, Debug::EffectKinds(many)),
        "Authored Particle/FX/SFX name, Particle/material effect set (47), Spatial sound controller (15), "
        "Trail render FX (46)");
    // A modifier that isn't an effect leaves the list empty, and an empty list reads "Unknown"
    // instead of an empty string.
    EXPECT_EQ(Debug::EffectSources(Object("crate", {3}), 0), "Unknown");
    EXPECT_STREQ(Debug::EffectKindNames(0), "Unknown");
}

TEST_F(EffectKindsTest, ModifierLabelsNameTheEffectKindsOnly) {
    const std::map<std::uint32_t, std::string> labels = {
        {9, "Trail controller (9)"},           {15, "Spatial sound controller (15)"},
        {21, "Water surface controller (21)"}, {23, "Generated surface controller (23)"},
        {24, "Water particle influence (24)"}, {30, "Mesh particle controller (30)"},
        {32, "Halo controller (32)"},          {34, "Multi-copy effect (34)"},
        {35, "Movie audio voice set (35)"},    {37, "Material-pass effect (37)"},
        {39, "Post-FX volume (39)"},           {40, "Post-FX boundary (40)"},
        {41, "Distance post-FX (41)"},         {44, "Particle source controller (44)"},
        {46, "Trail render FX (46)"},          {47, "Particle/material effect set (47)"},
        {28, "FX controller (28, kind 0)"},
    };
    // One object collects all fifty modifiers, since a label is read from the single modifier
    // passed in and not from its owner.
    vur::ziz::GameObject& object = Object("plain");
    for (std::uint32_t kind = 1; kind <= 50; ++kind) {
        // The flags are 0 here, not ModifierActive, so the labels are shown not to depend on a
        // modifier being active.
        Components::Modifier& modifier = AttachRecord(object, kind, 0);
        const auto found = labels.find(kind);
        // Kinds missing from the table must give an empty label. The conditional yields a
        // std::string, so the comparison is by text and not by pointer.
        EXPECT_EQ(Debug::ModifierKindName(modifier).c_str(), found == labels.end() ? "" : found->second)
            << "kind " << kind;
    }
}

TEST_F(EffectKindsTest, AnFxControllersLabelCarriesItsSubKindNumber) {
    struct Case {
        bool header;
        std::uint32_t subKind;
        bool burst;
        int fadeMode; // -1: no sub-kind-4/5 record
        std::uint32_t number;
    };
    // The first three rows share header sub-kind 2 and a burst and differ only in the fade mode,
    // so the change from 5 to 4 to 1 shows the precedence. In none of them does the header's 2
    // come through. The last row has a controller with no parts and gives 0, the number a kind-28
    // modifier without a controller shows too.
    const Case cases[] = {
        {true, 2, true, 1, 5},    // the sub-kind-4/5 record decides first: its second field set
        {true, 2, true, 0, 4},    // ... or not
        {true, 2, true, -1, 1},   // then a sub-kind-1 part
        {true, 6, false, -1, 6},  // then the header's sub-kind
        {false, 0, false, -1, 0}, // nothing
    };
    for (const Case& c : cases) {
        vur::ziz::GameObject& object = Object("plain");
        Components::Modifier& modifier = FxController(object, c.header, c.subKind, c.burst, c.fadeMode);
        EXPECT_EQ(Debug::FxControllerLabelNumber(modifier), c.number);
        EXPECT_EQ(std::string(Debug::ModifierKindName(modifier).c_str()),
                  "FX controller (28, kind " + std::to_string(c.number) + ")");
    }
    // The largest sub-kind still fits the label's 48 bytes.
    vur::ziz::GameObject& object = Object("plain");
    // The ten digits of 4294967295 make the text 35 characters, 36 bytes with its terminator. A
    // longer prefix would eat into the 12 bytes left over.
    const Debug::ModifierLabel label =
        Debug::ModifierKindName(FxController(object, true, 0xFFFFFFFFu, false, -1));
    EXPECT_STREQ(label.c_str(), "FX controller (28, kind 4294967295)");
}

} // namespace
