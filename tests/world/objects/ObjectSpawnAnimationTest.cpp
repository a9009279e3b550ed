/*
 * Spawns copies of animated templates with SpawnObjectFromTemplate and checks which playback state
 * a copy owns and which it shares. A value animation gets its own record and its own channel set;
 * a single animation gets its own track state on the shared set; a slotted animation gets private
 * main-layer states that add no lasting use. The results are read from elapsed times, set
 * reference counts, the list of loaded channel sets and the count of registered track states. The
 * last two outlive a test's objects, so they are compared before and after.
 */
#include "world/objects/ObjectSpawn.h"

#include "animation/channels/ChannelSet.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ValueChannels.h"
#include "animation/tracks/TrackState.h"
#include "resources/GameResourceLoader.h"
#include "support/AnimatedObjectKit.h"
#include "support/ChannelSetWriter.h"
#include "support/ValueAnimationKit.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectDestruction.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using Karnwick::Testing::AnimatedObjectKit;
using Karnwick::Testing::BoneHolding;
using Karnwick::Testing::ChannelSetWriter;
using Karnwick::Testing::Rec;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;

// Compares addresses and never reads through the pointer, so a set that has already been destroyed
// can still be asked about.
bool Listed(const Animation::ChannelSet* set) {
    const auto& sets = Animation::LoadedChannelSets();
    return std::any_of(sets.begin(), sets.end(), [set](const auto& owned) { return owned.get() == set; });
}

// Out of the world's lists, then destroyed, as the game removes an object.
void RemoveAndDestroy(vur::ziz::WorldContainer& world, GameObject& object) {
    world.RemoveObject(&object);
    Engine::World::DestroyObject(&object, 0);
}

// The range is half open: the address just past the last byte is outside, and an empty buffer
// holds nothing.
bool Inside(const Animation::Channel& channel, const std::uint8_t* record) {
    return record >= channel.values.data() && record < channel.values.data() + channel.values.size();
}

// A quarter turn about y over one second (first-game rotations), and a resting channel whose one key is
// linked to the turn's second key.
ChannelSetWriter TurnWithLinkedKey() {
    ChannelSetWriter writer;
    // In x, y, z, w order, 23170 / 32767 is about 0.7071, the sine and cosine of 45 degrees. A
    // quaternion stores half the angle, hence 90 degrees about y.
    writer.Channel(0x0001)
        .Key(60, 0x0080)
        .Record(Rec().RotationI16({0, 0, 0, 32767}))
        .Key(60, 0x0080)
        .Record(Rec().RotationI16({0, 23170, 0, 23170}));
    writer.Channel(0x0010).Key(60, 0x0080 | 0x0020).Link(0, 1);
    return writer;
}

// First-game objects whose animation values record the world update steps.
class SpawnValuesTest : public ::testing::Test {
protected:
    // An active template of the world whose values record plays the set from its first keys.
    GameObject& Template(const ChannelSetWriter& writer) {
        GameObject& object =
            world.Object(Flags::Hierarchy | Flags::Behaviour | Flags::AnimationValues).Enter();
        // An object with active at 0 is passed over by Update, which the tests use to hold the
        // template or one copy still.
        object.state.active = 1;
        object.animation.aiEnabled = 1;
        Animation::ResetValueChannels(&values.GiveRecord(object, writer));
        return object;
    }
    GameObject& Spawn(const GameObject& t) {
        GameObject& copy = *Engine::World::SpawnObjectFromTemplate(loader, world.World(), t, 0, 0, nullptr);
        values.Track(copy);
        return copy;
    }
    void Update(float seconds) { values.Update(world.World(), seconds); }
    static double Seconds(const GameObject& object) {
        const Animation::TrackState& record = *object.animationValues;
        return Animation::TrackState::Elapsed(&record);
    }

    // Members are destroyed in reverse order, so the world declared here goes last, after the
    // values kit and the loader.
    WorldBuilder world{0};
    Engine::Resource::GameResourceLoader loader{nullptr};
    Karnwick::Testing::ValueAnimationKit values;
};

TEST_F(SpawnValuesTest, CopiesOwnTheirValuesRecordsAndPlayThemApart) {
    GameObject& t = Template(TurnWithLinkedKey());
    // The template is moved off zero first, so a copy that restarted its animation would show 0
    // instead of 0.25.
    Update(0.25f);
    ASSERT_NEAR(Seconds(t), 0.25, 1e-6);
    GameObject& a = Spawn(t);
    GameObject& b = Spawn(t);

    for (GameObject* copy : {&a, &b}) {
        const Animation::TrackState* record = copy->animationValues;
        ASSERT_NE(record, nullptr);
        EXPECT_NE(record, t.animationValues);
        EXPECT_NE(record->id, t.animationValues->id);
        EXPECT_NEAR(Seconds(*copy), 0.25, 1e-6) << "the copy starts where the template stands";
        const Animation::ChannelSet* set = record->set;
        ASSERT_NE(set, nullptr);
        // Value animation duplicates the set; the count of 1 below means that this copy's record
        // is its single user.
        EXPECT_NE(set, t.animationValues->set);
        EXPECT_TRUE(Listed(set));
        EXPECT_EQ(set->referenceCount, 1u);
        const Animation::Channel& turn = set->channels[0];
        // The keys hold raw pointers into the values buffer. Copied as they stand they would still
        // point into the template's set and dangle once it is destroyed, so they must be moved
        // over to the copy's buffer.
        EXPECT_TRUE(Inside(turn, turn.keys[1].record));
        // The link must resolve to the same address as key 1 of the copied turn, not to the record
        // in the template's set.
        EXPECT_EQ(set->channels[1].keys[0].record, turn.keys[1].record)
            << "the linked key follows its source";
    }
    EXPECT_NE(a.animationValues->set, b.animationValues->set);

    // Only copy a steps: neither the other copy nor the template moves.
    t.state.active = 0;
    b.state.active = 0;
    Update(0.25f);
    EXPECT_NEAR(Seconds(a), 0.5, 1e-6);
    EXPECT_NEAR(Seconds(b), 0.25, 1e-6);
    EXPECT_NEAR(Seconds(t), 0.25, 1e-6);

    // The template goes with its set, the copies play on; then copy a goes with its set.
    const Animation::ChannelSet* templateSet = t.animationValues->set;
    // Both pointers are saved while the records still exist; afterwards they serve only as
    // addresses for Listed.
    const Animation::ChannelSet* setA = a.animationValues->set;
    RemoveAndDestroy(world.World(), t);
    EXPECT_FALSE(Listed(templateSet));
    b.state.active = 1;
    // Now a goes from 0.5 to 0.75 and b, held back for one step, from 0.25 to 0.5.
    Update(0.25f);
    EXPECT_NEAR(Seconds(a), 0.75, 1e-6);
    EXPECT_NEAR(Seconds(b), 0.5, 1e-6);
    RemoveAndDestroy(world.World(), a);
    EXPECT_FALSE(Listed(setA));
    Update(0.25f);
    EXPECT_NEAR(Seconds(b), 0.75, 1e-6);
    EXPECT_EQ(b.animationValues->set->referenceCount, 1u);
}

TEST_F(SpawnValuesTest, ATemplateWithoutAPlayableRecordGivesTheCopyAnEmptyOneOfItsOwn) {
    struct Case {
        const char* name;
        bool record;
    };
    for (const Case c : {Case{"no record", false}, Case{"a record whose set never loaded", true}}) {
        SCOPED_TRACE(c.name);
        GameObject& t = world.Object(Flags::Hierarchy | Flags::Behaviour | Flags::AnimationValues).Enter();
        values.Track(t);
        if (c.record)
            t.animationValues = Animation::CreateTrackState();
        const std::size_t listed = Animation::LoadedChannelSets().size();
        GameObject& copy = Spawn(t);
        ASSERT_NE(copy.animationValues, nullptr);
        EXPECT_NE(copy.animationValues, t.animationValues);
        const Animation::ChannelSet* set = copy.animationValues->set;
        // The copy still gets a set, with no channels, so code that follows the record to its set
        // finds neither of them null.
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->channels.empty());
        EXPECT_TRUE(Listed(set));
        EXPECT_EQ(set->referenceCount, 1u);
        EXPECT_EQ(set->loader, nullptr);
        RemoveAndDestroy(world.World(), copy);
        EXPECT_EQ(Animation::LoadedChannelSets().size(), listed) << "the set goes with the copy";
    }
}

// A template with one bone whose single animation has played half a second, and its copy.
struct SinglePlay {
    // Later members are initialised from earlier ones, the kit from the world and the channels and
    // the object from the kit, so the declaration order must stay.
    WorldBuilder world;
    AnimatedObjectKit kit{world};
    Animation::ChannelSet& channels = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}, 120));
    GameObject& t = kit.Object(Flags::Hierarchy);

    SinglePlay() {
        kit.UseSkeleton(t, kit.Skeleton(1));
        kit.UseSingleAnimation(t, channels);
        kit.SetUp(t);
        kit.Step(t, 0.5f);
    }
    GameObject& Spawn() {
        return *Engine::World::SpawnObjectFromTemplate(kit.Loader(), world.World(), t, 0, 0, nullptr);
    }
    static double Seconds(const GameObject& object) {
        return Animation::TrackState::Elapsed(object.animation.trackState);
    }
};

TEST(SpawnAnimation, ACopyPlaysOnFromTheTemplatesSingleAnimationAndOutlivesIt) {
    // Both orders are run because either object can be the last user of the shared set.
    for (const bool templateFirst : {true, false}) {
        SCOPED_TRACE(templateFirst ? "template destroyed first" : "copy destroyed first");
        // Counted outside the inner scope, so that the world and the kit are gone again when it is
        // compared.
        const std::size_t states = Animation::RegisteredTrackStateCount();
        {
            SinglePlay s;
            ASSERT_NEAR(SinglePlay::Seconds(s.t), 0.5, 1e-6);
            ASSERT_EQ(s.channels.referenceCount, 1u);
            GameObject& copy = s.Spawn();
            ASSERT_NE(copy.animation.trackState, nullptr);
            EXPECT_NE(copy.animation.trackState, s.t.animation.trackState);
            EXPECT_EQ(copy.animation.trackState->set, &s.channels);
            // In contrast to value animation the set is shared here: the count goes from 1 to 2
            // and only the track state is new.
            EXPECT_EQ(s.channels.referenceCount, 2u) << "the copy's state holds a use of the set";
            EXPECT_NEAR(SinglePlay::Seconds(copy), 0.5, 1e-6);
            EXPECT_TRUE(copy.animation.playback.layerFlags & Animation::LayerFlags::MainActive);

            s.kit.Step(copy, 0.25f);
            EXPECT_NEAR(SinglePlay::Seconds(copy), 0.75, 1e-6);
            EXPECT_NEAR(SinglePlay::Seconds(s.t), 0.5, 1e-6) << "the template's state did not move";

            GameObject& first = templateFirst ? s.t : copy;
            GameObject& second = templateFirst ? copy : s.t;
            RemoveAndDestroy(s.world.World(), first);
            EXPECT_EQ(s.channels.referenceCount, 1u);
            s.kit.Step(second, 0.25f);
            // A surviving copy goes from 0.75 to 1.0; a surviving template, which was not stepped
            // before, goes from 0.5 to 0.75.
            EXPECT_NEAR(SinglePlay::Seconds(second), templateFirst ? 1.0 : 0.75, 1e-6);
            RemoveAndDestroy(s.world.World(), second);
            // Only the address of channels is taken, as the reference no longer has a living set
            // behind it.
            EXPECT_FALSE(Listed(&s.channels)) << "the set is freed with its last user";
        }
        EXPECT_EQ(Animation::RegisteredTrackStateCount(), states);
    }
}

TEST(SpawnAnimation, ACopyOfASlottedTemplatePlaysPrivateMainLayerStatesThatHoldNoUse) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::size_t states;
    };
    const Case cases[] = {{"one track", 0, 1}, {"a group of eight", Flags::LayeredTracks, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t states = Animation::RegisteredTrackStateCount();
        {
            WorldBuilder world;
            AnimatedObjectKit kit(world);
            Animation::ChannelSet& channels = kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}, 120));
            GameObject& t = kit.Object(Flags::Hierarchy | c.flags);
            kit.UseSkeleton(t, kit.Skeleton(1));
            kit.SetUp(t);
            // Playing from a set of slots, rather than through UseSingleAnimation, puts the states
            // in mainLayer and the lasting use of the channels in the slots.
            kit.Play(t, kit.Set({&channels}));
            kit.Step(t, 0.5f);
            const Animation::TrackGroup& from = t.animation.playback.mainLayer;
            ASSERT_EQ(from.Count(), c.states);
            const std::uint32_t uses = channels.referenceCount;

            GameObject& copy =
                *Engine::World::SpawnObjectFromTemplate(kit.Loader(), world.World(), t, 0, 0, nullptr);
            const Animation::TrackGroup& layer = copy.animation.playback.mainLayer;
            EXPECT_EQ(layer.Count(), c.states);
            for (std::size_t i = 0; i < c.states; ++i) {
                ASSERT_NE(layer.states[i], nullptr);
                EXPECT_NE(layer.states[i], from.states[i]);
                EXPECT_EQ(layer.states[i]->set, from.states[i]->set);
            }
            EXPECT_EQ(copy.animation.trackState, nullptr);
            RemoveAndDestroy(world.World(), copy);
            // One use too few given back would keep the set loaded, one too many could free it
            // while the slots still need it.
            EXPECT_EQ(channels.referenceCount, uses) << "the slots hold the sets; the copy gave back its use";
            EXPECT_TRUE(Listed(&channels));
            EXPECT_NEAR(Animation::TrackState::Elapsed(from.states[0]), 0.5, 1e-6);
        }
        EXPECT_EQ(Animation::RegisteredTrackStateCount(), states);
    }
}

} // namespace
