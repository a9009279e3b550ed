// Wind sources: the section, the gust curve, the field force, the registry and the receivers' rotation.
#include "world/components/wind/Wind.h"
#include "collision/shapes/ObjectVolume.h"
#include "support/CollisionBuilders.h"
#include "support/ModifierChainWriter.h"
#include "support/WorldBuilder.h"
#include "world/components/framework/Modifier.h"
#include "world/components/framework/ModifierRebinding.h"
#include "world/components/payloads/Payloads.h"
#include "world/objects/GameObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Karnwick::Testing;
namespace C = Engine::World::Components;
namespace Wind = Engine::FX::Wind;
namespace WindSections = Karnwick::Testing::ModifierSections;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// Gives each test its own registry and takes it away again.
class WindSources : public ::testing::Test {
protected:
    // The copy has to be taken before Shutdown drops the current registry. Init then starts an
    // empty one, so the counts and list positions in a test depend on that test's sources alone.
    void SetUp() override {
        hadRegistry_ = Wind::IsInitialized();
        saved_.reset(Wind::CurrentRegistry() ? new Wind::Registry(*Wind::CurrentRegistry()) : nullptr);
        Wind::Shutdown(nullptr);
        Wind::Init();
    }
    // Releases the saved copy to Shutdown, which takes it over as the registry to put back.
    // Without an earlier registry it gets null and none is left.
    void TearDown() override { Wind::Shutdown(hadRegistry_ ? saved_.release() : nullptr); }

    // A wind source on the object, read from the section and bound.
    static Wind::Controller& AddSource(GameObject& owner, const std::vector<std::uint8_t>& section) {
        // The order matters: the kind and owner are set before CreatePayload, the payload must
        // exist before the section is read into it, and RebindModifier comes last because binding
        // enters the source in the registry. The reference returned is the modifier's own payload.
        // The checks are EXPECT and not ASSERT, as gtest allows ASSERT just in functions that
        // return void.
        owner.flagWord |= vur::ziz::ObjectFlags::Behaviour;
        C::Modifier* m = C::NewModifier();
        owner.modifiers.push_back(m);
        m->kind = 27;
        m->owner = &owner;
        EXPECT_TRUE(C::CreatePayload(&owner, m));
        auto& source = *C::PayloadAs<Wind::Controller>(*m);
        const std::uint8_t* at = section.data();
        EXPECT_TRUE(Wind::ReadSection(source, at, section.data() + section.size()));
        C::RebindModifier(&owner, m);
        return source;
    }

private:
    bool hadRegistry_ = false;
    std::unique_ptr<Wind::Registry> saved_;
};

// With no shaping, x is folded into a triangle of period 2 and smoothed as 3t^2 - 2t^3. For x =
// 0.25 that is 0.1875 - 0.03125 = 0.15625; x = 1.25 folds back to t = 0.75 and gives 0.84375.
TEST(WindGust, CurveFollowsTheSmoothTriangleWithoutShaping) {
    struct Case {
        float x, expected;
    } cases[] = {{0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 0.0f}, {0.25f, 0.15625f}, {1.25f, 0.84375f}};
    for (const Case& c : cases)
        EXPECT_NEAR(Wind::GustCurve(c.x, 0.0f, 0.0f, 0.0f), c.expected, 1e-6f) << c.x;
    // A value that is not finite, in the position or in the shaping, yields 0 and so cannot spread
    // into the strength.
    EXPECT_EQ(Wind::GustCurve(NAN, 0.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(Wind::GustCurve(0.5f, 0.0f, INFINITY, 0.0f), 0.0f);
    // The sweep includes negative positions and non-zero shaping, for which the result must still
    // stay between 0 and 1.
    for (float x = -3.0f; x < 3.0f; x += 0.37f) {
        const float g = Wind::GustCurve(x, 0.3f, 0.4f, 0.5f);
        EXPECT_GE(g, 0.0f) << x;
        EXPECT_LE(g, 1.0f) << x;
    }
}

// Later versions add bytes at the end: 48, 64, 68, then 76. Game 0 reads the first 48 whatever the
// version, so the field and radial marks written after them are ignored and stay false.
TEST_F(WindSources, SectionSizesFollowTheVersionAndTheGame) {
    struct Case {
        int game;
        std::uint32_t version;
        std::size_t written, consumed;
        bool field;
    } cases[] = {{1, 0, 48, 48, false},
                 {1, 1, 64, 64, true},
                 {1, 2, 68, 68, true},
                 {1, 3, 76, 76, true},
                 {0, 3, 76, 48, false}};
    for (const Case& c : cases) {
        WorldBuilder world(c.game);
        Wind::Controller source;
        const auto bytes = WindSections::WindSource(c.version, {.field = true, .radial = true});
        // Confirms what the builder wrote before the reader is judged by it; otherwise a wrong
        // builder could look like a wrong reader.
        ASSERT_EQ(bytes.size(), c.written);
        const std::uint8_t* at = bytes.data();
        ASSERT_TRUE(Wind::ReadSection(source, at, bytes.data() + bytes.size()));
        EXPECT_EQ(static_cast<std::size_t>(at - bytes.data()), c.consumed) << c.game << "/" << c.version;
        EXPECT_EQ(source.fieldSource, c.field);
        EXPECT_EQ(source.radial, c.field);
        EXPECT_FALSE(source.twoSided);
        EXPECT_EQ(source.inheritMotion, c.version >= 3 && c.game != 0);
        // One byte short fails and leaves the cursor where it was.
        Wind::Controller cut;
        at = bytes.data();
        // The limit is one byte below what this game and version need, not below what was written.
        // For game 0 with version 3 that is 47 of 76 bytes.
        EXPECT_FALSE(Wind::ReadSection(cut, at, bytes.data() + c.consumed - 1));
        EXPECT_EQ(at, bytes.data());
    }
    Wind::Controller empty;
    const auto marker = WindSections::EmptyWindSource();
    const std::uint8_t* at = marker.data();
    // An empty source is a marker of 4 bytes. Reading it succeeds and leaves the controller with
    // its defaults, which are checked next.
    ASSERT_TRUE(Wind::ReadSection(empty, at, marker.data() + marker.size()));
    EXPECT_EQ(at, marker.data() + 4);
    EXPECT_EQ(empty.areaHalfWidth, 10.0f);
    EXPECT_EQ(empty.maximumStrength, 1.0f);
    EXPECT_EQ(empty.gustFrequency, 1.0f);
}

// Repeats the steps of AddSource without a section, up to the bind. Creating the payload works
// without a registry; binding is what needs one and throws.
TEST_F(WindSources, BindingWithoutTheRegistryIsALogicError) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Shutdown(nullptr);
    owner.flagWord |= vur::ziz::ObjectFlags::Behaviour;
    C::Modifier* m = C::NewModifier();
    owner.modifiers.push_back(m);
    m->kind = 27;
    m->owner = &owner;
    ASSERT_TRUE(C::CreatePayload(&owner, m));
    // Caught by hand because the message is checked too, which EXPECT_THROW would not do.
    try {
        C::RebindModifier(&owner, m);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Wind source bound before Wind::Init");
    }
}

// The falloff is linear in squared distance between the squares of the inner and outer radius.
// Equal minimum and maximum hold the strength at 2 whatever the gust does, so at a squared
// distance of 50 out of 100 the force has length 1, or 0.7071 on each of the two axes.
TEST_F(WindSources, FieldForceFallsOffInSquaredDistanceAndSparesItsOwner) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Controller& radial = AddSource(
        owner, WindSections::WindSource(
                   1, {.minimum = 2, .maximum = 2, .field = true, .radial = true, .inner = 0, .outer = 10}));
    Wind::UpdateSource(radial, owner, 0.5, true);
    ASSERT_FLOAT_EQ(radial.currentStrength, 2.0f);

    // d^2 = 50, halfway between 0 and 100: half the strength, along the way out.
    GameObject& half = world.BoxAt(5, 5, 0, 1);
    Vec3 force;
    ASSERT_TRUE(Wind::ForceAt(half, force));
    EXPECT_NEAR(force.x, 1.0f / std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(force.y, 1.0f / std::sqrt(2.0f), 1e-5f);

    EXPECT_FALSE(Wind::ForceAt(owner, force)) << "a source never pushes its owner";
    // The vector still held the force of the call before, so zero here means a failed query clears
    // its output.
    EXPECT_EQ(force.x, 0.0f);
    GameObject& outside = world.BoxAt(11, 0, 0, 1);
    // At distance 11 the squared distance is 121, above the outer limit of 100.
    EXPECT_FALSE(Wind::ForceAt(outside, force));
}

// Both objects stand 3 units away, inside the inner radius of 5, so distance does not weaken the
// force and the side alone makes the difference.
TEST_F(WindSources, OneSidedSourceLeavesObjectsBehindItUnpushed) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Controller& source = AddSource(
        owner,
        WindSections::WindSource(3, {.minimum = 1, .maximum = 1, .field = true, .inner = 5, .outer = 10}));
    Wind::UpdateSource(source, owner, 0.0, true);
    ASSERT_NEAR(source.force.y, 1.0f, 1e-6f) << "blows along the owner's +Y";
    // Set after UpdateSource so that the motion term is known. It is added apart from the blowing
    // force, which lets the object behind receive 0.25 along X and nothing along Y.
    source.motion = {0.25f, 0, 0};

    GameObject& ahead = world.BoxAt(0, 3, 0, 1);
    GameObject& behind = world.BoxAt(0, -3, 0, 1);
    Vec3 force;
    ASSERT_TRUE(Wind::ForceAt(ahead, force));
    EXPECT_NEAR(force.y, 1.0f, 1e-6f);
    ASSERT_TRUE(Wind::ForceAt(behind, force)) << "it still counts";
    EXPECT_EQ(force.y, 0.0f);
    EXPECT_EQ(force.x, 0.25f) << "only the motion term";

    source.twoSided = true;
    ASSERT_TRUE(Wind::ForceAt(behind, force));
    // A two-sided source pushes the object behind it along the same +Y, towards the owner, and
    // does not mirror the direction.
    EXPECT_NEAR(force.y, 1.0f, 1e-6f);
}

TEST_F(WindSources, RemovingAnUnlistedSourceKeepsTheCountsAndReceiversStopOnHoles) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Controller& listed = AddSource(owner, WindSections::WindSource(0));
    Wind::Registry& registry = *Wind::CurrentRegistry();
    ASSERT_EQ(registry.areaLive, 1u);
    {
        Wind::Controller never;
        // The controller was never bound, so removing it must not lower a count that belongs to
        // another source.
        Wind::RemoveSource(never);
    }
    EXPECT_EQ(registry.areaLive, 1u) << "a source no list held lowers no count";
    EXPECT_EQ(registry.fieldLive, 0u);

    // Counts that disagree with the entries: the receiver looks at each entry once and finds nothing.
    registry.area = {nullptr, nullptr};
    // The count claims three live sources where the list has two empty entries. A search that went
    // on until it had met three would never end, so the receiver has to be bounded by the entries.
    registry.areaLive = 3;
    Wind::Receiver receiver;
    receiver.mode = 1;
    GameObject& object = world.BoxAt(0, 2, 0, 1);
    Wind::UpdateReceiver(receiver, object, world.World());
    EXPECT_TRUE(receiver.slots[0].expired());
    EXPECT_TRUE(receiver.slots[1].expired());
    // Puts the real source back with a matching count, as it is still bound to the owner's
    // modifier and will be removed from the registry by way of it.
    registry.area = {&listed};
    registry.areaLive = 1;
}

// Each update looks at the next registry entry and stores a source that reaches the object in one
// of two slots. The slots are weak pointers, so they do not keep a source alive.
TEST_F(WindSources, ReceiverPicksUpAReachingSourceAndAveragesItsSlots) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Controller& source = AddSource(owner, WindSections::WindSource(0, {.minimum = 3, .maximum = 3}));
    Wind::UpdateSource(source, owner, 0.0, true);
    GameObject& object = world.BoxAt(0, 4, 0, 1);
    object.windReceiver = std::make_shared<Wind::Receiver>();
    object.windReceiver->mode = 1;
    Wind::UpdateReceiver(*object.windReceiver, object, world.World());
    EXPECT_TRUE(object.windReceiver->slots[0].expired());
    ASSERT_FALSE(object.windReceiver->slots[1].expired()) << "the later free slot takes it";
    Vec3 force;
    ASSERT_TRUE(Wind::ForceAt(object, force));
    // With one slot filled the result is 3 and not 1.5, so the average runs over the filled slots
    // alone.
    EXPECT_NEAR(force.y, 3.0f, 1e-5f);

    // Both slots full of other live sources: a new one replaces slot 0.
    GameObject& second = world.BoxAt(1, 0, 0, 1);
    Wind::Controller& other = AddSource(second, WindSections::WindSource(0, {.minimum = 1, .maximum = 1}));
    GameObject& third = world.BoxAt(-1, 0, 0, 1);
    AddSource(third, WindSections::WindSource(0, {.minimum = 1, .maximum = 1}));
    Wind::UpdateSource(other, second, 0.0, true);
    // Slot 0 is still free at this point, so the second source goes there.
    Wind::UpdateReceiver(*object.windReceiver, object, world.World()); // index 1: the second source
    ASSERT_EQ(object.windReceiver->slots[0].lock().get(), &other);
    // Now both slots hold live sources, and the third takes slot 0 from the second while slot 1
    // keeps the first. It is picked up although UpdateSource has not run on it.
    Wind::UpdateReceiver(*object.windReceiver, object, world.World()); // index 2: the third
    EXPECT_NE(object.windReceiver->slots[0].lock().get(), &other);
    EXPECT_EQ(object.windReceiver->slots[1].lock().get(), &source);

    // Empties both slots but leaves the receiver in place; with no source left, ForceAt reports no
    // wind.
    Wind::ResetObjectState(&object);
    EXPECT_TRUE(object.windReceiver->slots[0].expired());
    EXPECT_TRUE(object.windReceiver->slots[1].expired());
    EXPECT_FALSE(Wind::ForceAt(object, force));
}

// The path runs along Y from 0 to 4. The same source and object are queried three times, so the
// wall is the one thing that changes the answer.
TEST_F(WindSources, AWallBetweenSourceAndObjectBlocksTheWind) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    Wind::Controller& source = AddSource(owner, WindSections::WindSource(0, {.minimum = 3, .maximum = 3}));
    Wind::UpdateSource(source, owner, 0.0, true);
    GameObject& object = world.BoxAt(0, 4, 0, 1);
    EXPECT_TRUE(Wind::SourceReaches(source, object, world.World())) << "nothing in the way";

    // A wall mesh across the wind's path, halfway between the source and the object, facing the object.
    GameObject& wall = world.Object().At(0, 0, 0).State(EnabledState);
    // The wall stands at Y = 2 and reaches 3 units to either side of the path, well across it. The
    // order of its corners decides which way it faces.
    GiveParts(wall, {&MeshBuilder().Wall({3, 2, 0}, {-3, 2, 0}, -3, 3).Grid(2, 2).Build()});
    Engine::Collision::UpdateObjectVolume(&wall, 0);
    world.World().AddObject(&wall, true);
    EXPECT_FALSE(Wind::SourceReaches(source, object, world.World())) << "the wall is in the way";

    // Beside the path it blocks nothing.
    wall.worldTransform.matrix.SetTranslation({10, 0, 0});
    // The matrix is written directly, so the collision volume has to be recomputed before the
    // query can see the new place. The wall then spans X from 7 to 13, clear of the path at X = 0.
    Engine::Collision::UpdateObjectVolume(&wall, 0);
    EXPECT_TRUE(Wind::SourceReaches(source, object, world.World()));
}

// The record carries a done mark that the first call sets, and a second call with the same record
// must change nothing, even with a later time and a moved owner.
TEST_F(WindSources, PassRunsOncePerRecord) {
    WorldBuilder world(1);
    GameObject& owner = world.BoxAt(0, 0, 0, 1);
    owner.state.listed = 1;
    Wind::Controller& source = AddSource(
        owner, WindSections::WindSource(3, {.minimum = 0, .maximum = 4, .field = true, .outer = 5}));
    // Motion is switched on so that a second run would show: the owner's move along X would appear
    // in the source's motion.
    source.inheritMotion = true;
    source.motionFactor = 1.0f;
    Engine::Core::WindPass pass;
    pass.stepSeconds = 1.0 / 60.0;
    pass.gameSeconds = 0.5;
    // The world belongs to the WorldBuilder, so the shared pointer gets a deleter that does
    // nothing; the default one would delete an object it does not own.
    pass.worlds.Add(1, std::shared_ptr<vur::ziz::WorldContainer>(&world.World(), [](auto*) {}));
    Engine::FX::Wind::UpdatePass(pass);
    EXPECT_TRUE(pass.done);
    // The gust curve gives 0.5 at 0.5, and half of the range from 0 to 4 is 2.
    EXPECT_NEAR(source.currentStrength, 2.0f, 1e-5f);
    EXPECT_TRUE(source.positionValid);

    owner.worldTransform.matrix.SetTranslation({1, 0, 0});
    pass.gameSeconds = 1.0;
    Engine::FX::Wind::UpdatePass(pass);
    // At a time of 1.0 the unshaped curve peaks at 1, which would give 4, so a strength still at 2
    // tells that the pass did not run again.
    EXPECT_NEAR(source.currentStrength, 2.0f, 1e-5f) << "the second call does nothing";
    EXPECT_EQ(source.motion.x, 0.0f);
}

} // namespace
