/*
 * Collects heat sources in a fixed array while a frame is submitted and turns them into
 * screen-space grids of distortion vertices. BeginHeatSourceFrame sets the count to zero and
 * stores the time step, QueueHeatSource appends, and BuildHeatShimmer projects each usable source,
 * advances the drift phase and empties the queue. The queue and its counters are file-level state
 * with no locking, so these calls have to run one after another. The phase lives on between
 * frames; the vertex list belongs to the caller.
 */
#include "fx/screen/HeatShimmer.h"

#include "core/Clock.h"
#include "core/config/Settings.h"
#include "core/math/Conversions.h"
#include "render/SharedNoiseTable.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::ScreenEffects {
namespace {

HeatSource heatQueue[MaxHeatSources];
TimingCounters heatTiming;

bool HeatShimmeringOn() {
    return Config::CurrentSettings().video.heatShimmeringEnabled;
}

// The patch's alpha at an offset from its centre: 0.8 at the middle, fading to 0 at the edges.
std::uint32_t PatchColour(float dx, float dy, float width, float height) {
    if (dx == 0.0f && dy == 0.0f)
        return 0xFFFFFFFFu;
    // Two linear ramps multiplied together. The innermost grid points sit a tenth of the size off
    // centre on both axes, giving 0.8 * 0.8 * 0.8 * 255, about 130; points on the rim give 0, so
    // the patch has no visible border.
    const float alpha =
        (1.0f - std::fabs(dy / (height / 2.0f))) * (1.0f - std::fabs(dx / (width / 2.0f))) * 0.8f * 255.0f;
    return static_cast<std::uint32_t>(Math::TruncateToByte(std::clamp(alpha, 0.0f, 255.0f))) << 24;
}

// Appends the source's 36 points at camera-space (cx, cy, depth); false when one of them does not
// project to finite screen values.
bool AppendPatch(const HeatSource& source, float cx, float cy, float depth, const Math::Matrix4& projection,
                 float width, float height, float phase, std::vector<HeatShimmerVertex>& out) {
    const float left = cx - source.width / 2.0f;
    const float bottom = cy - source.height / 2.0f;
    // Six points span five gaps, so the 5 here is HeatGridSide - 1 and must change together with
    // it.
    const float stepX = source.width / 5.0f;
    const float stepY = source.height / 5.0f;
    bool finite = true;
    for (std::uint32_t j = 0; j < HeatGridSide; ++j) {
        const float y = bottom + static_cast<float>(j) * stepY;
        for (std::uint32_t i = 0; i < HeatGridSide; ++i) {
            const float x = left + static_cast<float>(i) * stepX;
            float clip[4];
            // Row-vector product of (x, y, depth, 1) with the matrix, whose row 3 holds the
            // translation.
            for (int c = 0; c < 4; ++c)
                clip[c] = projection.m[3][c] + depth * projection.m[2][c] + y * projection.m[1][c] +
                          x * projection.m[0][c];
            HeatShimmerVertex v;
            // Perspective divide, then -1..1 is mapped to 0..width: on a 1920 pixel viewport 0
            // lands at 960. A clip[3] of zero gives infinity or NaN here, which the finite test
            // below picks up.
            v.x = width * 0.5f * (clip[0] / clip[3] + 1.0f);
            v.y = height * 0.5f * (clip[1] / clip[3] + 1.0f);
            v.depth = clip[2] / clip[3];
            v.colour = PatchColour(x - cx, y - cy, source.width, source.height);
            v.u = (x - left) / source.width;
            // Only v carries the phase, so the noise drifts along one axis of the patch while u
            // stays fixed.
            v.v = (y - bottom) / source.height + phase;
            v.screenU = v.x / width;
            v.screenV = v.y / height;
            finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.depth);
            // Points are appended even after a bad one; the caller cuts the vector back when the
            // result is false.
            out.push_back(v);
        }
    }
    return finite;
}

} // namespace

TimingCounters& HeatTiming() {
    return heatTiming;
}

const HeatSource* QueuedHeatSources() {
    return heatQueue;
}

void BeginHeatSourceFrame() {
    heatTiming.queued = 0;
    // The step is added to a phase that persists, so a single NaN or infinity would spoil the
    // frames that follow; such a step counts as 0.
    const float step = Core::Clock::Data().gameFrameDelta;
    heatTiming.phaseStep = std::isfinite(step) ? step : 0.0f;
}

void ResetHeatShimmerTiming() {
    heatTiming = {};
}

void QueueHeatSource(const Math::Vec3& worldPosition, const HeatShimmerVisual& visual,
                     const Math::Transform::Value& transform, const Math::Transform::Flags& flags) {
    // The limit also guards the array write at the end. Once 64 sources are queued, later ones are
    // dropped, whatever their distance.
    if (!HeatShimmeringOn() || heatTiming.queued >= MaxHeatSources)
        return;
    HeatSource source{worldPosition + visual.offset, visual.width, visual.height, visual.range};
    if (visual.scaleByTransform) {
        if (flags.hasRotation || flags.hasScale) {
            // The fourth column counts as the axis scale only when hasScale is set. The sign of
            // the matrix element is dropped so that it can't mirror the patch: width 2, element
            // -0.5 and scale 3 give 3.
            source.width *= std::fabs(transform.m[0][0]) * (flags.hasScale ? transform.m[0][3] : 1.0f);
            source.height *= std::fabs(transform.m[2][1]) * (flags.hasScale ? transform.m[2][3] : 1.0f);
        } else {
            source.height = 0.0f; // skipped when the patches are built
        }
    }
    heatQueue[heatTiming.queued++] = source;
}

void ClearHeatShimmerList(HeatShimmerList& list) {
    list.vertices.clear();
    list.ranges.clear();
    list.noise = {};
}

void BuildHeatShimmer(const Math::Transform::Value& camera, const Math::Matrix4& projection,
                      std::uint32_t width, std::uint32_t height, HeatShimmerList& list) {
    ClearHeatShimmerList(list);
    // These returns leave the list empty but don't touch the queue or the phase; the count then
    // goes back to zero in BeginHeatSourceFrame.
    if (heatTiming.queued == 0 || width == 0 || height == 0 || !HeatShimmeringOn())
        return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const Math::Vec3 eye = camera.Translation();
    // The camera's axes point the opposite way to the directions needed here, hence the negations.
    // Dot products with these three give a source's camera-space position.
    const Math::Vec3 right = -camera.Axis(0);
    const Math::Vec3 forward = -camera.Axis(1);
    const Math::Vec3 up = -camera.Axis(2);
    for (std::uint32_t n = 0; n < heatTiming.queued; ++n) {
        const HeatSource& source = heatQueue[n];
        const Math::Vec3 d = source.position - eye;
        const float distance = Math::Length3(d);
        const float depth = Math::Dot(d, forward);
        // The comparisons are written as negated successes so that NaN fails them too. An infinite
        // range is refused because the strength below would become infinity / infinity. The grid
        // faces the camera, so one depth test covers its 36 points.
        if (!(std::isfinite(source.range) && source.range > distance) || !std::isfinite(source.width) ||
            !std::isfinite(source.height) || source.width == 0.0f || source.height == 0.0f || !(depth > 0.0f))
            continue;
        const std::size_t first = list.vertices.size();
        if (!AppendPatch(source, Math::Dot(d, right), Math::Dot(d, up), depth, projection, w, h,
                         heatTiming.phase, list.vertices)) {
            // Removes the partial patch, so that each range still starts at its own 36 vertices.
            list.vertices.resize(first);
            continue;
        }
        // Strength falls linearly with distance: range 10 at distance 5 gives 0.009, and it nears
        // 0 at the edge of the range.
        list.ranges.push_back({static_cast<std::uint32_t>(first),
                               std::min(0.018f, (source.range - distance) / source.range * 0.018f)});
    }
    // Advanced after the loop, so the patches of one build share a phase. One correction by 1 is
    // enough while the increment itself is no larger than 1; 1.005 becomes 0.005.
    heatTiming.phase += heatTiming.phaseStep * 0.10123f;
    if (heatTiming.phase > 1.0f)
        heatTiming.phase -= 1.0f;
    else if (heatTiming.phase < -1.0f)
        heatTiming.phase += 1.0f;
    heatTiming.queued = 0;
    if (!list.ranges.empty()) {
        list.noise = {};
        // The layout points at the shared table instead of holding a copy, so the table has to
        // outlive the use of the list.
        list.noise.data = reinterpret_cast<const std::uint8_t*>(Render::SharedNoiseTable());
        list.noise.size = Render::SharedNoiseTableSize * sizeof(std::uint16_t);
        list.noise.width = 64;
        list.noise.height = 64;
        list.noise.mipCount = 1;
        list.noise.blockClass = NoiseBlockClass;
    }
}

} // namespace Engine::FX::ScreenEffects
