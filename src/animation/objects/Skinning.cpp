/*
 * Finds a bone by one of three routes: the bone map of a live owner, a separate object per bone,
 * or the object's own records. The first two give a skeleton and a bone number, which select a
 * stored record or lead to a relative transform computed into scratch. The returned pointer thus
 * lasts only as long as that storage or scratch.
 */
#include "animation/objects/Skinning.h"

#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

namespace Engine::Animation::Skinning {
namespace {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

// As a mapped bone number, selects the skeleton's world transform instead of one of its records.
constexpr std::uint32_t WorldTransformBone = 0xFFFFFFFFu;

const World::TransformValue* OwnBone(const GameObject& o, std::uint32_t bone) {
    return bone < o.childTransforms.size() ? &o.childTransforms[bone] : nullptr;
}

} // namespace

BoneLookup BoneMatrix(const GameObject* object, std::uint32_t b, World::TransformValue& scratch,
                      const BoneOverride* override) {
    if (!object || b >= object->childTransformCount)
        return {};
    const GameObject& o = *object;
    const GameObject* skeleton = nullptr;
    std::uint32_t bone = 0;
    // An owner that is no longer live is passed over, and the later branches decide.
    if (o.childrenOwner && World::Objects::IsLive(o.childrenOwner)) {
        // A skinned part: its bone map names the skeleton's bones.
        if (b >= o.childBoneIndices.size())
            return {};
        skeleton = o.childrenOwner;
        bone = o.childBoneIndices[b];
    } else if (o.flagWord & Flags::ChildObjects) {
        if (b >= o.childObjects.size() || b >= o.childBoneIndices.size())
            return {};
        skeleton = o.childObjects[b];
        bone = o.childBoneIndices[b];
    } else {
        return {OwnBone(o, b), false};
    }
    if (bone == WorldTransformBone || (skeleton && (skeleton->flagWord & Flags::ChildObjects))) {
        scratch = World::TransformValue::Identity();
        if (skeleton) {
            const World::TransformValue* reference = &o.worldTransform;
            const World::TransformValue* source = &skeleton->worldTransform;
            if (override) {
                if (override->reference)
                    reference = override->reference;
                // With skeleton and object the same, both sides use one reference and cancel out.
                if (skeleton == &o && override->reference)
                    source = override->reference;
                else if (skeleton == override->object && override->transform)
                    source = override->transform;
            }
            // For pure translations, source x 5 and reference x 3 give 2.
            scratch = World::Compose(*source, World::Inverse(*reference));
        }
        return {&scratch, true};
    }
    if (!skeleton)
        return {};
    return {OwnBone(*skeleton, bone), false};
}

} // namespace Engine::Animation::Skinning
