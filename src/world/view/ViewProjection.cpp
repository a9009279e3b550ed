/*
 * Keeps one static projection record and derives screen scales, side planes and a world-to-camera
 * transform from its size, field of view and view placement. InitViewProjection checks the size
 * and restores the defaults, then SetFromView places the camera and recomputes all derived values
 * together. InitialisedViewProjection hands out the record only between a successful start and a
 * release.
 */
#include "world/view/ViewProjection.h"

#include "core/math/FastTrig.h"

#include <cmath>
#include <cstdint>

namespace Engine::World {
namespace {

struct ProjectionState {
    ViewProjection record;
    bool ready = false;
};

ProjectionState& ProjectionRecord() {
    static ProjectionState state;
    return state;
}

// The negated range test also catches NaN, so NaN and out-of-range values give INT32_MIN instead
// of an undefined cast: 479.9 gives 479, 3e9 gives INT32_MIN.
std::int32_t TruncateToInt(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

// Needs orthonormal rows, since the transpose stands in for the inverse rotation. With identity
// rows and the eye at x = 10, position[0] is -10 and so is inverse[3][0], which takes the eye to
// the origin.
void ViewFrame::Rebuild() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse[r][c] = rows[c][r];
    // The stored position is the negated eye: a point x maps to (x - eye) . axis.
    for (int c = 0; c < 3; ++c)
        inverse[3][c] = position[0] * rows[c][0] + position[1] * rows[c][1] + position[2] * rows[c][2];
    for (int r = 0; r < 3; ++r)
        inverse[r][3] = 0.0f;
    inverse[3][3] = 1.0f;
    valid[0] = valid[1] = 1;
}

void ViewProjection::Refresh() {
    const double w = static_cast<double>(width);
    const double k = perspective ? 0.75 : 1.0;
    // This height comes from the width, not from the height field. With perspective, width 640,
    // factor 1, window scales 1 and fov 1.5707964, h is 480 and the tangent about 1, so the scales
    // are 320 / 1 and 240 / 0.75, both about 320.
    const std::int32_t h = TruncateToInt(k * heightFactor * w);
    const std::int32_t scaledWidth = TruncateToInt(static_cast<double>(windowScaleX) * w);
    const std::int32_t scaledHeight = TruncateToInt(static_cast<double>(windowScaleY) * h);
    viewportWidthCopy = static_cast<std::int32_t>(width);
    viewportHeightCopy = static_cast<std::int32_t>(height);
    const float o = perspective ? std::tan(fov / 2.0f) : orthographicSize * orthographicZoom;
    horizontalScale = static_cast<float>(scaledWidth / 2) / o;
    verticalScale = static_cast<float>(scaledHeight / 2) / (static_cast<float>(k) * o);
    centreX = static_cast<std::int32_t>(width / 2);
    centreY = static_cast<std::int32_t>(height / 2);
}

void ViewProjection::SetSidePlanes() {
    if (!perspective) {
        const float fixed[4][3] = {{0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j)
                sidePlanes[i][j] = fixed[i][j];
        return;
    }
    const float c = Math::FastCos(fov / 2.0f);
    const float s = Math::FastSin(fov / 2.0f);
    const float planes[4][3] = {{0, c, s}, {0, -c, s}, {-c, 0, s}, {c, 0, s}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            sidePlanes[i][j] = planes[i][j];
}

void ViewProjection::SetFromView(const Math::Transform::Value& view, float v) {
    Math::Transform::Value placed = Math::Transform::Value::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            placed.m[r][c] = view.m[r][c];
    placed.SetTranslation(-view.Translation());
    Math::Transform::Classify(frame.flags, placed);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            frame.rows[r][c] = placed.m[r][c];
    for (int c = 0; c < 3; ++c)
        frame.position[c] = placed.m[3][c];
    // Refresh and SetSidePlanes read fov, and Refresh also the window scales, so these are set
    // first. The snapshot copies frame.inverse and has to follow Rebuild.
    fov = v;
    windowOffsets[0] = windowOffsets[1] = 0.0f;
    windowScaleX = windowScaleY = 1.0f;
    Refresh();
    frame.Rebuild();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            frameSnapshot[r][c] = frame.inverse[r][c];
    SetSidePlanes();
}

bool InitViewProjection(std::uint32_t width, std::uint32_t height) {
    ProjectionState& state = ProjectionRecord();
    state.ready = false;
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        return false;
    state.record = ViewProjection{};
    state.record.width = width;
    state.record.height = height;
    state.record.frameFlags[0] = state.record.frameFlags[1] = 1;
    state.record.SetSidePlanes();
    // The window scales are still 0 here, so both projection scales come out as 0 until
    // SetFromView sets them to 1.
    state.record.Refresh();
    state.ready = true;
    return true;
}

ViewProjection* InitialisedViewProjection() {
    ProjectionState& state = ProjectionRecord();
    return state.ready ? &state.record : nullptr;
}

void ReleaseViewProjection() {
    ProjectionRecord().ready = false;
}

} // namespace Engine::World
