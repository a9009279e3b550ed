// The world-view natives through the real dispatch: the camera object, the field of view and its rewind
// records per game, the projection into the viewport, and the screen values (letterbox, the pulsing
// highlight).
#include "ai/natives/ObjectNativesFixture.h"

#include "ai/natives/NativeState.h"
#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/tracks/TrackState.h"
#include "fx/screen/ScreenState.h"
#include "render/ObjectVisual.h"
#include "render/ReferenceRecord.h"
#include "support/RewindFixtures.h"
#include "support/ScreenEffectsScope.h"
#include "support/VisualNativesKit.h"
#include "world/containers/WorldContainer.h"
#include "world/containers/WorldSession.h"
#include "world/rewind/Rewind.h"

#include <memory>
#include <stdexcept>

namespace {

namespace Rewind = Engine::World::Rewind;
using Engine::Math::Vec3;
using vur::ziz::GameObject;

// The designated objects and the last captured field of view outlive a single test, so both are
// copied before each test and put back after it. Tests that change the current world or the
// stepping context restore those themselves.
class WorldViewNativesTest : public Karnwick::Testing::ObjectNativesTest {
protected:
    void SetUp() override {
        ObjectNativesTest::SetUp();
        // Copied after the base fixture has set up and written back before it tears down, so the
        // base sees the values it left.
        savedDesignated = Engine::AI::Designated;
        savedLastFov = Engine::AI::Natives::LastCapturedFov();
    }
    void TearDown() override {
        Engine::AI::Natives::LastCapturedFov() = savedLastFov;
        Engine::AI::Designated = savedDesignated;
        ObjectNativesTest::TearDown();
    }
    vur::ziz::WorldContainer& World() { return world->World(); }

    Engine::AI::DesignatedObjects savedDesignated;
    float savedLastFov = 0.0f;
};

TEST_F(WorldViewNativesTest, TheCameraIsSwappedForTheSelectedObjectAndReadBack) {
    GameObject& first = Plain();
    GameObject& second = Plain();
    World().view.cameraObject = &first;
    Completes(Int(0) + "lib 12500", &second);
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&first)) << "the previous camera";
    EXPECT_EQ(World().view.cameraObject, &second);
    Completes(Int(0) + "lib 12504", nullptr);
    EXPECT_EQ(BitsAt(0), Engine::World::Objects::TokenOf(&second));
    // A view index other than 0 throws before the camera is written. The script runs with first
    // selected, so a check made after the write would leave first as the camera, and the last
    // expectation still finds second.
    EXPECT_THROW(Call(Int(1) + "lib 12500", &first), std::out_of_range);
    try {
        Call(Int(3) + "lib 12506", nullptr);
        ADD_FAILURE() << "view 3 must be refused";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "GetWorldViewFov: world view index 3 is unsupported; only index 0 exists");
    }
    EXPECT_EQ(World().view.cameraObject, &second);
}

TEST_F(WorldViewNativesTest, WithoutAWorldTheCameraIsNullAndItsReadEndsTheProgram) {
    GameObject& o = Plain();
    vur::ziz::WorldContainer* current = Engine::World::Session().currentWorld;
    // The world pointer is cleared by hand and put back on the last line of the test, because this
    // class's TearDown does not restore it.
    Engine::World::Session().currentWorld = nullptr;
    Completes(Int(0) + "lib 12500", &o);
    EXPECT_EQ(IntAt(0), 0);
    // Index 5 would be out of range with a world present, as 3 is in the test above. The answer of
    // 0 shows that the missing world is noticed before the index is checked.
    Completes(Int(5) + "lib 12506", &o);
    EXPECT_EQ(FloatAt(0), 0.0f) << "no world: no view check either";
    // The camera read has no neutral result to push, unlike the two natives above, so it stops the
    // program with this text.
    EXPECT_EQ(FatalOf(Prepared(Int(0) + "lib 12504")), "GetWorldViewCamera requires a current world");
    Engine::World::Session().currentWorld = current;
}

// 12505 stores a zero as it stands in game 0 and turns it into 0.71 in games 1 and 2. 12524 and
// 12525 use 0.71 even in game 0.
TEST_F(WorldViewNativesTest, AFieldOfViewOfZeroIsTheDefaultInTheLaterGames) {
    const struct {
        int game;
        int id;
        float expected;
    } cases[] = {
        {0, 12505, 0.0f}, {1, 12505, 0.71f}, {2, 12505, 0.71f}, {0, 12524, 0.71f}, {0, 12525, 0.71f}};
    for (const auto& c : cases) {
        InGame(c.game);
        // No row expects 1, so a native that left the field unwritten would fail.
        World().view.fov = 1.0f;
        Completes(Int(0) + Float(0.0f) + "lib " + std::to_string(c.id), nullptr);
        EXPECT_EQ(World().view.fov, c.expected) << c.game << " " << c.id;
        Completes(Int(0) + "lib 12506", nullptr);
        EXPECT_EQ(FloatAt(0), c.expected);
    }
}

TEST_F(WorldViewNativesTest, FieldOfViewChangesAreRecordedPerGame) {
    Karnwick::Testing::RecorderScope recorder;
    GameObject& player = Karnwick::Testing::Recordable(Plain(), {5});
    Rewind::RegisterObject(&player);
    // The scripts below run without a selected object, so the player is named through designated
    // slot 0. It is the first object registered with this recorder, hence entry 0.
    Engine::AI::Designated.slot[0] = Engine::World::Objects::TokenOf(&player);
    Rewind::HistoryRing& ring = *recorder.Clock().entries.at(0).Ring(Rewind::Tracks::FieldOfView);
    const struct {
        int game;
        float fovs[3];
        int records;
    } cases[] = {
        {0, {1.0f, 1.2f, 1.3f}, 0},
        {1, {1.0f, 1.0f, 1.01f}, 2}, // a change records, the same value does not
        {2, {1.0f, 1.0f, 1.01f}, 1}, // within 0.02 of the last record: not recorded
        {2, {1.0f, 1.5f, 1.53f}, 3},
    };
    // In game 1 each set is compared with the current view: 0.5 to 1 records, 1 to 1 does not, 1
    // to 1.01 does, which gives 2. In game 2 the comparison is with the last captured value: 1.01
    // is only 0.01 from 1 and is skipped, while 1.53 is 0.03 from 1.5 and is kept.
    for (const auto& c : cases) {
        InGame(c.game);
        World().view.fov = 0.5f;
        // Without this reset the last row would start with 1 already captured by the row before
        // it, skip its first value and count 2 records, not 3.
        Engine::AI::Natives::LastCapturedFov() = 0.0f;
        // The ring keeps the records of earlier rows, so each row counts only its own growth.
        const int before = ring.Count();
        for (float fov : c.fovs)
            Completes(Int(0) + Float(fov) + "lib 12505", nullptr);
        EXPECT_EQ(ring.Count() - before, c.records) << c.game << " " << c.fovs[2];
    }
    // The 12524 call moves the view from 1.53 to 0.5 and still adds no record. The 12525 call then
    // sets the same 0.5, which 12505 would pass over in this game, and adds one.
    InGame(1);
    const int before = ring.Count();
    Completes(Int(0) + Float(0.5f) + "lib 12524", nullptr);
    EXPECT_EQ(ring.Count(), before);
    Completes(Int(0) + Float(0.5f) + "lib 12525", nullptr);
    EXPECT_EQ(ring.Count(), before + 1) << "always recorded";
}

TEST_F(WorldViewNativesTest, TheInterpolatedFieldOfViewFollowsTheValueKeyItRunsIn) {
    World().view.fov = 0.3f;
    Completes(Int(0) + Float(0.2f) + Float(0.9f) + "lib 12518", nullptr);
    EXPECT_EQ(World().view.fov, 0.9f) << "outside a value key: the target";

    Engine::Animation::SteppingContext& context = Engine::Animation::Context();
    // The context is about to point at a key and a channel state local to this test, so the whole
    // of it is copied and put back before they go out of scope.
    const Engine::Animation::SteppingContext saved = context;
    // A duration of 30 is half a second, so the time of 0.125 is 0.125 / 0.5 = 0.25 of the key,
    // and the view becomes 1 + 0.25 * (2 - 1) = 1.25.
    Engine::Animation::KeyRecord key(30, 0); // half a second
    Engine::Animation::ChannelState state;
    state.time = 0.125;
    context.key = &key;
    context.channelState = &state;
    Completes(Int(0) + Float(1.0f) + Float(2.0f) + "lib 12518", nullptr);
    EXPECT_FLOAT_EQ(World().view.fov, 1.25f) << "a quarter of the key";
    // With no length there is no fraction to divide out, so the target value is taken whole.
    key.duration = 0;
    Completes(Int(0) + Float(1.0f) + Float(2.0f) + "lib 12518", nullptr);
    EXPECT_EQ(World().view.fov, 2.0f) << "a key of no length";
    context = saved;
}

TEST_F(WorldViewNativesTest, PointsProjectIntoTheViewportAndBehindTheCameraToTheMarker) {
    const float far = 2147483648.0f;
    // This must run before the projection scope below exists. A missing record gives the zero
    // vector, which differs from the marker for points behind the camera.
    Completes(Int(0) + Vectors({{1, 1, 1}}) + "lib 12511", nullptr);
    Karnwick::Testing::ExpectNear(VecAt(0), {0, 0, 0}, "no projection record");

    Karnwick::Testing::ProjectionScope projection(World());
    // The first row divides by depth: 10 / 5 * 100 = 200 across and 20 / 5 * 50 = 200 down, then
    // each is taken over the viewport size and moved by a half. The results, 1.125 and about 1.33,
    // are not clamped to the viewport. The third component is one over the depth. A perspective
    // depth of zero or less gives the marker, but without perspective a depth of -4 is accepted
    // and x and y are not divided.
    const struct {
        std::uint8_t perspective;
        Vec3 point;
        Vec3 expected;
    } cases[] = {
        {1, {10, 20, 5}, {200.0f / 320 + 0.5f, 200.0f / 240 + 0.5f, 0.2f}},
        {1, {10, 20, -1}, {far, far, far}},
        {1, {10, 20, 0}, {far, far, far}},
        {0, {1, 2, -4}, {100.0f / 320 + 0.5f, 100.0f / 240 + 0.5f, -0.25f}},
    };
    for (const auto& c : cases) {
        projection.Projection().perspective = c.perspective;
        Completes(Int(0) + Vectors({c.point}) + "lib 12511", nullptr);
        Karnwick::Testing::ExpectNear(VecAt(0), c.expected, "projected", 1e-4f);
    }
    // The point at -2 moves to depth -2 + 4 = 2, which gives 1 / 2 = 0.5 as the third component.
    // Left untransformed, it would have been behind the camera in a perspective view.
    projection.Projection().frame.inverse[3][2] = 4.0f; // the camera 4 units behind the origin
    Completes(Int(0) + Vectors({{0, 0, -2}}) + "lib 12511", nullptr);
    Karnwick::Testing::ExpectNear(VecAt(0), {0.5f, 0.5f, 0.5f}, "through the view transform");
    EXPECT_EQ(projection.Projection().frameSnapshot[3][2], 4.0f) << "the spare copy refreshed";
}

TEST_F(WorldViewNativesTest, TheLetterboxIsReadAndSetOnlyWhileTheScreenEffectsAreActive) {
    Karnwick::Testing::ScreenEffectsScope effects;
    Engine::FX::ScreenEffects::ActiveFlag() = 0;
    Completes("lib 8029", nullptr);
    EXPECT_EQ(FloatAt(0), 0.0f);
    Completes(Float(0.2f) + "lib 8028", nullptr);
    // Read from the state itself, because a 0 from 8029 would not tell a dropped write from a
    // refused read.
    EXPECT_EQ(Engine::FX::ScreenEffects::CurrentState().letterboxFraction, 0.0f);

    Engine::FX::ScreenEffects::ActiveFlag() = 1;
    Completes(Float(0.2f) + "lib 8028", nullptr);
    Completes("lib 8029", nullptr);
    EXPECT_EQ(FloatAt(0), 0.2f);
}

TEST_F(WorldViewNativesTest, ThePulsingHighlightTakesItsColourAndFadeSpeedInTheThirdGame) {
    InGame(2);
    Karnwick::Testing::ScreenEffectsScope effects(2);
    Engine::Render::PulsingOverlay& h = Engine::FX::ScreenEffects::CurrentState().pulsingHighlight;
    h = {};
    GameObject& o = Plain();
    // The colour's low byte goes to the first channel, so 0x112233 is stored as 0x33, 0x22, 0x11.
    Completes(Int(30) + Int(0x112233) + Int(0) + "lib 15610", &o);
    EXPECT_EQ(h.colour[0], 0x33);
    EXPECT_EQ(h.colour[1], 0x22);
    EXPECT_EQ(h.colour[2], 0x11);
    EXPECT_EQ(h.active, 0) << "no texture: no slot";
    // The speed is the full channel range over the frames: 255 / 30 = 8.5, negative here with the
    // fourth channel starting full. The later call gives 255 / 60 = 4.25, positive, with that
    // channel starting at 0.
    EXPECT_EQ(h.fadeSpeed, -8.5f) << "the frames negated for a missing slot";
    EXPECT_EQ(h.colour[3], 0xFF);
    EXPECT_EQ(Values(), 0);

    // A texture reference to a record of elements: its first element names the slot.
    Karnwick::Testing::WithVisual(o);
    auto record = std::make_unique<Engine::Render::ReferenceRecord>(Engine::Render::ReferenceElementsKind);
    record->elements.resize(1);
    record->elements[0][0] = 6;
    o.visual->referenceRecord = record.get();
    Completes(Int(60) + Int(0) + Int(1) + "lib 15610", &o);
    EXPECT_EQ(h.active, 1);
    EXPECT_EQ(h.slot, 6);
    EXPECT_EQ(h.fadeLevel, 0.0f);
    EXPECT_EQ(h.fadeSpeed, 4.25f);
    EXPECT_EQ(h.colour[3], 0);
    // The visual holds a plain pointer to a record owned by this test, so it is cleared before the
    // record is destroyed and the object outlives it.
    o.visual->referenceRecord = nullptr;
}

} // namespace
