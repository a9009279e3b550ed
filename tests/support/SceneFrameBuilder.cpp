#include "support/SceneFrameBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace Karnwick::Testing {

namespace R = Engine::Render;

SceneFrameBuilder::SceneFrameBuilder(std::uint32_t width, std::uint32_t height) {
    frame_.ResetForBuild();
    frame_.width = width;
    frame_.height = height;
}

R::DrawItem& SceneFrameBuilder::Append(List list, const std::vector<R::MaterialRecord>& materials) {
    std::vector<R::DrawItem>& items = list == List::Opaque ? frame_.opaqueItems
                                      : list == List::Halo ? frame_.haloItems
                                      : list == List::Late ? frame_.lateItems
                                                           : frame_.items;
    R::DrawItem& item = items.emplace_back();
    item.objectToClip[0][0] = item.objectToClip[1][1] = item.objectToClip[2][2] = item.objectToClip[3][3] =
        1.0f;
    item.firstMaterial = static_cast<std::uint32_t>(frame_.materials.size());
    item.materialCount = static_cast<std::uint32_t>(materials.size());
    frame_.materials.insert(frame_.materials.end(), materials.begin(), materials.end());
    last_ = &item;
    return item;
}

SceneFrameBuilder& SceneFrameBuilder::Triangles(const std::vector<R::SceneVertex>& vertices,
                                                const std::vector<std::uint32_t>& indices,
                                                const std::vector<R::MaterialRecord>& materials, List list) {
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("triangle indices come in threes");
    const auto base = static_cast<std::uint32_t>(frame_.vertices.size());
    R::DrawItem& item = Append(list, materials);
    item.geometry = R::FrameTriangles;
    item.firstIndex = static_cast<std::uint32_t>(frame_.indices.size());
    item.indexCount = static_cast<std::uint32_t>(indices.size());
    item.firstProjectionVertex = base;
    frame_.vertices.insert(frame_.vertices.end(), vertices.begin(), vertices.end());
    for (std::uint32_t index : indices)
        frame_.indices.push_back(base + index);
    return *this;
}

SceneFrameBuilder& SceneFrameBuilder::Geometry(const std::shared_ptr<const R::SceneGeometry>& geometry,
                                               const std::vector<R::MaterialRecord>& materials, List list) {
    if (!geometry)
        throw std::invalid_argument("scene geometry is null");
    auto it = std::find(frame_.geometries.begin(), frame_.geometries.end(), geometry);
    if (it == frame_.geometries.end())
        it = frame_.geometries.insert(frame_.geometries.end(), geometry);
    R::DrawItem& item = Append(list, materials);
    item.geometry = static_cast<std::int32_t>(it - frame_.geometries.begin());
    item.indexCount = static_cast<std::uint32_t>(geometry->indices.size());
    return *this;
}

SceneFrameBuilder& SceneFrameBuilder::Quads(const std::vector<R::BillboardQuad>& quads,
                                            const std::vector<R::MaterialRecord>& materials, List list) {
    R::DrawItem& item = Append(list, materials);
    item.geometry = R::FrameQuads;
    item.firstIndex = static_cast<std::uint32_t>(6 * frame_.quads.size());
    item.indexCount = static_cast<std::uint32_t>(6 * quads.size());
    frame_.quads.insert(frame_.quads.end(), quads.begin(), quads.end());
    return *this;
}

SceneFrameBuilder& SceneFrameBuilder::Lights(const R::LightSetRecord& lights) {
    LastItem().lightSet = static_cast<std::uint32_t>(frame_.lightSets.size());
    frame_.lightSets.push_back(lights);
    return *this;
}

R::DrawItem& SceneFrameBuilder::LastItem() {
    if (last_ == nullptr)
        throw std::logic_error("no item added yet");
    return *last_;
}

R::SceneVertex SceneFrameBuilder::Vertex(float x, float y, float z, std::uint32_t colour) {
    R::SceneVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.colour = colour;
    v.thirdColour = colour ^ 0x808080u;
    return v;
}

} // namespace Karnwick::Testing
