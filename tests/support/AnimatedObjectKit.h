// Animated objects under test: a world whose objects play animation through the real set-up, stepping
// and release. The kit stands in a game resource loader without an archive (requests resolve from its
// cache), points the stepping context at its own step time, and makes skeleton sources whose container
// holds bone templates, part bindings, channel sets decoded from the channel-set writer, animation sets
// on them, slot tables and dynamics records.
//
//   WorldBuilder world;
//   AnimatedObjectKit kit(world);
//   SkeletonKit& skeleton = kit.Skeleton(3);            // templates 0..2, 1 and 2 attached to the one before
//   vur::ziz::GameObject& object = kit.Object();        // animated, drawn and active
//   kit.UseSkeleton(object, skeleton);
//   kit.SetUp(object);                                  // three bone objects; the object joins the world
//   AnimationSet& walk = kit.Set({&kit.Channels(BoneHolding({0, 0, 0}, {1, 0, 0}))});
//   kit.Play(object, walk);                             // slotted, entry 0 bound to the main layer
//   kit.Step(object, 1.0f / 60);                        // UpdateObjectAnimation over one step
//
// When the kit ends it releases the animation of every object it made that still lives, destroys the
// skeleton sources left and puts the loader, the stepping context and the transitions as they were; the
// builder (declared before the kit) then clears the worlds.
#pragma once

#include "animation/channels/ChannelSet.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/sets/AnimationSet.h"
#include "resources/GameResourceLoader.h"
#include "support/ChannelSetWriter.h"
#include "support/WorldBuilder.h"
#include "world/objects/GameObject.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

// A channel set holding the object's root at `root` (two root channels) and bone 0 at `bone`, keyed for
// `frames` frames.
ChannelSetWriter BoneHolding(const std::array<float, 3>& root, const std::array<float, 3>& bone,
                             std::uint16_t frames = 60);

// A skeleton source made in memory, cached by the kit's loader under `key`: its container holds the bone
// templates, part objects each attached to the template before it (template 0 to nothing).
struct SkeletonKit {
    std::uint32_t key = 0;
    Engine::Animation::SkeletonSource* source = nullptr;
    vur::ziz::WorldContainer* container = nullptr;
    std::vector<vur::ziz::GameObject*> templates;
};

class AnimatedObjectKit {
public:
    explicit AnimatedObjectKit(WorldBuilder& world);
    ~AnimatedObjectKit();
    AnimatedObjectKit(const AnimatedObjectKit&) = delete;
    AnimatedObjectKit& operator=(const AnimatedObjectKit&) = delete;

    Engine::Resource::GameResourceLoader& Loader() { return loader_; }
    WorldBuilder& Builder() { return world_; }

    // A skeleton source with `bones` templates, their value (the bone count) set to `bones`.
    SkeletonKit& Skeleton(std::size_t bones);
    // A part binding cached under a fresh key whose map-B bytes are `states` and whose map-A (slot) bytes
    // are `slots` from bone 0 on (255 after them); returns the key.
    std::uint32_t Binding(const std::vector<std::uint8_t>& states,
                          const std::vector<std::uint8_t>& slots = {});

    // A registered animated object (flag 0x2 plus `flags`) of the world, drawn and active, with no keys
    // named; SetUp enters it into the world.
    vur::ziz::GameObject& Object(std::uint32_t flags = 0);
    // Names the skeleton's key (and a binding key, 0xFFFFFFFF for none) for the object's set-up.
    void UseSkeleton(vur::ziz::GameObject& object, const SkeletonKit& skeleton,
                     std::uint32_t bindingKey = 0xFFFFFFFF);
    // Names a single channel set for the object's set-up, cached under a fresh key.
    void UseSingleAnimation(vur::ziz::GameObject& object, Engine::Animation::ChannelSet& channels);
    // EnsureObjectAnimation, then the object joins the builder's world, as initialisation does.
    void SetUp(vur::ziz::GameObject& object);
    // A dynamics record (flag 0x4) moving at `velocity` world units per second.
    void Dynamics(vur::ziz::GameObject& object, const Engine::Math::Vec3& velocity);

    // A decoded channel set, owned by the kit, registered in the loaded list with one use per user.
    Engine::Animation::ChannelSet& Channels(const ChannelSetWriter& writer);
    // An animation set of entries playing the channel sets (slot 0) at 60 frames per second.
    Engine::Animation::AnimationSet& Set(const std::vector<Engine::Animation::ChannelSet*>& entries,
                                         std::uint8_t loopTarget = Engine::Animation::NoLoopTarget);
    // Slotted mode playing the set as animation 0 from entry 0, bound to the main layer (layer 0 active).
    void Play(vur::ziz::GameObject& object, Engine::Animation::AnimationSet& set);
    // Adds the set to the slots Play gave the object, as its next animation index; returns that index.
    std::uint16_t AddSlot(vur::ziz::GameObject& object, Engine::Animation::AnimationSet& set);

    // One update of the object over t seconds (UpdateObjectAnimation with the kit's step time).
    void Step(vur::ziz::GameObject& object, float t);
    float& StepTime() { return step_; }

private:
    WorldBuilder& world_;
    Engine::Resource::GameResourceLoader loader_{nullptr};
    Engine::Resource::GameResourceLoader* savedLoader_;
    Engine::Animation::SteppingContext savedContext_;
    float step_ = 0.0f;
    std::uint32_t nextKey_ = 0x0E000001;
    std::vector<std::unique_ptr<SkeletonKit>> skeletons_;
    std::vector<vur::ziz::GameObject*> objects_;
    std::vector<Engine::Animation::AnimationSet*> sets_;
    std::vector<Engine::Animation::ChannelSet*> channelSets_;
    std::vector<Engine::Animation::ChannelByteMap*> bindings_;
    std::vector<std::unique_ptr<Engine::Animation::AnimationSlots>> slots_;
};

} // namespace Karnwick::Testing
