// The object-shadow module's process-wide state, shared by its source files (programs and targets,
// meshes and draw lists, casters and receivers).
#pragma once

#include "render/dx9/shadows/ObjectShadows.h"

#include <unordered_map>

namespace Engine::Render::DX9::ObjectShadows {

struct ModuleState {
    IDirect3DDevice9* device = nullptr; // the device the resources belong to; null while off
    std::uint32_t size = 0;
    bool depthMode = false;
    bool skinnedUsable = false;

    ComRef<IDirect3DVertexShader9> castVertex;
    ComRef<IDirect3DVertexShader9> projectVertex;
    ComRef<IDirect3DPixelShader9> castPixel;
    ComRef<IDirect3DPixelShader9> projectPixel;
    ComRef<IDirect3DVertexShader9> skinnedCapture;
    ComRef<IDirect3DVertexShader9> skinnedProjection; // mask mode
    ComRef<IDirect3DVertexShader9> skinnedFacing;     // depth mode, vs_3_0
    ComRef<IDirect3DVertexShader9> projectFacingVertex;
    ComRef<IDirect3DPixelShader9> projectFacingPixel;

    // Depth mode: the target every caster is drawn into at projection time. Mask mode: a spare target
    // handed to the first caster that needs one.
    ShadowTarget shared;

    std::unordered_map<const void*, std::shared_ptr<GpuMesh>> meshes;
    std::vector<Receiver> receivers;
    std::vector<Caster> casters;

    float camera[3] = {};
    Shadows::ShadowLight light;

    // The target scopes' state blocks, one per nesting depth, captured again by each scope.
    std::vector<ComRef<IDirect3DStateBlock9>> stateBlocks;
    std::size_t scopeDepth = 0;

    // Storage of earlier frames' system-memory lists, so that a steady frame allocates none.
    std::vector<Render::ShadowCasterList> spareGeometry;
    std::vector<DrawList> spareLists;
};

// A list whose storage comes from earlier frames; KeepList gives it back.
DrawList TakeList();
void KeepList(DrawList& list);
// Gives back the draw lists of every receiver and empties the receiver list.
void DropReceivers();

ModuleState& State();

// Whether the caster's object is live, its settings record present and its instance, if any, resolving.
bool CasterAlive(const Caster& caster);

} // namespace Engine::Render::DX9::ObjectShadows
