/*
 * Makes small meshes in memory and describes them to the renderer. Fan and ScreenQuad fill the
 * streams; Screen and Submission then point into them without copying, so the geometry must
 * outlive the record and its streams must not be resized in between. Materials and lists are
 * returned by reference and live as long as the geometry that owns them.
 */
#include "support/GeneratedGeometryBuilder.h"

#include <cmath>

namespace Karnwick::Testing {

using Engine::Render::Material;
using Engine::Render::MaterialLayer;

MaterialLayer GeneratedLayer(std::uint32_t word, std::uint32_t textureKey, std::uint8_t fadeCount, float fadeOffset) {
    MaterialLayer layer;
    layer.layerFlags = word;
    layer.textureKey = textureKey;
    layer.alpha = 0xFF;
    layer.shellCount = fadeCount;
    layer.shellSpacing = fadeOffset;
    return layer;
}

// Triangle t joins the centre to rim vertices t + 1 and t + 2, so the rim has one vertex more than
// there are triangles. Fan(4) gives 6 vertices and 12 indices, with the rim in steps of 72
// degrees, and covers 288 of the 360 degrees. The highest index is triangles + 1, so 16-bit
// indices allow at most 65534 triangles.
GeneratedGeometry GeneratedGeometry::Fan(std::uint32_t triangles) {
    GeneratedGeometry g;
    const std::uint32_t rim = triangles + 1;
    g.positions = {0.0f, 0.0f, -2.0f};
    g.uvs = {0.5f, 0.5f};
    for (std::uint32_t i = 0; i < rim; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(rim);
        g.positions.insert(g.positions.end(), {std::cos(a), std::sin(a), -2.0f});
        // Maps the unit circle into the 0..1 square: the rim vertex at (1, 0) gets the UV (1,
        // 0.5).
        g.uvs.insert(g.uvs.end(), {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (std::uint32_t t = 0; t < triangles; ++t)
        g.indices.insert(g.indices.end(), {0, static_cast<std::uint16_t>(t + 1), static_cast<std::uint16_t>(t + 2)});
    g.colours.assign(rim + 1, 0xFF808080u);
    return g;
}

GeneratedGeometry GeneratedGeometry::ScreenQuad(float x0, float y0, float x1, float y1, std::uint32_t colour) {
    GeneratedGeometry g;
    g.positions = {x0, y0, 0.0f, x1, y0, 0.0f, x1, y1, 0.0f, x0, y1, 0.0f};
    g.uvs = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
    // Both triangles share the diagonal from corner 0 to corner 2 and wind the same way.
    g.indices = {0, 1, 2, 0, 2, 3};
    g.colours.assign(4, colour);
    return g;
}

Engine::Render::DX9::ScreenTriangles GeneratedGeometry::Screen() const {
    Engine::Render::DX9::ScreenTriangles t;
    t.positions = positions.data();
    t.vertexCount = static_cast<std::uint32_t>(positions.size() / 3);
    t.indices = indices.data();
    // The UVs are stored one per vertex here, so the position indices serve for them too;
    // uvIndices is not read.
    t.uvIndices = indices.data();
    t.uvs = uvs.data();
    t.uvCount = static_cast<std::uint32_t>(uvs.size() / 2);
    t.indexCount = static_cast<std::uint32_t>(indices.size());
    t.pixelUnits = 1;
    return t;
}

Engine::Render::DX9::LayeredGeometryDraw GeneratedGeometry::Submission(const void* material,
                                                                       std::int32_t materialIndex,
                                                                       std::uint32_t renderFlags) const {
    Engine::Render::DX9::LayeredGeometryDraw draw;
    draw.material = material;
    draw.positions = positions.data();
    draw.positionFloats = static_cast<std::uint32_t>(positions.size());
    // Empty optional streams are passed as null, because data() of an empty vector need not be
    // null. The counts are of elements, not vertices: Fan(4) gives 18 position floats, 12 UV
    // floats and 6 colours.
    draw.second = uvs.empty() ? nullptr : uvs.data();
    draw.uvFloats = static_cast<std::uint32_t>(uvs.size());
    draw.third = colours.empty() ? nullptr : reinterpret_cast<const float*>(colours.data());
    draw.colourCount = static_cast<std::uint32_t>(colours.size());
    draw.indices = indices.data();
    draw.indexCount = static_cast<std::uint32_t>(indices.size());
    draw.uvIndices = uvIndices.empty() ? nullptr : uvIndices.data();
    draw.normals = normals.empty() ? nullptr : normals.data();
    draw.normalFloats = static_cast<std::uint32_t>(normals.size());
    draw.materialIndex = materialIndex;
    draw.renderFlags = renderFlags;
    return draw;
}

Material& GeneratedGeometry::AddMaterial(std::initializer_list<MaterialLayer> layers, std::uint32_t materialFlags) {
    auto material = std::make_unique<Material>();
    material->layers.assign(layers.begin(), layers.end());
    material->materialFlags = materialFlags;
    // Taken before the pointer moves into owned; the material itself stays in place on the heap,
    // so the reference survives later additions.
    Material& out = *material;
    owned.push_back(std::move(material));
    return out;
}

Engine::Resource::ListNode& GeneratedGeometry::AddMaterialList(std::initializer_list<Engine::Resource::GraphicObject*> entries) {
    auto list = std::make_unique<Engine::Resource::ListNode>();
    list->children.assign(entries.begin(), entries.end());
    Engine::Resource::ListNode& out = *list;
    owned.push_back(std::move(list));
    return out;
}

} // namespace Karnwick::Testing
