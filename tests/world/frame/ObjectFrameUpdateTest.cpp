/*
 * Checks how the update of one object picks, orders and finishes its kind steps, with
 * KindStepDouble in place of the real motion code. A test makes objects in a Frame, gives them
 * payloads, admits them to the pass by hand and then updates a single entry. What ran is read from
 * the double's journal; what changed is read from the entry's moved field and from its state,
 * where 2 marks an entry that is done. A parent or leader that should be updated first has to be
 * admitted too, since the update works on entries.
 */
#include "world/frame/ObjectUpdatePass.h"

#include "support/WorldBuilder.h"
#include "world/components/payloads/LaterKinds.h"
#include "world/components/payloads/MotionPayloads.h"
#include "world/containers/Containers.h"
#include "world/frame/KindStepDouble.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <limits>
#include <memory_resource>
#include <vector>

namespace {

namespace C = Engine::World::Components;
namespace Pass = Engine::World::ObjectUpdatePass;
using Karnwick::Testing::KindStepDouble;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

constexpr float FrameNan = std::numeric_limits<float>::quiet_NaN();
constexpr float FrameInf = std::numeric_limits<float>::infinity();
using Karnwick::Testing::StepOf;

// Writes the world transform only, and of its matrix only the translation. The flag is raised with
// it so that the transform says it has one.
void MoveTo(GameObject& object, float x, float y, float z) {
    object.worldTransform.matrix.SetTranslation({x, y, z});
    object.worldTransform.flags.hasTranslation = 1;
}

// Pass entries made by hand, so that a test chooses how each object was admitted.
struct Frame {
    // The order of the members matters: worldRef is made from world, and entries and index
    // allocate from memory, which therefore has to be built before them and destroyed after them.
    Frame() : worldRef(Engine::World::Containers::SharedFromPointer(&world.World())) {}

    // Sets up what modifier steps need: the behaviour flag and a nonzero modifier update setting.
    // Taking either away leaves no steps at all, as two rows of the first test show.
    GameObject& Object(std::uint32_t flags = 0) {
        GameObject& object = world.Object(Flags::Behaviour | flags).Enter().Get();
        object.state.active = 1;
        object.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
        return object;
    }
    // Looks the position up in the index instead of assuming the last entry. In a new frame the
    // first object admitted gets entry 0 and the next entry 1, which some tests rely on.
    std::uint64_t Admit(GameObject& object, std::uint8_t partObject = 0, std::uint8_t nodeMode = 0) {
        Pass::AddObject(Engine::World::Objects::LivePointer(&object), &worldRef, entries, index, nodeMode,
                        {0, 0, partObject});
        return Engine::World::UpdatePassObjectIndex(index, &object).entry;
    }
    void Update(std::uint64_t i, const Engine::World::StepParameters& step = StepOf(1.0f / 60.0f)) {
        Engine::World::UpdateObjectFrame(i, entries, index, step);
    }
    // The journaled kind steps, without the calls around them.
    std::vector<int> Kinds() const {
        std::vector<int> out;
        // StoreDisplay is the lowest of the extra codes, so this drops the display, restore and
        // curve-advance calls.
        for (const int code : steps.Codes())
            if (code < KindStepDouble::StoreDisplay)
                out.push_back(code);
        return out;
    }

    WorldBuilder world;
    KindStepDouble steps;
    std::shared_ptr<vur::ziz::WorldContainer> worldRef;
    std::pmr::monotonic_buffer_resource memory;
    Pass::Entries entries{&memory};
    Engine::FX::ObjectIndex index{&memory};
};

// The rows differ from the plain one by a condition or two. An excluded object keeps kinds 26 and
// 19, unless it is a part object, which loses just 42, 45 and 34. A step of 0 or NaN drops the
// same three, while an infinite clock drops 45 alone.
TEST(ObjectFrameUpdateTest, ModifierGroupsRunUnderTheirConditions) {
    // Also the order in which the records are attached below.
    const std::vector<int> all = {13, 38, 14, 25, 42, 45, 26, 18, 19, 33, 34};
    const std::vector<int> partKinds = {13, 38, 14, 25, 26, 18, 19, 33};
    const struct Case {
        const char* name;
        bool excluded = false;
        std::uint8_t partObject = 0;
        std::uint32_t recordFlags = C::ModifierActive;
        float delta = 1.0f / 60.0f;
        float clock = 10.0f;
        std::uint8_t updateByte = 1;
        // Flags taken away from the object, not added: the row naming Behaviour tests an object
        // without it.
        std::uint32_t objectFlags = 0;
        std::vector<int> expected;
    } cases[] = {
        {.name = "plain", .expected = all},
        {.name = "excluded", .excluded = true, .expected = {26, 19}},
        {.name = "excluded part object", .excluded = true, .partObject = 1, .expected = partKinds},
        {.name = "first two groups only",
         .recordFlags = C::ModifierActive | C::ModifierFirstGroupsOnly,
         .expected = {13, 38, 14, 25, 42, 45, 26}},
        {.name = "step not finite", .delta = FrameNan, .expected = {13, 38, 14, 25, 26, 18, 19, 33}},
        {.name = "step 0", .delta = 0.0f, .expected = {13, 38, 14, 25, 26, 18, 19, 33}},
        {.name = "clock not finite", .clock = FrameInf, .expected = {13, 38, 14, 25, 42, 26, 18, 19, 33, 34}},
        {.name = "modifier update byte clear", .updateByte = 0, .expected = {}},
        {.name = "no behaviour block", .objectFlags = Flags::Behaviour, .expected = {}},
        {.name = "switched off", .recordFlags = C::ModifierActive | C::ModifierSuspended, .expected = {}},
        {.name = "part-only record on an object", .recordFlags = C::ModifierAlternatePass, .expected = {}},
        {.name = "part-only record on a part object",
         .partObject = 1,
         .recordFlags = C::ModifierAlternatePass,
         .expected = all},
    };
    for (const Case& c : cases) {
        // A new frame for each row, so the journal starts empty and the double is installed anew.
        Frame f;
        GameObject& o = f.Object();
        o.state.excluded = c.excluded;
        o.behaviour.settings[Engine::World::ModifierUpdateSetting] = c.updateByte;
        o.flagWord &= ~c.objectFlags;
        const std::uint32_t flags = c.recordFlags;
        f.steps.Give<C::AttachmentInfo>(o, 13, flags);
        f.steps.Give<C::HandleBinding>(o, 38, flags);
        f.steps.Give<C::ObjectGroup>(o, 14, flags);
        f.steps.Give<C::ThreeLinkController>(o, 25, flags);
        f.steps.Give<C::Oscillation>(o, 42, flags);
        f.steps.Give<C::KeyedCurve>(o, 45, flags);
        f.steps.Give<C::ScaleFactors>(o, 26, flags);
        f.steps.Give<C::Tether>(o, 18, flags);
        f.steps.Give<C::SpringOffset>(o, 19, flags);
        f.steps.Give<std::vector<C::BonePendulum>>(o, 33, flags);
        f.steps.Give<C::SwingSet>(o, 34, flags);
        Karnwick::Testing::AttachRecord(o, 42, flags); // no payload: takes no part
        // Delta and clock are varied apart, because a finite step with an infinite clock still
        // runs kinds 42 and 34.
        auto step = StepOf(c.delta);
        step.clockSeconds = c.clock;
        f.Update(f.Admit(o, c.partObject), step);
        EXPECT_EQ(f.Kinds(), c.expected) << c.name;
    }
}

// The parent stands at x = 5 and the child's local transform is the identity, so a composed child
// ends at 5 and one left alone stays at 0. Being a part object lifts the exclusion.
TEST(ObjectFrameUpdateTest, AttachmentChainRecordComposesTheObjectUnlessItIsExcluded) {
    const struct {
        bool excluded;
        std::uint8_t partObject;
        float expectedX;
    } cases[] = {{false, 0, 5.0f}, {true, 0, 0.0f}, {true, 1, 5.0f}};
    for (const auto& c : cases) {
        Frame f;
        GameObject& parent = f.Object(Flags::Hierarchy);
        MoveTo(parent, 5, 0, 0);
        GameObject& child = f.world.Object(Flags::Behaviour).Parent(parent).Enter().Get();
        child.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
        child.localTransform = Engine::World::TransformValue::Identity();
        // Starts the child away from its parent, so that x = 5 can only come from the composition.
        MoveTo(child, 0, 0, 0);
        child.state.excluded = c.excluded;
        Karnwick::Testing::AttachRecord(child, 5, C::ModifierActive);
        const std::uint64_t i = f.Admit(child, c.partObject);
        f.Update(i);
        EXPECT_EQ(child.worldTransform.matrix.m[3][0], c.expectedX) << c.excluded << " " << int(c.partObject);
        EXPECT_EQ(f.entries[i].moved, c.expectedX != 0.0f ? 1 : 0);
    }
}

TEST(ObjectFrameUpdateTest, HiddenObjectReachedOnlyThroughAListIsSkipped) {
    // Each row gives partObject, nodeMode and whether the step runs; either value being 1 is
    // enough for a hidden object to be updated.
    for (const auto& [partObject, nodeMode, runs] : {std::tuple{0, 0, false}, {1, 0, true}, {0, 1, true}}) {
        Frame f;
        GameObject& o = f.Object();
        o.state.hidden = 1;
        f.steps.Give<C::Oscillation>(o, 42);
        const std::uint64_t i =
            f.Admit(o, static_cast<std::uint8_t>(partObject), static_cast<std::uint8_t>(nodeMode));
        // Set after admission, so the entry was made with the old position, and the move to z = 9
        // shows as moved if the step runs.
        f.steps.onStep = [](int, GameObject& object) { MoveTo(object, 0, 0, 9); };
        f.Update(i);
        EXPECT_EQ(f.Kinds().size(), runs ? 1u : 0u);
        EXPECT_EQ(f.entries[i].moved, runs ? 1 : 0) << "a skipped entry does not compute moved";
        // A skipped entry is finished too.
        EXPECT_EQ(f.entries[i].state, 2u);
    }
}

// Runs the function on a thread whose stack is small: a recursion as deep as the data overflows it.
void RunOnSmallStack(std::function<void()> run) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // For a chain of 6,000 links this leaves about 32 bytes a link (196,608 / 6,000), too little
    // for a call frame each.
    pthread_attr_setstacksize(&attributes, 192 * 1024);
    pthread_t thread;
    // On failure ASSERT_EQ returns from this function, so a thread that was never created is not
    // joined. The thread gets the address of run, a local, which stays alive because of the join
    // below.
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* function) -> void* {
                      (*static_cast<std::function<void()>*>(function))();
                      return nullptr;
                  },
                  &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Parents before children however long the chain the data makes: 6,000 links fit a 192 KiB stack.
TEST(ObjectFrameUpdateTest, ALongParentChainUpdatesRootFirstOnASmallStackThreaded) {
    // Change this together with the stack size above: the test proves something only while one
    // call per link could not fit.
    constexpr std::size_t Links = 6000;
    Frame f;
    std::vector<GameObject*> chain;
    chain.reserve(Links);
    for (std::size_t k = 0; k < Links; ++k) {
        GameObject& o = f.world.Object(Flags::Behaviour).Get();
        o.state.active = 1;
        o.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
        // Linked directly; the first object has no parent and is the root.
        o.parent = chain.empty() ? nullptr : chain.back();
        chain.push_back(&o);
    }
    // Steps at the root, the middle and the end are enough to show the order without a payload on
    // every link.
    for (GameObject* o : {chain.front(), chain[Links / 2], chain.back()})
        f.steps.Give<C::Oscillation>(*o, 42);
    std::uint64_t last = 0;
    for (GameObject* o : chain)
        last = f.Admit(*o);
    // Only the deepest object is updated by name; its ancestors have to be brought up to date
    // through it. The frame itself was built on the normal stack.
    RunOnSmallStack([&] { f.Update(last); });
    const std::vector<KindStepDouble::Call> expected = {
        {42, chain.front()}, {42, chain[Links / 2]}, {42, chain.back()}};
    std::vector<KindStepDouble::Call> stepped;
    for (const KindStepDouble::Call& call : f.steps.journal)
        if (call.code < KindStepDouble::StoreDisplay)
            stepped.push_back(call);
    EXPECT_EQ(stepped, expected);
    // The chain was admitted in order, so k is also the entry number. The stride of 997 samples
    // seven entries, from 0 to 5982.
    for (std::size_t k = 0; k < Links; k += 997)
        EXPECT_EQ(f.entries[k].state, 2u) << k;
}

// Every call is compared, in order: the kind steps first, then the display store if the noise
// applied, then a restore for each scale record, then the curve advance.
TEST(ObjectFrameUpdateTest, NoiseScaleAndKeyedCurvesFinishAfterTheLoop) {
    for (const bool applied : {false, true}) {
        Frame f;
        GameObject& o = f.Object();
        // Starts at 1 so that the 0 at the end shows it was cleared; the double's own display
        // store does not touch it.
        o.displayScaleSet = 1;
        f.steps.noiseApplies = applied;
        f.steps.Give<C::ScaleFactors>(o, 26);
        // Suspended, so it takes no step, yet its base is still restored, with the flag false.
        f.steps.Give<C::ScaleFactors>(o, 26, C::ModifierActive | C::ModifierSuspended);
        f.steps.Give<C::KeyedCurve>(o, 45);
        // Runs because the object is admitted as a part object. Both curves step, but the journal
        // expects one advance for the two; as they share the object, it does not tell which.
        f.steps.Give<C::KeyedCurve>(o, 45, C::ModifierAlternatePass);
        f.Update(f.Admit(o, 1));

        std::vector<KindStepDouble::Call> expected = {{26, &o}, {45, &o}, {45, &o}};
        if (applied)
            expected.push_back({KindStepDouble::StoreDisplay, &o});
        // The flag is true even when the noise did not apply: it says that the record was stepped,
        // not what the step returned.
        expected.push_back({KindStepDouble::RestoreBase, &o, true});
        expected.push_back({KindStepDouble::RestoreBase, &o, false});
        expected.push_back({KindStepDouble::AdvanceCurve, &o});
        EXPECT_EQ(f.steps.journal, expected) << applied;
        EXPECT_EQ(o.displayScaleSet, 0) << "cleared before the loop";
    }
}

TEST(ObjectFrameUpdateTest, ObjectFollowsItsLeaderOnlyWhenTheLeaderMoved) {
    const struct {
        const char* name;
        bool leaderMoves;
        bool excluded;
        float expectedY;
    } cases[] = {{"leader moved", true, false, 5.0f},
                 {"leader still", false, false, 0.0f},
                 {"excluded follower", true, true, 0.0f}};
    for (const auto& c : cases) {
        Frame f;
        GameObject& follower = f.Object();
        GameObject& leader = f.Object();
        MoveTo(follower, 1, 0, 0);
        follower.follow.token = Engine::World::Objects::TokenOf(&leader);
        // The follow record keeps the leader's transform from before the moves below, so the
        // follower's expected shift is the leader's change of 5 in y.
        follower.follow.transform = leader.worldTransform;
        follower.state.excluded = c.excluded;
        // A leader that stays where it is still differs from the follow record.
        MoveTo(leader, 0, 5, 0);
        // The follower becomes entry 0 and the leader entry 1, so the leader's update has to come
        // from the follow link and not from the order of entries.
        const std::uint64_t i = f.Admit(follower);
        f.Admit(leader);
        if (c.leaderMoves) {
            // Only the leader has a payload, so the hook moves the leader and never the follower.
            f.steps.Give<C::Oscillation>(leader, 42);
            f.steps.onStep = [](int, GameObject& object) { MoveTo(object, 0, 5, 0); };
            MoveTo(leader, 0, 0, 0);
            // The leader was admitted at y = 5. Its saved transform is put back to y = 0 together
            // with its position, so that the step to 5 counts as movement within this frame.
            f.entries[1].savedTransform = leader.worldTransform;
        }
        f.Update(i);
        EXPECT_EQ(follower.worldTransform.matrix.m[3][1], c.expectedY) << c.name;
        EXPECT_EQ(f.entries[i].moved, c.expectedY != 0.0f ? 1 : 0) << c.name;
        EXPECT_EQ(f.entries[1].state, 2u) << c.name << ": the leader is updated first";
    }
}

// A three-link step marks its links only if it reports success; a tether marks its points whatever
// that setting is. In both, an object that stayed in place is not marked.
TEST(ObjectFrameUpdateTest, ThreeLinkAndTetherStepsMarkTheObjectsTheyMoved) {
    for (const int kind : {25, 18}) {
        for (const bool solves : {false, true}) {
            Frame f;
            GameObject& owner = f.Object();
            GameObject& link = f.Object();
            GameObject& still = f.Object();
            const std::uint64_t l = f.Admit(link);
            const std::uint64_t s = f.Admit(still);
            // Keeps the owner's update from running these two again, so a moved mark can only come
            // from the owner's step.
            f.entries[l].state = f.entries[s].state = 2; // already updated in this step
            if (kind == 25)
                f.steps.links[&f.steps.Give<C::ThreeLinkController>(owner, 25)] = {&link, &still, &owner};
            else
                f.steps.points[&f.steps.Give<C::Tether>(owner, 18)] = {&link, &still};
            f.steps.threeLinkSolves = solves;
            // Moves the link and not the object the hook is given, as a real step would move
            // objects other than its owner.
            f.steps.onStep = [&link](int, GameObject&) { MoveTo(link, 3, 0, 0); };
            f.Update(f.Admit(owner));
            const bool marked = kind == 18 || solves;
            EXPECT_EQ(f.entries[l].moved, marked ? 1 : 0) << kind << " " << solves;
            EXPECT_EQ(f.entries[s].moved, 0) << kind << " " << solves;
        }
    }
}

// The frame update hands a pendulum attachment its step with the step's time and rewind state, unless
// the step cannot be used or the object is excluded; the kind's own step does the rest.
TEST(ObjectFrameUpdateTest, PendulumAttachmentStepsUnlessExcludedOrTheStepIsUnusable) {
    const struct Case {
        const char* name;
        bool excluded = false;
        float delta = 1.0f / 60.0f;
        bool rewinding = false;
        std::vector<KindStepDouble::PendulumStep> expected;
    } cases[] = {
        {.name = "a plain step", .expected = {{1.0f / 60.0f, false}}},
        {.name = "while rewinding", .rewinding = true, .expected = {{1.0f / 60.0f, true}}},
        {.name = "excluded", .excluded = true},
        {.name = "step 0", .delta = 0.0f},
        {.name = "step not finite", .delta = std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        Frame f;
        GameObject& anchor = f.Object();
        // Made through the builder because Frame::Object sets no parent, so the update setting has
        // to be filled in here.
        GameObject& bob = f.world.Object(Flags::Behaviour).Parent(anchor).Enter().Get();
        bob.behaviour.settings[Engine::World::ModifierUpdateSetting] = 1;
        bob.state.excluded = c.excluded;
        f.steps.Give<C::PendulumAttachment>(bob, 22);
        auto step = StepOf(c.delta);
        step.rewinding = c.rewinding;
        f.Admit(anchor);
        f.Update(f.Admit(bob), step);
        // The times compare exactly, since the same float 1.0f / 60.0f is handed through without
        // arithmetic.
        EXPECT_EQ(f.steps.pendulumSteps, c.expected) << c.name;
    }
}

} // namespace
