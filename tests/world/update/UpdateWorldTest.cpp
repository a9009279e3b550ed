/*
 * Runs world updates and checks which passes they go through, in what order and with what step
 * context. A scoped journal hooks into the update and collects the pass names, which the tests
 * compare with lists joined from shared pieces. The tests set request flags, the rewind clock or
 * the object lists first, then read the world, the session and the journal after the update. The
 * session, the clock, the main loop flag and the journal are global, so what a test changes there
 * has to be put back.
 */
#include "animation/objects/AnimationPass.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "support/RewindFixtures.h"
#include "support/WorldBuilder.h"
#include "world/containers/WorldSession.h"
#include "world/frame/StepParameters.h"
#include "world/update/PassJournal.h"
#include "world/view/ViewProjection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

namespace {

using Karnwick::Testing::Recordable;
using Karnwick::Testing::RecorderScope;
using Karnwick::Testing::WorldBuilder;
using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;

// Writes down the passes the update names and the step context handed to the animated-object pass.
class JournalScope {
public:
    // The hook gets this object's address as its context, so the scope must stay where it is until
    // its destructor has put the former journal back.
    JournalScope() : saved_(Engine::World::Journal()) { Engine::World::Journal() = {&Note, this}; }
    ~JournalScope() { Engine::World::Journal() = saved_; }

    std::vector<std::string> passes;
    std::optional<Engine::World::StepParameters> animatedStep;

private:
    // Static because the journal holds a plain function with a context pointer; the cast leads
    // back to the scope that installed it.
    static void Note(void* context, std::string_view pass, const Engine::World::ActivationGroup* step) {
        auto* self = static_cast<JournalScope*>(context);
        self->passes.emplace_back(pass);
        // The step pointer may be null, so it is tested first. The step is copied, which lets a
        // test read it after the update has returned; a later animated-object pass would replace
        // it.
        if (step && pass == "animated objects")
            self->animatedStep = step->step;
    }
    Engine::World::PassJournal saved_;
};

// Puts back the session and clock values the update reads.
class UpdateWorldTest : public ::testing::Test {
protected:
    // The initializers save the clock and the flag before the body changes the clock. The fixed
    // step of 1/60 second is what the delta checks expect.
    UpdateWorldTest()
        : savedClock_(Engine::Core::Clock::Data()), savedMainLoop_(Engine::Core::App().mainLoopRunning) {
        Engine::Core::Clock::Data().thisStepSeconds = 1.0f / 60.0f;
    }
    ~UpdateWorldTest() override {
        Engine::Core::Clock::Data() = savedClock_;
        Engine::Core::App().mainLoopRunning = savedMainLoop_;
    }

    void Update(WorldContainer& world) { Engine::World::UpdateWorld(world, memory_); }

    // A monotonic resource gives nothing back until it is destroyed, so memory taken by several
    // updates in one test adds up until the fixture goes.
    std::pmr::monotonic_buffer_resource memory_;

private:
    Engine::Core::Clock::State savedClock_;
    bool savedMainLoop_;
};

// The attached objects pass stands here twice, before the dynamics and again after the contact
// response. The lists are compared whole, so a missing, extra or moved pass fails the test.
const std::vector<std::string> RunningSteps = {"animation values",  "animation playback", "AI",
                                               "attached objects",  "dynamics",           "collision step",
                                               "sweep fast bodies", "contact response",   "attached objects"};
// Kept apart from the running steps because a playback update ends with these passes too, without
// going through the running ones.
const std::vector<std::string> ClosingSteps = {"constraint controllers", "animated objects",
                                               "part-attached transforms"};

// Puts the pieces end to end in the order given, so repeated names are kept.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The arrange function runs on a new world just before its update, and expected is the full
// journal of that one update.
struct OrderCase {
    const char* name;
    std::function<void(WorldContainer&)> arrange;
    std::vector<std::string> expected;
};

TEST_F(UpdateWorldTest, RunsItsStepsInOrderAndOnlyThoseWhoseConditionHolds) {
    // Static, so the pointer a case puts into the world's view stays valid through the whole loop.
    static Engine::World::ViewProjection projection;
    // The two lists differ by four passes: the AI list sort, the broadphase update, the broadphase
    // fill and the camera capture are there only when the requests are set.
    const std::vector<OrderCase> cases = {
        {"every request set",
         [](WorldContainer& w) {
             w.aiListUnsorted = 1;
             w.objectsChanged = 1;
             w.view.projection = &projection;
             Engine::World::Session().broadphaseRefresh = true;
         },
         Join({{"view", "sort AI list", "broadphase update", "modifier list A", "broadphase fill"},
               RunningSteps,
               ClosingSteps,
               {"camera capture"}})},
        {"no request set",
         [](WorldContainer& w) {
             w.aiListUnsorted = 0;
             w.objectsChanged = 0;
         },
         Join({{"view", "modifier list A"}, RunningSteps, ClosingSteps})},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldBuilder world(1);
        c.arrange(world.World());
        JournalScope journal;
        Update(world.World());
        EXPECT_EQ(journal.passes, c.expected);
        // An update uses up the world's requests: both fields read 0 afterwards, also in the case
        // that set them to 1.
        EXPECT_EQ(world.World().aiListUnsorted, 0u);
        EXPECT_EQ(world.World().objectsChanged, 0u);
        EXPECT_EQ(Engine::World::Session().currentWorld, &world.World());
        world.World().view.projection = nullptr;
        // The session outlives the world of this case, so a flag left on would carry over into the
        // next case and later tests.
        Engine::World::Session().broadphaseRefresh = false;
    }
}

TEST_F(UpdateWorldTest, EventTwoGoesOutOnlyWhileTheMainLoopRuns) {
    WorldBuilder world(1);
    // The world holds an active scripted object in both rounds, so the main loop flag is the only
    // thing that changes between them.
    GameObject& scripted = world.Object(Flags::Scripted | Flags::Behaviour).Enter();
    scripted.state.active = 1;
    for (const bool running : {false, true}) {
        Engine::Core::App().mainLoopRunning = running;
        JournalScope journal;
        Update(world.World());
        const bool sent =
            std::find(journal.passes.begin(), journal.passes.end(), "event 2") != journal.passes.end();
        EXPECT_EQ(sent, running);
    }
}

TEST_F(UpdateWorldTest, DuringPlaybackOnlyTheRewindStepAndTheClosingStepsRun) {
    WorldBuilder world(1);
    RecorderScope recorder;
    // State 4 puts this update into playback: the journal has the rewind step and none of the
    // animation, AI, dynamics or collision passes of a normal update.
    recorder.Clock().state = 4;
    recorder.Clock().clockMicros = 7'250'000;
    JournalScope journal;
    Update(world.World());
    EXPECT_EQ(journal.passes, Join({{"view", "modifier list A", "broadphase fill", "rewind world step",
                                     "rebuild attached lists", "attached objects"},
                                    ClosingSteps}));
    ASSERT_TRUE(journal.animatedStep.has_value());
    EXPECT_EQ(journal.animatedStep->rewinding, 1);
    // The step's time is the rewind clock in seconds, so 7,250,000 microseconds would give 7.25.
    // The clock is read after the update, so the check holds even if the update moves it.
    EXPECT_FLOAT_EQ(journal.animatedStep->time, static_cast<float>(recorder.Clock().clockMicros * 1e-6));
    EXPECT_FLOAT_EQ(journal.animatedStep->delta, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(journal.animatedStep->rewindRate, 1.0f);
}

TEST_F(UpdateWorldTest, TheEndOfAPlaybackFindsContactsAgainAndSweepsFastBodies) {
    WorldBuilder world(1);
    RecorderScope recorder;
    GameObject& moving = Recordable(world.Object().At(1, 0, 0).Enter(), {8});
    // The object is registered before any frame is recorded, so the playback has something to work
    // on.
    Engine::World::Rewind::RegisterObject(&moving);
    recorder.Record(30);
    Engine::World::Rewind::RecordFrame();
    recorder.Clock().state = 4; // the last step of the playback
    JournalScope journal;
    Update(world.World());
    EXPECT_EQ(recorder.Clock().state, 0);
    // The end of the playback adds a collision step and a sweep. Both come after the rewind step
    // and before the attached lists are rebuilt.
    EXPECT_EQ(journal.passes, Join({{"view", "modifier list A", "broadphase fill", "rewind world step",
                                     "rewind end collision step", "rewind end sweep",
                                     "rebuild attached lists", "attached objects"},
                                    ClosingSteps}));
}

// The rewind's world step plays back the recorded objects of every world: with two worlds in a step it
// runs in the first only, so the rewind clock goes back by one step, not two.
TEST_F(UpdateWorldTest, TheRewindStepRunsOncePerWorldStepWhateverTheNumberOfWorlds) {
    WorldBuilder world(1);
    WorldContainer& second = world.OtherWorld();
    RecorderScope recorder;
    GameObject& moving = Recordable(world.Object().At(1, 0, 0).Enter(), {8});
    Engine::World::Rewind::RegisterObject(&moving);
    recorder.Record(60);
    Engine::World::Rewind::RecordFrame();
    recorder.Clock().state = 3;
    const std::int64_t before = recorder.Clock().clockMicros;

    Engine::Animation::AnimatedObjectPass animated(memory_);
    // One shared step goes to both updates. It ties them together as a single step over two
    // worlds, which separate calls without it would not show.
    Engine::World::WorldStepShared step(animated);
    Engine::World::UpdateWorld(world.World(), memory_, step);
    const std::int64_t afterFirst = recorder.Clock().clockMicros;
    ASSERT_LT(afterFirst, before) << "the first world's update plays back";
    // The journal starts only after the first world's update, so the counts below belong to the
    // second world alone.
    JournalScope journal;
    Engine::World::UpdateWorld(second, memory_, step);
    EXPECT_EQ(recorder.Clock().clockMicros, afterFirst);
    EXPECT_EQ(std::count(journal.passes.begin(), journal.passes.end(), "rewind world step"), 0);
    EXPECT_EQ(std::count(journal.passes.begin(), journal.passes.end(), "rebuild attached lists"), 1)
        << "the second world still rebuilds its own lists";
}

TEST_F(UpdateWorldTest, OutsidePlaybackTheStepContextCarriesGameTime) {
    WorldBuilder world(1);
    JournalScope journal;
    Update(world.World());
    ASSERT_TRUE(journal.animatedStep.has_value());
    EXPECT_EQ(journal.animatedStep->rewinding, 0);
    // Outside playback the time comes from the game clock and not from the rewind clock, and the
    // signed delta is the plus 1/60 second set by the fixture.
    EXPECT_FLOAT_EQ(journal.animatedStep->time, static_cast<float>(Engine::Core::Clock::GameSeconds()));
    EXPECT_FLOAT_EQ(journal.animatedStep->signedDelta, 1.0f / 60.0f);
    EXPECT_EQ(journal.animatedStep->playerWorldKey, 0u);
}

TEST_F(UpdateWorldTest, PlaybackRebuildsTheAttachedListsFromTheFlagWords) {
    WorldBuilder world(1);
    WorldContainer& w = world.World();
    GameObject& part = world.Object().Enter();
    part.flagWord |= Flags::PartObject;
    // The chain is onPart to middle to part. onPart therefore reaches the part object only through
    // middle, and the rebuild has to climb more than one link to list it.
    GameObject& middle = world.Object().Parent(part).Enter();
    GameObject& onPart = world.Object().Parent(middle).Enter();
    GameObject& root = world.Object().Enter();
    GameObject& onRoot = world.Object().Parent(root).Enter();
    // Parents that point at each other and never reach a part object.
    GameObject& loopA = world.Object().Enter();
    GameObject& loopB = world.Object().Parent(loopA).Enter();
    // loopB could name loopA as its parent when it was built, but loopA came first, so its half of
    // the loop is set by hand: the flag, the hierarchy byte and the parent.
    loopA.flagWord |= Flags::Attached;
    loopA.hierarchyFlag = 1;
    loopA.attachParent = &loopB;
    // The playback takes the attachment of this one away.
    onRoot.flagWord &= ~Flags::Attached;
    // Both lists are made wrong on purpose: one is empty and the other names an object that is no
    // longer attached. Only a real rebuild gives the expected contents.
    w.attachedList.clear();
    w.partAttachedList = {{&onRoot, 0}};

    RecorderScope recorder;
    recorder.Clock().state = 4;
    Update(w);

    std::vector<GameObject*> attached;
    for (const vur::ziz::ObjectEntry& entry : w.attachedList) {
        attached.push_back(entry.object);
        // Each entry carries a copy of its object's flag word. The flag words were changed
        // directly above, so the copies match only if the update refreshes them.
        EXPECT_EQ(entry.value, entry.object->flagWord);
    }
    EXPECT_EQ(attached, (std::vector<GameObject*>{&middle, &onPart, &loopA, &loopB}));
    for (const vur::ziz::ObjectEntry& entry : w.listedObjects)
        if (entry.IsValid())
            EXPECT_EQ(entry.value, entry.object->flagWord);
    std::vector<GameObject*> partAttached;
    for (const vur::ziz::ObjectEntry& entry : w.partAttachedList)
        partAttached.push_back(entry.object);
    // The two looped objects are attached but missing here, since their climb never meets a part
    // object. It also has to end, or the update would not return.
    EXPECT_EQ(partAttached, (std::vector<GameObject*>{&middle, &onPart}));
}

TEST_F(UpdateWorldTest, ListedVolumesEnterTheBroadphaseOnlyWhenTheWorldAsksAndWhileThereIsRoom) {
    WorldBuilder world(1);
    WorldContainer& w = world.World();
    std::vector<GameObject*> objects;
    // Each box takes two endpoints, so 512 boxes fill the 1024 places and the 513th finds none.
    // Boxes of width 2 placed 3 apart leave a gap of 1 between neighbours.
    for (int i = 0; i < 513; ++i) {
        GameObject& o =
            world.Object().At(static_cast<float>(i) * 3.0f, 0, 0).Box({-1, -1, -1}, {1, 1, 1}).Enter();
        o.stateWord |= vur::ziz::StateBits::TriangleVolume;
        // 0xFFFF marks an object without a place in the broadphase, so a changed value shows that
        // it was entered.
        o.headerId = 0xFFFF;
        objects.push_back(&o);
    }
    w.objectsChanged = 0;
    Update(w);
    EXPECT_EQ(objects[0]->headerId, 0xFFFF) << "the world did not ask";

    w.objectsChanged = 1;
    Update(w);
    EXPECT_EQ(w.objectsChanged, 0u);
    EXPECT_EQ(w.broadphase.endpointCount, 1024);
    EXPECT_NE(objects[511]->headerId, 0xFFFF);
    EXPECT_EQ(objects[512]->headerId, 0xFFFF) << "no endpoint left for the last one";
}

TEST_F(UpdateWorldTest, ViewsFromTheViewMatrixAndTakesTheCameraIntoItWithAProjection) {
    WorldBuilder world(1);
    WorldContainer& w = world.World();
    GameObject& camera = world.Object().At(4, 5, 6).Enter();
    // Row 3 of the matrix holds the position. The 1 put here has to survive an update without a
    // camera, and is replaced by the camera's 4, 5, 6 in the second update.
    w.view.viewMatrix.m[3][0] = 1.0f;
    Update(w);
    EXPECT_EQ(w.view.viewMatrix.m[3][0], 1.0f) << "no camera object: the view matrix stays";

    static Engine::World::ViewProjection projection;
    w.view.cameraObject = &camera;
    w.view.projection = &projection;
    Update(w);
    EXPECT_EQ(w.view.viewMatrix.m[3][0], 4.0f);
    EXPECT_EQ(w.view.viewMatrix.m[3][1], 5.0f);
    EXPECT_EQ(w.view.viewMatrix.m[3][2], 6.0f);
    // The camera and the projection are taken out of the view before the world is destroyed.
    w.view.cameraObject = nullptr;
    w.view.projection = nullptr;
}

} // namespace
