// The transform of an object's bone in the object's own frame, whichever way the object keeps its bones:
// its own bone records, separate bone objects, or the bones of the skeleton it is skinned to. Trails,
// effects and the renderers' skinning share this lookup.
#pragma once

#include "world/objects/TransformValue.h"

#include <cstdint>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Animation::Skinning {

// Stand-ins while a caller poses an object before its transforms are written: the reference replaces
// the object's world transform, and `transform` is taken as `object`'s world transform.
struct BoneOverride {
    const vur::ziz::GameObject* object = nullptr;
    const World::TransformValue* transform = nullptr;
    const World::TransformValue* reference = nullptr;
};

struct BoneLookup {
    const World::TransformValue* transform = nullptr; // null: the bone has no transform
    bool computed = false;                            // true: the transform is the scratch
};

// The bone's transform: a stored bone record, or one computed into scratch from a bone object's world
// transform. Null for a bone index at or beyond the object's bone count, or one that names nothing.
BoneLookup BoneMatrix(const vur::ziz::GameObject* object, std::uint32_t bone, World::TransformValue& scratch,
                      const BoneOverride* override = nullptr);

} // namespace Engine::Animation::Skinning
