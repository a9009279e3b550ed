// Heat shimmer: while visuals are submitted, objects with a heat-shimmer visual queue a source (at most
// 64 a frame); the frame then turns each source in front of the camera and within its range into a
// small 6 x 6 distortion grid on the screen, whose texture coordinates drift with a phase that persists
// across frames. The list's arrays keep their room from frame to frame.
#pragma once

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "resources/textures/MipLayout.h"

#include <cstdint>
#include <vector>

namespace Engine::FX::ScreenEffects {

inline constexpr std::uint32_t MaxHeatSources = 64;
inline constexpr std::uint32_t HeatGridSide = 6; // points per side of a source's grid

struct HeatSource {
    Math::Vec3 position;
    float width = 0.0f;
    float height = 0.0f;
    float range = 0.0f;
};
static_assert(sizeof(HeatSource) == 24);

// An object's heat-shimmer visual: the offset from the object, the patch's size and reach, and whether
// the object's transform scales the patch.
struct HeatShimmerVisual {
    Math::Vec3 offset;
    float width = 0.0f;
    float height = 0.0f;
    float range = 0.0f;
    std::uint8_t scaleByTransform = 0;
};

struct HeatShimmerVertex {
    float x = 0.0f; // screen pixels
    float y = 0.0f;
    float depth = 0.0f;
    float one = 1.0f;
    std::uint32_t colour = 0; // alpha in the top byte
    float u = 0.0f;
    float v = 0.0f;
    float screenU = 0.0f; // x / width
    float screenV = 0.0f; // y / height
};
static_assert(sizeof(HeatShimmerVertex) == 36);

// One source's 36 vertices from firstVertex on, drawn with its distortion strength.
struct HeatShimmerRange {
    std::uint32_t firstVertex = 0;
    float strength = 0.0f;
};

struct HeatShimmerList {
    std::vector<HeatShimmerVertex> vertices;
    std::vector<HeatShimmerRange> ranges;
    // The distortion texture the patches sample: the renderers' shared noise table as 64 x 64 two-byte
    // texels, one level (block class 4); empty while no patch is built.
    Resource::Textures::MipLayout noise;
};

// Block class of the noise layout: two signed bytes per texel.
inline constexpr std::uint32_t NoiseBlockClass = 4;

// The start of a drawn frame: no source queued, and the phase advances by the frame's time step.
void BeginHeatSourceFrame();
// The renderer start: no source queued, phase and phase step 0.
void ResetHeatShimmerTiming();
// Queues the source of an object at its world position with its heat-shimmer visual; nothing while the
// "heat_shimmering_enabled" setting is off or 64 sources are queued.
void QueueHeatSource(const Math::Vec3& worldPosition, const HeatShimmerVisual& visual,
                     const Math::Transform::Value& transform, const Math::Transform::Flags& flags);
// The patches of the queued sources seen from the camera through the projection (camera space to clip
// space) on a width x height viewport; the queue is emptied. A source with a point that does not
// project to a finite value is dropped whole.
void BuildHeatShimmer(const Math::Transform::Value& camera, const Math::Matrix4& projection,
                      std::uint32_t width, std::uint32_t height, HeatShimmerList& list);
// Empties the arrays (keeping their room) and the noise layout.
void ClearHeatShimmerList(HeatShimmerList& list);

// The number of queued sources, the phase (in -1..1) and the frame's step of it.
struct TimingCounters {
    std::uint32_t queued = 0;
    float phase = 0.0f;
    float phaseStep = 0.0f;
};
TimingCounters& HeatTiming();
// The queue (HeatTiming().queued of them count).
const HeatSource* QueuedHeatSources();

} // namespace Engine::FX::ScreenEffects
