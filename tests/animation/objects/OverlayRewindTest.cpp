/*
 * Checks that NotifyRewindTrack adds a frame to an object's animation-state history only while the
 * clock is recording and the object's timeScaleOn is set. The conditions are changed one at a time
 * and the ring's count is compared with the count at the start.
 */
#include "animation/objects/ObjectBlendState.h"
#include "support/RewindFixtures.h"
#include "support/WorldBuilder.h"
#include "world/rewind/Rewind.h"

#include <gtest/gtest.h>

namespace {

namespace Rewind = Engine::World::Rewind;

TEST(OverlayRewind, OverlayChangesCaptureAFrameOnTheObjectsTrackWhileRecording) {
    Karnwick::Testing::WorldBuilder world(1);
    Karnwick::Testing::RecorderScope recorder;
    vur::ziz::GameObject& object = Karnwick::Testing::Recordable(world.Object(), {3, 4, 8, 14});
    Rewind::RegisterObject(&object);
    recorder.Record(1);
    const int mode = recorder.Clock().state;
    recorder.Clock().state = 1; // recording
    Rewind::HistoryRing& states = *recorder.Clock().entries[0].Ring(Rewind::Tracks::AnimationState);
    // Frames may already be there after Record, so only the difference is checked.
    const int before = states.Count();
    Engine::Animation::NotifyRewindTrack(object);
    EXPECT_EQ(states.Count(), before) << "only objects whose time-scale byte is set";
    object.timeScaleOn = 1;
    Engine::Animation::NotifyRewindTrack(object);
    EXPECT_EQ(states.Count(), before + 1);
    recorder.Clock().state = 6;
    Engine::Animation::NotifyRewindTrack(object);
    EXPECT_EQ(states.Count(), before + 1) << "only while recording";
    // The clock gets its earlier state back before the recorder scope ends.
    recorder.Clock().state = mode;
    object.timeScaleOn = 0;
}

} // namespace
