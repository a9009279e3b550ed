// The animation steps the per-world update runs over a world's objects: the value-key programs of the
// objects with an animation values record, the playback of animated objects, and the animated-object pass
// after the constraint controllers, which settles each animated object once per world step, always after
// its attachment parents. The registers tell the value-key programs whose record runs.
#pragma once

#include "world/objects/TransformValue.h"

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <unordered_set>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::World {
struct ActivationGroup;
}

namespace Engine::Animation {

struct ChannelState;
struct TrackState;

// Set by the per-world update around the value-key programs of each object, read by the programs; the
// AI pass clears the current object when it starts.
struct PassRegisters {
    bool running = false;
    vur::ziz::GameObject* currentObject = nullptr;
    TrackState* record = nullptr;       // the current object's animation values record
    ChannelState* firstEntry = nullptr; // the record's first channel state, null without one
    // The attachment offset transform of an object with flag 0x4000000, else null.
    World::TransformValue* mirroredPose = nullptr;
};
PassRegisters& Registers();

// Steps the current object's animation values record (animation/objects/ValueChannels.cpp) over the step time
// while the running register is set: its value keys run their programs, its transform keys move the
// object, or its attachment offset transform when the register names one. The second argument is always
// null here.
void RunValuePrograms(TrackState* record, const void* none);
// Steps one animated object's playback.
void PlayObject(vur::ziz::GameObject* object);

// The animated-object pass of one world step, shared by every world the step updates. It settles each
// animated object of a world (SettleObjectAnimation) parents first: an attached object whose parent
// chain climbs through part objects has its topmost ancestor settled before it and its world matrix
// refreshed from its parent. An object is settled at most once per step, also when several worlds list
// it; a cycle in a parent chain ends the climb. Every container the pass makes, also those of a single
// visit, comes from its monotonic resource over the step's scratch arena. Main thread only.
class AnimatedObjectPass {
public:
    using ObjectRef = std::shared_ptr<vur::ziz::GameObject>;

    explicit AnimatedObjectPass(std::pmr::memory_resource& scratch);
    AnimatedObjectPass(const AnimatedObjectPass&) = delete;
    AnimatedObjectPass& operator=(const AnimatedObjectPass&) = delete;

    // The pass over one world; a world already passed in this step is left alone.
    void Run(vur::ziz::WorldContainer& world, World::ActivationGroup& group);
    // True when the object is settled, now or earlier in the step; false when it does not take part, when
    // its visit is already open, or when settling its parents first fails.
    bool VisitObject(const ObjectRef& object, vur::ziz::WorldContainer& world, World::ActivationGroup& group);
    // True when the object's parent chain is settled and its world matrix was refreshed from its parent.
    bool VisitAncestors(const ObjectRef& object, vur::ziz::WorldContainer& world,
                        World::ActivationGroup& group);

    // Whether the object was settled in this step.
    bool Settled(const vur::ziz::GameObject* object) const;

    // Whether the object takes part: live, in its world's update and animated.
    static bool TakesPart(const vur::ziz::GameObject* object);

private:
    using TokenSet = std::pmr::unordered_set<std::uint32_t>;

    // Marks the object done, steps its segment chain and settles it; false when it no longer qualifies.
    // next is the object the pass settles after it, if any (only its lines are asked for ahead).
    bool Settle(vur::ziz::GameObject& object, vur::ziz::WorldContainer& world, World::ActivationGroup& group,
                const vur::ziz::GameObject* next = nullptr);
    // Whether an attached object's parent is live with flag 0x1, so that its chain is settled first.
    static bool ClimbsFirst(const vur::ziz::GameObject& object);

    std::pmr::monotonic_buffer_resource memory_;
    TokenSet worlds_;
    TokenSet done_;
    TokenSet inProgress_;
};

// Settles an object's animation after its step: the first-step re-synchronisation, the live cross-fade
// mixed in, the three-link update and AI event 3, the bone records and the bones' constraint drivers.
// While its bones settle, the lines that settling next, the object the caller settles after it, reads of
// its bones and child transforms are asked for ahead (a hint only: of next only its skeleton owner, bone
// list and child-transform array are read, at the start, and nothing is changed; null for none).
void SettleObjectAnimation(vur::ziz::GameObject& object, World::ActivationGroup& group,
                           const vur::ziz::GameObject* next = nullptr);

} // namespace Engine::Animation
