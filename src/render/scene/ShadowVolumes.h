// Object shadows: the world-space shadow volume of an object, the test whether it touches a sphere, the
// shadow light with its reach test, whether a mesh casts into an owner's shadow, and the projection of
// one object's shadow. Both renderers share these.
//
// Two techniques: depth (a perspective view straight down from a point above the object; the shadow
// texture stores depth) and projected (an orthographic view straight down centred on the object; the
// texture stores the silhouette, faded by height on the receiver). Matrices are rows for row vectors.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"

#include <cstddef>
#include <cstdint>
#include <variant>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::World::Components {
struct Modifier;
}

namespace Engine::Render::Shadows {

struct VolumeBox {
    float minimum[3] = {};
    float maximum[3] = {};
};
struct VolumeSphere {
    float centre[3] = {};
    float radius = 0.0f;
};
struct VolumeCylinder {
    float centre[3] = {};
    float radius = 0.0f;
    float height = 0.0f; // the volume's height value, unscaled
};

// Index 0 box, 1 sphere, 2 vertical cylinder; reading another form throws std::bad_variant_access.
using Volume = std::variant<VolumeBox, VolumeSphere, VolumeCylinder>;

struct ShadowLight {
    float strength = 0.3f;
    float radius = 20.0f;
    float falloff = 2.0f;
};

// The process-wide shadow light: the third game's camera zones blend it (fx/screen/ScreenState.h keeps
// it beside the screen effects; it starts and resets to 0.3, 20, 2, its value while the screen effects
// are not running).
ShadowLight CurrentShadowLight();

enum class Technique : std::uint8_t { Projected = 0, Depth = 1 };

struct Projection {
    float casterMatrix[4][4] = {};  // world to the clip space of the shadow texture's own render
    float textureMatrix[4][4] = {}; // world to shadow-texture coordinates
    float bounds[4] = {};           // centre and radius of a sphere around the projected region
    float eye[4] = {};              // depth: eye point and near distance 10; projected: zeros
    float farPlane = 0.0f;          // depth: the far distance; projected: 1
    std::uint8_t valid = 0;
};
static_assert(sizeof(Projection) == 168);
static_assert(offsetof(Projection, bounds) == 128);
static_assert(offsetof(Projection, farPlane) == 160);
static_assert(offsetof(Projection, valid) == 164);

// Second flag word bit of an object that casts no object shadow.
inline constexpr std::uint32_t CastsNoObjectShadow = 0x800000;
// The render effect a kind-28 selector names for the cloak.
inline constexpr std::uint32_t CloakEffect = 6;

// Whether the modifier is a render-effect selector (kind 28) selecting the cloak effect.
bool SelectsCloak(const World::Components::Modifier& modifier);

// Whether the mesh of `drawn` casts into the object shadow of `owner` (often the same object).
bool ObjectCastsShadow(const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner, bool depthTechnique);

// The object's collision volume in world space. A box is moved, never turned; a sphere's or cylinder's
// centre is turned by the transform's rows when `rotate` is set and the flags say rotation or scale.
Volume WorldVolume(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                   const Math::Transform::Flags& flags, bool rotate);

// sphere: centre x, y, z and radius. A box is tested per axis, not by the exact distance.
bool VolumeTouchesSphere(const Volume& volume, const float sphere[4]);

// Modes 0 and 1 (the first two games) always reach.
bool LightReaches(int mode, const ShadowLight& light, const float point[3], const float lightPosition[3]);

// An invalid projection (valid 0) when the object cannot be projected.
Projection ComputeProjection(const vur::ziz::GameObject& owner, const Math::Transform::Value& transform,
                             const Math::Transform::Flags& flags, Technique technique, unsigned textureSize,
                             const float lightPosition[3], const ShadowLight& light);

// The record layout of a matrix and back.
void StoreMatrix(float (&out)[4][4], const Math::Matrix4& m);
Math::Matrix4 MatrixOf(const float (&m)[4][4]);
// A caster's object space to the clip space of its shadow texture: objectToWorld times the projection's
// casterMatrix, its second column negated (the texture's rows run downwards).
Math::Matrix4 CasterShadowMatrix(const Math::Matrix4& objectToWorld, const Projection& projection);

} // namespace Engine::Render::Shadows
