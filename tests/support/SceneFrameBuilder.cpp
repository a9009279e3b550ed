/*
 * Assembles a scene frame by appending to its shared arrays and recording in each draw item the
 * ranges it uses. Every geometry call goes through one append step, which picks the list, stores
 * the materials and remembers the new item. Lights, skin, per-pixel geometry and shadow casters
 * then attach to that remembered item, so they must come after the geometry they belong to and
 * before the next item.
 */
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

// Starts an item with an identity clip matrix and its own run of materials; the caller fills in
// the geometry. The remembered pointer refers to a vector element, so it holds only until that
// list grows, and each append here renews it.
R::DrawItem& SceneFrameBuilder::Append(List list, const std::vector<R::MaterialRecord>& materials) {
    std::vector<R::DrawItem>& items = list == List::Opaque ? frame_.opaqueItems
                                      : list == List::Halo ? frame_.haloItems
                                      : list == List::Late ? frame_.lateItems
                                                           : frame_.items;
    R::DrawItem& item = items.emplace_back();
    item.objectToClip[0][0] = item.objectToClip[1][1] = item.objectToClip[2][2] = item.objectToClip[3][3] =
        1.0f;
    // Taken before the insertion, so it is the index of the first record added below.
    item.firstMaterial = static_cast<std::uint32_t>(frame_.materials.size());
    item.materialCount = static_cast<std::uint32_t>(materials.size());
    frame_.materials.insert(frame_.materials.end(), materials.begin(), materials.end());
    last_ = &item;
    return item;
}

SceneFrameBuilder& SceneFrameBuilder::Triangles(const std::vector<R::SceneVertex>& vertices,
                                                const std::vector<std::uint32_t>& indices,
                                                const std::vector<R::MaterialRecord>& materials, List list) {
    // Checked before anything is appended, so a rejected call leaves the frame unchanged.
    if (indices.size() % 3 != 0)
        throw std::invalid_argument("triangle indices come in threes");
    // Callers number vertices from zero within their own call, while the frame shares one array.
    // If it already holds 3 vertices, indices 0, 1, 2 are stored as 3, 4, 5.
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
    // Compares the shared pointers, not the contents: the same geometry drawn twice takes one
    // slot, while two equal but separate geometries take two.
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
    // Quads store no indices; the range counts six expanded vertices for each quad. With two quads
    // already in the frame, a call adding one starts at 12 and covers 6.
    item.firstIndex = static_cast<std::uint32_t>(6 * frame_.quads.size());
    item.indexCount = static_cast<std::uint32_t>(6 * quads.size());
    frame_.quads.insert(frame_.quads.end(), quads.begin(), quads.end());
    return *this;
}

// Adds the sprite first and the occlusion square, if there is one, second. After a tested halo the
// last item is therefore the occlusion square, so later changes through the last item do not reach
// the sprite.
SceneFrameBuilder& SceneFrameBuilder::Halo(std::uint32_t owner, std::uint64_t identity, bool tested, float x,
                                           float y, float z, float size, std::uint32_t colour, std::uint32_t blend) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(size > 0.0f))
        throw std::invalid_argument("a halo needs a positive size");
    R::MaterialRecord material;
    material.colourMode = 3;
    material.constantColour = colour;
    material.blendIndex = blend;
    material.depthWrite = 0;
    material.passClass = 0;
    material.litFlag = 0;
    // Appends a square of two triangles to the halo list and returns its position there; the
    // record keeps positions because pointers would not survive the list growing.
    const auto square = [&](float half) {
        Triangles({Vertex(x - half, y - half, z, colour), Vertex(x + half, y - half, z, colour),
                   Vertex(x + half, y + half, z, colour), Vertex(x - half, y + half, z, colour)},
                  {0, 1, 2, 0, 2, 3}, {material}, List::Halo);
        LastItem().cullMode = 0;
        return static_cast<std::uint32_t>(frame_.haloItems.size() - 1);
    };
    R::HaloRecord record;
    record.spriteItem = square(size);
    // An untested halo points both fields at the sprite item, so the occlusion index still names
    // an existing item.
    record.occlusionItem = tested ? square(size / 2) : record.spriteItem;
    record.ownerToken = owner;
    record.modifierIdentity = identity;
    record.occlusionMode = tested ? 1 : 0;
    frame_.halos.push_back(record);
    return *this;
}

// Appends a new set on each call without looking for an equal one; calling again for the same item
// makes it use the newer set.
SceneFrameBuilder& SceneFrameBuilder::Lights(const R::LightSetRecord& lights) {
    LastItem().lightSet = static_cast<std::uint32_t>(frame_.lightSets.size());
    frame_.lightSets.push_back(lights);
    return *this;
}

// Gives the last item a second set of geometry in the tangent arrays, leaving its main range
// untouched.
SceneFrameBuilder& SceneFrameBuilder::PerPixelTriangles(const std::vector<R::TangentVertex>& vertices,
                                                        const std::vector<std::uint32_t>& indices,
                                                        const R::LightSetRecord* lights,
                                                        const std::vector<R::SkinInfluences>& skin) {
    if (indices.size() % 3 != 0 || (!skin.empty() && skin.size() != vertices.size()))
        throw std::invalid_argument("per-pixel triangles need whole triangles and one skin entry a vertex");
    R::DrawItem& item = LastItem();
    const auto base = static_cast<std::uint32_t>(frame_.tangentVertices.size());
    item.tangentGeometry = R::FrameTriangles;
    item.tangentFirstIndex = static_cast<std::uint32_t>(frame_.tangentIndices.size());
    item.tangentIndexCount = static_cast<std::uint32_t>(indices.size());
    item.tangentFirstProjectionVertex = base;
    frame_.tangentVertices.insert(frame_.tangentVertices.end(), vertices.begin(), vertices.end());
    // Skin entries run parallel to the tangent vertices. Without skin data the array is padded
    // with default entries to the same length; otherwise a later skinned call would line up with
    // the wrong vertices.
    if (skin.empty())
        frame_.tangentSkin.resize(frame_.tangentVertices.size());
    else
        frame_.tangentSkin.insert(frame_.tangentSkin.end(), skin.begin(), skin.end());
    for (std::uint32_t index : indices)
        frame_.tangentIndices.push_back(base + index);
    // Stored apart from the main draw's light set, though both index the same array.
    if (lights) {
        item.pixelLightSet = static_cast<std::uint32_t>(frame_.lightSets.size());
        frame_.lightSets.push_back(*lights);
    }
    return *this;
}

SceneFrameBuilder& SceneFrameBuilder::Skin(const std::vector<R::Row4>& rows) {
    if (rows.size() % 4 != 0)
        throw std::invalid_argument("a bone takes four palette rows");
    // Counted in bones, not rows: with 8 rows already stored, the new bones start at 2.
    LastItem().firstSkinBone = static_cast<std::uint32_t>(frame_.skinRows.size() / 4);
    frame_.skinRows.insert(frame_.skinRows.end(), rows.begin(), rows.end());
    return *this;
}

// Copies the last item's values as they stand now, so its world matrix, cull mode and skin must be
// set before this call; later changes do not reach the caster.
SceneFrameBuilder& SceneFrameBuilder::PlayerShadowCaster(std::uint32_t projection) {
    if (projection >= R::MaxPlayerShadowProjections)
        throw std::invalid_argument("the player shadow has two projections");
    const R::DrawItem& item = LastItem();
    R::ShadowCasterDraw& caster = frame_.shadowCasters.emplace_back();
    std::copy(&item.objectToWorld[0][0], &item.objectToWorld[0][0] + 16, &caster.objectToWorld[0][0]);
    caster.geometry = item.geometry;
    caster.firstIndex = item.firstIndex;
    caster.indexCount = item.indexCount;
    caster.firstMaterial = item.firstMaterial;
    caster.materialCount = item.materialCount;
    caster.cullMode = item.cullMode;
    caster.firstSkinBone = item.firstSkinBone;
    // The projection refers to its caster by index in the shared array, so one list of casters
    // serves both projections.
    frame_.playerShadow.casters[projection].push_back(frame_.shadowCasters.size() - 1);
    // The count covers the highest projection used: a caster for projection 1 alone makes it 2,
    // with projection 0 left empty.
    frame_.playerShadow.projectionCount = std::max(frame_.playerShadow.projectionCount, projection + 1);
    return *this;
}

R::DrawItem& SceneFrameBuilder::LastItem() {
    if (last_ == nullptr)
        throw std::logic_error("no item added yet");
    return *last_;
}

// Produces the same frame for the same arguments, with no random input.
R::SceneFrame SceneFrameBuilder::Synthetic(std::uint32_t batches, std::uint32_t width, std::uint32_t height) {
    SceneFrameBuilder builder(width, height);
    const List lists[] = {List::Opaque, List::Items, List::Halo, List::Late};
    for (std::uint32_t i = 0; i < batches; ++i) {
        // Places the batches on a grid of 64 by 64 cells, each 1/32 wide, from -1 upwards. Batch
        // 65 falls in column 1, row 1, at (-0.96875, -0.96875); after 4096 batches the positions
        // repeat.
        const float x = -1.0f + static_cast<float>(i % 64) / 32.0f;
        const float y = -1.0f + static_cast<float>(i / 64 % 64) / 32.0f;
        // The multiplication wraps and is done before the shift, which leaves 24 bits of scattered
        // colour under a full top byte. Batch 1 gets 0xFF9E3779.
        const std::uint32_t colour = 0xFF000000u | (i * 2654435761u >> 8);
        builder.Triangles({Vertex(x, y, 0.5f, colour), Vertex(x + 1.0f / 32, y, 0.5f, colour),
                           Vertex(x, y + 1.0f / 32, 0.5f, colour)},
                          {0, 1, 2}, {{}, {}}, lists[i % 4]);
        R::DrawItem& item = builder.LastItem();
        // The integer division gives four consecutive batches, one in each list, the same matrix;
        // batches 4 to 7 have translation 1 and scale 2.
        item.objectToWorld[3][0] = static_cast<float>(i / 4);
        item.objectToWorld[0][0] = 1.0f + static_cast<float>(i / 4 % 3);
        item.fog = {1, {}, 0x00808080u, 10.0f, 100.0f, 0.5f};
        item.cullMode = 0;
        item.firstProjectionInput = R::NoScenePosition;
        // Multiples of 16 are also multiples of 4, so the lit batches all fall in the opaque list.
        if (i % 16 == 0) {
            R::LightSetRecord lights;
            lights.lightCount = 2;
            lights.lightingEnabled = 1;
            builder.Lights(lights);
        }
    }
    return builder.Take();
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
