// The renderer's one view projection record: the field of view, the screen scales and centre that the
// renderers project with, the four side planes and the view frame of the camera. The renderer start-up
// makes it (InitViewProjection); world containers reset afterwards point to it.
#pragma once

#include "core/math/Transform.h"

#include <cstdint>

namespace Engine::World {

// A camera placement as set from a view, and its inverse rigid transform once rebuilt.
struct ViewFrame {
    float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float position[3] = {}; // the view's position, negated
    Math::Transform::Flags flags;
    // World to camera: rows 0-2 the transposed rotation, row 3 the translation with a fourth value 1.
    float inverse[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::uint8_t valid[2] = {};

    void Rebuild();
};

struct ViewProjection {
    std::uint8_t perspective = 1;
    float nearValue = 1.0f;
    float farValue = 500000.0f;
    float fov = 1.5707964f;
    float heightFactor = 1.0f;
    float horizontalScale = 0.0f;
    float verticalScale = 0.0f;
    float orthographicSize = 10.0f;
    float orthographicZoom = 1.0f;
    float sidePlanes[4][3] = {};
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t viewportWidthCopy = 0;
    std::int32_t viewportHeightCopy = 0;
    float windowOffsets[2] = {};
    float windowScaleX = 0.0f; // 0 until the first field-of-view change
    float windowScaleY = 0.0f;
    ViewFrame frame;
    std::uint8_t frameFlags[2] = {1, 1};
    float frameSnapshot[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The viewport as fractions of the renderer's viewport: left, top, width, height (a width of 0 means
    // the whole viewport), and what the renderer computed from them: the origin and the projection.
    float viewportFractions[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    std::int32_t viewportOrigin[2] = {};
    float projection[4][4] = {};
    // The world transform the renderer's transform stack starts from, and the one the vertex programs
    // read (the stack's top after each change, or a drawn object's own).
    Math::Transform::Value baseWorld = Math::Transform::Value::Identity();
    Math::Transform::Flags baseWorldFlags;
    Math::Transform::Value currentWorld = Math::Transform::Value::Identity();
    Math::Transform::Flags currentWorldFlags;

    // Screen scales, centre and viewport copies from the size, field of view and window scales.
    void Refresh();
    // The four side-plane normals in camera space for the field of view.
    void SetSidePlanes();
    // Places the frame at the view (rows are the camera's axes, row 3 its position) with field of view v.
    void SetFromView(const Math::Transform::Value& view, float v);
};

// Makes the projection for a viewport; false (and no projection) for a size of 0 or above 0x7FFFFFFF.
bool InitViewProjection(std::uint32_t width, std::uint32_t height);
// The projection once InitViewProjection succeeded; null before, and after a failed call.
ViewProjection* InitialisedViewProjection();
// Drops the projection (renderer shut-down; tests).
void ReleaseViewProjection();

} // namespace Engine::World
