// The model-instance payload: resizing, the copies for spawned objects, the blend of recorded lists, the
// identities renderers hold, the list the renderers draw, and rewind snapshots played back through the
// event keys.
#include "world/components/modelinstances/ModelInstances.h"
#include "animation/SteppingFixture.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/EventKeys.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "resources/Handles.h"
#include "support/ByteWriter.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/modelinstances/CollectModelInstances.h"
#include "world/components/payloads/Payloads.h"
#include "world/components/payloads/RewindPayloads.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/ValueRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

using namespace Karnwick::Testing;
namespace MI = Engine::World::ModelInstances;
namespace C = Engine::World::Components;
namespace Refs = Engine::Resource::References;

// Builds an entry turned by the angle about z, with the translation in row 3 of the matrix. A
// quarter turn makes m[0][1] 1 and m[0][0] about 0. The flags are written by hand: the second is 1
// for an angle other than 0, so an unturned entry starts without the rotation flag, which the
// blend test relies on.
MI::Entry Placed(float x, float y, float z, std::int32_t slot, bool enabled, float angle = 0.0f) {
    MI::Entry entry;
    Engine::Math::Transform::Value value = Engine::Math::Transform::Value::Identity();
    value.m[0][0] = std::cos(angle);
    value.m[0][1] = std::sin(angle);
    value.m[1][0] = -std::sin(angle);
    value.m[1][1] = std::cos(angle);
    value.m[3][0] = x;
    value.m[3][1] = y;
    value.m[3][2] = z;
    entry.SetTransform(value);
    entry.flags = {1, angle != 0.0f ? std::uint8_t{1} : std::uint8_t{0}, 0};
    entry.modelSlot = slot;
    entry.enabled = enabled ? 1 : 0;
    return entry;
}

// An object of the world with a kind-31 modifier; its State.
struct Owner {
    // The object is a plain pointer into the test's world, so an Owner must not be used after that
    // world is destroyed. The state member is a share of the payload's own State, so a test that
    // edits it edits what the modifier uses.
    vur::ziz::GameObject* object = nullptr;
    C::Modifier* modifier = nullptr;
    std::shared_ptr<MI::State> state;
};

// Kind and owner are filled in and the modifier is put on the object's list before CreatePayload
// runs, and StateOf then finds the new State through the object. The check is an EXPECT because
// gtest's ASSERT macros cannot be used in a function that returns a value.
Owner MakeOwner(WorldBuilder& world) {
    Owner owner;
    owner.object = &world.Object(vur::ziz::ObjectFlags::Behaviour).Enter().Get();
    // The collecting test shows that an object with this byte at 0 draws no instances, so the
    // helper sets it for all its callers.
    owner.object->animation.aiEnabled = 1;
    owner.modifier = C::NewModifier();
    owner.modifier->kind = MI::Kind;
    owner.modifier->owner = owner.object;
    owner.object->modifiers.push_back(owner.modifier);
    EXPECT_TRUE(C::CreatePayload(owner.object, owner.modifier));
    owner.state = MI::StateOf(*owner.object);
    return owner;
}

class ModelInstancesTest : public ::testing::Test {
protected:
    // The handle table's top index drops only when its own slot is freed, so an earlier test can leave it
    // raised over free slots: start from an empty table to see the model handles go.
    void SetUp() override { Refs::ResetAll(); }
    // Runs after the test body, when the States and Owners held in its locals are already gone.
    // Destroying the world here drops the remaining shares, so a top index other than -1 means
    // that some handle outlived its State.
    void TearDown() override {
        built.reset();
        EXPECT_EQ(Refs::TopIndex(), -1) << "every model handle went with its State";
    }

    // An optional lets TearDown destroy the world before it looks at the handle table; a plain
    // member would live until the fixture's destructor, after that check. The reference below must
    // stay declared after it, because members are initialised in declaration order, and it dangles
    // once the optional is reset.
    std::optional<WorldBuilder> built{std::in_place, 0};
    WorldBuilder& world = *built;
};

// Shrinking and growing again must not bring old entries back. The list goes from 2 entries to 1
// and then to 3, so index 1, which held the entry at (5, 6, 7) with slot 2, has to read as zero
// afterwards.
TEST_F(ModelInstancesTest, CreationGivesAnEmptyActiveListAndResizeZeroesNewEntries) {
    Owner owner = MakeOwner(world);
    ASSERT_NE(owner.state, nullptr);
    EXPECT_EQ(owner.modifier->flags, C::ModifierActive);
    EXPECT_TRUE(owner.state->instances.empty());
    for (const auto& model : owner.state->models)
        EXPECT_EQ(model, nullptr);

    owner.state->instances = {Placed(1, 2, 3, 4, true), Placed(5, 6, 7, 2, true)};
    owner.state->Resize(1);
    ASSERT_EQ(owner.state->instances.size(), 1u);
    EXPECT_FLOAT_EQ(owner.state->instances[0].transform[3][0], 1.0f);
    owner.state->Resize(3);
    ASSERT_EQ(owner.state->instances.size(), 3u);
    const MI::Entry zero{};
    // Compares the whole entry by its bytes, so a leftover in the matrix or the flags is caught as
    // well as one in the named fields.
    EXPECT_EQ(std::memcmp(&owner.state->instances[1], &zero, sizeof(MI::Entry)), 0);
    EXPECT_EQ(owner.state->instances[2].modelSlot, 0);
    EXPECT_EQ(owner.state->instances[2].enabled, 0);
    EXPECT_EQ(owner.state->CopyEntries().size(), 3u);
}

// The number of entries is copied in each of the three games, but with game index 0 the copy's
// entries are zeroed, while with 1 and 2 they carry the source's placement, slot and enabled byte.
// The models are shared handles in all three.
TEST_F(ModelInstancesTest, ASpawnedCopySharesTheModelsAndTakesEntriesOnlyInTheLaterGames) {
    vur::ziz::GameObject& model = world.Object().Enter().Get();
    for (int game : {0, 1, 2}) {
        // The kind is made only in the first game; a later game's copy is made from such a template.
        Engine::Core::App().gameIndex = 0;
        Owner source = MakeOwner(world);
        source.state->models[2] = Refs::AcquireByObject(&model);
        source.state->instances = {Placed(1, 2, 3, 2, true), Placed(4, 5, 6, 1, false)};
        // Clearing the flags tells the two outcomes apart: an active copy in the first game cannot
        // have got its flag from the template, and a copy with 0 in the later games shows that the
        // template's value was taken.
        source.modifier->flags = 0;
        // The switch has to come after MakeOwner and before CopyModifiers, since the game index in
        // force during the copy decides what is carried over.
        Engine::Core::App().gameIndex = game;
        vur::ziz::GameObject& copy = world.Object(vur::ziz::ObjectFlags::Behaviour).Enter().Get();
        C::CopyModifiers(&copy, source.object, 0.0f);
        ASSERT_EQ(copy.modifiers.size(), 1u) << game;
        EXPECT_EQ(copy.modifiers[0]->flags, game == 0 ? C::ModifierActive : 0u)
            << game << ": the template's later";
        const std::shared_ptr<MI::State> copied = MI::StateOf(copy);
        ASSERT_NE(copied, nullptr);
        ASSERT_NE(copied, source.state) << "a State of its own";
        EXPECT_EQ(copied->models[2], source.state->models[2]) << "the same handle, shared";
        EXPECT_EQ(copied->Model(2), &model);
        ASSERT_EQ(copied->instances.size(), 2u) << game;
        if (game == 0) {
            EXPECT_EQ(copied->instances[0].enabled, 0);
            EXPECT_FLOAT_EQ(copied->instances[0].transform[3][0], 0.0f);
        } else {
            EXPECT_EQ(copied->instances[0].enabled, 1);
            EXPECT_FLOAT_EQ(copied->instances[1].transform[3][2], 6.0f);
            EXPECT_EQ(copied->instances[1].modelSlot, 1);
        }
    }
}

// The from list decides the number of entries, their slots and their enabled bytes; the to list
// only pulls the placement. Here from has 2 entries and to has 1, so one entry is blended with a
// partner and the other without.
TEST_F(ModelInstancesTest, BlendTakesTheFromListsShapeAndInterpolatesItsPlacement) {
    MI::State state;
    // Five entries that resemble neither list make leftovers visible: the size has to fall to 2,
    // and a 9 or a slot 4 in the result would come from here.
    state.instances.assign(5, Placed(9, 9, 9, 4, true));
    const float quarter = static_cast<float>(M_PI / 2);
    const std::vector<MI::Entry> from = {Placed(0, 0, 0, 1, true), Placed(2, 4, 6, 3, false)};
    const std::vector<MI::Entry> to = {Placed(10, 20, -10, 2, false, quarter)};
    state.Blend(from, &to, 0.5f);
    ASSERT_EQ(state.instances.size(), 2u) << "resized to the from list";

    const MI::Entry& first = state.instances[0];
    // Each coordinate moves half the way: 0 to 10 gives 5, 0 to 20 gives 10 and 0 to -10 gives -5.
    EXPECT_FLOAT_EQ(first.transform[3][0], 5.0f);
    EXPECT_FLOAT_EQ(first.transform[3][1], 10.0f);
    EXPECT_FLOAT_EQ(first.transform[3][2], -5.0f);
    // The turn itself is halved, to 45 degrees, which gives about 0.707. Averaging the matrix
    // elements 1 and 0 would give 0.5 and a matrix that is no longer a rotation.
    EXPECT_NEAR(first.transform[0][0], std::cos(quarter / 2), 1e-5f) << "half the turn";
    EXPECT_NEAR(first.transform[0][1], std::sin(quarter / 2), 1e-5f);
    EXPECT_EQ(first.modelSlot, 1) << "slot and enabled come from the from entry";
    EXPECT_EQ(first.enabled, 1);
    EXPECT_EQ(first.flags.hasRotation, 1);
    EXPECT_EQ(first.flags.hasScale, 0);

    // No to entry: the translation goes towards zero, the rotation stays.
    const MI::Entry& second = state.instances[1];
    // With weight 0.5 the missing partner leaves half of (2, 4, 6), which is (1, 2, 3).
    EXPECT_FLOAT_EQ(second.transform[3][0], 1.0f);
    EXPECT_FLOAT_EQ(second.transform[3][2], 3.0f);
    EXPECT_FLOAT_EQ(second.transform[0][0], 1.0f);
    EXPECT_EQ(second.modelSlot, 3);
    EXPECT_EQ(second.enabled, 0);
    // The from entry had no rotation flag and no to entry supplies one, so the flag is set by the
    // blend itself.
    EXPECT_EQ(second.flags.hasRotation, 1);

    // Weight 0 gives the from entries back; an empty from list empties the State.
    state.Blend(from, &to, 0.0f);
    EXPECT_FLOAT_EQ(state.instances[0].transform[3][1], 0.0f);
    EXPECT_NEAR(state.instances[0].transform[0][0], 1.0f, 1e-6f);
    // The to list still has an entry here, which shows that it cannot add to the result.
    state.Blend({}, &to, 0.5f);
    EXPECT_TRUE(state.instances.empty());
}

// An identity is a State, an index into its list and a model slot. It resolves when the State is
// alive, the index is in range, the instance is enabled and still shows that slot, and the slot
// holds the model object asked about. The rows break these conditions in turn.
TEST_F(ModelInstancesTest, AnIdentityResolvesOnlyWhileItsInstanceStillShowsTheModel) {
    vur::ziz::GameObject& model = world.Object().Enter().Get();
    vur::ziz::GameObject& other = world.Object().Enter().Get();
    auto state = std::make_shared<MI::State>();
    state->models[1] = Refs::AcquireByObject(&model);
    state->models[4] = Refs::AcquireByObject(&other);
    // Instance 0 is the good one, 1 is disabled, 2 shows the other model through slot 4, and 3
    // names slot 7, for which there is no model.
    state->instances = {Placed(0, 0, 0, 1, true), Placed(0, 0, 0, 1, false), Placed(0, 0, 0, 4, true),
                        Placed(0, 0, 0, 7, true)};
    struct Case {
        const char* name;
        std::uint64_t index;
        std::int32_t slot;
        const vur::ziz::GameObject* model;
        bool resolves;
    };
    const Case cases[] = {
        {"live and enabled", 0, 1, &model, true},
        {"another model object", 0, 1, &other, false},
        {"the identity names another slot", 0, 4, &model, false},
        {"disabled", 1, 1, &model, false},
        {"the instance shows another slot", 2, 1, &model, false},
        {"its own slot and model", 2, 4, &other, true},
        {"a slot outside 0 to 4", 3, 7, nullptr, false},
        {"past the end", 4, 1, &model, false},
        {"an empty slot", 0, 1, nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MI::ResolveInstanceHandle({state, c.index, c.slot}, c.model), c.resolves) << c.name;

    const MI::Identity held{state, 0, 1};
    // The slot is changed under an identity that already exists and then put back. The answer
    // follows both changes, so it is worked out from the instance at the time of asking and not
    // stored when the identity is made.
    state->instances[0].modelSlot = 4;
    EXPECT_FALSE(MI::ResolveInstanceHandle(held, &model)) << "the instance now shows another slot";
    state->instances[0].modelSlot = 1;
    EXPECT_TRUE(MI::ResolveInstanceHandle(held, &model));
    // The identity does not keep the State alive. This was the last owning share, so the instance
    // can no longer be reached although the model object still exists.
    state.reset();
    EXPECT_FALSE(MI::ResolveInstanceHandle(held, &model)) << "the State was released";
}

// Of the five instances, 0 and 3 are drawn. Number 1 is disabled, 2 belongs to the hidden model
// and 4 has slot -1, which names no model.
TEST_F(ModelInstancesTest, TheDrawnListHoldsEnabledInstancesOfShownModelsInTheFirstGameOnly) {
    Owner owner = MakeOwner(world);
    vur::ziz::GameObject& shown = world.Object().Enter().Get();
    vur::ziz::GameObject& hidden = world.Object().Enter().Get();
    hidden.state.hidden = 1;
    owner.state->models[0] = Refs::AcquireByObject(&shown);
    owner.state->models[3] = Refs::AcquireByObject(&hidden);
    owner.state->instances = {Placed(0, 0, 0, 0, true), Placed(1, 0, 0, 0, false), Placed(2, 0, 0, 3, true),
                              Placed(3, 0, 0, 0, true), Placed(4, 0, 0, -1, true)};

    Engine::World::DrawnModelInstances drawn = Engine::World::CollectModelInstances(*owner.object);
    ASSERT_EQ(drawn.state, owner.state);
    EXPECT_EQ(drawn.slots[0].model, &shown);
    // The numbers are positions in the State's own list, so they keep their gaps: the second drawn
    // instance is 3, not 1.
    EXPECT_EQ(drawn.slots[0].instances, (std::vector<std::uint64_t>{0, 3}));
    EXPECT_EQ(drawn.slots[3].model, nullptr) << "a hidden model is not drawn";
    EXPECT_TRUE(drawn.slots[3].instances.empty());
    // Asks for slot 0 and the second place in its drawn list, which leads to State index 3. Taking
    // the 1 as a State index would reach the disabled instance, and the identity would not
    // resolve.
    EXPECT_TRUE(MI::ResolveInstanceHandle(drawn.IdentityOf(0, 1), &shown));

    struct Case {
        const char* name;
        int game;
        std::uint32_t flags;
        std::uint8_t initialised;
    };
    // Each row departs from the working set-up above in one respect, so an empty result can be put
    // down to that condition alone.
    const Case nothing[] = {
        {"the second game", 1, C::ModifierActive, 1},
        {"not active", 0, 0, 1},
        {"suspended", 0, C::ModifierActive | C::ModifierSuspended, 1},
        {"held", 0, C::ModifierActive | C::ModifierHeld, 1},
        {"not initialised", 0, C::ModifierActive, 0},
    };
    // All three settings are written on each turn, so no row inherits anything from the one
    // before.
    for (const Case& c : nothing) {
        Engine::Core::App().gameIndex = c.game;
        owner.modifier->flags = c.flags;
        owner.object->animation.aiEnabled = c.initialised;
        const Engine::World::DrawnModelInstances none = Engine::World::CollectModelInstances(*owner.object);
        EXPECT_EQ(none.state, nullptr) << c.name;
        EXPECT_TRUE(none.slots[0].instances.empty()) << c.name;
    }
}

// Rewind: a snapshot of the list, played back by event keys of sub-kind 16.
class ModelInstanceRewindTest : public AnimationSteppingTest {
protected:
    WorldBuilder world{0};
    Owner owner = MakeOwner(world);
    Engine::Animation::ChannelSet set;
    std::vector<std::vector<std::uint8_t>> records;
};

// Follows a list from capture to playback: CaptureSnapshot copies it, CaptureObject stores such a
// copy in a value record, and ApplyEventKey blends the snapshots of a key and its successor back
// into the owner's State.
TEST_F(ModelInstanceRewindTest, EventKeysBlendTheRecordedListsIntoThePayload) {
    using Engine::Animation::KeyRecord;
    owner.state->instances = {Placed(0, 0, 0, 1, true)};
    std::shared_ptr<void> first;
    ASSERT_TRUE(MI::CaptureSnapshot(*owner.object, first));
    owner.state->instances = {Placed(8, 0, 0, 2, false), Placed(1, 1, 1, 0, true)};
    std::shared_ptr<void> second;
    ASSERT_TRUE(MI::CaptureSnapshot(*owner.object, second));
    EXPECT_EQ(static_cast<MI::Snapshot*>(first.get())->entries.size(), 1u) << "a copy, not a view";
    // An object without the modifier has nothing to capture: the call reports false and leaves the
    // output pointer null.
    vur::ziz::GameObject& bare = world.Object().Enter().Get();
    std::shared_ptr<void> none;
    EXPECT_FALSE(MI::CaptureSnapshot(bare, none));
    EXPECT_EQ(none, nullptr);

    // The recorder's capture of kind 16 fills the key's recorded-vector part, reusing it on the next key.
    namespace R = Engine::World::Rewind;
    R::ValueRecord recorded;
    R::SnapshotEntry entry;
    ASSERT_TRUE(R::CaptureObject(recorded, entry, 16, owner.object, nullptr, 0.0f));
    // Kept as a raw pointer on purpose of ownership: it adds no share, so the record stays the
    // sole holder and the next capture may write into the same snapshot.
    const void* part = recorded.Part(KeyRecord::RecordedVectorPart).get();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(static_cast<const MI::Snapshot*>(part)->entries.size(), 2u);
    owner.state->Resize(5);
    ASSERT_TRUE(R::CaptureObject(recorded, entry, 16, owner.object, nullptr, 0.0f));
    EXPECT_EQ(recorded.Part(KeyRecord::RecordedVectorPart).get(), part) << "its own snapshot is reused";
    EXPECT_EQ(static_cast<const MI::Snapshot*>(part)->entries.size(), 5u);
    // A snapshot that an older key shares stays as it was recorded.
    const std::shared_ptr<void> older = recorded.Part(KeyRecord::RecordedVectorPart);
    owner.state->Resize(2);
    ASSERT_TRUE(R::CaptureObject(recorded, entry, 16, owner.object, nullptr, 0.0f));
    EXPECT_NE(recorded.Part(KeyRecord::RecordedVectorPart), older);
    EXPECT_EQ(static_cast<const MI::Snapshot*>(older.get())->entries.size(), 5u);
    EXPECT_EQ(
        static_cast<const MI::Snapshot*>(recorded.Part(KeyRecord::RecordedVectorPart).get())->entries.size(),
        2u);
    EXPECT_FALSE(R::CaptureObject(recorded, entry, 16, &bare, nullptr, 0.0f));

    // Two keys of 60 frames holding the snapshots; the owner's time-scale byte lets them play.
    records = {Karnwick::Testing::ByteWriter().U16(4).U16(16).Take(),
               Karnwick::Testing::ByteWriter().U16(4).U16(16).Take()};
    set.channels.resize(1);
    Engine::Animation::Channel& channel = set.channels[0];
    channel.keys.resize(2);
    channel.keyCount = 2;
    for (std::size_t i = 0; i < 2; ++i) {
        channel.keys[i].duration = 60;
        channel.keys[i].flags = 0x1000;
        // The key does not own these bytes. The records vector must not be changed or resized
        // while the channel is in use.
        channel.keys[i].record = records[i].data();
        channel.keys[i].recordLength = records[i].size();
    }
    // The keys hold the two snapshots taken at the start, with 1 and 2 entries, and not the ones
    // from the value record. The differing sizes show which key's list was applied.
    channel.keys[0].Snapshot().shared[KeyRecord::RecordedVectorPart] = first;
    channel.keys[1].Snapshot().shared[KeyRecord::RecordedVectorPart] = second;
    channel.flags = 0x0001;
    Engine::Animation::TrackState& track = State(set);
    MakeCurrent(track, 0);
    Engine::Animation::Context().animatedObject = Engine::Animation::Context().currentObject = owner.object;
    Engine::Animation::ChannelState& state = track.channelStates[0];
    ASSERT_EQ(Engine::Animation::EventSubKind(channel.keys[0]), 16u);

    owner.object->timeScaleOn = 0;
    state.time = 0.25;
    Engine::Animation::ApplyEventKey(channel.keys[0], state);
    // The list still has the 2 entries left by the last Resize. Had the first key been applied,
    // there would be 1.
    EXPECT_EQ(owner.state->instances.size(), 2u) << "nothing without the time-scale byte";

    owner.object->timeScaleOn = 1;
    Engine::Animation::ApplyEventKey(channel.keys[0], state);
    ASSERT_EQ(owner.state->instances.size(), 1u);
    // A quarter of the way from x 0 in the first snapshot to x 8 in the second gives 2. The size,
    // slot and enabled byte come from the first key, which is the from list.
    EXPECT_FLOAT_EQ(owner.state->instances[0].transform[3][0], 2.0f);
    EXPECT_EQ(owner.state->instances[0].modelSlot, 1);
    EXPECT_EQ(owner.state->instances[0].enabled, 1);

    // The last key of a channel that does not loop has no next one: its own list comes back with the
    // translations drawn towards zero.
    state.keyIndex = 1;
    state.time = 0.5;
    Engine::Animation::ApplyEventKey(channel.keys[1], state);
    ASSERT_EQ(owner.state->instances.size(), 2u);
    // Half of the recorded 8 is 4, and half of the recorded 1 is 0.5. The list grows back to 2
    // entries because the second key is now the from list.
    EXPECT_FLOAT_EQ(owner.state->instances[0].transform[3][0], 4.0f);
    EXPECT_FLOAT_EQ(owner.state->instances[1].transform[3][2], 0.5f);
    EXPECT_EQ(owner.state->instances[1].enabled, 1);
}

} // namespace
