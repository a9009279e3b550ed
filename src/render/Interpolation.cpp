/*
 * Smooths drawing between simulation steps by keeping two snapshots of each live object and of
 * each world's camera. BeginStep fills the previous snapshot and EndStep the current one, then
 * decides whether the pair may be blended; if not, it makes both equal. While drawing, ObjectAlpha
 * picks the blend factor and InterpolatedWorldMatrix blends with it, relative to the parent where
 * there is one. The histories live in the objects and worlds themselves, stamped with token, step
 * count and resync count, so the step count must stay the same from BeginStep to EndStep.
 */
#include "render/Interpolation.h"

#include "animation/channels/ChannelSet.h"
#include "animation/objects/Skinning.h"
#include "animation/tracks/TrackState.h"
#include "core/Clock.h"
#include "render/VisualState.h"
#include "world/containers/Containers.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"
#include "world/rewind/Rewind.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render::Interpolation {

namespace {

using vur::ziz::GameObject;
using vur::ziz::WorldContainer;
namespace ObjectFlags = vur::ziz::ObjectFlags;

// The objects a relative-to walk visits: a cycle is found by a tortoise that jumps to the walker whenever
// the step count reaches a power of two.
class CycleGuard {
public:
    explicit CycleGuard(const GameObject* start) : tortoise_(start) {}
    // False when next closes a cycle.
    bool Step(const GameObject* next) {
        if (next == tortoise_)
            return false;
        // Finds a cycle without storing the visited objects. For A, B, C, A the tortoise moves to
        // B after one step and to A after three, and the sixth step meets A again. A cycle may
        // thus be walked more than once before it is found.
        if (++steps_ == power_) {
            tortoise_ = next;
            power_ <<= 1;
            steps_ = 0;
        }
        return true;
    }

private:
    const GameObject* tortoise_;
    std::uint64_t power_ = 1;
    std::uint64_t steps_ = 0;
};

// Interpolation bookkeeping is render scratch: drawing updates the caches of objects it only reads.
ObjectHistory& HistoryOf(const GameObject& object) {
    return const_cast<GameObject&>(object).interpolation;
}

// The first packed state flag, which a change of makes the step discrete.
std::uint8_t StateByteOf(const GameObject& object) {
    return object.state.listed;
}

std::uint32_t ParentTokenOf(const GameObject& object) {
    return World::Objects::TokenOf(object.attachParent);
}

// A single NaN or infinity in any cell rejects the whole matrix.
bool FiniteRows(const Math::Transform::Value& value) {
    for (const auto& row : value.m)
        for (float x : row)
            if (!std::isfinite(x))
                return false;
    return true;
}

// Leaves out the valid flags, which the caller must test for both chains itself.
bool ChainsEqual(const CameraChain& a, const CameraChain& b) {
    return a.tokens == b.tokens && a.marks == b.marks;
}

// The object whose transform holds the object's bone, and the bone index used for the lookup.
const GameObject* BoneObjectOf(const GameObject& object, std::uint32_t bone, std::uint32_t* index) {
    // An owner of the children takes precedence over the object's own child objects. A bone beyond
    // the index table uses index 0, and one beyond the child list gives a null object, so callers
    // must expect null.
    if (object.childrenOwner) {
        *index = bone < object.childBoneIndices.size() ? object.childBoneIndices[bone] : 0;
        return object.childrenOwner;
    }
    if (object.flagWord & ObjectFlags::ChildObjects) {
        *index = bone < object.childBoneIndices.size() ? object.childBoneIndices[bone] : 0;
        return bone < object.childObjects.size() ? object.childObjects[bone] : nullptr;
    }
    *index = bone;
    return &object;
}

// Whether dropping the history of the object with token t must also drop r's: r is that object, one of
// r's bones lives in it, or r is placed relative to it, however far up.
bool DependsOn(const GameObject& r, const GameObject& object, std::uint32_t t) {
    if (&r == &object)
        return true;
    const std::uint32_t bones = VisualState::BoneCount(r);
    for (std::uint32_t i = 0; i < bones; ++i) {
        std::uint32_t index = 0;
        if (BoneObjectOf(r, i, &index) == &object)
            return true;
    }
    // Climbs the relative-to links by token. The token is compared before it is resolved, so a
    // match counts even if the token no longer leads to an object. A free object, a dead token or
    // a cycle ends the walk with false.
    CycleGuard guard(&r);
    const GameObject* q = &r;
    for (;;) {
        const std::uint32_t token = RelativeToToken(*q);
        if (token == 0)
            return false;
        if (token == t)
            return true;
        const GameObject* next = World::Objects::FromToken(token);
        if (!next || !guard.Step(next))
            return false;
        q = next;
    }
}

// Every registered world with its token, in slot order, without copying the list.
template <class Visit> void ForEachWorld(Visit&& visit) {
    const std::size_t slots = World::Containers::SlotCount();
    const std::uint64_t base = World::Containers::TokenBase();
    for (std::size_t i = 0; i < slots; ++i) {
        // Slot i has the token base + 4 * i, so slot 2 is base + 8. Slots whose token resolves to
        // no world are skipped.
        const auto token = static_cast<std::uint32_t>(base + 4 * i);
        if (WorldContainer* world = World::Containers::FromToken(token))
            visit(*world, token);
    }
}

} // namespace

std::uint64_t StepCount() {
    return Core::Clock::Data().totalSteps;
}

std::uint64_t ResyncCount() {
    return Core::Clock::Data().generation;
}

bool RewindPlaying() {
    return World::Rewind::PlaybackClockMicros() != nullptr;
}

// Rows scaled by their scale when the value has one, the translation with 1 as fourth component.
Math::Matrix4 ExpandTransform(const World::TransformValue& value) {
    Math::Matrix4 out;
    for (int r = 0; r < 3; ++r) {
        // The fourth column of rows 0 to 2 holds the scale and counts only when the flag is set. A
        // row (1, 0, 0) with 2 in that column becomes (2, 0, 0, 0).
        const float scale = value.flags.hasScale ? value.matrix.m[r][3] : 1.0f;
        for (int c = 0; c < 3; ++c)
            out.m[r][c] = value.matrix.m[r][c] * scale;
        out.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        out.m[3][c] = value.matrix.m[3][c];
    out.m[3][3] = 1.0f;
    return out;
}

// A 4 x 4 matrix as a transform with translation and rotation and no scale.
World::TransformValue FromMatrix4(const Math::Matrix4& matrix) {
    World::TransformValue out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.matrix.m[r][c] = matrix.m[r][c];
        out.matrix.m[r][3] = 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        out.matrix.m[3][c] = matrix.m[3][c];
    out.matrix.m[3][3] = 1.0f;
    out.flags = {1, 1, 0};
    return out;
}

// Gives 0 for an object placed freely in the world. A follow token takes precedence over the
// attach parent, which counts only with the Attached flag. An object with its own transform and at
// most one bone is free even though it has a follow token.
std::uint32_t RelativeToToken(const GameObject& object) {
    const std::uint32_t owner = object.follow.token;
    if (owner == 0)
        return (object.flagWord & ObjectFlags::Attached) ? World::Objects::TokenOf(object.attachParent) : 0;
    if (object.state.ownTransform && VisualState::BoneCount(object) <= 1)
        return 0;
    return owner;
}

std::uint32_t CachedTokenOf(const GameObject& object) {
    // The stamp left by the last step is reused only while it still resolves to this very object;
    // otherwise the token is looked up afresh.
    const std::uint32_t stamp = object.interpolation.stampToken;
    if (stamp != 0 && World::Objects::FromToken(stamp) == &object)
        return stamp;
    return World::Objects::TokenOf(&object);
}

PoseSource PoseSourceOf(const GameObject& object) {
    const GameObject* q = World::Objects::LivePointer(object.childrenOwner ? object.childrenOwner : &object);
    if (!q)
        return {};
    // The bone source's pose is what its track state plays; no object hands its animation to another.
    return {q->animation.trackState, CachedTokenOf(*q), 0};
}

BoneSnapshot CaptureBone(const GameObject& object, std::uint32_t bone, TokenMemo& memo) {
    BoneSnapshot out;
    const GameObject* owner = BoneObjectOf(object, bone, &out.index);
    // Neighbouring bones often share an object, so its token is looked up again only when the
    // object changes. The memo must be passed on from bone to bone for this to work.
    if (owner != memo.object)
        memo = {owner, World::Objects::TokenOf(owner)};
    out.token = memo.token;
    World::TransformValue scratch = World::TransformValue::Identity();
    const Animation::Skinning::BoneLookup lookup = Animation::Skinning::BoneMatrix(&object, bone, scratch);
    if (lookup.transform) {
        out.transform = *lookup.transform;
        out.valid = 1;
    } else {
        // A bone that cannot be found gets the identity, so its transform is defined even though
        // valid was not set.
        out.transform = World::TransformValue::Identity();
    }
    return out;
}

void CaptureVisual(VisualSnapshot& snapshot, const GameObject& object, std::uint32_t token,
                   bool rewindPlaying) {
    snapshot.worldTransform = object.worldTransform;
    snapshot.parentToken = ParentTokenOf(object);
    snapshot.ownerToken = object.follow.token;
    const std::uint32_t relative = RelativeToToken(object);
    // The parent's transform is stored along with the object's, so that RelativeTransform can
    // later work from the snapshot alone. When there is no live parent only the token is cleared
    // and the old transform stays, so readers must test the token first.
    if (const GameObject* to = relative ? World::Objects::LiveFromToken(relative) : nullptr) {
        snapshot.relativeToTransform = to->worldTransform;
        snapshot.relativeToToken = relative;
    } else {
        snapshot.relativeToToken = 0;
    }
    snapshot.homeWorld = object.homeWorld;
    snapshot.stateByte = StateByteOf(object);
    snapshot.rewindFlag = rewindPlaying ? 1 : 0;
    const std::uint32_t bones = VisualState::BoneCount(object);
    // Snapshots are reused from step to step, so entries can hold old values until the loops below
    // overwrite them.
    snapshot.bones.resize(bones);
    snapshot.poseSource = bones ? PoseSourceOf(object) : PoseSource{};
    if (!object.childrenOwner && !(object.flagWord & ObjectFlags::ChildObjects)) {
        // The object's own bones (BoneCount keeps within them): bone i is its bone transform i.
        for (std::uint32_t i = 0; i < bones; ++i) {
            BoneSnapshot& out = snapshot.bones[i];
            out.transform = object.childTransforms[i];
            out.valid = 1;
            out.token = token;
            out.index = i;
        }
        return;
    }
    // Seeded with the object itself, whose token is already known, so bones that live in it need
    // no lookup.
    TokenMemo memo{&object, token};
    for (std::uint32_t i = 0; i < bones; ++i)
        snapshot.bones[i] = CaptureBone(object, i, memo);
}

// Compares the object's world transform only; bones that moved since the capture go unnoticed
// here.
bool SnapshotMatchesLive(const VisualSnapshot& snapshot, const GameObject& object) {
    return World::SameMatrixAndFlags(snapshot.worldTransform, object.worldTransform);
}

// Adds a mark for each channel that moves the object as a whole and has transform keys. A mark
// records how far playback has passed the cuts among those keys, so two chains differ when a cut
// lies between them. An object that plays nothing adds no marks and leaves the chain valid.
void CollectTrackMarks(CameraChain& chain, const GameObject& object, std::uint32_t token) {
    const Animation::TrackState* player = object.animation.trackState;
    if (!player || !player->set)
        return;
    const Animation::ChannelSet& set = *player->set;
    if (player->channelStates.size() < set.channels.size()) {
        chain.valid = 0;
        return;
    }
    for (std::size_t i = 0; i < set.channels.size(); ++i) {
        const Animation::Channel& channel = set.channels[i];
        const std::uint32_t keys = channel.keyCount;
        // Passes over channels that drive a bone, aim at another object or have no keys.
        if (channel.boneIndex != 0xFFFF || (channel.target && channel.target != &object) || keys == 0)
            continue;
        const Animation::ChannelState& state = player->channelStates[i];
        std::uint32_t ringLength = 0;
        std::uint32_t ringStart = 0;
        // The selector packs a ring of keys: length in the low 16 bits, start in the high 16.
        // 0x00020005 means length 5, start 2.
        if (channel.flags & Animation::ChannelFlags::Selector) {
            ringLength = state.selector & 0xFFFF;
            if (ringLength)
                ringStart = state.selector >> 16;
        }
        const std::uint32_t current = state.keyIndex;
        // Guards the key reads below. Inconsistent data makes the chain invalid, and EndStep then
        // refuses to blend the camera.
        if (channel.keys.size() < keys || current >= keys || channel.keys.size() < ringLength) {
            chain.valid = 0;
            continue;
        }
        bool hasCut = false;
        std::uint32_t cutCount = 0;
        for (std::uint32_t j = 0; j < keys; ++j) {
            // With start 2 and length 5, j = 4 reads key (2 + 4) % 5 = 1. Length 0 means the keys
            // are read in plain order.
            const Animation::KeyRecord& key = channel.keys[ringLength ? (ringStart + j) % ringLength : j];
            if ((key.flags & Animation::KeyFlags::KindMask) != Animation::KeyKind::Transform)
                continue;
            hasCut = true;
            // Ends up one past the last cut before the current key: with cuts at 1 and 3 and the
            // current key 4, it is 4. A key is a cut when it has no duration or forbids
            // interpolation.
            if (j < current && (key.duration == 0 || (key.flags & Animation::KeyFlags::NoInterpolation)))
                cutCount = j + 1;
        }
        if (hasCut)
            chain.marks.push_back({static_cast<std::int32_t>(token), player, player->id, &set, i, cutCount,
                                   static_cast<std::int16_t>(ringStart),
                                   static_cast<std::int16_t>(ringLength)});
    }
}

// Lists the camera object and what it is placed relative to, link by link, with the track marks of
// each. No camera gives a valid empty chain; a dead link or a cycle gives an invalid one.
void BuildCameraChain(CameraChain& chain, const GameObject* camera) {
    chain.tokens.clear();
    chain.marks.clear();
    chain.valid = 1;
    if (!camera)
        return;
    const GameObject* q = World::Objects::LivePointer(camera);
    if (!q) {
        chain.valid = 0;
        return;
    }
    while (q) {
        const std::uint32_t token = World::Objects::TokenOf(q);
        if (std::find(chain.tokens.begin(), chain.tokens.end(), token) != chain.tokens.end()) {
            chain.valid = 0;
            return;
        }
        chain.tokens.push_back(token);
        CollectTrackMarks(chain, *q, token);
        const GameObject* next = nullptr;
        // Follows the same rules as RelativeToToken but must tell a chain that ends from one that
        // is broken, which a token of 0 could not express. Keep the two in step.
        if (q->follow.token == 0) {
            if (!(q->flagWord & ObjectFlags::Attached) || !q->attachParent)
                return;
            next = q->attachParent;
        } else {
            if (q->state.ownTransform && VisualState::BoneCount(*q) <= 1)
                return;
            next = World::Objects::FromToken(q->follow.token);
            if (!next) {
                chain.valid = 0;
                return;
            }
        }
        // A link that is no longer live clears the valid flag, and the null pointer then ends the
        // loop.
        q = World::Objects::LivePointer(next);
        if (!q)
            chain.valid = 0;
    }
}

void CaptureCamera(CameraSnapshot& snapshot, const WorldContainer& world, bool rewindPlaying) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            snapshot.transform.matrix.m[r][c] = world.view.viewMatrix.m[r][c];
    snapshot.transform.flags = {1, 1, 0};
    BuildCameraChain(snapshot.chain, world.view.cameraObject);
    snapshot.fov = world.view.fov;
    snapshot.cameraObject = world.view.cameraObject;
    snapshot.cameraToken = World::Objects::TokenOf(world.view.cameraObject);
    snapshot.rewindFlag = rewindPlaying ? 1 : 0;
}

// Run before the objects move, once the step count has been raised for the new step. Each history
// is stamped for EndStep to recognise.
void BeginStep(bool repeatStep) {
    const std::uint64_t step = StepCount();
    const std::uint64_t resync = ResyncCount();
    const bool rewind = RewindPlaying();
    for (const World::Objects::LiveEntry& entry : World::Objects::LiveList()) {
        ObjectHistory& h = entry.object->interpolation;
        // In a repeated step the end of the last step is the start of this one, so its snapshot
        // can be reused instead of captured again. This holds only if the history was completed
        // exactly one step ago, say stamp 41 at step 42, under the same token and resync count.
        const bool exchange = repeatStep && h.hasHistory && h.stampToken == entry.token &&
                              h.stampResync == resync && h.stampStep + 1 == step;
        h.stampToken = entry.token;
        h.stampResync = resync;
        h.stampStep = step;
        // Until EndStep sets this again, CanInterpolate refuses the object, so a half-filled pair
        // is never blended.
        h.hasHistory = 0;
        h.snapped = 0;
        // Swapping exchanges the two snapshots without a new capture. The older one lands in
        // current, where EndStep overwrites it.
        if (exchange)
            std::swap(h.previous, h.current);
        else
            CaptureVisual(h.previous, *entry.object, entry.token, rewind);
    }
    ForEachWorld([&](WorldContainer& world, std::uint32_t token) {
        CameraHistory& h = world.cameraHistory;
        h.stampWorldToken = token;
        h.stampResync = resync;
        h.stampStep = step;
        h.valid = 0;
        // Cameras are captured afresh each time, even in a repeated step.
        CaptureCamera(h.previous, world, rewind);
    });
}

void EndStep() {
    const std::uint64_t step = StepCount();
    const std::uint64_t resync = ResyncCount();
    const bool rewind = RewindPlaying();
    for (const World::Objects::LiveEntry& entry : World::Objects::LiveList()) {
        ObjectHistory& h = entry.object->interpolation;
        CaptureVisual(h.current, *entry.object, entry.token, rewind);
        // These results were worked out from the former snapshots; keeping them would blend the
        // new pair with stale data.
        h.relativeTested = 0;
        h.relativeCache.rotationTested = false;
        h.worldCache.rotationTested = false;
        h.boneCaches.clear();
        const VisualSnapshot& p = h.previous;
        const VisualSnapshot& c = h.current;
        // A new parent, owner, world, state byte or rewind state means a jump rather than a
        // movement. An object that BeginStep did not stamp for this step fails too, as its
        // previous snapshot belongs to another time.
        const bool blendable = h.stampToken == entry.token && h.stampResync == resync &&
                               h.stampStep == step && p.parentToken == c.parentToken &&
                               p.ownerToken == c.ownerToken && p.homeWorld == c.homeWorld &&
                               p.stateByte == c.stateByte && p.rewindFlag == c.rewindFlag;
        if (blendable) {
            h.snapped = 0;
        } else {
            h.snapped = 1;
            // With both snapshots equal, a stray blend still gives the current pose instead of a
            // slide across the jump.
            h.previous = h.current;
        }
        h.stampToken = entry.token;
        h.stampResync = resync;
        h.stampStep = step;
        h.hasHistory = 1;
    }
    ForEachWorld([&](WorldContainer& world, std::uint32_t token) {
        CameraHistory& h = world.cameraHistory;
        CaptureCamera(h.current, world, rewind);
        h.cache.rotationTested = false;
        const CameraSnapshot& p = h.previous;
        const CameraSnapshot& c = h.current;
        // The camera blends only if the same object carries it through an unchanged chain and no
        // cut was passed in the step. Otherwise the view would sweep from one shot to the next.
        const bool keep = h.stampWorldToken == token && h.stampResync == resync && h.stampStep == step &&
                          p.cameraObject == c.cameraObject && p.cameraToken == c.cameraToken &&
                          p.chain.valid && c.chain.valid && ChainsEqual(p.chain, c.chain) &&
                          p.rewindFlag == c.rewindFlag;
        if (!keep)
            h.previous = h.current;
        h.stampWorldToken = token;
        h.stampResync = resync;
        h.stampStep = step;
        h.valid = 1;
    });
}

// Makes the object and whatever depends on it jump instead of glide. The dependants must go too,
// because their blends build on this object's transforms. An object without a token is left alone.
void ResetObjectHistory(const GameObject& object) {
    const std::uint32_t t = World::Objects::TokenOf(&object);
    if (t == 0)
        return;
    for (const World::Objects::LiveEntry& entry : World::Objects::LiveList())
        if (DependsOn(*entry.object, object, t)) {
            // Clearing the stamp matters as well as the flag: if this is called within a step,
            // EndStep finds no matching stamp and snaps the object.
            entry.object->interpolation.stampToken = 0;
            entry.object->interpolation.hasHistory = 0;
        }
    ForEachWorld([&](WorldContainer& world, std::uint32_t) {
        const GameObject* camera = world.view.cameraObject;
        if (camera && World::Objects::TokenOf(camera) != 0 && DependsOn(*camera, object, t)) {
            // With the world token at 0, EndStep's comparison fails and the camera snaps if the
            // call came within a step.
            world.cameraHistory.stampWorldToken = 0;
            world.cameraHistory.valid = 0;
        }
    });
}

// Tests the object and then each one it is placed relative to, since the blend uses the histories
// of them all. One unfit link, a dead parent or a cycle rules out the whole chain.
bool CanInterpolate(const GameObject& object) {
    const std::uint64_t step = StepCount();
    const std::uint64_t resync = ResyncCount();
    const std::uint8_t rewind = RewindPlaying() ? 1 : 0;
    CycleGuard guard(&object);
    const GameObject* q = &object;
    for (;;) {
        const ObjectHistory& h = q->interpolation;
        if (!h.hasHistory || h.snapped || h.stampToken == 0 || World::Objects::FromToken(h.stampToken) != q ||
            h.stampResync != resync || h.stampStep != step)
            return false;
        const VisualSnapshot& c = h.current;
        const std::uint32_t relative = RelativeToToken(*q);
        // The live object must still be as EndStep captured it. Anything that moved or re-parented
        // it since would otherwise be hidden behind the blend of the old snapshots.
        if (ParentTokenOf(*q) != c.parentToken || q->follow.token != c.ownerToken ||
            relative != c.relativeToToken || q->homeWorld != c.homeWorld || StateByteOf(*q) != c.stateByte ||
            rewind != c.rewindFlag || !SnapshotMatchesLive(c, *q))
            return false;
        if (relative == 0)
            return true;
        const GameObject* next = World::Objects::LiveFromToken(relative);
        if (!next || !guard.Step(next))
            return false;
        q = next;
    }
}

// A factor of 1 selects the current snapshot, so an object that cannot be blended is not drawn
// part way.
float ObjectAlpha(const GameObject& object) {
    return CanInterpolate(object) ? Core::Clock::StepFraction() : 1.0f;
}

// Expresses the object in its parent's space by composing its transform with the parent's inverse:
// an object at x = 12 under an unrotated, unscaled parent at x = 10 gets 2. If the parent cannot
// be inverted or the result is not finite, out stays untouched.
bool RelativeTransform(const VisualSnapshot& snapshot, World::TransformValue& out) {
    Math::Matrix4 inverse;
    if (!Math::TryInvertMatrix4(inverse, ExpandTransform(snapshot.relativeToTransform)))
        return false;
    const World::TransformValue relative = World::Compose(snapshot.worldTransform, FromMatrix4(inverse));
    if (!FiniteRows(relative.matrix))
        return false;
    out = relative;
    return true;
}

namespace {

// Parent chains are acyclic once CanInterpolate has held; the bound keeps a direct caller safe too.
constexpr int RelativeDepthLimit = 64;

World::TransformValue WorldMatrixAt(const GameObject& object, float a, int depth) {
    ObjectHistory& h = HistoryOf(object);
    // Factors at or beyond either end return the stored snapshot itself, with no rounding from a
    // blend.
    if (a >= 1.0f)
        return h.current.worldTransform;
    if (a <= 0.0f)
        return h.previous.worldTransform;
    const std::uint32_t relative = h.current.relativeToToken;
    const GameObject* parent = relative ? World::Objects::LiveFromToken(relative) : nullptr;
    // Both snapshots need the same parent, or their relative transforms would be in different
    // spaces. At depth 64 the recursion stops and that object is blended in world space.
    if (parent && parent != &object && relative == h.previous.relativeToToken && depth < RelativeDepthLimit) {
        // Tested once per step however often the object is drawn; EndStep clears the mark. A
        // failure is remembered as well.
        if (!h.relativeTested) {
            h.relativeValid = RelativeTransform(h.previous, h.previousRelative) &&
                              RelativeTransform(h.current, h.currentRelative);
            h.relativeTested = 1;
        }
        // Blending in the parent's space keeps the object in place on it. If a parent goes from x
        // = 0 to 10 and its child from 1 to 11, then at a = 0.5 the local offset stays 1, the
        // parent is at 5 and the child at 6. On a turning parent, a world-space blend would cut
        // across the arc.
        if (h.relativeValid) {
            World::TransformValue local;
            BlendTransforms(local, h.previousRelative, h.currentRelative, a, &h.relativeCache);
            return World::Compose(local, WorldMatrixAt(*parent, a, depth + 1));
        }
    }
    // Used for objects without a usable parent, and where a relative transform could not be found.
    World::TransformValue out;
    BlendTransforms(out, h.previous.worldTransform, h.current.worldTransform, a, &h.worldCache);
    return out;
}

} // namespace

// Starts the recursion at depth 0. It does not check the history itself, so take the factor from
// ObjectAlpha or test CanInterpolate first.
World::TransformValue InterpolatedWorldMatrix(const GameObject& object, float a) {
    return WorldMatrixAt(object, a, 0);
}

} // namespace Engine::Render::Interpolation
