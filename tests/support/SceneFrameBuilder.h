// Scene frames for tests of the renderers' backends: each call appends one draw item with its geometry,
// its material passes and (optionally) its light set, with every index and range consistent, so a
// backend test states only what it draws. Matrices default to the identity (clip space = object space).
#pragma once

#include "render/SceneFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class SceneFrameBuilder {
public:
    enum class List { Opaque, Items, Halo, Late };

    explicit SceneFrameBuilder(std::uint32_t width = 64, std::uint32_t height = 64);

    // The frame's own triangles.
    SceneFrameBuilder& Triangles(const std::vector<Engine::Render::SceneVertex>& vertices,
                                 const std::vector<std::uint32_t>& indices,
                                 const std::vector<Engine::Render::MaterialRecord>& materials = {{}},
                                 List list = List::Items);
    // Cached geometry (added to geometries once), all of its indices.
    SceneFrameBuilder& Geometry(const std::shared_ptr<const Engine::Render::SceneGeometry>& geometry,
                                const std::vector<Engine::Render::MaterialRecord>& materials = {{}},
                                List list = List::Items);
    // Camera-facing quads, six expanded vertices each.
    SceneFrameBuilder& Quads(const std::vector<Engine::Render::BillboardQuad>& quads,
                             const std::vector<Engine::Render::MaterialRecord>& materials = {{}},
                             List list = List::Items);
    // A light set for the last item's main draw.
    SceneFrameBuilder& Lights(const Engine::Render::LightSetRecord& lights);
    // Per-pixel-lit triangles of the frame for the last item (one skin entry per vertex) and, when given,
    // a light set for that draw.
    SceneFrameBuilder& PerPixelTriangles(const std::vector<Engine::Render::TangentVertex>& vertices,
                                         const std::vector<std::uint32_t>& indices,
                                         const Engine::Render::LightSetRecord* lights = nullptr,
                                         const std::vector<Engine::Render::SkinInfluences>& skin = {});
    // Bones for the last item: four palette rows each (three scaled rotation rows, the translation).
    SceneFrameBuilder& Skin(const std::vector<Engine::Render::Row4>& rows);
    // A shadow caster of the player shadow's projection (0 or 1) drawing the last item's geometry;
    // counts the projection in.
    SceneFrameBuilder& PlayerShadowCaster(std::uint32_t projection);
    // A halo entry: a sprite square of half-size `size` at (x, y, depth z) in clip space, drawn with one
    // material record in colour mode 3 of the packed colour and blend mode `blend`; a tested halo also
    // gets its occlusion square (half the sprite's size) in the halo list. The key is {owner, identity}.
    SceneFrameBuilder& Halo(std::uint32_t owner, std::uint64_t identity, bool tested, float x, float y, float z,
                            float size, std::uint32_t colour, std::uint32_t blend = 3);
    // Changes the last item added.
    Engine::Render::DrawItem& LastItem();

    Engine::Render::SceneFrame& Frame() { return frame_; }
    Engine::Render::SceneFrame Take() { return std::move(frame_); }

    // A frame of many small on-screen triangles for benchmarks: batches spread over the four lists in
    // turn, two material records each, a new object matrix every fourth batch, fog on, one light set per
    // 16 batches.
    static Engine::Render::SceneFrame Synthetic(std::uint32_t batches, std::uint32_t width, std::uint32_t height);

    // A vertex at (x, y, z) with a packed colour, neutral second and third colours.
    static Engine::Render::SceneVertex Vertex(float x, float y, float z, std::uint32_t colour = 0xFFFFFFFFu);

private:
    Engine::Render::DrawItem& Append(List list, const std::vector<Engine::Render::MaterialRecord>& materials);

    Engine::Render::SceneFrame frame_;
    Engine::Render::DrawItem* last_ = nullptr;
};

} // namespace Karnwick::Testing
