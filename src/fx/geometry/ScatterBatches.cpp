/*
 * Builds drawable quads from scattered points and decides whether and how strongly they show.
 * GenerateEffectGeometry sets the material fade, runs ScatterOverMesh, then writes each resulting
 * group as one batch with its material and size. ClassifyFade uses the same fade term to choose
 * between generating and other drawing, and ScatterMesh::Of wraps a mesh record as input. The
 * returned batches live in the caller's ScatterWork, so the next run with that work overwrites
 * them.
 */
#include "fx/geometry/Scatter.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <cmath>

namespace Engine::FX::EffectGeometry {
namespace {

Render::Material* AsMaterial(Resource::GraphicObject* graphic) {
    return graphic && graphic->type == Resource::GraphicMaterial ? static_cast<Render::Material*>(graphic)
                                                                 : nullptr;
}

// The material a group draws with; false when the chosen node is not a material (the group is skipped).
bool GroupMaterial(Resource::GraphicObject* graphic, std::uint32_t slot, Render::Material*& out) {
    // True with a null material means that the group is still drawn, without one: this happens for
    // no graphic, an empty list or a null child.
    out = nullptr;
    if (!graphic)
        return true;
    if (graphic->type == Resource::GraphicList) {
        const auto& children = static_cast<Resource::ListNode*>(graphic)->children;
        if (children.empty())
            return true;
        // A slot past the end takes the last child: slot 7 of 3 children gives child 2. The empty
        // test above must come first, as size() - 1 would wrap.
        Resource::GraphicObject* chosen = children[std::min<std::size_t>(slot, children.size() - 1)];
        if (!chosen)
            return true;
        out = AsMaterial(chosen);
        return out != nullptr;
    }
    out = AsMaterial(graphic);
    return out != nullptr;
}

void SetLayerFade(Render::Material* material, std::uint32_t level) {
    if (!material)
        return;
    // The level must not exceed 31, since it is shifted in unmasked and would spill past bit 15.
    // The change stays in the material after the call.
    for (Render::MaterialLayer& layer : material->layers)
        layer.layerFlags = (layer.layerFlags & ~0xF800u) | (level << 11);
}

float ClampUnit(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

} // namespace

// The spans only refer to the record's lists, so the record must outlive the result and its lists
// must not be reallocated meanwhile.
ScatterMesh ScatterMesh::Of(const Resource::MeshRecord& mesh) {
    ScatterMesh out;
    out.vertexCount = mesh.vertexCount > 0 ? static_cast<std::uint32_t>(mesh.vertexCount) : 0u;
    out.normals = mesh.normals;
    out.indices = mesh.positionIndices;
    out.parts = mesh.elements;
    out.positions = mesh.positions;
    out.values = mesh.colours;
    return out;
}

int ClassifyFade(const EffectShape::Parameters& p, std::uint32_t fadeLevel, bool pass) {
    const float x = ClampUnit(p.fadeScale * static_cast<float>(fadeLevel) * 0.015625f);
    // With a fade scale of 1, level 45 gives 0.703 squared, 0.494, and is refused; level 46 gives
    // 0.517 and goes on. The negated comparison also sends a NaN to 0.
    if (!(x * x >= 0.5f))
        return 0;
    // For either mode exactly one value of pass generates: true with the mode set, false without
    // it.
    if (p.mode)
        return pass ? 2 : 1;
    return pass ? 0 : 2;
}

std::array<BillboardVertex, 4> MakeBillboardQuad(const ScatterPoint& point,
                                                 const Math::Transform::Value& view, double size,
                                                 float aspect, std::uint32_t value) {
    const double rk = static_cast<double>(aspect) * size;
    // The matrix is read by column here, and aspect stretches only this sideways vector: size 3
    // with aspect 2 gives factors of 6 across and 3 up.
    const Math::Vec3 r{static_cast<float>(view.m[0][0] * rk), static_cast<float>(view.m[1][0] * rk),
                       static_cast<float>(view.m[2][0] * rk)};
    const Math::Vec3 u{static_cast<float>(view.m[0][1] * size), static_cast<float>(view.m[1][1] * size),
                       static_cast<float>(view.m[2][1] * size)};
    // The whole float is used, including the point number in its low bits, which alters the size
    // only slightly.
    const float f = point.sizeFactor;
    const Math::Vec3& p = point.position;
    auto corner = [&](float sr, float su, float tu, float tv) {
        return BillboardVertex{{p.x + f * (sr * r.x + su * u.x), p.y + f * (sr * r.y + su * u.y),
                                p.z + f * (sr * r.z + su * u.z)},
                               tu,
                               tv,
                               value};
    };
    // The corners go around the quad in order; the index pattern in GenerateEffectGeometry relies
    // on this.
    return {corner(1, -1, 0, 0), corner(-1, -1, 1, 0), corner(-1, 1, 1, 1), corner(1, 1, 0, 1)};
}

void ApplyFadeToMaterials(const EffectShape::Parameters& p, Resource::GraphicObject* graphic,
                          const Math::Transform::Value& view, const Math::Transform::Flags& viewFlags) {
    if (!p.pathMode || !graphic)
        return;
    // Without rotation or scale the matrix entry is not read and 1 stands for it, which gives the
    // far value.
    const float z = (viewFlags.hasRotation || viewFlags.hasScale) ? view.m[2][2] : 1.0f;
    const float v = ClampUnit(std::fabs(z) * (p.materialFadeFar - p.materialFadeNear) + p.materialFadeNear);
    // Truncates, so 31 needs v = 1. With near 0.2, far 0.8 and z = 0.5, v is 0.5 and the level 15.
    const auto level = static_cast<std::uint32_t>(v * 31.0f);
    if (graphic->type == Resource::GraphicList) {
        for (Resource::GraphicObject* child : static_cast<Resource::ListNode*>(graphic)->children)
            SetLayerFade(AsMaterial(child), level);
        return;
    }
    SetLayerFade(AsMaterial(graphic), level);
}

std::span<const Batch> GenerateEffectGeometry(vur::ziz::GameObject& object, EffectShape::Parameters& p,
                                              const ScatterMesh& mesh, const Math::Transform::Value& view,
                                              const Math::Transform::Flags& viewFlags,
                                              const Math::Vec3& viewOffset, std::uint32_t fadeLevel,
                                              ScatterWork& work) {
    // Cleared before the early return, so that Batches() shows nothing old for an object without a
    // visual.
    work.batchCount = 0;
    if (!object.visual)
        return {};
    Resource::GraphicObject* graphic = object.visual->materialTree;
    ApplyFadeToMaterials(p, graphic, view, viewFlags);
    const Math::Transform::Value& world = object.worldTransform.matrix;
    ScatterOverMesh(p, work, mesh, world, object.worldTransform.flags, viewOffset);
    double unscale = 1.0;
    // The zero test prevents a division by zero; an entry of 2 halves the billboards.
    if (p.unscale && object.worldTransform.flags.hasScale && world.m[0][3] != 0.0f)
        unscale = 1.0 / static_cast<double>(world.m[0][3]);
    const double m = std::clamp(static_cast<double>(fadeLevel) * p.fadeScale * 0.015625, 0.0, 1.0);
    // The squared fade scales the size: level 48 with a fade scale of 1 gives 0.75, so 0.5625 of
    // full size.
    const double w = m * m;
    for (const ScatterGroup& group : work.Groups()) {
        const EffectShape::Group& settings = p.groups[group.index];
        Render::Material* material = nullptr;
        // A skipped group takes no batch, so batch and group positions need not match.
        if (!GroupMaterial(graphic, settings.materialSlot, material))
            continue;
        if (work.batchCount == work.batches.size())
            work.batches.emplace_back();
        Batch& batch = work.batches[work.batchCount++];
        batch.material = material;
        // A reused batch can hold the quads of an earlier run, and the loop below only appends.
        vur::ziz::NodeGeometry::Clear(batch.geometry);
        batch.geometry.flag = 0;
        batch.geometry.Reserve(4 * group.points.size(), 6 * group.points.size());
        const double size = static_cast<double>(p.billboardSize) * settings.size * unscale * w;
        const float aspect = settings.aspect * p.billboardAspect;
        auto& g = batch.geometry;
        for (const ScatterPoint& point : group.points) {
            // Taken before the four vertices go in, so it is the quad's first index. A group has
            // at most 64 points, a quarter of a batch, so indices end at 255 and fit 16 bits.
            const auto b = static_cast<std::uint16_t>(g.VertexCount());
            for (const BillboardVertex& v : MakeBillboardQuad(point, view, size, aspect, point.value)) {
                g.positions.insert(g.positions.end(), {v.position.x, v.position.y, v.position.z});
                g.uvs.insert(g.uvs.end(), {v.u, v.v});
                g.colours.push_back(v.colour);
            }
            // Two triangles that share the diagonal between the first and third corner.
            g.indices.insert(g.indices.end(),
                             {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2), b,
                              static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)});
        }
    }
    return work.Batches();
}

} // namespace Engine::FX::EffectGeometry
