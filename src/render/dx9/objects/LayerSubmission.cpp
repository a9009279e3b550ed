/*
 * Turns one layer of a geometry group into a device draw. SubmitLayer gathers texture, colours,
 * coordinates and lights into one LitDrawInputs and hands it to the renderer's lit draw. A layer
 * with a renderer-request texture first goes to SubmitRequestLayer, which makes its own
 * coordinates; if that draw refuses, the lit draw goes on with them. A first submission leaves its
 * coordinates in the group's record for the second pass, so it must run first. Generated
 * coordinates live in one static scratch vector, so pointers to them last only until it is next
 * rewritten.
 */
#include "render/dx9/objects/LayerSubmission.h"

#include "core/Log.h"
#include "core/config/Settings.h"
#include "core/math/Vector.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/generated/RendererRequest.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/objects/PerPixelPasses.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/recorded/GeneratorSnapshot.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/dx9/world/VertexLighting.h"
#include "render/scene/PackedColor.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

// Bits 13 to 15 of the layer word; SubmitLayer compares the masked value unshifted, so the cases
// there are multiples of 0x2000.
constexpr std::uint32_t ColourSourceMask = 0xE000;

// Axes 0, 1 and 2 drop x, y or z. The remaining value projects along a diagonal, with factors
// 1/sqrt(2) and 1/sqrt(3): the point (2, 1, 5) gives u = 0.7071 * 1 and v = 0.57735 * (5 - 3) =
// 1.1547.
void PlanarUv(const float (&p)[3], std::uint32_t axes, float& u, float& v) {
    switch (axes) {
    case 0:
        u = p[1];
        v = p[2];
        break;
    case 1:
        u = p[0];
        v = p[2];
        break;
    case 2:
        u = p[0];
        v = p[1];
        break;
    default:
        u = 0.70710677f * (p[0] - p[1]);
        v = 0.57735026f * (p[2] - (p[0] + p[1]));
        break;
    }
}

// Null for key 0, without a texture store, or when the key does not resolve. SubmitLayer then
// draws untextured, or leaves out the per-pixel descriptor if the key was the normal map's.
IDirect3DBaseTexture9* DeviceTexture(std::uint32_t key) {
    if (key == 0 || !Resource::Textures::CurrentStore())
        return nullptr;
    const Resource::Textures::Texture* record = Resource::Textures::Resolve(key);
    return record ? TextureCache::Get(*record) : nullptr;
}

// The zero uvs of meshes without their own (2 floats a vertex), apart from the generated ones.
const float* MissingUvs(std::uint32_t vertices) {
    // Grows but never shrinks, and nothing writes other values into it. Growing may move the data,
    // so a pointer from an earlier call must not be kept across a later one.
    static std::vector<float> zeros;
    if (zeros.size() < 2 * static_cast<std::size_t>(vertices))
        zeros.resize(2 * static_cast<std::size_t>(vertices), 0.0f);
    return zeros.data();
}

// The lit colours of texture-coordinate mode 3 (one a vertex, device order).
std::vector<std::uint32_t>& LitColourScratch() {
    static std::vector<std::uint32_t> colours;
    return colours;
}

// Called after the request draw has accepted the layer, so a refused layer is not journalled here
// and then again by the lit draw.
void JournalRequest(const GroupDraw& group, const LayerRequest& request, const LitDrawInputs& draw) {
    std::vector<ObjectDrawRecord>* journal = ObjectDrawJournal();
    if (!journal)
        return;
    ObjectDrawRecord& record = journal->emplace_back();
    record.object = group.object;
    record.word = request.word;
    record.textureKey = request.textureKey;
    record.alphaReference = request.alphaReference;
    record.firstIndex = request.firstIndex;
    record.indexCount = request.indexCount;
    record.request = true;
    if (draw.uvs)
        record.requestUvs.assign(draw.uvs, draw.uvs + 2 * static_cast<std::size_t>(draw.uvCount));
    record.positions.assign(group.positions,
                            group.positions + 3 * static_cast<std::size_t>(group.vertexCount));
}

// A layer whose texture is a renderer request: the render mode is set now, the texture coordinates come
// from the mesh or from the layer's mode (a uv matrix applied here), the group's record keeps them for
// the layer's second call, and the request draw gets the layer. True when it took the layer.
bool SubmitRequestLayer(const GroupDraw& group, const LayerRequest& request,
                        const Resource::Textures::Texture* texture, LitDrawInputs& draw) {
    PcRenderContext* renderer = group.renderer;
    const std::uint32_t mode = TextureCoordinateMode(request.word);
    const std::uint32_t n = group.vertexCount;

    // The lit colours of mode 3: the renderer's colour override, then the object's lights.
    std::span<const std::uint32_t> lit;
    if (mode == 3) {
        std::vector<std::uint32_t>& colours = LitColourScratch();
        // Starts from zero because the vector still holds the previous layer's colours; vertices
        // past the end of a short override keep that zero.
        colours.assign(n, 0u);
        const VertexColours& given = renderer->vertexColours;
        if (given.override)
            std::copy_n(given.override, std::min(given.overrideCount, n), colours.begin());
        if (group.lights)
            VertexLighting::ComputeForObject(&group.drawTransform.value, group.drawTransform.flags,
                                             group.positions, group.normals, n, *group.lights,
                                             colours.data());
        lit = colours;
    }

    // A request without a layer passes -1 as the selector.
    const std::int32_t selector = request.layer ? static_cast<std::int32_t>(request.layer->textureSlot) : -1;
    PcRenderContext::SetRenderModeWithFactor(renderer, request.word, request.alphaReference, selector,
                                             request.alpha, request.colour & 0xFFFFFFu);
    std::span<const float> uvs(draw.uvs, draw.uvs ? 2 * static_cast<std::size_t>(draw.uvCount) : 0);
    std::vector<float>& scratch = UvScratch::Get();
    bool inScratch = false;
    // These modes hand over no uv array, with or without normals; the matrix and key are set only
    // when there are normals to generate from.
    if (mode == 2 || mode == 10) {
        // u and v from the normals through the top of the transform stack; no uv array.
        if (group.normals) {
            VertexShaderGenerator& generator = renderer->vertexShaders;
            SetTextureGenerationMatrix(generator,
                                       renderer->transformStack.values[renderer->transformStack.top].m);
            // The key is marked dirty only on a real change, so a run of such layers does not mark
            // it again each time.
            if (generator.pendingKey.chromeTexgen0 != 1) {
                generator.pendingKey.chromeTexgen0 = 1;
                generator.keyDirty = true;
            }
        }
        uvs = {};
    } else if (mode >= 1 && mode <= 8) {
        // Mode 2 was taken above, so this covers 1 and 3 to 8. When generation fails, as it does
        // for mode 5, the mesh's own coordinates stay in use.
        UvGeneration in;
        in.mode = mode;
        in.layerWord = request.word;
        in.positions = std::span<const float>(group.positions, 3 * static_cast<std::size_t>(n));
        in.meshUvs = uvs;
        in.vertexCount = n;
        in.world = &group.drawTransform;
        if (group.normals)
            in.normals = std::span<const float>(group.normals, 3 * static_cast<std::size_t>(n));
        in.litColours = lit;
        in.camera = &group.camera;
        in.fov = group.fov;
        UvScratch::Reserve(n);
        if (GenerateLayerUvs(in, scratch)) {
            inScratch = true;
            uvs = scratch;
            // Generated coordinates are one a vertex; the mesh's own keep their index list.
            if (mode != 1) {
                // One coordinate pair per vertex means the position indices now address the uvs
                // too; the mesh's texture indices would pick the wrong pairs.
                draw.uvIndices = draw.positionIndices;
                draw.uvsShareIndices = true;
            }
        }
    }
    if (request.uvMatrix && !uvs.empty()) {
        if (!inScratch) {
            // Copied first so that the matrix is applied to the scratch and never to the mesh's
            // own arrays.
            scratch.assign(uvs.begin(), uvs.end());
            uvs = scratch;
        }
        const float* m = request.uvMatrix;
        for (std::size_t i = 0; i + 1 < uvs.size(); i += 2) {
            // Both inputs are read before either is overwritten, since each output needs the old u
            // and v. With the matrix {2, 0, 0, 1, 0.5, 0}, the pair (0.25, 0.75) becomes (2 * 0.25
            // + 0.5, 0.75) = (1.0, 0.75).
            const float u = scratch[i], v = scratch[i + 1];
            scratch[i] = m[0] * u + m[2] * v + m[4];
            scratch[i + 1] = m[1] * u + m[3] * v + m[5];
        }
    }
    draw.uvs = uvs.empty() ? nullptr : uvs.data();
    draw.uvCount = static_cast<std::uint32_t>(uvs.size() / 2);
    // The matrix is already in the coordinates. Keeping it here, or in the record below, would
    // apply it a second time in the lit draw or the second pass.
    draw.uvTransform = nullptr;
    if (GroupDraw::UvRecord* record = group.uvRecord)
        *record = {true, draw.uvs, draw.uvCount, draw.uvIndices, draw.uvsShareIndices, nullptr};

    const Resource::MeshRecord& mesh = *group.mesh;
    RequestGeometry g;
    g.world = &group.drawTransform;
    g.camera = &group.camera;
    g.fov = group.fov;
    g.positions = group.positions;
    g.normals = group.normals;
    g.vertexCount = n;
    g.indices = draw.positionIndices;
    // A separate uv index list is passed only when the uvs do not follow the position indices.
    g.uvIndices = draw.uvsShareIndices ? nullptr : draw.uvIndices;
    g.uvs = draw.uvs;
    g.uvCount = draw.uvCount;
    g.firstIndex = request.firstIndex;
    g.indexCount = request.indexCount;
    g.colours = mesh.colours.empty() ? nullptr : mesh.colours.data();
    g.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    g.constantColour = request.colour;
    g.alpha = request.alpha;
    g.alphaReference = request.alphaReference;
    g.alphaReferenceEnabled = 1;
    // On refusal the caller continues to the lit draw with the coordinates, index list and cleared
    // matrix set above.
    if (!DrawRendererRequest(renderer, texture, request.layer, g))
        return false;
    JournalRequest(group, request, draw);
    return true;
}

} // namespace

// The whole part of the base-2 logarithm, at most 7. A power of 20 passes 2, 4, 8 and 16 but not
// 32, giving 4; 200 stops at 7. Powers of 1 or less, infinities and NaN give 5.
std::uint32_t SpecularLookupIndex(float power) {
    if (!std::isfinite(power) || power <= 1.0f)
        return 5;
    std::uint32_t n = 0;
    while (n < 7 && std::ldexp(1.0f, static_cast<int>(n) + 1) <= power)
        ++n;
    return n;
}

// Fills out with u, v pairs for the layer's mode. False means the mode is not generated here or an
// input it needs is missing or too short; out is then left as it was, so the caller can keep its
// earlier coordinates.
bool GenerateLayerUvs(const UvGeneration& in, std::vector<float>& out) {
    const std::size_t n = in.vertexCount;
    switch (in.mode) {
    case 1:
        // The source must not point into out, because a vector cannot be assigned from a range of
        // itself.
        out.assign(in.meshUvs.begin(), in.meshUvs.end());
        // Pads short data with zeros up to one pair per vertex but never cuts it, since a mesh
        // with its own uv index list may have more pairs than vertices.
        out.resize(std::max(out.size(), 2 * n), 0.0f);
        return true;
    case 4:
        Log::Warn("render: texture-coordinate mode 4 is not supported; drawn with zero uvs");
        out.assign(2 * n, 0.0f);
        return true;
    case 7: {
        static constexpr float corners[8] = {0, 0, 0, 1, 1, 0, 1, 1};
        // Room for at least four pairs, so the corner copy fits even for fewer vertices. Vertices
        // after the fourth stay at (0, 0).
        out.assign(2 * std::max<std::size_t>(n, 4), 0.0f);
        std::copy(std::begin(corners), std::end(corners), out.begin());
        return true;
    }
    case 6: {
        if (in.positions.size() < 3 * n)
            return false;
        // Bits 6 and 7 choose the space and bits 4 and 5 the plane. A word of 0x90 gives space 2
        // and axes 1: camera-relative positions, with u from x and v from z.
        const std::uint32_t space = (in.layerWord >> 6) & 3;
        const std::uint32_t axes = (in.layerWord >> 4) & 3;
        out.assign(2 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const Math::Vec3 source{in.positions[3 * i], in.positions[3 * i + 1], in.positions[3 * i + 2]};
            float p[3] = {source.x, source.y, source.z};
            // Space 0, and any space whose projector, world or camera is missing, falls through
            // with the untransformed position.
            if ((space == 1 || space == 3) && in.projector) {
                Math::Vec3 q;
                Math::Transform::TransformPoint(q, in.projector->value, in.projector->flags, source);
                p[0] = q.x, p[1] = q.y, p[2] = q.z;
            } else if (space == 2 && in.world && in.camera) {
                Math::Vec3 w;
                Math::Transform::TransformPoint(w, in.world->value, in.world->flags, source);
                // Rows 0 to 2 of the camera matrix are its axes and row 3 its position, so the
                // offset is dotted with each axis below.
                const float d[3] = {w.x - in.camera->m[3][0], w.y - in.camera->m[3][1],
                                    w.z - in.camera->m[3][2]};
                // Half-angle scale: 1 at a 90 degree field of view and larger for narrower ones.
                // The result is not divided by depth.
                const float scale = 1.0f / std::tan(in.fov * 0.5f);
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = scale * (d[0] * in.camera->m[axis][0] + d[1] * in.camera->m[axis][1] +
                                       d[2] * in.camera->m[axis][2]);
            }
            PlanarUv(p, axes, out[2 * i], out[2 * i + 1]);
        }
        return true;
    }
    case 3:
    case 8: {
        // Both modes need positions, world and camera; mode 3 also needs a normal for each vertex.
        // Checking here keeps the loop below free of bounds tests.
        if (in.positions.size() < 3 * n || !in.world || !in.camera ||
            (in.mode == 3 && in.normals.size() < 3 * n))
            return false;
        // The eye and the camera's direction are brought into object space once, so the vertices
        // can be used untransformed in the loop.
        Math::Transform::Value inverse;
        Math::Transform::Flags inverseFlags;
        Math::Transform::Invert(in.world->value, in.world->flags, inverse, inverseFlags);
        Math::Vec3 eye;
        Math::Transform::TransformPoint(eye, inverse, inverseFlags,
                                        {in.camera->m[3][0], in.camera->m[3][1], in.camera->m[3][2]});
        Math::Vec3 down;
        Math::Transform::RotateScaleVector(down, inverse, inverseFlags,
                                           {-in.camera->m[1][0], -in.camera->m[1][1], -in.camera->m[1][2]});
        // Dividing by the squared length undoes the object's scale. At a uniform scale of 2 the
        // inverse shortens a unit direction to 0.5; 0.5 / 0.25 is 2, so an object-space offset of
        // 1 along it measures 2, the world distance. A zero vector is left alone to avoid dividing
        // by zero.
        const float squared = Math::Dot(down, down);
        if (squared > 0.0f)
            down = {down.x / squared, down.y / squared, down.z / squared};
        out.assign(2 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const Math::Vec3 p{in.positions[3 * i], in.positions[3 * i + 1], in.positions[3 * i + 2]};
            const Math::Vec3 toEye{eye.x - p.x, eye.y - p.y, eye.z - p.z};
            if (in.mode == 3) {
                // Vertices without a lit colour count as black, giving u = 0.
                const std::uint32_t c = i < in.litColours.size() ? in.litColours[i] : 0u;
                // The sum of three channels is at most 765, so dividing by 768 keeps u just below
                // 1 (0.996 for white).
                out[2 * i] = static_cast<float>((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 768.0f;
                const Math::Vec3 normal{in.normals[3 * i], in.normals[3 * i + 1], in.normals[3 * i + 2]};
                // With unit normals this is 0 for a vertex facing the eye, 1 edge-on and up to 2
                // facing away. The clamp keeps v between 0.1 and 0.9.
                const float facing = 1.0f - Math::Dot(normal, Math::Normalize3(toEye));
                out[2 * i + 1] = std::clamp(facing, 0.1f, 0.9f);
            } else {
                // Mode 8: u is the distance from the eye along the negated second camera axis, and
                // v is the vertex's world z.
                out[2 * i] = Math::Dot(down, {p.x - eye.x, p.y - eye.y, p.z - eye.z});
                Math::Vec3 world;
                Math::Transform::TransformPoint(world, in.world->value, in.world->flags, p);
                out[2 * i + 1] = world.z;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

namespace UvScratch {

std::vector<float>& Get() {
    static std::vector<float> scratch;
    return scratch;
}

// Only ever grows the vector and keeps its contents. It may move the data, so pointers taken from
// Get before the call are no longer valid.
void Reserve(std::size_t vertices) {
    std::vector<float>& scratch = Get();
    if (scratch.size() < 2 * vertices)
        scratch.resize(2 * vertices, 0.0f);
}

} // namespace UvScratch

// Builds the draw step by step; later steps override earlier ones, so their order matters. The
// coordinates must be settled before the record is written, and the record before the request and
// per-pixel parts read them. Nothing is drawn without a renderer, mesh or positions.
void SubmitLayer(const GroupDraw& group, const LayerRequest& request) {
    PcRenderContext* renderer = group.renderer;
    if (!renderer || !group.mesh || !group.positions)
        return;
    LitDrawInputs draw;
    draw.world = group.drawTransform.value;
    draw.worldFlags = group.drawTransform.flags;
    draw.positions = group.positions;
    draw.vertexCount = group.vertexCount;
    draw.firstIndex = request.firstIndex;
    draw.indexCount = request.indexCount;
    // A request texture is made by the renderer, not looked up.
    const Resource::Textures::Texture* requestTexture = RequestTextureOf(request.textureKey);
    draw.texture = requestTexture ? nullptr : DeviceTexture(request.textureKey);
    draw.materialColour = request.colour;
    draw.camera = group.camera;
    draw.fov = group.fov;
    draw.objectFlags = request.material ? request.material->materialFlags : 0;
    draw.word = request.word;
    // Mode 10: u and v generated from the normals through the top of the transform stack, which the
    // render-mode word's generation form 2 does; without normals nothing is generated.
    if (TextureCoordinateMode(request.word) == 10)
        draw.word = (request.word & ~0xF00000u) | (group.normals ? 0x200000u : 0u);
    draw.drawFlags = group.flags;
    draw.alphaReference = request.alphaReference;
    draw.alpha = request.alpha;
    draw.uvTransform = request.uvMatrix;
    draw.normals = group.normals;
    draw.lightSet = group.lights;
    draw.fog = group.fog;
    draw.scalar = request.scalar;

    // Vertex colours by the word's colour source.
    const Resource::MeshRecord& mesh = *group.mesh;
    const std::uint32_t source = request.word & ColourSourceMask;
    // Tested before the word's colour source, so a second pass takes the renderer's own vertex
    // colours whatever the word says.
    if (request.secondPass) {
        draw.colours = renderer->vertexColours.own.empty() ? nullptr : renderer->vertexColours.own.data();
        draw.colourCount = static_cast<std::uint32_t>(renderer->vertexColours.own.size());
    } else if (source == 0x6000 || source == 0xA000) {
        draw.colours = mesh.colours.empty() ? nullptr : mesh.colours.data();
        draw.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    } else if (source == 0x4000) {
        // The request's colour with its alpha byte forced to 255.
        draw.materialColour = request.colour | 0xFF000000u;
    } else if (source == 0x2000 || source == 0xE000) {
        draw.materialColour = 0xFF000000u;
    } else if (source == 0x8000) {
        draw.materialColour = 0xFF808080u;
    } else if (group.bakedColours) {
        // Reached by the two sources not handled above, 0 and 0xC000.
        draw.colours = group.bakedColours;
        draw.colourCount = group.bakedColourCount;
    } else if (request.layer) {
        // A material's layer on vertices without colours of the object's own: the neutral grey, not
        // black (a plain untextured submission keeps black).
        draw.neutralColour = true;
    }

    // Geometry arrays: the optimized mesh's share one index list; the mesh's own uvs when their index
    // list matches the positions', else zero uvs by the position indices.
    if (group.optimized) {
        draw.positionIndices = group.optimized->indices.data();
        draw.uvIndices = group.optimized->indices.data();
        draw.uvs = group.optimized->streams.textureCoordinates.data();
        draw.uvCount = static_cast<std::uint32_t>(group.optimized->streams.textureCoordinates.size() / 2);
        draw.uvsShareIndices = true;
    } else {
        draw.positionIndices = mesh.positionIndices.data();
        // The same first index and index count are used for both lists, so a texture index list of
        // another length cannot be paired with the positions.
        if (mesh.textureCoordinates.empty() || mesh.textureIndices.size() != mesh.positionIndices.size()) {
            draw.uvs = MissingUvs(group.vertexCount);
            draw.uvCount = group.vertexCount;
            draw.uvIndices = mesh.positionIndices.data();
            draw.uvsShareIndices = true;
        } else {
            draw.uvs = mesh.textureCoordinates.data();
            draw.uvCount = static_cast<std::uint32_t>(mesh.textureCoordinates.size() / 2);
            draw.uvIndices = mesh.textureIndices.data();
        }
    }
    // A second pass takes the first submission's coordinates; a first submission records its own.
    if (GroupDraw::UvRecord* record = group.uvRecord) {
        if (request.secondPass) {
            // Without coordinates from a first submission the second pass is dropped.
            if (!record->ready)
                return;
            // The whole set is taken together, matrix included, because a pointer is of no use
            // without the index list and matrix it was recorded with.
            draw.uvs = record->uvs;
            draw.uvCount = record->count;
            draw.uvIndices = record->indices;
            draw.uvsShareIndices = record->sharesIndices;
            draw.uvTransform = record->matrix;
        } else if (!requestTexture) {
            *record = {true, draw.uvs, draw.uvCount, draw.uvIndices, draw.uvsShareIndices, draw.uvTransform};
        } else {
            // Not ready until SubmitRequestLayer has worked out the final coordinates and written
            // the record itself.
            record->ready = false;
        }
    }
    if (requestTexture && !request.secondPass && SubmitRequestLayer(group, request, requestTexture, draw))
        return;

    // The per-pixel descriptor: its normal map must resolve; its lights are the draw's (per-pixel lights
    // replace the vertex lights).
    PerPixelDraw perPixel;
    // Without a per-pixel mode, the setting or lights, the draw keeps the vertex lights assigned
    // above.
    if (request.perPixelMode != 0 && Config::CurrentSettings().video.perPixelLightingEnabled &&
        group.lights) {
        perPixel.normalMap = DeviceTexture(request.perPixelKey);
        if (perPixel.normalMap) {
            perPixel.positions = draw.positions;
            perPixel.vertexCount = draw.vertexCount;
            perPixel.positionIndices = draw.positionIndices;
            perPixel.uvIndices = draw.uvsShareIndices ? nullptr : draw.uvIndices;
            perPixel.uvs = draw.uvs;
            perPixel.uvCount = draw.uvCount;
            perPixel.firstIndex = request.firstIndex;
            perPixel.indexCount = request.indexCount;
            perPixel.normals = draw.normals;
            // Tangents are taken only when there are exactly three floats for each vertex; an
            // optimized mesh with another count passes none.
            if (group.optimized && group.optimized->streams.extraVectors.size() ==
                                       3 * static_cast<std::size_t>(group.optimized->vertexCount))
                perPixel.tangents = group.optimized->streams.extraVectors.data();
            else if (!group.optimized)
                perPixel.primitiveSet = group.mesh; // the older lists: tangents from its frames
            perPixel.uvTransform = request.uvMatrix;
            perPixel.passMask = request.perPixelMode & 3;
            perPixel.descriptorWord = request.perPixelWord;
            perPixel.alphaBlended = ((request.word >> 16) & 0xF) != 0;
            perPixel.alphaTested = (request.word & 0x10) != 0;
            const Material* material = request.material;
            perPixel.specularColour = material ? SwapRedBlue(material->secondColour) : 0;
            // Without a material the exponent is 0, which selects entry 5.
            perPixel.specularLookup = SpecularLookupIndex(material ? material->specularExponent : 0.0f);
            // The draw keeps a plain pointer, so the descriptor is declared outside this block to
            // live until the lit draw at the end. The second layer below is declared outside its
            // block for the same reason.
            draw.perPixel = &perPixel;
            draw.litObject = group.lights;
            // Cleared so that the lights are not applied per vertex as well as per pixel.
            draw.lightSet = nullptr;
        }
    }

    SecondLayer second;
    if (request.secondLayerKey != 0 && !group.thirdGame) {
        second.texture = DeviceTexture(request.secondLayerKey);
        second.word = request.secondLayerWord;
        second.colour = request.colour;
        draw.secondLayer = &second;
    }
    // Placed after the last change to the draw, so the record shows what is handed over: the word
    // is the draw's, with mode 10 already rewritten, not the request's.
    if (std::vector<ObjectDrawRecord>* journal = ObjectDrawJournal()) {
        ObjectDrawRecord& record = journal->emplace_back();
        record.object = group.object;
        record.word = draw.word;
        record.textureKey = request.textureKey;
        record.textured = draw.texture != nullptr;
        record.alphaReference = draw.alphaReference;
        record.scalar = draw.scalar;
        record.firstIndex = request.firstIndex;
        record.indexCount = request.indexCount;
        // A per-pixel draw has no light set, so it records 0 vertex lights here and its count in
        // perPixelLights instead.
        record.lights = draw.lightSet ? draw.lightSet->lightCount : 0;
        // Bounded by the array's size as well as the stored count, so a larger count does not read
        // past the end.
        for (std::uint32_t i = 0; i < record.lights && i < draw.lightSet->lights.size(); ++i) {
            const LightRecord& light = draw.lightSet->lights[i];
            record.lightPositions.insert(record.lightPositions.end(), light.position, light.position + 3);
            record.lightColours.insert(record.lightColours.end(), light.colour, light.colour + 3);
        }
        record.perPixelLights = draw.perPixel && draw.litObject ? draw.litObject->lightCount : 0;
        record.colourCount = draw.colours ? draw.colourCount : 0;
        record.positions.assign(group.positions,
                                group.positions + 3 * static_cast<std::size_t>(group.vertexCount));
        record.uvMatrixHanded = draw.uvTransform != nullptr;
        if (draw.uvTransform)
            std::copy(draw.uvTransform, draw.uvTransform + 6, record.uvMatrix.begin());
        record.alpha = draw.alpha;
    }
    // Must be the last step: the draw points at locals of this function and at shared scratch
    // data.
    PcRenderContext::DrawLitPrimitives(renderer, draw);
}

} // namespace Engine::Render::DX9
