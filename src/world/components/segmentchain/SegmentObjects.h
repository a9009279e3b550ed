// What the segment-chain code reads and writes of game objects: liveness, shared references, positions
// and rotation rows of world matrices. A write takes only finite values and sets the matching flag.
#pragma once

#include "world/components/segmentchain/SegmentChain.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <cstdint>

namespace Engine::World::SegmentChain::Objects {

inline vur::ziz::GameObject* Live(const vur::ziz::GameObject* object) {
    return object ? World::Objects::LivePointer(object) : nullptr;
}
inline vur::ziz::GameObject* Live(const ObjectRef& object) {
    return object ? World::Objects::LivePointer(object.get()) : nullptr;
}
inline ObjectRef Share(const vur::ziz::GameObject* object) {
    return object ? World::Objects::SharedFromPointer(object) : nullptr;
}
// A children-array entry that names an object (not null, not a tagged slot value).
inline bool Present(const vur::ziz::GameObject* child) {
    return child && (reinterpret_cast<std::uintptr_t>(child) & 3) != 1;
}

inline bool Finite(const Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline Math::Vec3 Position(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}
// The segment object's position; zero without an object.
inline Math::Vec3 Position(const Segment& segment) {
    return segment.object ? Position(*segment.object) : Math::Vec3{};
}
inline Math::Vec3 Row(const vur::ziz::GameObject& object, int row) {
    return object.worldTransform.matrix.Axis(row);
}

// Writes the position when all three components are finite; sets the translation flag.
inline bool Put(vur::ziz::GameObject& object, const Math::Vec3& p) {
    if (!Finite(p))
        return false;
    object.worldTransform.matrix.SetTranslation(p);
    object.worldTransform.flags.hasTranslation = 1;
    return true;
}
inline bool Put(Segment& segment, const Math::Vec3& p) {
    return segment.object && Put(*segment.object, p);
}

// Writes the three rotation rows when all are finite; sets the rotation flag.
inline bool PutRows(vur::ziz::GameObject& object, const Math::Vec3& r0, const Math::Vec3& r1,
                    const Math::Vec3& r2) {
    if (!Finite(r0) || !Finite(r1) || !Finite(r2))
        return false;
    Math::Transform::Value& m = object.worldTransform.matrix;
    m.SetAxis(0, r0);
    m.SetAxis(1, r1);
    m.SetAxis(2, r2);
    object.worldTransform.flags.hasRotation = 1;
    return true;
}

inline bool IsAttached(const vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Attached) != 0;
}

} // namespace Engine::World::SegmentChain::Objects
