// The second game's player shadow: each frame up to two shadow-casting lights around the player, each
// with a perspective projection, and the casters each of them shadows. The casters are grouped by owner
// into bounding spheres so that an object of many parts is tested once; the lights are the world's
// point and spot lights plus an extra light above the player.
//
// Everything is rebuilt per frame into a scratch that keeps its buffers, so a frame allocates nothing
// once the scratch has grown to the scene.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "render/SceneFrame.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vur::ziz {
struct GameObject;
}

namespace Engine::Render {
struct LightEntry;
}

namespace Engine::Render::Shadows {

// One drawn mesh that may cast the player shadow; the owner's collision volume stands for it.
struct PlayerCasterEntry {
    vur::ziz::GameObject* drawn = nullptr;
    vur::ziz::GameObject* owner = nullptr;
    Math::Transform::Value transform; // the owner's
    std::uint64_t casterPosition = 0; // of the caster's draw in the frame's shadowCasters
    Math::Transform::Flags transformFlags;
};
static_assert(sizeof(PlayerCasterEntry) == 96);

struct PlayerShadowLight {
    std::uint32_t kind = 0; // 1 spot, 0 point
    float objectToWorld[4][4] = {};
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float cone = 0.0f; // radians
    float fade = 0.0f;
};
static_assert(sizeof(PlayerShadowLight) == 84);

struct ShadowSphere {
    Math::Vec3 centre;
    float radius = 0.0f;
};

struct ShadowLightCandidate {
    PlayerShadowLight light;
    Math::Matrix4 view;
    Math::Matrix4 projection;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float fade = 0.0f;
    std::vector<std::uint32_t> spheres; // sphere numbers
    std::vector<float> weights;         // one per sphere of the frame
    float distance = 0.0f;              // from the light to the player
};

// The per-frame working lists, kept between frames for their capacity.
struct PlayerShadowScratch {
    std::vector<ShadowSphere> spheres;
    std::vector<const vur::ziz::GameObject*> owners; // sphere k's owner
    std::vector<std::uint32_t> entrySphere;          // per caster entry, its sphere or ~0
    std::vector<std::uint32_t> sphereFirst;          // per sphere, its first caster in sphereCasters
    std::vector<std::uint64_t> sphereCasters;        // caster positions grouped by sphere, in entry order
    std::vector<ShadowLightCandidate> candidates;    // the first candidateCount are in use
    std::size_t candidateCount = 0;
    ShadowLightCandidate extra;
    bool extraInUse = false;
};

inline constexpr float PlayerShadowMinimumFade = 0.2f;

// Whether the drawn mesh becomes a player-shadow caster for the owner's shadow controller (second game,
// shadows not set to "none", an active owner with a switched-on controller unless the drawn object
// ignores that, and no disabled first material layer or exclusion).
bool CastsPlayerShadow(const vur::ziz::GameObject* drawn, const vur::ziz::GameObject* owner);

// The player-shadow light of a point or spot light entry; false for other light types.
bool MakePlayerShadowLight(const LightEntry& light, float minimumFade, PlayerShadowLight& out);

// The owner's collision volume as a sphere in world space.
ShadowSphere OwnerBoundingSphere(const vur::ziz::GameObject& owner, const Math::Transform::Value& transform,
                                 const Math::Transform::Flags& flags);

// A right-handed view from eye towards target.
Math::Matrix4 LookAtRH(const Math::Vec3& eye, const Math::Vec3& target);

// Whether the sphere lies within the view's cone of the full angle, between depths 1 and 50.
bool SphereInCone(const ShadowSphere& sphere, const Math::Matrix4& view, float angle);

// The candidate's header from the light; false when the light cannot cast (range or cone unusable, a spot
// light whose matrix cannot be inverted).
bool MakeShadowLightCandidate(const PlayerShadowLight& light, const Math::Vec3& player, ShadowLightCandidate& out);

// Aims and sizes the candidate's projection over its spheres and weighs every sphere; false when it
// cannot shadow anything.
bool ComputeShadowLightCandidate(ShadowLightCandidate& candidate, std::span<const ShadowSphere> spheres,
                                 const Math::Vec3& player);

// Chooses the slots of the block from the computed candidates.
void SelectPlayerShadowLights(std::span<const ShadowLightCandidate> candidates, const PlayerShadowScratch& scratch,
                              PlayerShadowBlock& block);

// Every matrix and value 0, both fades 1, both lists empty, count 0 (the lists keep their capacity).
void ResetPlayerShadowBlock(PlayerShadowBlock& block);

// The whole frame's player shadow into block. lights: the frame's light entries (point and spot lights
// take part); player and camera: positions; minimumFade: the least fade of a light.
void BuildPlayerShadow(PlayerShadowScratch& scratch, std::span<const LightEntry> lights,
                       std::span<const PlayerCasterEntry> casters, const float player[3], const float camera[3],
                       float minimumFade, PlayerShadowBlock& block);

} // namespace Engine::Render::Shadows
