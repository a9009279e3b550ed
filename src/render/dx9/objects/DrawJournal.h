// A record of the object draws' submissions for diagnostics and tests: while a journal is installed,
// every layer submission appends what it drew (the object, its render-mode word, texture key, alpha
// reference, per-draw scalar, index range, lights with their positions and colours, the vertex positions
// it drew from, and for a renderer request the coordinates it handed over). Main thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Engine::Render::DX9 {

struct ObjectDrawRecord {
    const void* object = nullptr;
    std::uint32_t word = 0;
    std::uint32_t textureKey = 0;
    bool textured = false; // the key gave a device texture
    std::uint8_t alphaReference = 0;
    float scalar = 0.0f;
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
    std::uint32_t lights = 0;
    std::vector<float> lightPositions; // three per light of the light set
    std::vector<float> lightColours;   // three per light
    std::uint32_t colourCount = 0;     // per-vertex colours handed to the draw
    std::uint32_t perPixelLights = 0;  // lights of per-pixel passes (0: none)
    std::vector<float> positions;      // three per vertex
    bool request = false;              // went to the renderer-request draw, which took it
    std::vector<float> requestUvs;     // the texture coordinates handed to the request draw, two per uv
    bool uvMatrixHanded = false;       // the layer's uv matrix was passed to the lit draw
    std::array<float, 6> uvMatrix{};   // that matrix (2 x 3) when handed
    std::uint8_t alpha = 0;            // the layer alpha of the lit draw
};

// Installs the journal (null: none); returns the one installed before.
std::vector<ObjectDrawRecord>* SetObjectDrawJournal(std::vector<ObjectDrawRecord>* journal);
std::vector<ObjectDrawRecord>* ObjectDrawJournal();

} // namespace Engine::Render::DX9
