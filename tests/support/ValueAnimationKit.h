// Objects whose animation values record the world update steps. The kit keeps the clock and the stepping
// context as they were, releases the records of the objects it was given that still live, and checks at
// its end that no track state, loaded set, stepping pass or running pass register was left behind.
// Declare it after the world builder, so that it ends first.
//
//   WorldBuilder world{0};
//   ValueAnimationKit values;
//   GameObject& o = world.Object(Flags::Hierarchy | Flags::AnimationValues).Enter();
//   values.GiveRecord(o, writer);          // then the AI reset, or ResetValueChannels, makes its states
//   values.Update(world.World(), 0.25f, 4);
#pragma once

#include "animation/channels/SteppingContext.h"
#include "core/Clock.h"
#include "support/ChannelSetWriter.h"

#include <cstddef>
#include <memory_resource>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Animation {
struct TrackState;
}

namespace Karnwick::Testing {

class ValueAnimationKit {
public:
    ValueAnimationKit();
    ~ValueAnimationKit();
    ValueAnimationKit(const ValueAnimationKit&) = delete;
    ValueAnimationKit& operator=(const ValueAnimationKit&) = delete;

    // A values record for the object playing a set decoded from the writer (linked keys resolved), listed
    // with one use; the record has no channel states yet. The kit releases it at its end.
    Engine::Animation::TrackState& GiveRecord(vur::ziz::GameObject& object, const ChannelSetWriter& writer);
    // The kit releases the object's values record at its end (when the object still lives).
    void Track(vur::ziz::GameObject& object) { objects_.push_back(&object); }
    // `steps` world updates of `seconds` each.
    void Update(vur::ziz::WorldContainer& world, float seconds, int steps = 1);

private:
    Engine::Core::Clock::State savedClock_;
    Engine::Animation::SteppingContext savedContext_;
    std::size_t registered_ = 0;
    std::size_t loadedSets_ = 0;
    std::pmr::monotonic_buffer_resource memory_;
    std::vector<vur::ziz::GameObject*> objects_;
};

} // namespace Karnwick::Testing
