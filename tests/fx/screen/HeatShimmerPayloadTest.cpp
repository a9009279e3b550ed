// Heat-shimmer visuals read from kind-28 sections as the section reader stores them, and queued as heat
// sources outside the first game.
#include "fx/screen/HeatShimmerPayload.h"

#include "core/AppState.h"
#include "resources/Requests.h"
#include "support/ByteWriter.h"
#include "support/ModifierChainWriter.h"
#include "support/RenderEffectSections.h"
#include "support/ScreenEffectsScope.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/SectionCursor.h"
#include "world/components/framework/SectionReaders.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace Effects = Engine::FX::ScreenEffects;

// A kind-28 modifier of the owner whose section the reader read in the game.
C::Modifier& ReadSelector(vur::ziz::GameObject& owner, int game, const std::vector<std::uint8_t>& bytes) {
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    // Kind and owner are filled in before the call, since CreatePayload is handed nothing but the
    // object and the modifier.
    m->kind = 28;
    m->owner = &owner;
    EXPECT_TRUE(C::CreatePayload(&owner, m));
    C::SectionCursor in(bytes.data(), bytes.data() + bytes.size());
    // The context carries the same end pointer as the cursor, so both agree on where the section
    // stops.
    const C::SectionContext context{true, false, game, &owner, bytes.data() + bytes.size()};
    // This has to be EXPECT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a reference. A failed read is reported and the modifier is still
    // handed back.
    EXPECT_EQ(C::ReadSection(in, *m, context), 0);
    EXPECT_EQ(in.At(), bytes.data() + bytes.size()) << "the section is read whole";
    return *m;
}

TEST(HeatShimmerPayload, TheVisualIsReadAsTheSectionReaderStoresIt) {
    // The numbers 1 to 6 all differ, so a swapped or copied field shows: in the version 21 case
    // the 5 given as height must come back as 4, the width.
    const HeatShimmerFields fields{
        .offset = {1, 2, 3}, .width = 4, .height = 5, .range = 6, .scaleByTransform = true};
    struct Case {
        const char* name;
        int game;
        std::vector<std::uint8_t> section;
        // Empty where the section must still be read to its end but yields no heat-shimmer visual.
        std::optional<Effects::HeatShimmerVisual> expected;
    };
    const Case cases[] = {
        {"version 25", 1, ModifierSections::FxController(25, 0, 2, HeatShimmerPart(25, fields)),
         Effects::HeatShimmerVisual{{1, 2, 3}, 4, 5, 6, 1}},
        {"version 23: no scale flag", 2,
         ModifierSections::FxController(23, 0, 2, HeatShimmerPart(23, fields)),
         Effects::HeatShimmerVisual{{1, 2, 3}, 4, 5, 6, 0}},
        {"version 21: the width is the height, no range", 1,
         ModifierSections::FxController(21, 0, 2, HeatShimmerPart(21, fields)),
         Effects::HeatShimmerVisual{{1, 2, 3}, 4, 4, 0, 0}},
        {"first game", 0, ModifierSections::FxController(25, 0, 2, HeatShimmerPart(25, fields, true)),
         Effects::HeatShimmerVisual{{1, 2, 3}, 4, 4, 0, 0}},
        {"sub-kind 3 replaces record A", 1,
         ModifierSections::FxController(8, 1, 3, ByteWriter().U32(1).U32(2).Take()), std::nullopt},
    };
    for (const Case& c : cases) {
        vur::ziz::GameObject owner;
        const std::optional<Effects::HeatShimmerVisual> visual =
            Effects::HeatShimmerVisualOf(ReadSelector(owner, c.game, c.section));
        // A mismatch ends the whole test, so past this line both optionals are set or both are
        // empty, and testing visual alone is enough before expected is dereferenced.
        ASSERT_EQ(visual.has_value(), c.expected.has_value()) << c.name;
        if (!visual)
            continue;
        const Effects::HeatShimmerVisual& e = *c.expected;
        // Exact comparison works because these small whole numbers have exact float forms.
        EXPECT_EQ(visual->offset.x, e.offset.x) << c.name;
        EXPECT_EQ(visual->offset.y, e.offset.y) << c.name;
        EXPECT_EQ(visual->offset.z, e.offset.z) << c.name;
        EXPECT_EQ(visual->width, e.width) << c.name;
        EXPECT_EQ(visual->height, e.height) << c.name;
        EXPECT_EQ(visual->range, e.range) << c.name;
        EXPECT_EQ(visual->scaleByTransform, e.scaleByTransform) << c.name;
    }
    // Empties the shared requests, so that none raised while reading the sections can reach
    // another test.
    Engine::Resource::Requests::Clear();
}

// Outside the first game the visual queues one source at the object plus its offset; in the first game
// it is still recognised (its drawing stops) but queues nothing; another modifier is not one.
TEST(HeatShimmerPayload, ItIsQueuedOutsideTheFirstGame) {
    for (const int game : {0, 1, 2}) {
        // QueueModifierHeatSource takes no game number, so it depends on the one this scope sets;
        // ReadSelector gets the same number as an argument.
        ScreenEffectsScope effects(game);
        vur::ziz::GameObject owner;
        const HeatShimmerFields fields{.offset = {0, 0, 1}, .width = 2, .height = 3, .range = 50};
        const C::Modifier& heat = ReadSelector(
            owner, game, ModifierSections::FxController(25, 0, 2, HeatShimmerPart(25, fields, game == 0)));
        // This modifier gets a kind but no payload. It must be refused, and the count of 1 below
        // also shows that it queued nothing.
        C::Modifier& other = *C::NewModifier();
        owner.modifiers.push_back(&other);
        other.kind = 32;
        const Engine::Math::Transform::Value identity = Engine::Math::Transform::Value::Identity();
        EXPECT_FALSE(Effects::QueueModifierHeatSource(other, {}, identity, {})) << game;
        EXPECT_TRUE(Effects::QueueModifierHeatSource(heat, {4, 5, 6}, identity, {})) << game;
        // Fatal because slot 0 is read next and holds this modifier's source only if one was
        // queued.
        ASSERT_EQ(Effects::HeatTiming().queued, game == 0 ? 0u : 1u) << game;
        if (game != 0) {
            const Effects::HeatSource& source = Effects::QueuedHeatSources()[0];
            // The object's z of 6 plus the visual's offset of 1; identity and empty flags leave
            // the sizes as they were read.
            EXPECT_EQ(source.position.z, 7.0f);
            EXPECT_EQ(source.width, 2.0f);
            EXPECT_EQ(source.height, 3.0f);
            EXPECT_EQ(source.range, 50.0f);
        }
        Engine::Resource::Requests::Clear();
    }
}

} // namespace
