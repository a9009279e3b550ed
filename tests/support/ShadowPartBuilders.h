// Shadow parts of the scene frame for tests of the shadow passes: the third game's shadow-map part
// (static triangles, texture entries, projectors with caster and receiver draws) and the first game's
// object-shadow part (static triangles, keys, early and late captures, receiver sets). Matrices are
// given as the 16 floats the GPU reads and default to the identity; every index stays consistent, so a
// test states only what it draws and spoils what it wants refused.
#pragma once

#include "render/SceneFrameShadows.h"
#include "render/vulkan/TextureSource.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Karnwick::Testing {

using Matrix16 = std::array<float, 16>;

// The identity, and the matrix that takes (x, y, z) to (ax + b, cy + d, z', 1) scaled by w, for
// projector lookups: x' = w (sx x + ox), y' = w (sy y + oy), z' = w z0, w' = w.
Matrix16 IdentityMatrix();
Matrix16 ProjectorMatrix(float sx, float ox, float sy, float oy, float z0, float w);

class ShadowMapPartBuilder {
public:
    explicit ShadowMapPartBuilder(std::uint32_t size = 512);

    // A quad of the static geometry over [x0, x1] x [y0, y1] at depth z (two triangles, counter-
    // clockwise); returns its first index (6 indices).
    std::uint32_t StaticQuad(float x0, float y0, float x1, float y1, float z);
    // A texture entry (an empty source: none); returns its number.
    std::uint32_t Texture(const Engine::Render::Vulkan::TextureSource& source = {}, float alphaReference = 0.0f,
                          bool keepBelow = false, bool repeatU = false, bool repeatV = false);
    // A projector that the next casters and receivers belong to.
    ShadowMapPartBuilder& Projector(float fadeStart, float fadeEnd);
    // A draw of the static geometry (or of scene geometry `geometry`) into the last projector.
    Engine::Render::Shadows::ShadowMapDraw& Caster(std::uint32_t firstIndex, std::uint32_t indexCount,
                                                   std::uint32_t texture = 0, std::int32_t geometry = -1);
    Engine::Render::Shadows::ShadowMapDraw& Receiver(std::uint32_t firstIndex, std::uint32_t indexCount,
                                                     const Matrix16& objectToShadow, std::uint32_t texture = 0,
                                                     std::int32_t geometry = -1);

    Engine::Render::Shadows::ShadowMapPart& Part() { return part_; }
    const Engine::Render::Shadows::ShadowMapPart& Part() const { return part_; }

private:
    Engine::Render::Shadows::ShadowMapPart part_;
};

class ObjectShadowPartBuilder {
public:
    explicit ObjectShadowPartBuilder(std::uint32_t size = 128);

    std::uint32_t StaticQuad(float x0, float y0, float x1, float y1, float z);
    ObjectShadowPartBuilder& Key(std::uint64_t key);
    // A capture of the static range (or of scene geometry) in the shadow colour.
    Engine::Render::Shadows::ProjectedPiece& EarlyCapture(std::uint64_t key, bool clear, std::uint32_t firstIndex,
                                                          std::uint32_t indexCount, std::array<float, 3> colour,
                                                          std::int32_t geometry = -1);
    Engine::Render::Shadows::ProjectedPiece& LateCapture(std::uint64_t key, bool clear, std::uint32_t firstIndex,
                                                         std::uint32_t indexCount, std::array<float, 3> colour,
                                                         std::int32_t geometry = -1);
    // A receiver draw in the key's receiver set (made at its first draw), depth-tested.
    Engine::Render::Shadows::ProjectedPiece& Receiver(std::uint64_t key, std::uint32_t firstIndex,
                                                      std::uint32_t indexCount, const Matrix16& objectToShadow,
                                                      std::int32_t geometry = -1);
    // An empty receiver set for the key.
    ObjectShadowPartBuilder& EmptyReceiverSet(std::uint64_t key);

    Engine::Render::Shadows::ObjectShadowPart& Part() { return part_; }
    const Engine::Render::Shadows::ObjectShadowPart& Part() const { return part_; }

private:
    Engine::Render::Shadows::ProjectedPiece& Capture(std::vector<Engine::Render::Shadows::ProjectedCasterDraw>& list,
                                                     std::uint64_t key, bool clear, std::uint32_t firstIndex,
                                                     std::uint32_t indexCount, std::array<float, 3> colour,
                                                     std::int32_t geometry);

    Engine::Render::Shadows::ObjectShadowPart part_;
};

} // namespace Karnwick::Testing
