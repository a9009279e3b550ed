// What the hanging-chain code shares inside its folder: where a point is, writing a point or an
// owner's translation only when the value is finite, the live object behind a shared reference, and the
// normalisation that gives zero for a zero or non-finite length.
#pragma once

#include "core/AppState.h"
#include "core/math/Vector.h"
#include "world/components/hangingchain/ConstraintController.h"
#include "world/hierarchy/AttachedFlag.h"
#include "world/objects/GameObject.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace Engine::World::Components::Chain {

inline constexpr float Pi = std::numbers::pi_v<float>;
inline constexpr float HalfPi = Pi / 2.0f;
// Chain sounds play bound to the owner.
inline constexpr std::uint32_t ObjectAttachment = 2;

inline bool Finite(float v) {
    return std::isfinite(v);
}
inline bool Finite(const Math::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The chain's references all come from the registry, whose blocks keep the live flag readable for as
// long as a reference holds them.
inline vur::ziz::GameObject* Live(const std::shared_ptr<vur::ziz::GameObject>& object) {
    return Objects::IsLive(object.get()) ? object.get() : nullptr;
}

inline Math::Vec3 SafeNormalize(const Math::Vec3& v) {
    const float length = Math::Length3(v);
    if (!(length > 0.0f) || !std::isfinite(length))
        return {};
    return {v.x / length, v.y / length, v.z / length};
}

inline Math::Vec3 TranslationOf(const vur::ziz::GameObject& object) {
    return object.worldTransform.matrix.Translation();
}
inline Math::Vec3 RowOf(const vur::ziz::GameObject& object, int row) {
    return object.worldTransform.matrix.Axis(row);
}

inline void SetTranslation(vur::ziz::GameObject& object, const Math::Vec3& t) {
    object.worldTransform.matrix.SetTranslation(t);
    object.worldTransform.flags.hasTranslation = 1;
}

// The point's position: the stored point, or its live bound object's translation. False when an object
// point has no live object.
inline bool PositionOf(const ConstraintPoint& point, Math::Vec3& out) {
    if (IsStoredPointType(point.type)) {
        out = point.storedPoint;
        return true;
    }
    if (vur::ziz::GameObject* object = Live(point.boundObject)) {
        out = TranslationOf(*object);
        return true;
    }
    return false;
}

// Moves the point when the value is finite and the point has somewhere to go; true when written.
inline bool WritePosition(ConstraintPoint& point, const Math::Vec3& p) {
    if (!Finite(p))
        return false;
    if (IsStoredPointType(point.type)) {
        point.storedPoint = p;
        return true;
    }
    if (vur::ziz::GameObject* object = Live(point.boundObject)) {
        SetTranslation(*object, p);
        return true;
    }
    return false;
}

inline bool LaterGame() {
    return Core::CurrentGame() != 0;
}
inline bool ThirdGame() {
    return Core::CurrentGame() == 2;
}

} // namespace Engine::World::Components::Chain
