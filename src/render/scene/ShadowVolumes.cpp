/*
 * Places an object's collision volume in the world and derives from it the matrices and bounding
 * sphere of a shadow cast straight down. ComputeProjection drives this: WorldVolume yields a box,
 * sphere or cylinder, then DepthProjection or ProjectedProjection fills one Projection, marked
 * valid only on success. LightReaches can veto the depth technique. CasterShadowMatrix takes the
 * finished projection and joins it with a mesh's own matrix. The caster and volume tests stand
 * apart from that path.
 */
#include "render/scene/ShadowVolumes.h"

#include "collision/shapes/ObjectVolume.h"
#include "core/math/Matrix4.h"
#include "fx/screen/ScreenState.h"
#include "world/components/framework/Modifier.h"
#include "world/components/payloads/EffectPayloads.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Engine::Render::Shadows {
namespace {

constexpr float ShadowEpsilon = 1.1920929e-7f; // 2^-23
constexpr float EyeHeight = 10.0f;              // the eye above the object's top, and the near distance
constexpr float ProjectedReach = 10.0f;         // the largest radius the projected technique takes

void Transformed(const Math::Matrix4& a, const float (&b)[4][4], float (&out)[4][4]) {
    Math::Matrix4 right;
    std::copy(&b[0][0], &b[0][0] + 16, &right.m[0][0]);
    Math::Matrix4 product;
    Math::Multiply4x4(product, a, right);
    std::copy(&product.m[0][0], &product.m[0][0] + 16, &out[0][0]);
}

// out = caster times mapping, both rows for row vectors.
void TextureFromCaster(Projection& p, const float (&mapping)[4][4]) {
    Math::Matrix4 caster;
    std::copy(&p.casterMatrix[0][0], &p.casterMatrix[0][0] + 16, &caster.m[0][0]);
    Transformed(caster, mapping, p.textureMatrix);
}

bool DepthProjection(const Volume& v, const Math::Vec3& t, unsigned textureSize, const float lightPosition[3],
                     const ShadowLight& light, Projection& p) {
    float gx = 0.0f, gy = 0.0f, hz = 0.0f;
    if (const auto* box = std::get_if<VolumeBox>(&v)) {
        gx = (box->maximum[0] - box->minimum[0]) / 2.0f;
        gy = (box->maximum[1] - box->minimum[1]) / 2.0f;
        hz = box->maximum[2] - box->minimum[2];
    } else if (const auto* sphere = std::get_if<VolumeSphere>(&v)) {
        gx = gy = sphere->radius;
        hz = 2.0f * sphere->radius;
    } else {
        const auto& cylinder = std::get<VolumeCylinder>(v);
        gx = gy = cylinder.radius;
        hz = cylinder.height;
    }
    // The negated comparisons also turn away NaN. Zero height is allowed because the far plane
    // still lies beyond the near one; zero width is not, since sx and sy divide by it.
    if (!(gx > 0.0f) || !(gy > 0.0f) || !(hz >= 0.0f) || !std::isfinite(gx + gy + hz))
        return false;
    // The eye stands over the object's translation, even when a sphere's or cylinder's centre is
    // offset from it.
    const float eye[3] = {t.x, t.y, t.z + hz + EyeHeight};
    if (!LightReaches(2, light, eye, lightPosition))
        return false;
    // This ends the view 2 below t.z. A sphere of radius 1 has hz 2, so the eye is 12 up, farPlane
    // is 14 and q is 14 / 4 = 3.5.
    const float farPlane = hz + 12.0f;
    const float q = farPlane / (farPlane - EyeHeight);
    const float sx = EyeHeight / gx;
    const float sy = EyeHeight / gy;
    // w is the distance below the eye. Depth after the divide is 0 at distance 10 and 1 at
    // farPlane: 3.5 * (14 - 10) / 14 = 1 for the sphere of radius 1. At distance 10, gx and gy
    // just reach the edges of the view.
    const float caster[4][4] = {{-sx, 0, 0, 0},
                                {0, sy, 0, 0},
                                {0, 0, -q, -1},
                                {sx * eye[0], -sy * eye[1], q * (eye[2] - EyeHeight), eye[2]}};
    std::copy(&caster[0][0], &caster[0][0] + 16, &p.casterMatrix[0][0]);
    const float size = static_cast<float>(textureSize);
    // Keeps one texel free at each border: size 512 gives f = 510 / 1024, so -1 to 1 lands between
    // 1/512 and 511/512. The 0.5 offsets are scaled by w and so survive the divide.
    const float f = (size - 2.0f) / (2.0f * size);
    const float mapping[4][4] = {{f, 0, 0, 0}, {0, -f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1}};
    // Reads casterMatrix back from p, so that must be stored first.
    TextureFromCaster(p, mapping);
    const float halfDepth = (hz + 2.0f) / 2.0f;
    const float spread = farPlane / EyeHeight;
    p.bounds[0] = eye[0];
    p.bounds[1] = eye[1];
    // The centre lies midway between the near and far planes, and the radius reaches the far
    // corners, where the half extents have grown by farPlane / 10.
    p.bounds[2] = eye[2] - EyeHeight - halfDepth;
    p.bounds[3] = std::sqrt((gx * gx + gy * gy) * spread * spread + halfDepth * halfDepth);
    p.eye[0] = eye[0];
    p.eye[1] = eye[1];
    p.eye[2] = eye[2];
    p.eye[3] = EyeHeight;
    p.farPlane = farPlane;
    return true;
}

bool ProjectedProjection(const vur::ziz::GameObject& owner, const Volume& v, const Math::Vec3& t, Projection& p) {
    float c[3] = {};
    float r = 0.0f;
    float boundsRadius = 0.0f;
    if (std::holds_alternative<VolumeBox>(v)) {
        // A box is measured from bounds.loaded, not from v, which WorldVolume built from
        // bounds.working.
        const float* m0 = owner.bounds.loaded;
        const float* m1 = owner.bounds.loaded + 3;
        const float mid[3] = {(m0[0] + m1[0]) / 2.0f, (m0[1] + m1[1]) / 2.0f, (m0[2] + m1[2]) / 2.0f};
        c[0] = t.x + mid[0];
        c[1] = t.y + mid[1];
        c[2] = t.z + mid[2];
        const float d[3] = {m1[0] - mid[0], m1[1] - mid[1], m1[2] - mid[2]};
        r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        boundsRadius = r;
    } else if (const auto* sphere = std::get_if<VolumeSphere>(&v)) {
        std::copy(sphere->centre, sphere->centre + 3, c);
        r = sphere->radius;
        boundsRadius = r;
    } else {
        const auto& cylinder = std::get<VolumeCylinder>(v);
        std::copy(cylinder.centre, cylinder.centre + 3, c);
        const float cr = cylinder.radius;
        const float h = cylinder.height;
        r = std::sqrt(cr * cr + h * h);
        boundsRadius = std::sqrt(2.0f * cr * cr + h * h);
    }
    const float base = t.z - ProjectedReach;
    // The limit is about 10, because asin below needs a ratio of at most 1. Zero is refused since
    // the scales divide by the radius and its angle.
    if (!(r > 0.0f) || !(r <= t.z - base) || !std::isfinite(r))
        return false;
    const float n = std::max(0.1f, ProjectedReach - r);
    float angle = std::asin(r / ProjectedReach);
    if (r > 1.75f)
        angle *= 2.0f;
    // The view covers 1 / s = 5 * angle to each side of t. Radius 5 gives asin(0.5) = 0.524,
    // doubled to 1.047, hence about 5.24 units.
    const float s = 2.0f / (ProjectedReach * angle);
    const float depth = 1.0f / (2.0f * r);
    // w stays 1, so there is no perspective. While n is 10 - r, depth runs from 0 at t.z - r to 1
    // at t.z + r.
    const float caster[4][4] = {{-s, 0, 0, 0},
                                {0, s, 0, 0},
                                {0, 0, depth, 0},
                                {s * t.x, -s * t.y, -(n + t.z - ProjectedReach) * depth, 1}};
    std::copy(&caster[0][0], &caster[0][0] + 16, &p.casterMatrix[0][0]);
    // Stretches depth so that 0.5, the height of t.z for radii up to 9.9, becomes 0 and 0.9
    // becomes 1; lower points turn negative.
    const float mapping[4][4] = {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 2.5f, 0}, {0.5f, 0.5f, -1.25f, 1}};
    TextureFromCaster(p, mapping);
    std::copy(c, c + 3, p.bounds);
    p.bounds[3] = boundsRadius;
    p.farPlane = 1.0f;
    return true;
}

} // namespace

ShadowLight CurrentShadowLight() {
    // Before the renderer starts the screen record holds zeros, not yet the starting values.
    if (!FX::ScreenEffects::ActiveFlag())
        return ShadowLight{};
    const float* zone = FX::ScreenEffects::CurrentState().zoneFog;
    return {zone[0], zone[1], zone[2]};
}

bool SelectsCloak(const World::Components::Modifier& modifier) {
    if (modifier.kind != 28)
        return false;
    const auto* fx = World::Components::PayloadAs<World::Components::FxController>(modifier);
    if (!fx)
        return false;
    // The record in use names the selected effect.
    if (fx->b)
        return fx->b->selector == CloakEffect;
    // Reached only when b is null; c or d then rules the cloak out, whatever a selects.
    if (fx->c || fx->d)
        return false;
    return fx->a && fx->a->selector == CloakEffect;
}

bool ObjectCastsShadow(const vur::ziz::GameObject& drawn, const vur::ziz::GameObject& owner, bool depthTechnique) {
    if (drawn.stateWord & CastsNoObjectShadow)
        return false;
    if (!owner.shadowModifier || !owner.shadowModifier->payload)
        return false;
    // The cloak is looked for on the drawn object, not on the owner, and the list may hold null
    // entries.
    if (depthTechnique)
        for (const World::Components::Modifier* m : drawn.modifiers)
            if (m && SelectsCloak(*m))
                return false;
    return true;
}

Volume WorldVolume(const vur::ziz::GameObject& object, const Math::Transform::Value& transform,
                   const Math::Transform::Flags& flags, bool rotate) {
    const float(&v)[6] = object.bounds.working;
    const Math::Vec3 t = transform.Translation();
    const Collision::VolumeForm form = Collision::FormOf(v);
    if (form == Collision::VolumeForm::Box)
        return VolumeBox{{t.x + v[0], t.y + v[1], t.z + v[2]}, {t.x + v[3], t.y + v[4], t.z + v[5]}};
    float centre[3] = {t.x + v[0], t.y + v[1], t.z + v[2]};
    // The rows carry the scale too, but only the centre gets it; radius and height stay as stored.
    if (rotate && (flags.hasRotation || flags.hasScale))
        for (int k = 0; k < 3; ++k)
            centre[k] = v[0] * transform.m[0][k] + v[1] * transform.m[1][k] + v[2] * transform.m[2][k] + transform.m[3][k];
    if (form == Collision::VolumeForm::Sphere)
        return VolumeSphere{{centre[0], centre[1], centre[2]}, v[3]};
    return VolumeCylinder{{centre[0], centre[1], centre[2]}, v[3], v[4]};
}

bool VolumeTouchesSphere(const Volume& volume, const float sphere[4]) {
    const float r = sphere[3];
    if (const auto* box = std::get_if<VolumeBox>(&volume)) {
        for (int k = 0; k < 3; ++k) {
            float gap = 0.0f;
            if (sphere[k] > box->maximum[k])
                gap = sphere[k] - box->maximum[k];
            else if (sphere[k] < box->minimum[k])
                gap = box->minimum[k] - sphere[k];
            // Corners therefore pass generously: gaps of 0.9 on all three axes touch a radius of
            // 1, though the true distance is about 1.56.
            if (gap > r)
                return false;
        }
        return true;
    }
    if (const auto* s = std::get_if<VolumeSphere>(&volume)) {
        const float dx = sphere[0] - s->centre[0], dy = sphere[1] - s->centre[1], dz = sphere[2] - s->centre[2];
        const float reach = r + s->radius;
        // Strict, so spheres that meet in a single point do not touch, unlike the box and cylinder
        // cases.
        return reach * reach > dx * dx + dy * dy + dz * dz;
    }
    const auto& c = std::get<VolumeCylinder>(volume);
    const float dx = sphere[0] - c.centre[0], dy = sphere[1] - c.centre[1];
    const float reach = r + c.radius;
    // Height counts as the reach both above and below the centre.
    return reach * reach >= dx * dx + dy * dy && std::max(std::fabs(sphere[2] - c.centre[2]) - c.height, 0.0f) <= r;
}

bool LightReaches(int mode, const ShadowLight& light, const float point[3], const float lightPosition[3]) {
    if (mode == 0 || mode == 1)
        return true;
    // Without a usable radius the distance is ignored and strength alone decides.
    if (!(light.radius > ShadowEpsilon))
        return light.strength >= ShadowEpsilon;
    const float dx = point[0] - lightPosition[0], dy = point[1] - lightPosition[1], dz = point[2] - lightPosition[2];
    const float squared = dx * dx + dy * dy + dz * dz;
    if (squared <= light.radius * light.radius)
        return light.strength >= ShadowEpsilon;
    // Fades linearly past the radius. With 0.3, 20 and 2, distance 21 leaves 0.15 and distance 22
    // leaves 0, which no longer reaches. The floor on falloff prevents division by zero.
    const float f = std::clamp(1.0f - (std::sqrt(squared) - light.radius) / std::max(ShadowEpsilon, light.falloff),
                               0.0f, 1.0f);
    return light.strength * f >= ShadowEpsilon;
}

Projection ComputeProjection(const vur::ziz::GameObject& owner, const Math::Transform::Value& transform,
                             const Math::Transform::Flags& flags, Technique technique, unsigned textureSize,
                             const float lightPosition[3], const ShadowLight& light) {
    Projection p;
    // At 2 texels the one-texel borders leave no room and f would be 0; the check covers both
    // techniques.
    if (textureSize <= 2)
        return p;
    const bool depth = technique == Technique::Depth;
    // Only the depth technique turns the centre; the projected one just moves it.
    const Volume v = WorldVolume(owner, transform, flags, depth);
    const Math::Vec3 t = transform.Translation();
    const bool made = depth ? DepthProjection(v, t, textureSize, lightPosition, light, p)
                            : ProjectedProjection(owner, v, t, p);
    if (!made)
        return Projection{};
    p.valid = 1;
    return p;
}

// out is a reference to the array, so sizeof covers all 64 bytes; a pointer parameter would break
// the copy.
void StoreMatrix(float (&out)[4][4], const Math::Matrix4& m) { std::memcpy(out, m.m, sizeof out); }

Math::Matrix4 MatrixOf(const float (&m)[4][4]) {
    Math::Matrix4 out;
    std::memcpy(out.m, m, sizeof m);
    return out;
}

Math::Matrix4 CasterShadowMatrix(const Math::Matrix4& objectToWorld, const Projection& projection) {
    Math::Matrix4 out;
    Math::Multiply4x4(out, objectToWorld, MatrixOf(projection.casterMatrix));
    // Flips only this product. The stored casterMatrix keeps its sign, as textureMatrix was built
    // from it with its own y flip.
    for (auto& row : out.m)
        row[1] = -row[1];
    return out;
}

} // namespace Engine::Render::Shadows
