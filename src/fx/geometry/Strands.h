// Strand geometry of a kind-23 effect controller: thin camera-facing ribbons from a source triangle of the
// effect's shape toward a target triangle, a target object or along an explicit list, with noise jitter,
// widths and alphas, view fades and optional square caps. The renderers call Build per object and frame
// and draw the strand and cap quad lists (the controller's StrandState) with the modifier's graphic.
// The lists are reserved exactly before filling and keep their capacity, so a frame allocates nothing
// once they have grown. Main thread.
#pragma once

#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "fx/geometry/StrandState.h"
#include "world/objects/TransformValue.h"

#include <array>
#include <cstdint>
#include <span>

namespace vur::ziz {
struct GameObject;
}
namespace Engine::Resource {
struct BoneTable;
}
namespace Engine::World::Components {
struct GeneratedSurfaceController;
}

namespace Engine::FX::EffectGeometry {

using StrandParameters = World::Components::GeneratedSurfaceController;

// Layout kinds.
inline constexpr std::uint32_t GridLayout = 0;
inline constexpr std::uint32_t WanderingLayout = 1;
inline constexpr std::uint32_t DiscLayout = 2;
inline constexpr std::uint32_t ListLayout = 3;
inline constexpr std::uint32_t SkinnedLayout = 4;
inline constexpr std::uint32_t CheckerLayout = 5;

// As many quads as a quad list takes before AppendQuad refuses: no more strands are built.
inline constexpr std::size_t MaxStrands = 16384;
// Lattice points a disc grid visits at most.
inline constexpr std::uint64_t MaxDiscVisits = std::uint64_t{1} << 20;
inline constexpr std::size_t BonePoseSlots = 59;

// The option bytes of the controller, by index.
enum StrandOption : int {
    Caps = 0,
    CapFacesView,
    SingleCap,
    AnimatedWidth,
    AnimatedReach,
    AnimatedStartJitter,
    AnimatedEndJitter,
    AnimatedAlpha,
    CapOnViewAxes,
    CapWithoutWidthNoise,
    ViewFade,
    FollowObject,
    AdditiveColour,
};

// One point of a skinned source: four bone indices and four weights out of 255.
struct SkinPoint {
    Math::Vec3 point;
    std::uint8_t bones[4] = {};
    std::uint8_t weights[4] = {};
};

// The skinned source list of the skinned layout, the bone list of the mesh it comes from, and the
// object's bone remap table (empty: none; -1 entries keep the index).
struct StrandSkin {
    std::span<const SkinPoint> points;
    const Resource::BoneTable* bones = nullptr;
    std::span<const std::int32_t> boneRemap;
};

struct BonePose {
    Math::Transform::Value value = Math::Transform::Value::Identity();
    Math::Transform::Flags flags;
};
using BonePoses = std::array<BonePose, BonePoseSlots>;

// Builds the strands and both quad lists for the camera (its world transform); true when either list
// holds a quad. `second` is the target object of the skinned layout and the frame that follow-object
// uses (the object's own when null).
bool Build(const vur::ziz::GameObject& object, StrandParameters& parameters,
           std::span<const Math::Vec3> shape, const StrandSkin* skin, const World::TransformValue& camera,
           const vur::ziz::GameObject* second);
// Rebuilds the strand list by layout (the disc grid only while its rebuild byte is set); true when it is
// not empty.
bool BuildStrands(const vur::ziz::GameObject& object, StrandParameters& parameters,
                  std::span<const Math::Vec3> shape, const StrandSkin* skin, float time,
                  const vur::ziz::GameObject* second);
// Empties and refills both quad lists from the strands as seen from the camera.
void BuildQuads(const vur::ziz::GameObject& object, StrandParameters& parameters,
                const World::TransformValue& camera, float time, const vur::ziz::GameObject* second);
// One strand quad (and its cap unless caps are single); `view` is the camera position in the effect's
// space, the axes those of the caps.
void AddStrandQuad(StrandParameters& parameters, const Strand& strand, const Math::Vec3& view,
                   const Math::Vec3& axis1, const Math::Vec3& axis2, float time);
void AddCapQuad(StrandParameters& parameters, const Math::Vec3& viewVector, const Math::Vec3& axis1,
                const Math::Vec3& axis2, float noise, const Math::Vec3& start);
// A strand from (su, sv) on the source triangle (shape points 0-2) to (tu, tv) on the target (4-6).
void PlaceStrand(const StrandParameters& parameters, std::span<const Math::Vec3> shape, float time, float su,
                 float sv, float tu, float tv, Strand& out);
void UpdateTriangleFrame(StrandParameters& parameters, std::span<const Math::Vec3> shape);
// The reach of a strand with the reach noise: by the point for a negative index, else along the index.
float NoiseWidth(const StrandParameters& parameters, float time, const Math::Vec3& point, int index,
                 float base);
// The poses of the skin's bones in slots by bone index (remapped); false without a bone list.
bool GatherBonePoses(const vur::ziz::GameObject& object, const StrandSkin& skin, BonePoses& out);

} // namespace Engine::FX::EffectGeometry
