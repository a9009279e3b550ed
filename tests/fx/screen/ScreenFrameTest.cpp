/*
 * Sets up the shared screen-effect state, builds one frame's drawing data from it and checks the
 * numbers. Switches, parameters and video settings go in through global state; BuildFrameState
 * combines them with a camera view into a FrameState, BuildPinchGrid fills that record's vertex
 * and index lists, and BuildHeatShimmer turns queued sources into patches. Order matters, because
 * some results depend on what the previous BuildFrameState call left behind, and BuildHeatShimmer
 * empties the queue it reads. Tests that touch the shared state therefore open a
 * ScreenEffectsScope, the heat tests through HeatRig. Two tests also draw their meshes as
 * wireframe images.
 */
#include "core/Clock.h"
#include "core/config/Settings.h"
#include "core/math/Angles.h"
#include "fx/screen/FrameState.h"
#include "fx/screen/HeatShimmer.h"
#include "fx/screen/Parameters.h"
#include "fx/screen/PinchGrid.h"
#include "fx/screen/ScreenState.h"
#include "support/ScreenEffectsScope.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace Karnwick::Testing;
namespace Effects = Engine::FX::ScreenEffects;
using Engine::Config::VideoSettings;
using Engine::Math::Transform::Value;

constexpr float Infinity = std::numeric_limits<float>::infinity();

// Returns the live settings by reference, so an assignment through it is seen by the next build or
// queue call.
VideoSettings& Video() {
    return Engine::Config::CurrentSettings().video;
}

// A view that looks along +Y with +Z up: its negated rows are right, forward and up.
Value FrameCamera(const Engine::Math::Vec3& at = {}) {
    Value camera = Value::Identity();
    camera.SetAxis(0, {-1, 0, 0});
    camera.SetAxis(1, {0, -1, 0});
    camera.SetAxis(2, {0, 0, -1});
    camera.SetTranslation(at);
    return camera;
}

// The scene projection for a 90 degree view: clip = (x, y x 4/3, depth x 1.000005 - 0.05, depth).
Engine::Math::Matrix4 FrameProjection() {
    Engine::Math::Matrix4 p;
    p.m[0][0] = 1.0f;
    p.m[1][1] = 4.0f / 3.0f;
    p.m[2][2] = 1.000005f;
    // Puts the depth into w, so the later division by w makes distant points converge.
    p.m[2][3] = 1.0f;
    // This is -0.05 x 1.000005, so clip z is 1.000005 x (depth - 0.05) and reaches 0 at depth
    // 0.05.
    p.m[3][2] = -0.05000025f;
    return p;
}

// Pinch settings that produce a grid unless a test spoils one of them. The alpha is on a 0 to 255
// scale, and a radius share of 0.5 means 2 cells on a grid of 4. The centre keeps its default,
// which puts it in the middle of the grid.
Effects::PinchParameters Pinch(float size, float exponent = 0.5f) {
    Effects::PinchParameters p;
    p.gridSize = size;
    p.exponent = exponent;
    p.radiusShare = 0.5f;
    p.zoom = 1.0f;
    p.alpha = 255.0f;
    return p;
}

TEST(ScreenFrameState, RestartBytesStayOneWhileTheEffectsAreOff) {
    ScreenEffectsScope scope(1);
    Effects::FrameState frame;
    // Cleared first, so the ones found below must have been written by BuildFrameState and not
    // left over in the record.
    frame.blurRestart = frame.smoothRestart = 0;
    Effects::ActiveFlag() = 0;
    Effects::BuildFrameState(FrameCamera(), 640, 480, frame);
    EXPECT_EQ(frame.blurRestart, 1);
    EXPECT_EQ(frame.smoothRestart, 1);
    EXPECT_EQ(frame.smartBlurOn, 0);
    // Active, with motion blur and motion smooth switched off: the record's restart flags are handed on
    // and kept for the frame that switches them on.
    Effects::ActiveFlag() = 1;
    // Two frames in a row, because a flag used up by the first one would read 0 in the second.
    for (int n = 0; n < 2; ++n) {
        Effects::BuildFrameState(FrameCamera(), 640, 480, frame);
        EXPECT_EQ(frame.blurRestart, 1);
        EXPECT_EQ(frame.smoothRestart, 1);
    }
    // The frame that draws the motion blur clears its restart flag.
    Effects::SetSwitch(1, 1);
    // The level is cut to a byte before it is handed on: 0.5 x 255 = 127.5 becomes 127, hence 127
    // / 255 below and not 0.5.
    Effects::SetParameter(1, 0, 0.5f);
    Effects::BuildFrameState(FrameCamera(), 640, 480, frame);
    EXPECT_EQ(frame.blurOn, 1);
    // The frame that first draws the blur still receives the 1. The stored flag is cleared after
    // it has been copied, so only the next frame sees 0.
    EXPECT_EQ(frame.blurRestart, 1);
    EXPECT_FLOAT_EQ(frame.blurLevel, 127.0f / 255.0f);
    EXPECT_EQ(frame.motionActive, 1);
    Effects::BuildFrameState(FrameCamera(), 640, 480, frame);
    EXPECT_EQ(frame.blurRestart, 0);
}

TEST(ScreenFrameState, AnEffectDrawsOnlyWithItsSwitchAndItsEnable) {
    struct Case {
        const char* name;
        std::uint32_t effect;
        // Member pointers pair each settings toggle with the frame byte it governs, so one loop
        // can serve all the effects.
        bool VideoSettings::*enable;
        std::uint8_t Effects::FrameState::*present;
    } cases[] = {
        {"brightness", 8, &VideoSettings::brightnessEffectEnabled, &Effects::FrameState::brightnessPresent},
        {"diffusion", 21, &VideoSettings::colorDiffusionEnabled, &Effects::FrameState::diffusionPresent},
        {"burn", 25, &VideoSettings::colorBurnEnabled, &Effects::FrameState::burnPresent},
        {"highlight", 26, &VideoSettings::colorHighlightEnabled, &Effects::FrameState::highlightPresent},
        {"monochrome", 27, &VideoSettings::monochromaticEnabled, &Effects::FrameState::monochromePresent},
        {"overlay", 29, &VideoSettings::overlayEnabled, &Effects::FrameState::overlayPresent},
        {"smart blur", 22, &VideoSettings::smartBlurEnabled, &Effects::FrameState::smartBlurOn},
    };
    for (const Case& c : cases) {
        for (const bool enabled : {true, false}) {
            ScreenEffectsScope scope(1);
            Effects::State& s = Effects::CurrentState();
            // Written straight into the state, because SetSwitch does not change every effect: it
            // leaves number 21, the diffusion, as it is.
            s.switches[c.effect] = 1;
            s.brightnessRaw = 0.7f; // brightness draws only away from 0.5
            Video().*c.enable = enabled;
            Effects::FrameState frame;
            Effects::BuildFrameState(FrameCamera(), 320, 240, frame);
            EXPECT_EQ(frame.*c.present, enabled ? 1 : 0) << c.name;
            s.switches[c.effect] = 0;
            // With the setting back on, the cleared switch is the only reason left for the effect
            // to be absent.
            Video().*c.enable = true;
            Effects::BuildFrameState(FrameCamera(), 320, 240, frame);
            EXPECT_EQ(frame.*c.present, 0) << c.name << " switched off";
        }
    }
    // A new scope drops the 0.7 written above, so this frame is built from a raw brightness of
    // 0.5.
    ScreenEffectsScope scope(1);
    Effects::FrameState frame;
    Effects::BuildFrameState(FrameCamera(), 320, 240, frame);
    EXPECT_EQ(frame.brightnessPresent, 0) << "brightness at 0.5 draws nothing";
    EXPECT_EQ(frame.diffusion.secondStep, 128);
    EXPECT_EQ(frame.diffusion.strength, 0.03125f);
}

// The step count grows with the logarithm of a speed s, which in these rows is 80 times the turn:
// 0.02 gives 1.6 and floor(log2 1.6) + 1 = 1, while 0.1 gives 8 and 3 + 1 = 4. Below s = 1 there
// are no steps. A turn of 0.5 gives s = 40 and 6 steps.
TEST(ScreenFrameState, CameraRotationBlurFollowsTheTurnSinceTheLastFrame) {
    struct Case {
        float turn; // radians about the view's y axis since the last frame
        float letterbox;
        float amount;
        std::int32_t steps;
        std::uint8_t distortion;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0, 1},  // a camera that did not turn: s < 1
        {0.01f, 0.0f, 0.0f, 0, 1}, // s = 0.8: still nothing
        {0.02f, 0.0f, 0.0f, 1, 1}, // s = 1.6: one step
        {0.1f, 0.0f, 0.0f, 4, 1},  // s = 8.0: floor(log2) + 1
        {0.5f, 0.0f, 0.0f, 6, 1},  // s >= 32: six steps
        {0.5f, 0.1f, 0.0f, 0, 0},  // letterbox bars hold it back
        {0.5f, 0.0f, 0.5f, 0, 0},  // an amount blurs by the amount instead
    };
    for (const Case& c : cases) {
        ScreenEffectsScope scope(1);
        Effects::State& s = Effects::CurrentState();
        s.letterboxFraction = c.letterbox;
        Effects::SetSwitch(4, 1);
        // Parameter 0 is the amount. Above 0 it replaces the blur that follows the camera, so the
        // same turn of 0.5 then gives no steps.
        Effects::SetParameter(4, 0, c.amount);
        // The first frame takes the view's third column as the reference; the second sees the turn.
        Effects::FrameState frame;
        Value view = Value::Identity();
        Effects::BuildFrameState(view, 800, 600, frame);
        // Turns the same view further, so the second frame differs from the first by exactly this
        // angle.
        Engine::Math::Transform::RotateY(view, c.turn);
        Effects::BuildFrameState(view, 800, 600, frame);
        EXPECT_EQ(frame.rotationBlurSteps, c.steps) << c.turn;
        // The distortion pass is asked for even when the step count is 0; in this table only
        // letterbox bars or an amount remove the need for it.
        EXPECT_EQ(frame.distortionPassNeeded, c.distortion) << c.turn;
        EXPECT_EQ(frame.motionActive, c.amount > 0.0f ? 1 : 0) << c.turn;
        EXPECT_EQ(frame.smoothOn, c.amount > 0.0f && c.letterbox == 0.0f ? 1 : 0) << c.turn;
    }
}

TEST(ScreenFrameState, LetterboxHeightInTheFirstGameOnly) {
    for (const int game : {0, 1, 2}) {
        ScreenEffectsScope scope(game);
        Effects::CurrentState().letterboxFraction = 0.125f;
        Effects::FrameState frame;
        Effects::BuildFrameState(FrameCamera(), 640, 480, frame);
        // The bar height is the fraction of the viewport height, 0.125 x 480 = 60. The other two
        // games get 0 from the same fraction.
        EXPECT_EQ(frame.letterboxHeight, game == 0 ? 60.0f : 0.0f) << game;
    }
}

TEST(ScreenPinchGrid, GridSizeAndParametersDecideWhatIsBuilt) {
    // Each row of cells has its own two lines of points, so neighbouring rows share no vertices.
    // Size 2.5 gives 3 columns of points, 3 rows and 2 lines, 18 vertices in all, and 2 x 3 cells
    // with 6 indices each make 36. Size 512 is still built, while 512.5 gives nothing.
    struct Case {
        Effects::PinchParameters p;
        std::uint32_t width;
        std::size_t vertices;
        std::size_t indices;
    } cases[] = {
        {Pinch(512.0f), 640, 513u * 512u * 2u, 6u * 512u * 512u},
        {Pinch(512.5f), 640, 0, 0},
        {Pinch(0.0f), 640, 0, 0},
        {Pinch(2.5f), 640, 3u * 3u * 2u, 6u * 2u * 3u}, // trunc(N) + 1 columns, ceil(N) rows
        {Pinch(20.0f, 0.0f), 640, 0, 0},                // exponent 0
        {Pinch(20.0f), 0, 0, 0},                        // no viewport
        {Pinch(std::numeric_limits<float>::quiet_NaN()), 640, 0, 0},
    };
    Effects::PinchParameters alphaZero = Pinch(20.0f);
    // Alpha is cut to a whole number, so 0.9 counts as 0 and nothing is built.
    alphaZero.alpha = 0.9f;
    Effects::PinchParameters infinite = Pinch(20.0f);
    infinite.centre[1] = Infinity;
    Effects::PinchParameters lines = Pinch(20.0f);
    lines.wireframe = 1;
    Effects::FrameState frame;
    for (const Case& c : cases) {
        // Leaves stale vertices in the record, so a rejected case passes only if BuildPinchGrid
        // clears the list before giving up.
        frame.pinchVertices.resize(3);
        Effects::BuildPinchGrid(c.p, c.width, 480, frame);
        EXPECT_EQ(frame.pinchVertices.size(), c.vertices) << c.p.gridSize;
        EXPECT_EQ(frame.pinchIndices.size(), c.indices) << c.p.gridSize;
    }
    for (const Effects::PinchParameters& p : {alphaZero, infinite}) {
        Effects::BuildPinchGrid(p, 640, 480, frame);
        EXPECT_TRUE(frame.pinchVertices.empty());
    }
    Effects::BuildPinchGrid(lines, 640, 480, frame);
    // Lines need both ends of all three edges of a triangle: 2 triangles x 3 edges x 2 ends = 12
    // indices a cell, against 6 when filled.
    EXPECT_EQ(frame.pinchIndices.size(), 12u * 20u * 20u);
    EXPECT_EQ(frame.pinchWireframe, 1);
}

TEST(ScreenPinchGrid, PointsInsideTheRadiusArePulledTowardTheCentre) {
    Effects::FrameState frame;
    // Four cells across a 400 x 200 viewport make each cell 100 x 50 pixels, which the positions
    // below rely on.
    Effects::PinchParameters p = Pinch(4.0f);
    p.alpha = 127.9f;
    Effects::BuildPinchGrid(p, 400, 200, frame);
    ASSERT_EQ(frame.pinchVertices.size(), 5u * 4u * 2u);
    EXPECT_FLOAT_EQ(frame.pinchAlpha, 127.0f / 255.0f);
    // Row 0: column i has the points (i, 0) and (i, 1).
    const Effects::PinchVertex& corner = frame.pinchVertices[0];
    // The corner is about 2.83 cells from the centre, beyond the radius of 2, so it does not move.
    // The same holds for the last vertex.
    EXPECT_EQ(corner.x, 0.0f);
    EXPECT_EQ(corner.y, 0.0f);
    // (2, 1) lies 1 cell above the centre (2, 2) with the radius 2: pulled to sin(pi/4)^0.5 of the way.
    const Effects::PinchVertex& pulled = frame.pinchVertices[2 * 2 + 1];
    // Column 2 runs through the centre, so the pull has no sideways part and x stays at 2 x 100.
    EXPECT_FLOAT_EQ(pulled.x, 200.0f);
    // A distance of 1 in a radius of 2 is a half, which gives the angle pi/4. The square root of
    // its sine is about 0.841, so y is (2 - 0.841) x 50, about 57.95, where the unpinched point
    // would be at 50.
    EXPECT_NEAR(pulled.y, (2.0f - std::sqrt(std::sin(std::numbers::pi_v<float> / 4.0f))) * 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(pulled.v, 0.25f); // the texture keeps the unpinched place
    const Effects::PinchVertex& last = frame.pinchVertices.back();
    EXPECT_EQ(last.x, 400.0f);
    EXPECT_EQ(last.y, 200.0f);
    // A strip per row: (a, b, c) then (b, a, c).
    const std::uint32_t strip[] = {0, 1, 2, 2, 1, 3, 2, 3, 4};
    // Every second triangle has its first two corners swapped. Without the swap, neighbours in a
    // strip would wind in opposite directions.
    for (std::size_t i = 0; i < std::size(strip); ++i)
        EXPECT_EQ(frame.pinchIndices[i], strip[i]) << i;
    // Four cells of 6 indices fill the first row, so entry 24 opens the second. Its first vertex
    // is 10, after 5 columns of 2 points.
    EXPECT_EQ(frame.pinchIndices[24], 10u) << "the second row starts at its own first vertex";
}

TEST(ScreenPinchGrid, WireframePictureOfAPinch) {
    Effects::FrameState frame;
    Effects::PinchParameters p = Pinch(20.0f, 0.6f);
    p.radiusShare = 0.4f;
    p.centre[0] = 0.1f;
    p.wireframe = 1;
    Effects::BuildPinchGrid(p, 320, 240, frame);
    ASSERT_FALSE(frame.pinchIndices.empty());
    TestImage image(320, 240);
    // In wireframe mode the indices come in pairs, one pair for each line to draw.
    for (std::size_t i = 0; i + 1 < frame.pinchIndices.size(); i += 2) {
        const Effects::PinchVertex& a = frame.pinchVertices[frame.pinchIndices[i]];
        const Effects::PinchVertex& b = frame.pinchVertices[frame.pinchIndices[i + 1]];
        image.Line(a.x, a.y, b.x, b.y, 0xFF40E0FF);
    }
    image.Write("pinch-grid-wireframe");
    // The grid's corner lies outside the pinched circle, so lines must still meet at the image's
    // first pixel.
    EXPECT_EQ(image.At(0, 0), 0xFF40E0FFu);
}

// A scope and an empty source queue for one heat test. The scope member is constructed before the
// body runs, so BeginHeatSourceFrame already works under the chosen game.
struct HeatRig {
    explicit HeatRig(int game = 1) : scope(game) { Effects::BeginHeatSourceFrame(); }
    // Goes to QueueHeatSource directly, without a modifier. By default the scale flag is off, so
    // the sizes are queued as given.
    void Queue(const Engine::Math::Vec3& at, float width, float height, float range, std::uint8_t scaled = 0,
               const Value& transform = Value::Identity(), Engine::Math::Transform::Flags flags = {}) {
        Effects::HeatShimmerVisual visual;
        visual.width = width;
        visual.height = height;
        visual.range = range;
        visual.scaleByTransform = scaled;
        Effects::QueueHeatSource(at, visual, transform, flags);
    }
    ScreenEffectsScope scope;
    Effects::HeatShimmerList list;
};

TEST(ScreenHeatShimmer, QueueHoldsSixtyFourSourcesAWhileTheSettingIsOn) {
    HeatRig rig;
    for (int n = 0; n < 65; ++n)
        rig.Queue({0, 10, static_cast<float>(n)}, 1, 1, 50);
    EXPECT_EQ(Effects::HeatTiming().queued, 64u);
    // Sources are kept in the order they came: slot 63 holds the 64th, and the 65th, with z = 64,
    // is dropped and replaces nothing.
    EXPECT_EQ(Effects::QueuedHeatSources()[63].position.z, 63.0f);
    // Starting a new frame empties the queue, so a count of 0 below means that the call made with
    // the setting off added nothing.
    Effects::BeginHeatSourceFrame();
    Video().heatShimmeringEnabled = false;
    rig.Queue({0, 10, 0}, 1, 1, 50);
    EXPECT_EQ(Effects::HeatTiming().queued, 0u);
    // Scaled by the transform: |row 0, x| and |row 2, y|, times their scales with the scale flag; without
    // rotation or scale the height becomes 0.
    Video().heatShimmeringEnabled = true;
    Value turned = Value::Identity();
    turned.m[0][0] = -0.5f;
    turned.m[0][3] = 3.0f;
    turned.m[2][1] = 2.0f;
    turned.m[2][3] = 0.25f;
    // The three calls differ only in their flags. The first has rotation without scale: width 2 x
    // 0.5 = 1 and height 2 x 2 = 4. The second adds the scales from the fourth column: 1 x 3 = 3
    // and 4 x 0.25 = 1. The third has neither and behaves like the identity, whose row 2 has y =
    // 0, so its height vanishes.
    rig.Queue({}, 2, 2, 50, 1, turned, {1, 1, 0});
    rig.Queue({}, 2, 2, 50, 1, turned, {1, 1, 1});
    rig.Queue({}, 2, 2, 50, 1, turned, {1, 0, 0});
    const Effects::HeatSource* q = Effects::QueuedHeatSources();
    EXPECT_EQ(q[0].width, 1.0f);
    EXPECT_EQ(q[0].height, 4.0f);
    EXPECT_EQ(q[1].width, 3.0f);
    EXPECT_EQ(q[1].height, 1.0f);
    EXPECT_EQ(q[2].width, 2.0f);
    EXPECT_EQ(q[2].height, 0.0f);
}

TEST(ScreenHeatShimmer, SourcesInRangeAndInFrontBecomePatches) {
    // All sources are 10 units from the camera. A range of 20 gives half the full strength of
    // 0.018, and a range of exactly 10 already counts as out of range.
    struct Case {
        const char* name;
        Engine::Math::Vec3 at;
        float width, height, range;
        bool built;
        float strength;
    } cases[] = {
        {"in front, half its range away", {0, 10, 0}, 2, 1, 20, true, 0.009f},
        {"strength capped", {0, 10, 0}, 2, 1, 1e9f, true, 0.018f},
        {"out of range", {0, 10, 0}, 2, 1, 10, false, 0},
        {"behind", {0, -10, 0}, 2, 1, 20, false, 0},
        {"no height", {0, 10, 0}, 2, 0, 20, false, 0},
        {"infinite range", {0, 10, 0}, 2, 1, Infinity, false, 0},
    };
    for (const Case& c : cases) {
        HeatRig rig;
        rig.Queue(c.at, c.width, c.height, c.range);
        Effects::BuildHeatShimmer(FrameCamera(), FrameProjection(), 640, 480, rig.list);
        // The queue is emptied by the build whether or not the source became a patch.
        EXPECT_EQ(Effects::HeatTiming().queued, 0u) << c.name;
        ASSERT_EQ(rig.list.ranges.size(), c.built ? 1u : 0u) << c.name;
        // A patch is a grid of 6 x 6 points.
        EXPECT_EQ(rig.list.vertices.size(), c.built ? 36u : 0u) << c.name;
        // The noise image is handed over only when there is a patch to draw with it.
        EXPECT_EQ(rig.list.noise.data != nullptr, c.built) << c.name;
        if (!c.built)
            continue;
        EXPECT_FLOAT_EQ(rig.list.ranges[0].strength, c.strength) << c.name;
        EXPECT_EQ(rig.list.noise.size, 8192u);
        EXPECT_EQ(rig.list.noise.width, 64u);
        // The first point is the patch's lower left: (-1, -0.5) at depth 10 on a 640 x 480 screen.
        const Effects::HeatShimmerVertex& v = rig.list.vertices[0];
        // The left edge divides to -1 / 10, so x is 320 x 0.9 = 288.
        EXPECT_FLOAT_EQ(v.x, 320.0f * (1.0f - 1.0f / 10.0f));
        // The lower edge gives -0.5 x 4/3 / 10, about -0.067, so y is 240 x 0.933 = 224. Here y
        // counts upwards from the bottom of the screen.
        EXPECT_FLOAT_EQ(v.y, 240.0f * (1.0f - 0.5f * 4.0f / 3.0f / 10.0f));
        EXPECT_EQ(v.colour, 0u); // alpha fades to 0 at the edges
        EXPECT_EQ(v.one, 1.0f);
        EXPECT_FLOAT_EQ(v.screenU, v.x / 640.0f);
        EXPECT_FLOAT_EQ(rig.list.vertices[35].u, 1.0f);
        // Row 2, column 2 of the grid. 2/5 mapped to -1..1 is -0.2, so each direction contributes
        // 0.8, and 0.8 x 0.8 x 0.8 x 255 = 130.56 is cut to 130.
        EXPECT_FLOAT_EQ(rig.list.vertices[35].v, 1.0f);
        // Inner points: (1 - 0.2) x (1 - 0.2) x 0.8 of full alpha.
        EXPECT_EQ(rig.list.vertices[2 * 6 + 2].colour >> 24, 130u);
    }
}

TEST(ScreenHeatShimmer, APointAtInfinityDropsItsSourceAndThePhaseMoves) {
    HeatRig rig;
    Engine::FX::ScreenEffects::HeatTiming().phaseStep = 5.0f;
    rig.Queue({0, 10, 0}, 2, 1, 20);  // its right edge divides by w = 0
    // This one spans x = -6 to -4, where w runs from 70 down to 50 and stays clear of 0.
    rig.Queue({-5, 10, 0}, 2, 1, 20); // fine
    Engine::Math::Matrix4 projection = FrameProjection();
    projection.m[0][3] = -10.0f; // w = depth - 10 x
    Effects::BuildHeatShimmer(FrameCamera(), projection, 640, 480, rig.list);
    ASSERT_EQ(rig.list.ranges.size(), 1u);
    // The surviving source starts at vertex 0, so the points of the dropped one before it leave no
    // gap in the list.
    EXPECT_EQ(rig.list.ranges[0].firstVertex, 0u);
    EXPECT_EQ(rig.list.vertices.size(), 36u);
    EXPECT_FLOAT_EQ(Effects::HeatTiming().phase, 5.0f * 0.10123f);
    EXPECT_FLOAT_EQ(rig.list.vertices[6].v, 0.2f);
    // The phase wraps into -1..1; the list keeps its room for the next frame.
    const std::size_t room = rig.list.vertices.capacity();
    for (int n = 0; n < 2; ++n) {
        // Queued again for every build, because the previous one emptied the queue.
        rig.Queue({-5, 10, 0}, 2, 1, 20);
        Effects::BuildHeatShimmer(FrameCamera(), projection, 640, 480, rig.list);
    }
    // Each build adds 0.50615. The second reaches 1.0123 and wraps to 0.0123, and the third ends
    // at 0.51845.
    EXPECT_NEAR(Effects::HeatTiming().phase, 3 * 5.0f * 0.10123f - 1.0f, 1e-5f);
    EXPECT_EQ(rig.list.vertices.capacity(), room);
    Effects::ClearHeatShimmerList(rig.list);
    EXPECT_TRUE(rig.list.vertices.empty());
    EXPECT_EQ(rig.list.noise.data, nullptr);
    // A cleared noise image goes back to one mip level, not to zero.
    EXPECT_EQ(rig.list.noise.mipCount, 1u);
}

TEST(ScreenHeatShimmer, WireframePictureOfThePatches) {
    HeatRig rig;
    rig.Queue({-3, 12, 1}, 3, 2, 40);
    rig.Queue({2, 8, -1}, 1.5f, 3, 40);
    rig.Queue({4, 20, 2}, 4, 4, 40);
    Effects::BuildHeatShimmer(FrameCamera(), FrameProjection(), 320, 240, rig.list);
    ASSERT_EQ(rig.list.ranges.size(), 3u);
    TestImage image(320, 240);
    for (const Effects::HeatShimmerRange& range : rig.list.ranges) {
        const Effects::HeatShimmerVertex* v = &rig.list.vertices[range.firstVertex];
        for (std::uint32_t j = 0; j < Effects::HeatGridSide; ++j)
            for (std::uint32_t i = 0; i < Effects::HeatGridSide; ++i) {
                // Points are stored row by row, so the stride of 6 has to match HeatGridSide.
                const Effects::HeatShimmerVertex& p = v[j * 6 + i];
                // Alpha becomes the grey level: multiplying by 0x010101 copies it into all three
                // channels, so 0x82 gives 0x828282. The lower limit of 0x40 keeps the edges
                // visible, where alpha is 0.
                const std::uint32_t shade = 0xFF000000u | (std::max(p.colour >> 24, 0x40u) * 0x010101u);
                // Each point draws only to its right and upper neighbours, so no line is drawn
                // twice. 239 - y turns the patch's upward y into image rows, which count
                // downwards.
                if (i + 1 < Effects::HeatGridSide)
                    image.Line(p.x, 239.0f - p.y, v[j * 6 + i + 1].x, 239.0f - v[j * 6 + i + 1].y, shade);
                if (j + 1 < Effects::HeatGridSide)
                    image.Line(p.x, 239.0f - p.y, v[(j + 1) * 6 + i].x, 239.0f - v[(j + 1) * 6 + i].y, shade);
            }
    }
    image.Write("heat-shimmer-wireframe");
    SUCCEED();
}

} // namespace

namespace {

TEST(ScreenFrameState, ThePulsingHighlightHandsItsColoursOnInTheThirdGameWithTheOverlayEnabled) {
    const struct Case {
        int game;
        bool enabled;
        std::uint8_t present;
    } cases[] = {{2, true, 1}, {2, false, 0}, {1, true, 0}};
    std::int64_t& frameDelta = Engine::Core::Clock::Data().frameDelta;
    // The clock is shared by the whole process, so its step is saved here and put back after the
    // loop. The checks in between are non-fatal and cannot skip that.
    const std::int64_t savedDelta = frameDelta;
    frameDelta = 16667; // one frame: step 1 of the cycle
    for (const Case& c : cases) {
        ScreenEffectsScope scope(c.game);
        Video().overlayEnabled = c.enabled;
        Effects::State& s = Effects::CurrentState();
        // The colour travels as a float. 0x00102030 is 1056816, below 2^24, so it survives the
        // conversion exactly.
        s.pulsingHighlight.SetParameter(0, static_cast<float>(0x00102030));
        // Set on the object itself, because Effects::SetParameter throws for effect 34 in the
        // second game, which one case uses.
        s.pulsingHighlight.SetParameter(1, 7.0f);
        Effects::FrameState frame;
        Effects::BuildFrameState(FrameCamera(), 320, 240, frame);
        EXPECT_EQ(frame.pulsePresent, c.present) << c.game << " " << c.enabled;
        if (c.present) {
            // The low three bytes are the colour that was set; the top byte, 0 in the input, is
            // filled in from the pulse cycle.
            EXPECT_EQ(frame.pulseColours[0], 0x95102030u);
            EXPECT_EQ(frame.pulseColours[1], 0xF1102030u);
        }
    }
    frameDelta = savedDelta;
}

} // namespace
