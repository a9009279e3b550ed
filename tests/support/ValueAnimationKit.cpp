/*
 * Runs value animations on game objects in a test and puts the shared animation state back
 * afterwards. The constructor saves the clock, the context and two counts; GiveRecord attaches
 * decoded channels to an object, and Update steps the world. The destructor releases the values,
 * restores what was saved and checks that nothing is left over.
 */
#include "support/ValueAnimationKit.h"

#include "animation/channels/ChannelSet.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/AnimationPass.h"
#include "animation/objects/ValueChannels.h"
#include "animation/tracks/TrackState.h"
#include "world/containers/WorldSession.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace Karnwick::Testing {

namespace Animation = Engine::Animation;

ValueAnimationKit::ValueAnimationKit()
    : savedClock_(Engine::Core::Clock::Data()), savedContext_(Animation::Context()),
      registered_(Animation::RegisteredTrackStateCount()),
      loadedSets_(Animation::LoadedChannelSets().size()) {
    Animation::Context() = {};
}

ValueAnimationKit::~ValueAnimationKit() {
    // Objects that LivePointer rejects are skipped. Releasing comes before the counts are
    // compared, or the kit's own records would still be in them.
    for (vur::ziz::GameObject* object : objects_)
        if (Engine::World::Objects::LivePointer(object))
            Animation::ReleaseObjectAnimationValues(object);
    Animation::Context() = savedContext_;
    Engine::Core::Clock::Data() = savedClock_;
    EXPECT_EQ(Animation::RegisteredTrackStateCount(), registered_);
    EXPECT_EQ(Animation::LoadedChannelSets().size(), loadedSets_);
    EXPECT_EQ(Animation::SteppingCount(), 0);
    EXPECT_FALSE(Animation::Registers().running);
}

Animation::TrackState& ValueAnimationKit::GiveRecord(vur::ziz::GameObject& object,
                                                     const ChannelSetWriter& writer) {
    std::unique_ptr<Animation::ChannelSet> set = Animation::DecodeChannelSet(writer.Bytes(), 0x0A000001, 0);
    Animation::ResolveLinkedKeys(set.get());
    // The one reference stands for the record created below.
    set->referenceCount = 1;
    object.animationValues = Animation::CreateTrackState();
    object.animationValues->set = set.get();
    // The record keeps a plain pointer, so it is taken before the list becomes the set's owner.
    Animation::LoadedChannelSets().push_back(std::move(set));
    objects_.push_back(&object);
    return *object.animationValues;
}

// Both clock values stay set after the call, until another update or the destructor changes them.
void ValueAnimationKit::Update(vur::ziz::WorldContainer& world, float seconds, int steps) {
    Engine::Core::Clock::Data().gameFrameDelta = seconds;
    Engine::Core::Clock::Data().thisStepSeconds = seconds;
    for (int i = 0; i < steps; ++i)
        Engine::World::UpdateWorld(world, memory_);
}

} // namespace Karnwick::Testing
