// Generated geometry for the Direct3D 9 layered and screen-space draws: streams of positions, UVs, UV
// indices, colours (red low) and normals made in memory, the world frame's submission record over them,
// and materials and material lists with chosen layers (owned by the builder).
//
//   GeneratedGeometry g = GeneratedGeometry::Fan(4);
//   Engine::Render::Material& m = g.AddMaterial({Layer(0x0), Layer(0x1100)});
//   Engine::Render::DX9::DrawLayeredGeometry(context, g.Submission(&m));
#pragma once

#include "render/Material.h"
#include "render/dx9/generated/ScreenPrimitives.h"
#include "render/dx9/world/WorldPasses.h"
#include "resources/GraphicObjects.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

// A layer with a render-mode word, texture key and fade passes.
Engine::Render::MaterialLayer GeneratedLayer(std::uint32_t word, std::uint32_t textureKey = 0,
                                             std::uint8_t fadeCount = 0, float fadeOffset = 0.0f);

struct GeneratedGeometry {
    std::vector<float> positions; // 3 a vertex
    std::vector<float> uvs;       // 2 a vertex
    std::vector<std::uint16_t> indices;
    std::vector<std::uint16_t> uvIndices; // empty: the uvs follow the positions
    std::vector<std::uint32_t> colours;   // one a vertex, or empty
    std::vector<float> normals;           // 3 a vertex, or empty

    // triangles triangles around a centre vertex at the origin (unit radius, z = -2), uvs from the
    // positions, colours opaque grey.
    static GeneratedGeometry Fan(std::uint32_t triangles);
    // Two triangles of a rectangle (x0, y0)-(x1, y1) in screen units, uvs 0..1, one colour.
    static GeneratedGeometry ScreenQuad(float x0, float y0, float x1, float y1, std::uint32_t colour);

    // The streams as screen triangles (uv indices the indices, in pixels).
    Engine::Render::DX9::ScreenTriangles Screen() const;
    // The submission record over the streams (render flags 0: the default word).
    Engine::Render::DX9::LayeredGeometryDraw Submission(const void* material, std::int32_t materialIndex = 0,
                                                        std::uint32_t renderFlags = 0) const;

    // A material (kind 5) with the layers, owned here.
    Engine::Render::Material& AddMaterial(std::initializer_list<Engine::Render::MaterialLayer> layers,
                                          std::uint32_t materialFlags = Engine::Render::DefaultMaterialFlags);
    // A material list (kind 4) of graphic objects made here, owned here.
    Engine::Resource::ListNode& AddMaterialList(std::initializer_list<Engine::Resource::GraphicObject*> entries);

    std::vector<std::unique_ptr<Engine::Resource::GraphicObject>> owned;
};

} // namespace Karnwick::Testing
