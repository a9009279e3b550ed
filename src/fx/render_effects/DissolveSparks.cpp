// The dissolve's sparks: started on a bone's links, moved from bone to bone as the level rises (along
// the bone's axis where no next bone follows), and the owned particle systems emitting at them.
#include "animation/objects/Skinning.h"
#include "fx/particles/Emit.h"
#include "fx/render_effects/Dissolve.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::FX::Dissolve {
namespace {

using Math::Vec3;

// The result may point into scratch, so scratch must live as long as the pointer is in use.
const World::TransformValue* BoneOf(vur::ziz::GameObject* object, std::uint32_t bone,
                                    World::TransformValue& scratch) {
    return object ? Animation::Skinning::BoneMatrix(object, bone, scratch).transform : nullptr;
}

// Mode 0 accepts a bone with any flag set. Modes 1 to 4 test a single flag through the table, so
// mode 1 looks at flag 2 and mode 3 at flag 0. Higher modes accept no bone.
bool Branches(const Controller& c, const Bone& bone) {
    static constexpr int Entry[4] = {2, 3, 0, 1};
    if (c.linkMode == 0)
        return bone.linkFlags[0] || bone.linkFlags[1] || bone.linkFlags[2] || bone.linkFlags[3];
    if (c.linkMode <= 4)
        return bone.linkFlags[Entry[c.linkMode - 1]] != 0;
    return false;
}

void Stop(Spark& spark) {
    spark.active = 0;
}

} // namespace

vur::ziz::GameObject* EmitterObject(const Resource::References::HandlePtr& handle) {
    return handle ? World::Objects::LivePointer(static_cast<vur::ziz::GameObject*>(handle->object)) : nullptr;
}

void StartSpark(Controller& c, vur::ziz::GameObject* b, std::uint32_t bone, std::uint32_t link) {
    // A spark stores its bone in one byte, hence the limit of 255.
    if (!c.bones || bone >= c.bones->size() || bone > 255 || link >= LinkCount)
        return;
    Spark* slot = nullptr;
    for (Spark& spark : c.sparks)
        if (!spark.active) {
            slot = &spark;
            break;
        }
    World::TransformValue scratch;
    const World::TransformValue* matrix = BoneOf(b, bone, scratch);
    // With all 15 slots busy the new spark is simply dropped.
    if (!slot || !matrix)
        return;
    const Bone& from = (*c.bones)[bone];
    const Vec3 at = matrix->matrix.Translation();
    slot->position[0] = at.x, slot->position[1] = at.y, slot->position[2] = at.z;
    slot->value = from.startValues[link];
    slot->bone = static_cast<std::uint8_t>(bone);
    slot->nextBone = from.links[link];
    // Links 4 to 6 wrap round to channels 0 to 2, so link 5 uses channel 1.
    slot->channel = static_cast<std::uint8_t>(link & 3u);
    slot->active = 1;
}

void MoveSpark(Controller& c, Spark& spark, vur::ziz::GameObject* b, float x) {
    if (!c.bones || spark.bone >= c.bones->size()) {
        Stop(spark);
        return;
    }
    const std::vector<Bone>& bones = *c.bones;
    const auto isBone = [&bones](std::uint8_t n) { return n != NoBone && n < bones.size(); };
    std::uint8_t at = spark.bone;
    std::uint8_t next = spark.nextBone;
    // The target is the level at which the spark reaches the end of its present stretch. A next
    // bone outside the list gets x itself, which skips the loop and lets the matrix test further
    // down stop the spark.
    float target = next == NoBone ? bones[at].endLevel : isBone(next) ? bones[next].threshold : x;
    std::size_t hops = 0;
    // A large rise in level can carry a spark over several bones in one step. A spark past the end
    // level of its last stretch stops here, and the hop count ends a walk round links that form a
    // circle.
    while (x > target) {
        if (!isBone(next) || hops > bones.size()) {
            Stop(spark);
            return;
        }
        ++hops;
        // This spark goes on along link 0 while links 1 to 6 start new ones. A new spark in a
        // later slot is still moved in this step by the loop in StepDissolving; one in an earlier
        // slot waits for the next step.
        if (Branches(c, bones[next]))
            for (std::uint32_t link = 1; link < LinkCount; ++link)
                if (bones[next].links[link] != NoBone)
                    StartSpark(c, b, next, link);
        at = next;
        next = bones[at].links[0];
        spark.bone = at;
        spark.nextBone = next;
        spark.channel = 0;
        // After a hop the spark continues along the axis if no bone follows, or to a bone that
        // Branches accepts; otherwise it ends.
        if (next == NoBone) {
            target = bones[at].endLevel;
        } else if (isBone(next) && Branches(c, bones[next])) {
            target = bones[next].threshold;
        } else {
            Stop(spark);
            return;
        }
    }
    // Both matrices are needed at once, so each has its own scratch.
    World::TransformValue scratchAt, scratchNext;
    const World::TransformValue* from = BoneOf(b, at, scratchAt);
    const World::TransformValue* to = isBone(next) ? BoneOf(b, next, scratchNext) : nullptr;
    if (!from || (next != NoBone && !to)) {
        Stop(spark);
        return;
    }
    const Bone& bone = bones[at];
    const float span = target - bone.threshold;
    // With a bone at threshold 100, the next at 180 and a level of 120, f is 20 / 80 = 0.25, a
    // quarter of the way. Equal levels place the spark at the end instead of dividing by zero.
    const float f = span != 0.0f ? (x - bone.threshold) / span : 1.0f;
    const Vec3 start = from->matrix.Translation();
    Vec3 path;
    if (next == NoBone) {
        // An axis index out of range falls back to row 0, and axisLength sets how far the spark
        // travels.
        const Vec3 row = from->matrix.Axis(static_cast<int>(bone.axis < 3 ? bone.axis : 0));
        path = {row.x * bone.axisLength, row.y * bone.axisLength, row.z * bone.axisLength};
    } else {
        const Vec3 end = to->matrix.Translation();
        path = {end.x - start.x, end.y - start.y, end.z - start.z};
    }
    spark.position[0] = start.x + path.x * f;
    spark.position[1] = start.y + path.y * f;
    spark.position[2] = start.z + path.z * f;
    const int ch = spark.channel;
    spark.value = bone.startValues[ch] + (bone.endValues[ch] - bone.startValues[ch]) * f;
}

// Must follow MoveSpark in a step, since it emits at the positions and bones left there. Every
// active spark feeds every live emitter.
void EmitAtSparks(Controller& c, vur::ziz::GameObject* b, float dt) {
    if (!b)
        return;
    const World::TransformValue& owner = b->worldTransform;
    for (const Spark& spark : c.sparks) {
        if (!spark.active)
            continue;
        World::TransformValue scratch;
        const World::TransformValue* bone = BoneOf(b, spark.bone, scratch);
        if (!bone)
            continue;
        // The bone's rotation rows as they are, the spark as translation, then the owner's world.
        World::TransformValue local = *bone;
        local.matrix.SetTranslation({spark.position[0], spark.position[1], spark.position[2]});
        // Product receives the flags with the matrix, so the flag has to announce the translation
        // just set even if the bone had none.
        local.flags.hasTranslation = 1;
        World::TransformValue placed;
        placed.matrix =
            Math::Transform::Product(local.matrix, local.flags, owner.matrix, owner.flags, placed.flags);
        // The bone's own place in the world, without the spark's offset; only the third system
        // receives it.
        World::TransformValue boneWorld;
        boneWorld.matrix =
            Math::Transform::Product(bone->matrix, bone->flags, owner.matrix, owner.flags, boneWorld.flags);
        for (int i = 0; i < EmitterCount; ++i)
            if (vur::ziz::GameObject* emitter = EmitterObject(c.emitters[i]))
                Particles::EmitOwnedBurst(emitter, b, placed, spark.value, dt, i == 2 ? &boneWorld : nullptr,
                                          spark.bone, c.noFinalBurst != 0);
    }
}

} // namespace Engine::FX::Dissolve
