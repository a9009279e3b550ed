// The kind-11 effect shape: its section in every version read through the modifier framework, sections
// cut short, and the noise table that every creation or copy refills.
#include "fx/EffectShape.h"
#include "core/AppState.h"
#include "core/Random.h"
#include "support/EffectShapeKit.h"
#include "support/ParticleKit.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace Shape = Engine::FX::EffectShape;

// Every section field away from its default.
Shape::Parameters EveryField() {
    // The values differ between neighbouring fields, so a read that is off by one field shows up
    // as a mismatch.
    Shape::Parameters p;
    p.billboardSize = 0.25f;
    p.billboardAspect = 2.0f;
    p.shellOffset = 0.5f;
    p.maxEdgeLength = 0.75f;
    p.maxLevel = 5;
    p.partMask = 0x0000000Du;
    p.jitter = 0.125f;
    // Slots run from 1 to 4 and sizes from 1.5 to 4.5, which makes swapped groups visible.
    for (int i = 0; i < 4; ++i)
        p.groups[i] = {static_cast<std::uint32_t>(i + 1), 1.5f + static_cast<float>(i), 0.25f, 3.0f};
    p.fadeScale = 0.7f;
    p.mode = 0;
    p.unscale = 1;
    p.viewOffset = -2.0f;
    p.materialFadeNear = 0.2f;
    p.materialFadeFar = 0.9f;
    p.pathMode = 1;
    p.waveAmplitude = 0.3f;
    p.wavePhase = 1.25f;
    p.waveFrequency = 4.0f;
    p.pathNetworkKey = 0x0C000042u;
    return p;
}

// The section fields compared (run-time and stepping state apart).
void ExpectSectionFields(const Shape::Parameters& got, const Shape::Parameters& want, const char* name) {
    // Exact comparison is right for the floats: they are carried as bytes and never computed with.
    EXPECT_EQ(got.billboardSize, want.billboardSize) << name;
    EXPECT_EQ(got.billboardAspect, want.billboardAspect) << name;
    EXPECT_EQ(got.shellOffset, want.shellOffset) << name;
    EXPECT_EQ(got.maxEdgeLength, want.maxEdgeLength) << name;
    EXPECT_EQ(got.maxLevel, want.maxLevel) << name;
    EXPECT_EQ(got.partMask, want.partMask) << name;
    EXPECT_EQ(got.jitter, want.jitter) << name;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.groups[i].materialSlot, want.groups[i].materialSlot) << name << " group " << i;
        EXPECT_EQ(got.groups[i].size, want.groups[i].size) << name << " group " << i;
        EXPECT_EQ(got.groups[i].shrink, want.groups[i].shrink) << name << " group " << i;
        EXPECT_EQ(got.groups[i].aspect, want.groups[i].aspect) << name << " group " << i;
    }
    EXPECT_EQ(got.fadeScale, want.fadeScale) << name;
    EXPECT_EQ(got.mode, want.mode) << name;
    EXPECT_EQ(got.unscale, want.unscale) << name;
    EXPECT_EQ(got.viewOffset, want.viewOffset) << name;
    EXPECT_EQ(got.materialFadeNear, want.materialFadeNear) << name;
    EXPECT_EQ(got.materialFadeFar, want.materialFadeFar) << name;
    EXPECT_EQ(got.pathMode, want.pathMode) << name;
    EXPECT_EQ(got.waveAmplitude, want.waveAmplitude) << name;
    EXPECT_EQ(got.wavePhase, want.wavePhase) << name;
    EXPECT_EQ(got.waveFrequency, want.waveFrequency) << name;
    EXPECT_EQ(got.pathNetworkKey, want.pathNetworkKey) << name;
}

class EffectShapeSection : public ::testing::Test {
protected:
    void SetUp() override {
        // Kind 11 gets a payload only with game index 0. The old index is put back in TearDown
        // because the setting is global and one test changes it.
        savedGame_ = Engine::Core::App().gameIndex;
        Engine::Core::App().gameIndex = 0;
    }
    void TearDown() override { Engine::Core::App().gameIndex = savedGame_; }

    // Links the modifier into its owner before creating the payload. Null means that no payload
    // was created; the modifier stays in the owner's list even then.
    C::Modifier* Make(vur::ziz::GameObject& owner) {
        C::Modifier* m = C::NewModifier();
        owner.modifiers.push_back(m);
        m->kind = 11;
        m->owner = &owner;
        return C::CreatePayload(&owner, m) ? m : nullptr;
    }

    // The framework's result and the bytes consumed.
    std::pair<int, std::size_t> Read(C::Modifier& m, const std::vector<std::uint8_t>& bytes) {
        C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
        // The context carries the same end as the cursor, so a section that is cut short meets the
        // end of the buffer in both.
        C::SectionContext context{true, false, 0, m.owner, bytes.data() + bytes.size()};
        // The result is 0 for a complete section and -1 for one that fails.
        const int result = C::ReadSection(in, m, context);
        return {result, static_cast<std::size_t>(in.At() - bytes.data())};
    }

    NoiseTableScope noise_;
    RandomStateScope seed_{777};

private:
    int savedGame_ = 0;
};

TEST_F(EffectShapeSection, EachVersionReadsItsFieldsAndDefaultsTheRest) {
    const Shape::Parameters all = EveryField();
    Shape::Parameters defaults;
    Shape::SetDefaults(defaults);
    // Builds the expectation for a version by laying its fields over the defaults, each version
    // adding to the ones before. Versions 4 and 10 have no step here: their sections grow, by 32
    // and 12 bytes, but no compared field changes with them.
    auto upTo = [&](std::uint32_t version) {
        Shape::Parameters p = defaults;
        p.billboardSize = all.billboardSize;
        p.billboardAspect = all.billboardAspect;
        if (version >= 1) {
            p.shellOffset = all.shellOffset;
            p.maxEdgeLength = all.maxEdgeLength;
            p.maxLevel = all.maxLevel;
        }
        if (version >= 2)
            p.partMask = all.partMask;
        if (version >= 3)
            p.jitter = all.jitter;
        // Before version 5 the groups keep their defaults, even for version 4. The four groups are
        // plain values, so a byte copy is enough.
        if (version >= 5)
            std::memcpy(p.groups, all.groups, sizeof p.groups);
        if (version >= 6)
            p.fadeScale = all.fadeScale;
        if (version >= 7) {
            p.mode = all.mode;
            p.unscale = all.unscale;
        }
        if (version >= 8)
            p.viewOffset = all.viewOffset;
        if (version >= 9) {
            p.materialFadeNear = all.materialFadeNear;
            p.materialFadeFar = all.materialFadeFar;
            p.pathMode = all.pathMode;
            p.waveAmplitude = all.waveAmplitude;
            p.wavePhase = all.wavePhase;
            p.waveFrequency = all.waveFrequency;
            p.pathNetworkKey = all.pathNetworkKey;
        }
        return p;
    };
    // The sizes grow with the fields: version 5 adds four groups of four words, 72 + 64 = 136, and
    // version 9 adds seven words, 148 + 28 = 176. Version 7 adds mode and unscale in a single
    // word.
    const struct Case {
        std::uint32_t version;
        std::size_t size;
    } cases[] = {{0, 20},  {1, 32},  {2, 36},  {3, 40},  {4, 72},  {5, 136},
                 {6, 140}, {7, 144}, {8, 148}, {9, 176}, {10, 188}};
    for (const Case& c : cases) {
        const std::string name = "version " + std::to_string(c.version);
        vur::ziz::GameObject owner;
        C::Modifier* m = Make(owner);
        ASSERT_NE(m, nullptr);
        auto* p = C::PayloadAs<Shape::Parameters>(*m);
        // Run-time lists are emptied by a read; the stepping state stays the effects pass's.
        p->pathPoints.emplace(3, Engine::Math::Vec3{1, 2, 3});
        p->pathDirections.resize(2);
        // These get values other than their defaults, so that the checks after the read can tell a
        // cleared field from a kept one.
        p->runValue = 9;
        p->runWord = 1;
        p->rate = 2.5f;
        p->phase = 4.0f;
        p->active = 1;
        const std::vector<std::uint8_t> bytes = ModifierSections::EffectShape(all, c.version, 0xFFFFFFFFu, 5);
        ASSERT_EQ(bytes.size(), c.size) << name;
        // The consumed size matters as much as the result, since whatever follows a section in a
        // chain starts where the cursor stops.
        ASSERT_EQ(Read(*m, bytes), std::make_pair(0, c.size)) << name;
        ExpectSectionFields(*p, upTo(c.version), name.c_str());
        EXPECT_FALSE(p->pathPoints.has_value()) << name;
        EXPECT_TRUE(p->pathDirections.empty()) << name;
        EXPECT_EQ(p->runValue, 0u) << name;
        EXPECT_EQ(p->runWord, 0u) << name;
        EXPECT_EQ(p->rate, 2.5f) << name;
        EXPECT_EQ(p->phase, 4.0f) << name;
        EXPECT_EQ(p->active, 1) << name;
    }
}

TEST_F(EffectShapeSection, ASectionCutShortFailsAndKeepsThePayload) {
    vur::ziz::GameObject owner;
    C::Modifier* m = Make(owner);
    ASSERT_NE(m, nullptr);
    auto* p = C::PayloadAs<Shape::Parameters>(*m);
    Shape::Parameters first = EveryField();
    first.maxLevel = 7;
    ASSERT_EQ(Read(*m, ModifierSections::EffectShape(first, 10)).first, 0);
    p->pathPoints.emplace(2);
    // The cut sections carry other values than the first read. A reader that stored fields as it
    // went would leave some of them in the payload and fail the comparison after the loop.
    const std::vector<std::uint8_t> whole = ModifierSections::EffectShape(Shape::Parameters{}, 10);
    // Runs over each length from no bytes up to one short of the whole section, so a cut inside a
    // field is covered as well as one between fields.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Read(*m, cut).first, -1) << size << " bytes";
    }
    ExpectSectionFields(*p, first, "after the cut sections");
    EXPECT_TRUE(p->pathPoints.has_value()) << "the run-time list survives a failed read";
}

TEST_F(EffectShapeSection, CreationAndCopiesRefillTheWholeNoiseTableFromTheRandomState) {
    // Has to be read before Make, because creating the payload advances the shared state. The test
    // then steps its own copy along the same sequence.
    std::uint32_t x = Engine::Core::RandomState();
    vur::ziz::GameObject source;
    C::Modifier* m = Make(source);
    ASSERT_NE(m, nullptr);
    Shape::Parameters defaults;
    Shape::SetDefaults(defaults);
    ExpectSectionFields(*C::PayloadAs<Shape::Parameters>(*m), defaults, "created");
    for (std::size_t i = 0; i < Shape::NoiseCount; ++i) {
        x = Engine::Core::AdvanceRandom(x);
        // Bits 16 to 23 of the state give a byte, mapped to the range from -0.5 up to but not
        // including 0.5: 0 gives -0.5, 128 gives 0 and 255 gives 0.49609375.
        ASSERT_EQ(Shape::NoiseTable[i], static_cast<float>((x >> 16) & 0xFF) / 256.0f - 0.5f) << i;
    }
    // Equal states show that creation drew once for each entry and no more; an extra draw would
    // shift every later random value.
    EXPECT_EQ(Engine::Core::RandomState(), x) << "256 draws";

    auto* p = C::PayloadAs<Shape::Parameters>(*m);
    // Fills the source with values other than the defaults, so a copy that was merely created anew
    // would be noticed.
    ASSERT_EQ(Read(*m, ModifierSections::EffectShape(EveryField(), 9)).first, 0);
    p->pathPoints.emplace(1);
    // This must be a copy by value: a reference would follow the refill and show no change.
    const auto before = Shape::NoiseTable;
    vur::ziz::GameObject spawned;
    C::CopyModifiers(&spawned, &source, 0.0f);
    ASSERT_EQ(spawned.modifiers.size(), 1u);
    const auto* copy = C::PayloadAs<Shape::Parameters>(*spawned.modifiers[0]);
    ASSERT_NE(copy, nullptr);
    // The spawned object needs a payload of its own; a shared one would let either object change
    // the other's shape.
    EXPECT_NE(copy, p);
    ExpectSectionFields(*copy, EveryField(), "copied");
    EXPECT_TRUE(copy->pathPoints.has_value());
    std::size_t changed = 0;
    // An entry has only 256 possible values, so about one in 256 may be drawn again unchanged. The
    // bound of 200 leaves room for such repeats and still rules out a partial refill of up to 200
    // entries.
    for (std::size_t i = 0; i < Shape::NoiseCount; ++i)
        changed += Shape::NoiseTable[i] != before[i] ? 1u : 0u;
    EXPECT_GT(changed, 200u) << "the copy refilled the table";

    // TearDown restores the index, so the change does not reach the next test.
    Engine::Core::App().gameIndex = 1;
    vur::ziz::GameObject later;
    EXPECT_EQ(Make(later), nullptr) << "kind 11 belongs to the first game";
}

} // namespace
