/*
 * Brings the animated objects of a world to their final pose for the step, ancestors before the
 * objects attached to them. Run takes a snapshot of the world's list and hands each candidate to
 * Settle, going through VisitAncestors first when the parent is a part object; VisitAncestors and
 * VisitObject call each other to climb further. The three token sets carry the state between these
 * calls: worlds passed, objects done and visits still open. Settling can change lists, parents and
 * liveness, so these are checked again after the calls that could change them.
 * SettleObjectAnimation does the work for one object and needs no pass state.
 */
#include "animation/objects/AnimationPass.h"

#include "ai/objects/ObjectEvents.h"
#include "animation/channels/SteppingContext.h"
#include "animation/objects/ObjectAnimation.h"
#include "animation/objects/ObjectAnimationState.h"
#include "animation/objects/RootMotion.h"
#include "animation/sets/SetPlayback.h"
#include "animation/tracks/TrackState.h"
#include "animation/tracks/TrackTime.h"
#include "world/components/constraints/ConstraintDriver.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/threelink/ThreeLinkFromAnimation.h"
#include "world/containers/Containers.h"
#include "world/containers/WorldContainer.h"
#include "world/frame/StepParameters.h"
#include "world/hierarchy/ChildTransformPairs.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/objects/StepFields.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace Engine::Animation {
namespace {

using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace Flags = vur::ziz::ObjectFlags;
namespace Objects = World::Objects;
namespace Containers = World::Containers;

// The object still sits in the world's animated-object list: at its index, else anywhere.
bool StillListed(const WorldContainer& world, const GameObject* object, std::size_t index) {
    // The index was taken when the candidates were collected, so entries added or removed since
    // then may have shifted the object; the full search runs only when the quick check misses.
    const vur::ziz::ObjectList& list = world.animatedList;
    if (index < list.size() && list[index].object == object)
        return true;
    return std::any_of(list.begin(), list.end(),
                       [object](const vur::ziz::ObjectEntry& entry) { return entry.object == object; });
}

// The raw pointer is checked against the registry before a shared reference is asked for; an empty
// reference tells the caller that the climb cannot go on.
AnimatedObjectPass::ObjectRef RegistryRef(const GameObject* object) {
    return Objects::LivePointer(object) ? Objects::SharedFromPointer(object)
                                        : AnimatedObjectPass::ObjectRef{};
}

// How many bones of the next object are asked for while one object's bones settle.
constexpr std::size_t NextBonesAhead = 64;

// What settling the object settled next reads and writes, asked for while the current object's bones
// settle, so that by the time the next object's three-link scan and settling come to them they are near:
// its first bones and where its child transforms were when the current object began (addresses only).
struct NextObjectLines {
    std::array<const GameObject*, NextBonesAhead> bones;
    std::size_t boneCount = 0;
    const World::TransformValue* transforms = nullptr;
    std::size_t transformCount = 0;

    // Without a next object, or when it has no skeleton owner, both counts stay 0 and Prefetch
    // does nothing.
    explicit NextObjectLines(const GameObject* next) {
        if (!next || !next->animation.playback.skeletonOwner)
            return;
        const std::vector<GameObject*>& parts = next->animation.partList.parts;
        // The bone pointers are copied, so later changes to the part list cannot disturb them.
        // With 200 parts the first 64 are kept, with 10 parts all 10.
        boneCount = std::min(parts.size(), bones.size());
        std::copy_n(parts.begin(), boneCount, bones.begin());
        transforms = next->childTransforms.data();
        transformCount = next->childTransforms.size();
    }

    // The lines of the next object's bone i and its child transform i.
    void Prefetch(std::size_t i) const {
        if (i < boneCount)
            Objects::PrefetchStepFields(bones[i]);
        if (i < transformCount)
            Objects::PrefetchChildTransform(transforms + i);
    }
};

} // namespace

PassRegisters& Registers() {
    static PassRegisters registers;
    return registers;
}

void PlayObject(GameObject* object) {
    UpdateObjectAnimation(object);
}

// The sets allocate from memory_, so it must be declared, and thereby constructed, before them. It
// is monotonic: erasing a token gives no memory back until the pass is destroyed.
AnimatedObjectPass::AnimatedObjectPass(std::pmr::memory_resource& scratch)
    : memory_(&scratch), worlds_(&memory_), done_(&memory_), inProgress_(&memory_) {}

// Liveness is tested first, so the other fields are read only from a live object.
bool AnimatedObjectPass::TakesPart(const GameObject* object) {
    return Objects::IsLive(object) && object->hierarchyFlag && (object->flagWord & Flags::Animated);
}

bool AnimatedObjectPass::ClimbsFirst(const GameObject& object) {
    const GameObject* parent = object.attachParent;
    return (object.flagWord & Flags::Attached) && Objects::IsLive(parent) &&
           (parent->flagWord & Flags::PartObject);
}

bool AnimatedObjectPass::Settled(const GameObject* object) const {
    return done_.contains(Objects::TokenOf(object));
}

bool AnimatedObjectPass::Settle(GameObject& object, WorldContainer& world, World::ActivationGroup& group,
                                const GameObject* next) {
    // Marked before any work, so a visit that comes back to this object while it settles finds it
    // done. The mark also stays when the function returns false below, so the object is not tried
    // again in this step.
    done_.insert(Objects::TokenOf(&object));
    // The object's segment chains (third game) move before its animation settles.
    if (object.segmentChain) {
        const World::Rewind::Clock* rewind = World::Rewind::Current();
        const bool replaying = rewind && rewind->state >= 3 && rewind->state <= 5;
        World::SegmentChain::UpdateObject(object, group.step.delta, replaying);
    }
    // Checked again because the segment chain update ran in between.
    if (!Containers::IsLive(&world) || !TakesPart(&object))
        return false;
    SettleObjectAnimation(object, group, next);
    return true;
}

void AnimatedObjectPass::Run(WorldContainer& world, World::ActivationGroup& group) {
    // Held to the end of the function, so the container stays allocated while its objects settle.
    const std::shared_ptr<WorldContainer> owner = Containers::SharedFromPointer(&world);
    if (!owner || !Containers::IsLive(&world))
        return;
    if (!worlds_.insert(Containers::TokenOf(&world)).second)
        return;

    // Settling may change the animated list, so the loop below walks this snapshot of shared
    // references and original indexes instead of the list itself.
    std::pmr::vector<std::pair<ObjectRef, std::size_t>> candidates(&memory_);
    candidates.reserve(world.animatedList.size());
    for (std::size_t i = 0; i < world.animatedList.size(); ++i) {
        const vur::ziz::ObjectEntry& entry = world.animatedList[i];
        if (!entry.IsValid() || !Objects::LivePointer(entry.object) || !TakesPart(entry.object))
            continue;
        if (ObjectRef ref = Objects::SharedFromPointer(entry.object))
            candidates.emplace_back(std::move(ref), i);
    }
    done_.reserve(done_.size() + candidates.size());

    for (std::size_t c = 0; c < candidates.size(); ++c) {
        const auto& [ref, index] = candidates[c];
        if (!Containers::IsLive(&world))
            break;
        GameObject* object = Objects::LiveGet(ref);
        if (!object || !TakesPart(object) || object->state.hidden || !StillListed(world, object, index))
            continue;
        const std::uint32_t token = Objects::TokenOf(object);
        // An object can be done already as the ancestor of an earlier candidate or through another
        // world's list. The done test comes first, so a skipped object leaves no open-visit token
        // behind.
        if (done_.contains(token) || !inProgress_.insert(token).second)
            continue;
        // When the ancestors cannot be settled the object is skipped without being marked done, so
        // a later visit in the same step may still settle it.
        const bool goOn = !ClimbsFirst(*object) || VisitAncestors(ref, world, group);
        if (goOn && TakesPart(object))
            Settle(*object, world, group,
                   c + 1 < candidates.size() ? Objects::LiveGet(candidates[c + 1].first) : nullptr);
        inProgress_.erase(token);
    }
}

bool AnimatedObjectPass::VisitObject(const ObjectRef& ref, WorldContainer& world,
                                     World::ActivationGroup& group) {
    GameObject* object = Objects::LiveGet(ref);
    if (!object || !TakesPart(object) || !Containers::IsLive(&world))
        return false;
    const std::uint32_t token = Objects::TokenOf(object);
    if (done_.contains(token))
        return true;
    // A token already present means this visit was reached from the object's own open visit, so
    // failing here ends the recursion.
    if (!inProgress_.insert(token).second)
        return false;
    if ((ClimbsFirst(*object) && !VisitAncestors(ref, world, group)) || !Settle(*object, world, group)) {
        inProgress_.erase(token);
        return false;
    }
    inProgress_.erase(token);
    return Containers::IsLive(&world) && TakesPart(object);
}

// Climbs while the ancestor is an attached part object, then settles only the last one reached.
// For an object attached to part B, itself attached to a non-part A, the chain is B, A and A is
// visited; B is only checked for an unchanged link.
bool AnimatedObjectPass::VisitAncestors(const ObjectRef& ref, WorldContainer& world,
                                        World::ActivationGroup& group) {
    GameObject* object = Objects::LiveGet(ref);
    if (!object)
        return false;
    GameObject* const parent = object->attachParent;
    TokenSet visited(&memory_);
    std::pmr::vector<std::pair<ObjectRef, GameObject*>> chain(&memory_);
    ObjectRef ancestor = RegistryRef(parent);
    for (;;) {
        if (!ancestor)
            return false;
        GameObject* a = Objects::LiveGet(ancestor);
        if (!a)
            break;
        if (!visited.insert(Objects::TokenOf(a)).second)
            return false; // a cycle
        chain.emplace_back(ancestor, a->attachParent);
        if ((a->flagWord & Flags::PartObject) && (a->flagWord & Flags::Attached) && a->attachParent) {
            ancestor = RegistryRef(a->attachParent);
            continue;
        }
        break;
    }
    GameObject* top = Objects::LiveGet(ancestor);
    if (!top)
        return false;
    // A top that does not take part is passed over without failing. One that does may itself hang
    // from a part object, in which case VisitObject starts a further climb.
    if (TakesPart(top) && !VisitObject(ancestor, world, group))
        return false;
    if (!Containers::IsLive(&world) || !TakesPart(object) || object->attachParent != parent)
        return false;
    // Settling the top may have detached or removed a link, so each recorded parent must still
    // hold before the object's matrix is derived from its parent.
    for (const auto& [link, linkParent] : chain) {
        const GameObject* a = Objects::LiveGet(link);
        if (!a || a->attachParent != linkParent)
            return false;
    }
    object->UpdateAttachedTransform();
    return true;
}

void SettleObjectAnimation(GameObject& object, World::ActivationGroup& group, const GameObject* next) {
    if (!(object.flagWord & Flags::Animated))
        return;
    // Taken now: settling this object may change the next one's lists.
    const NextObjectLines nextLines(next);
    ObjectAnimationState& play = object.animation.playback;
    TrackState* main = MainTrackState(object);
    constexpr std::uint8_t SettledFlag = 0x01;
    // Runs once, until the flag is cleared: the layer is set to the main track's elapsed time and
    // played with a step time of zero, so that playing it does not advance it. The shared step
    // time is put back afterwards for the code that follows.
    if (!(object.animation.animationFlags & SettledFlag) && TrackState::IsLive(main)) {
        SetLayerTime(object, 0, TrackState::Elapsed(main));
        play.layerFlags &= static_cast<std::uint8_t>(~LayerFlags::CrossFadeActive);
        object.animation.animationFlags |= SettledFlag;
        float& stepTime = StepTime();
        const float saved = stepTime;
        stepTime = 0.0f;
        PlayMainLayer(object);
        stepTime = saved;
    }
    const bool liveCrossFade = HasLiveCrossFade(object);
    if (liveCrossFade)
        MixObjectLayers(&object);
    const bool skeleton = play.skeletonOwner != nullptr;
    // When the flag is already set, both the three-link update and the event are skipped for this
    // settle. The flags are cleared just below, so the next settle does them again unless the flag
    // is set anew.
    if (!(play.notificationFlags & NotificationFlags::ThreeLinkUpdated)) {
        if (skeleton)
            World::Components::UpdateThreeLinkFromAnimation(object);
        AI::SendObjectEvent(&object, 3, false);
    }
    play.notificationFlags = 0;
    if (!skeleton)
        return;

    // Fetched again, since the mixing and the event above may have changed the main track.
    main = MainTrackState(object);
    // Must be read before NotDominant is cleared below. A track that reached its end while not
    // dominant thus gets one more refresh, and counts as resting from the next settle on.
    const bool restsAtEnd =
        main && (main->flags & TrackFlags::ReachedEnd) && !(main->flags & TrackFlags::NotDominant);
    // Without a refresh the child transforms keep their values, but the loop still runs the
    // constraint drivers.
    const bool refresh = !restsAtEnd || object.segmentChain || liveCrossFade || object.state.bit3;
    if (main)
        main->flags &= static_cast<std::uint16_t>(~TrackFlags::NotDominant);
    const std::size_t boneCount = object.animation.partList.parts.size();
    // With a main track the active bone count limits the work: 30 active of 50 parts gives 30.
    // Without one all 50 are handled.
    const std::size_t count = main ? std::min<std::size_t>(object.ActiveBoneCount(), boneCount) : boneCount;
    // The object's inverse and token are worked out once for all its bones, again only after a bone's
    // chains may have moved it.
    vur::ziz::PartOwner owner(object);
    // Asks for the opening bones; hint then asks for one more per step. If the distance were 8
    // with 20 bones, this loop would take 0 to 7, hint(0) bone 8 and hint(11) bone 19.
    for (std::size_t i = 0; i < count && i < Objects::StepFieldsAhead; ++i)
        Objects::PrefetchStepFields(BoneObject(object, static_cast<std::uint32_t>(i)));
    const auto hint = [&](std::size_t i) {
        if (i + Objects::StepFieldsAhead < count)
            Objects::PrefetchStepFields(
                BoneObject(object, static_cast<std::uint32_t>(i + Objects::StepFieldsAhead)));
        nextLines.Prefetch(i);
    };
    for (std::size_t i = 0; i < count; ++i) {
        hint(i);
        GameObject* bone = BoneObject(object, static_cast<std::uint32_t>(i));
        if (!bone)
            continue;
        // Two plain bones in a row settle together. Plain bones carry no modifiers, so their drivers do
        // nothing and are not asked: the order and the results are those of one bone at a time.
        GameObject* second = i + 1 < count ? BoneObject(object, static_cast<std::uint32_t>(i + 1)) : nullptr;
        if (refresh && second && i + 1 < object.childTransforms.size() &&
            vur::ziz::ComputeChildTransformPair(owner, *bone, *second, object.childTransforms[i],
                                                object.childTransforms[i + 1])) {
            // Steps over the second bone while still giving its hint: a pair at 4 and 5 calls
            // hint(5), and the loop goes on at 6.
            hint(++i);
            continue;
        }
        // Bones past the end of the child transform array get no transform, but their drivers
        // still run.
        if (refresh && i < object.childTransforms.size()) {
            bone->ComputeChildTransform(owner, object.childTransforms[i]);
        }
        if (World::Components::ConstraintDriver::Update(group, bone))
            owner.Forget();
    }
}

} // namespace Engine::Animation
