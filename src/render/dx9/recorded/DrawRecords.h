// The lit draw's records of itself for passes later in the frame: pool A (the colour-diffusion mask
// replay) and pool B (the second game's shadow maps). Both pools are members of the renderer object and
// keep their records, and the records' vertex storage, from frame to frame.
#pragma once

#include "render/dx9/recorded/GeneratorSnapshot.h"
#include "render/dx9/shaders/RenderModeState.h"
#include "render/dx9/world/GeometryBatch.h"
#include "render/dx9/world/LitDrawInputs.h"
#include "render/dx9/world/RenderModeWord.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Render::DX9 {

struct LightingDrawRecord {
    // The renderer's shadow-map reference object (pool B), none for pool A.
    const void* object = nullptr;
    // The renderer's current object when the draw was made.
    const void* currentObject = nullptr;
    // As given to the draw (pool B only).
    float world[16] = {};
    std::uint8_t worldFlags[3] = {};
    GeneratorSnapshot key;
    RenderModeState renderState;
    AlphaCullRecord alphaCull; // pool B only
    // The cached device mesh, when the draw had one.
    bool hasMesh = false;
    CachedMeshDraw mesh;
    // 0 with a mesh or when no vertices are kept.
    std::uint32_t triangleCount = 0;
    std::vector<BatchVertex> vertices;
};

struct DrawRecordPool {
    std::vector<std::unique_ptr<LightingDrawRecord>> records;
    std::uint64_t inUse = 0;
    // Set while the pool's own pass replays it: nothing records then.
    bool disabled = false;

    // The next record, reset to its defaults with its vertex storage kept (null while disabled); the
    // caller fills it and counts it in (Append).
    LightingDrawRecord* Acquire();
    void Append() { ++inUse; }
    // Every record's vertices emptied (capacity kept), none in use.
    void Recycle();
    void Reset();
};

} // namespace Engine::Render::DX9
