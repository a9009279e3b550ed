// The payloads of the motion kinds whose sections the modifier code reads itself: parent attachment
// (13), spring offset (19), three-link controller (25), scale factors (26), handle binding (38, 43),
// oscillation (42) and ellipsoid collider (49). Their per-step behaviour belongs to the kinds' own code.
#pragma once

#include "core/math/Transform.h"
#include "resources/Handles.h"
#include "world/components/threelink/ThreeLinkController.h"

#include <cstdint>
#include <memory>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Components {

// Kind 13 (world/components/motion/ParentAttachment.cpp).
struct AttachmentInfo {
    std::uint32_t parentToken = 0;
    float rates[3] = {};
    float restDirection[3] = {};

    // Parent token 0; for an object attached to a registered, live parent, that parent's token and the
    // object's local z row as the rest direction.
    static void Bind(AttachmentInfo& payload, vur::ziz::GameObject& object);
    // The registered object of the parent token while it is live; else empty.
    static std::shared_ptr<vur::ziz::GameObject> Parent(const AttachmentInfo& payload);
    // The step: follows the parent chain, then turns the local z axis from where the object's motion left
    // it back toward the rest direction.
    static void Update(AttachmentInfo& payload, vur::ziz::GameObject& object, float seconds);
};

// Kind 19 (stepped in world/components/pendulum/SpringOffset.cpp).
struct SpringOffset {
    vur::ziz::GameObject* owner = nullptr;
    std::uint32_t flags = 0;
    float stiffness = 10.0f;
    float damping = 0.1f;
    float boxMin[3] = {-2.0f, 0.0f, 0.0f};
    float boxMax[3] = {2.0f, 2.0f, 2.0f};
    float gravity[3] = {0.0f, 0.0f, -10.0f};
    float windFactor = 5.0f;
    std::uint8_t gravityInObjectFrame = 0;
    std::uint8_t stateValid = 0;
    // Rest position in the parent's frame, and the state kept for the parent of parentToken: the rest
    // point's world position at the last step, the object's world position one step before the last and
    // after it.
    Math::Vec3 restOffset;
    std::uint32_t parentToken = 0;
    Math::Vec3 previousRestPoint;
    Math::Vec3 previousPosition;
    Math::Vec3 position;
};

// Kind 26.
struct ScaleFactors {
    float minimum[3] = {1, 1, 1};
    float maximum[3] = {1, 1, 1};
    float frequency[3] = {};
    float previousScale[3] = {};
    std::uint8_t applied = 0;
};

// Kinds 38 (variant 0) and 43 (variant 1).
struct HandleBinding {
    std::uint32_t variant = 0;
    Resource::References::HandlePtr handle;
};

// Kind 42.
struct Oscillation {
    struct Axis {
        std::uint8_t on = 0;
        float amplitude = 0.0f;
        float speed = 0.0f;
        float rate = 0.0f;
        float phase = 0.0f;
    };
    std::uint32_t mode = 0; // 1: the phase follows the clock
    Axis axes[3];
    Math::Transform::Value base = Math::Transform::Value::Identity();
    Math::Transform::Flags baseFlags;
    std::uint8_t started = 0;
};

// Kind 49.
struct EllipsoidCollider {
    float values[6] = {};
};

} // namespace Engine::World::Components
