// The rift-vortex device objects of the renderer object and their two draws: the dust tunnel drawn into
// the world around the camera, and the full-screen swirl that twists the departing picture into the
// arriving one. The shaders are made from the compiled programs on first use and go with every device
// reset; the snapshots of the back buffer are made again when its size or format changes. Main thread,
// under the device lock.
#pragma once

#include "render/dx9/d3d9/D3D9.h"

#include <array>
#include <cstdint>

namespace Engine::Render::DX9::RiftVortex {

// The transition record the tunnel draw reads.
struct TunnelState {
    std::uint8_t active = 0;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float radius = 0.0f;
    float lowZ = 0.0f;
    float highZ = 0.0f;
    float focusZ = 0.0f;
};

struct Snapshot {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;
    D3DSURFACE_DESC description{};
    bool ok = false;
};

struct Float3 {
    float x, y, z;
};

// Triangle strip of 194 vertices around the unit tube, then the bottom and top cap fans of 98 each.
inline constexpr std::uint32_t TubeSegments = 96;
inline constexpr std::uint32_t TubeStripVertices = 2 * (TubeSegments + 1);
inline constexpr std::uint32_t TubeFanVertices = TubeSegments + 2;
inline constexpr std::uint32_t TubeVertexCount = TubeStripVertices + 2 * TubeFanVertices;
// The unit tube (radius 1 around the z axis, z from 0 to 1), built once for the process.
const std::array<Float3, TubeVertexCount>& TubeMesh();

struct Renderer {
    IDirect3DDevice9* device = nullptr;
    bool failed = false;
    IDirect3DVertexShader9* tunnelVertex = nullptr;
    IDirect3DPixelShader9* tunnelPixel = nullptr;
    IDirect3DVertexShader9* quadVertex = nullptr;
    IDirect3DPixelShader9* swirlPixel = nullptr;
    Snapshot departing;
    Snapshot scene;

    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Both snapshots and the four shaders go, failed is cleared and the device forgotten.
    void ReleaseDeviceObjects();
    // The teardown: the device objects and everything else the record holds.
    void Release();
    // The device the shaders are made on from now on (after ReleaseDeviceObjects).
    void SetDevice(IDirect3DDevice9* newDevice) { device = newDevice; }
    // The four shaders exist (made on first use from the compiled programs); false without a device,
    // after a failure (until released) or when the programs are unavailable.
    bool EnsureShaders();
    // The dust tunnel of an active transition within 0.9 view distances of the camera's height; false
    // when nothing was drawn or a call failed.
    bool DrawTunnel(const float viewProjection[16], const float camera[3], float viewDistance,
                    const TunnelState& state, float seconds);
    // Copies the source surface into the snapshot, made again for a new size or format.
    bool CaptureSnapshot(IDirect3DSurface9* source, const D3DSURFACE_DESC& description, Snapshot& snapshot);
    // The swirl over the whole destination from the departing snapshot (or the scene snapshot when asked
    // or when there is no departing one) into the scene snapshot.
    bool DrawSwirl(IDirect3DSurface9* destination, const D3DSURFACE_DESC& description, float progress,
                   float heldTurn, float seconds, bool sceneAsDeparting);
};

} // namespace Engine::Render::DX9::RiftVortex
