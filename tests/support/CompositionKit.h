// Scene-frame data for the Vulkan composition passes: water surfaces, heat patches and glow markers, each
// consistent with the frame's lists so a test states only what it draws.
//
//   AddWaterQuad(scene, 0.0f, 0.0f, 0.5f, 0.5f);          // clip-space rectangle of water
//   AddHeatPatch(scene.screenEffects, 10, 10, 50, 50, 0.02f);
//   MarkGlow(scene, 0, 1);
//   ActiveRift(scene.rift, scene.width, scene.height);
#pragma once

#include "fx/screen/HeatShimmer.h"
#include "render/SceneFrame.h"

#include <cstdint>

namespace Karnwick::Testing {

// The scene of one small transparent triangle (fake-driver frames that need a scene, not a picture).
void OneTriangleScene(Engine::Render::SceneFrame& frame);
// An opaque quad over the whole image at depth z, its vertex colours (red in the low byte) `left` at the
// left edge and `right` at the right; appended to the frame.
void AddFullScreenQuad(Engine::Render::SceneFrame& frame, std::uint32_t left, std::uint32_t right,
                       float z = 0.5f);
// The same quad with a colour of its own at each corner: bottom left, bottom right, top left, top right.
void AddFullScreenQuad(Engine::Render::SceneFrame& frame, const std::uint32_t (&corners)[4], float z = 0.5f);

// A flat rectangle of water facing the camera, (x0, y0) to (x1, y1) in clip space at depth z, with
// identity matrices and the tint; two triangles appended to the frame's water lists.
void AddWaterQuad(Engine::Render::SceneFrame& frame, float x0, float y0, float x1, float y1, float z = 0.25f,
                  const float (&tint)[3] = {0.0f, 0.0f, 1.0f});
// `count` water surfaces sharing one triangle.
void AddWaterSurfaces(Engine::Render::SceneFrame& frame, std::uint32_t count);

// A heat patch: a 6 x 6 grid over the pixel rectangle at (x, y) of width x height, every point of the
// opacity byte, noise coordinates 0..1 and picture coordinates of the target; the list's noise texture
// is the shared noise table (type 4).
void AddHeatPatch(Engine::FX::ScreenEffects::HeatShimmerList& heat, float x, float y, float width,
                  float height, float distortion, std::uint32_t targetWidth, std::uint32_t targetHeight,
                  std::uint8_t opacity = 255);

// An active rift seen from the side: its column around the z axis at the origin (radius 60, base 0,
// heights -200 to 20), the eye 300 units back along -y looking at it, the clock at `clock` seconds, for
// a width x height target.
void ActiveRift(Engine::Render::RiftBlock& rift, std::uint32_t width, std::uint32_t height,
                float clock = 1.5f);

// Asks for the glow pass with its two split points of the transparent list.
void MarkGlow(Engine::Render::SceneFrame& frame, std::uint32_t first, std::uint32_t second);

} // namespace Karnwick::Testing
