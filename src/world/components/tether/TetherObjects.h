// What the tether code reads of game objects: liveness, bone and object translations, bone and child
// lists, and the carried-modifier test. One place, so that the simulation files name the fields once.
#pragma once

#include "world/components/tether/Tether.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <algorithm>

namespace Engine::World::Components::TetherObjects {

inline vur::ziz::GameObject* Live(const vur::ziz::GameObject* object) {
    return object ? Objects::LivePointer(object) : nullptr;
}
inline vur::ziz::GameObject* Live(const ObjectRef& object) {
    return object ? Objects::LivePointer(object.get()) : nullptr;
}
inline ObjectRef Share(const vur::ziz::GameObject* object) {
    return object ? Objects::SharedFromPointer(object) : nullptr;
}

// The bone list: the object's bone transforms, as many as its count names and it holds.
inline std::size_t BoneCount(const vur::ziz::GameObject& object) {
    return std::min<std::size_t>(object.childTransformCount, object.childTransforms.size());
}

// An object that carries modifiers and lets them be looked up.
inline bool CarriesModifiers(const vur::ziz::GameObject& object) {
    return (object.flagWord & vur::ziz::ObjectFlags::Behaviour) != 0;
}

// The object's world translation, written in place.
inline float* WorldTranslation(vur::ziz::GameObject& object) {
    return &object.worldTransform.matrix.m[3][0];
}

inline Math::Vec3 Load(const float* p) {
    return {p[0], p[1], p[2]};
}
inline void Store(float* p, const Math::Vec3& v) {
    p[0] = v.x;
    p[1] = v.y;
    p[2] = v.z;
}

} // namespace Engine::World::Components::TetherObjects
