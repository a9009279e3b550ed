/*
 * Builds animated objects in memory and runs them through the engine's own set-up, update and
 * release calls. The constructor puts the kit's loader and stepping context in place of the shared
 * ones and the destructor puts the old ones back, so nested kits must end in reverse order.
 * Skeletons, bindings and single animations reach an object as keys that the kit's loader
 * resolves, while Play hands it an animation set directly. Decoded and built resources are owned
 * by the engine's loaded lists; the kit keeps raw pointers to find and remove them at the end.
 */
#include "support/AnimatedObjectKit.h"

#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/AnimationSetUp.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/ValueChannels.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "world/containers/WorldContainer.h"
#include "world/objects/DynamicsState.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {
namespace {

namespace Animation = Engine::Animation;
namespace Flags = vur::ziz::ObjectFlags;

// Fills the key slots of a new object, so set-up finds a resource only where a Use method named
// one.
constexpr std::uint32_t NoKey = 0xFFFFFFFF;
// Drawn (state bit 1) and active (state bit 18).
constexpr std::uint32_t ShownAndActive = 0x40002;

// Erasing destroys the object, since the list owns it. The pointer is only compared, never
// followed, so it may belong to an object that a release has already destroyed; then nothing
// matches and nothing happens.
template <class T> void EraseIfListed(std::vector<std::unique_ptr<T>>& list, const T* object) {
    const auto it =
        std::find_if(list.begin(), list.end(), [object](const auto& owned) { return owned.get() == object; });
    if (it != list.end())
        list.erase(it);
}

} // namespace

// Each channel has a single key lasting all the frames, so the pose holds still throughout. The
// channels without a second argument drive the root; the 0 in the last one names bone 0.
ChannelSetWriter BoneHolding(const std::array<float, 3>& root, const std::array<float, 3>& bone,
                             std::uint16_t frames) {
    ChannelSetWriter writer;
    writer.Channel(0x0001).Key(frames, 0x0080).Record(Rec().Vectors({root}));
    writer.Channel(0x0001).Key(frames, 0x0080).Record(Rec().Vectors({root}));
    writer.Channel(0x0001, 0).Key(frames, 0x0080).Record(Rec().Vectors({bone}));
    return writer;
}

// The old loader and context are copied in the initializer list, before the body overwrites them.
AnimatedObjectKit::AnimatedObjectKit(WorldBuilder& world)
    : world_(world), savedLoader_(Engine::Resource::GameResourceLoader::Instance()),
      savedContext_(Animation::Context()) {
    Engine::Resource::GameResourceLoader::Instance() = &loader_;
    Animation::Context() = {};
    // The context holds the address of step_, so a later write to step_ is seen by the engine at
    // once. The kit must therefore stay at one address, which the deleted copy operations ensure.
    Animation::Context().stepTime = &step_;
}

// Objects let go of their animation first, while the skeletons, sets and channels they use still
// exist and the kit's loader is still in place. The tables in slots_ are members, so they outlive
// this body. Objects destroyed during the test are skipped.
AnimatedObjectKit::~AnimatedObjectKit() {
    for (vur::ziz::GameObject* object : objects_)
        if (Engine::World::Objects::LivePointer(object)) {
            Animation::ReleaseObjectAnimation(object, false);
            Animation::ReleaseObjectAnimationValues(object);
        }
    for (const auto& skeleton : skeletons_) {
        auto& sources = Animation::LoadedSkeletonSources();
        // Looked up by address first, because releasing the objects may already have destroyed the
        // source.
        const auto it = std::find_if(sources.begin(), sources.end(),
                                     [&](const auto& owned) { return owned.get() == skeleton->source; });
        if (it != sources.end())
            Engine::Resource::DestroyLoadedRecord(skeleton->source);
    }
    // Sets go before the channel sets, which their entries point to.
    for (Animation::AnimationSet* set : sets_)
        EraseIfListed(Animation::LoadedAnimationSets(), set);
    for (Animation::ChannelSet* channels : channelSets_)
        EraseIfListed(Animation::LoadedChannelSets(), channels);
    for (Animation::ChannelByteMap* binding : bindings_)
        EraseIfListed(Animation::LoadedChannelByteMaps(), binding);
    Animation::Context() = savedContext_;
    Engine::Resource::GameResourceLoader::Instance() = savedLoader_;
}

// Makes a chain of bones one unit apart along x. With 3 bones, template 0 is at x = 0 without a
// parent, template 1 at x = 1 under 0, and template 2 at x = 2 under 1. The returned reference
// stays valid when more skeletons are made, as each is held by its own pointer.
SkeletonKit& AnimatedObjectKit::Skeleton(std::size_t bones) {
    auto skeleton = std::make_unique<SkeletonKit>();
    skeleton->key = nextKey_++;
    skeleton->container = &world_.OtherWorld();
    skeleton->source = Animation::CreateSkeletonSource();
    skeleton->source->container = skeleton->container;
    skeleton->source->value = static_cast<std::uint32_t>(bones);
    skeleton->source->loader = &loader_;
    for (std::size_t i = 0; i < bones; ++i) {
        vur::ziz::GameObject* t =
            Engine::World::Objects::AllocateWithFlags(Flags::PartObject | Flags::Hierarchy);
        t->homeWorld = skeleton->container;
        t->hierarchyFlag = 1;
        if (i > 0) {
            t->flagWord |= Flags::Attached;
            // The current template is not in the list yet, so back() is the one before it.
            t->parent = t->attachParent = skeleton->templates.back();
        }
        t->worldTransform.matrix.SetTranslation({static_cast<float>(i), 0.0f, 0.0f});
        // Added after the flags are complete, so the entry receives Attached as well.
        skeleton->container->objects.push_back({t, t->flagWord});
        skeleton->templates.push_back(t);
    }
    loader_.Register(skeleton->key, skeleton->source);
    skeletons_.push_back(std::move(skeleton));
    return *skeletons_.back();
}

// States {3, 1} give mapB 3, 1 and then 255, with a pair count of 2. Input longer than a map is
// cut to its size, and the pair count stops at 64. The count follows the states alone, so extra
// slots do not raise it.
std::uint32_t AnimatedObjectKit::Binding(const std::vector<std::uint8_t>& states,
                                         const std::vector<std::uint8_t>& slots) {
    auto binding = std::make_unique<Animation::ChannelByteMap>();
    binding->mapA.fill(0xFF);
    binding->mapB.fill(0xFF);
    std::copy_n(states.begin(), std::min(states.size(), binding->mapB.size()), binding->mapB.begin());
    std::copy_n(slots.begin(), std::min(slots.size(), binding->mapA.size()), binding->mapA.begin());
    binding->pairCount = static_cast<std::uint8_t>(std::min<std::size_t>(states.size(), 64));
    binding->loader = &loader_;
    const std::uint32_t key = nextKey_++;
    // The raw pointer is taken before the move below, which leaves `binding` null.
    loader_.Register(key, binding.get());
    bindings_.push_back(binding.get());
    Animation::LoadedChannelByteMaps().push_back(std::move(binding));
    return key;
}

vur::ziz::GameObject& AnimatedObjectKit::Object(std::uint32_t flags) {
    vur::ziz::GameObject& object = world_.Object(Flags::Animated | flags).State(ShownAndActive).Get();
    for (std::uint32_t& key : object.animation.loadedValues)
        key = NoKey;
    objects_.push_back(&object);
    return object;
}

// Only writes keys, so it must come before SetUp. Slot 1 holds the binding, slot 2 the skeleton,
// and slot 0 is left for UseSingleAnimation.
void AnimatedObjectKit::UseSkeleton(vur::ziz::GameObject& object, const SkeletonKit& skeleton,
                                    std::uint32_t bindingKey) {
    object.animation.loadedValues[1] = bindingKey;
    object.animation.loadedValues[2] = skeleton.key;
}

// Channels does not register its set with the loader, so the set gets a key here that set-up can
// request. The loaded list still owns it.
void AnimatedObjectKit::UseSingleAnimation(vur::ziz::GameObject& object, Animation::ChannelSet& channels) {
    const std::uint32_t key = nextKey_++;
    loader_.Register(key, &channels);
    object.animation.loadedValues[0] = key;
}

void AnimatedObjectKit::SetUp(vur::ziz::GameObject& object) {
    Animation::EnsureObjectAnimation(&object);
    world_.World().AddObject(&object, true);
}

void AnimatedObjectKit::Dynamics(vur::ziz::GameObject& object, const Engine::Math::Vec3& velocity) {
    // Setting the flag has to supply the dynamics record, which the next lines write to.
    object.ApplyFlagChange(object.flagWord | Flags::Dynamics, 0xFFFFFFFF);
    // With an inverse mass of 1, momentum equals velocity: (2, 0, 0) units per second is stored
    // unchanged.
    object.dynamics->inverseMass = 1.0f;
    object.dynamics->momentum = velocity;
}

// The bytes are decoded for the game index the application currently has, so that must be set
// before the call.
Animation::ChannelSet& AnimatedObjectKit::Channels(const ChannelSetWriter& writer) {
    std::unique_ptr<Animation::ChannelSet> set =
        Animation::DecodeChannelSet(writer.Bytes(), nextKey_++, Engine::Core::App().gameIndex);
    Animation::ChannelSet* raw = set.get();
    channelSets_.push_back(raw);
    Animation::LoadedChannelSets().push_back(std::move(set));
    return *raw;
}

Animation::AnimationSet& AnimatedObjectKit::Set(const std::vector<Animation::ChannelSet*>& entries,
                                                std::uint8_t loopTarget) {
    auto set = std::make_unique<Animation::AnimationSet>();
    set->loopTarget = loopTarget;
    for (Animation::ChannelSet* channels : entries) {
        Animation::AnimationSetEntry& entry = set->entries.emplace_back();
        entry.channelSets[0] = channels;
        entry.rate = 60.0f;
    }
    Animation::AnimationSet* raw = set.get();
    sets_.push_back(raw);
    Animation::LoadedAnimationSets().push_back(std::move(set));
    return *raw;
}

// Writes the playback state directly instead of making a request. The set needs at least one
// entry, because entry 0 is read here.
void AnimatedObjectKit::Play(vur::ziz::GameObject& object, Animation::AnimationSet& set) {
    auto& slots = slots_.emplace_back(std::make_unique<Animation::AnimationSlots>());
    // One use of the set is taken for the new slot table, just as AddSlot does for each set it
    // adds.
    Animation::AcquireAnimationSet(&set);
    slots->sets.assign(1, &set);
    slots->uses = 1;
    Animation::ObjectAnimationState& play = object.animation.playback;
    play.slots = slots.get();
    play.slotsHeld = 1; // as if the object had joined its world with these slots
    play.currentSet = &set;
    play.currentAnimation = 0;
    play.currentEntry = 0;
    play.repeatsLeft = set.entries[0].repeatCount;
    play.mainLayer.rate = 60.0f;
    // The low four bits of the flag byte are the mode: 0x12 gives 2.
    play.mainLayer.mode = set.entries[0].flagByte & 0x0F;
    play.mainLayer.stopped = 0;
    play.layerFlags |= Animation::LayerFlags::MainActive;
    // A track state left from an earlier Play is reused. One must exist before the layer is bound
    // below.
    if (!play.mainLayer.states[0])
        play.mainLayer.states[0] = Animation::CreateTrackState();
    Animation::BindMainLayerToEntry(object, set.entries[0], false, false, false);
}

// Play's set has index 0, so the first set added returns 1. Adding a set does not start it.
std::uint16_t AnimatedObjectKit::AddSlot(vur::ziz::GameObject& object, Animation::AnimationSet& set) {
    Animation::AnimationSlots* slots = object.animation.playback.slots;
    if (!slots)
        throw std::logic_error("AddSlot needs an object that Play put in slotted mode");
    Animation::AcquireAnimationSet(&set);
    slots->sets.push_back(&set);
    return static_cast<std::uint16_t>(slots->sets.size() - 1);
}

// The time is stored first because the update reads it through the context. Only this object's
// update is called, not the world's.
void AnimatedObjectKit::Step(vur::ziz::GameObject& object, float t) {
    step_ = t;
    Animation::UpdateObjectAnimation(&object);
}

} // namespace Karnwick::Testing
