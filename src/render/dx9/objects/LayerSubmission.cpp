#include "render/dx9/objects/LayerSubmission.h"

#include "core/Log.h"
#include "core/config/Settings.h"
#include "core/math/Vector.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/objects/DrawJournal.h"
#include "render/dx9/objects/PerPixelPasses.h"
#include "render/dx9/objects/RenderParameterSet.h"
#include "render/dx9/resources/TextureCache.h"
#include "render/scene/PackedColor.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>

namespace Engine::Render::DX9 {

namespace {

using vur::render::PcRenderContext;

constexpr std::uint32_t ColourSourceMask = 0xE000;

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

IDirect3DBaseTexture9* DeviceTexture(std::uint32_t key) {
    if (key == 0 || !Resource::Textures::CurrentStore())
        return nullptr;
    const Resource::Textures::Texture* record = Resource::Textures::Resolve(key);
    return record ? TextureCache::Get(*record) : nullptr;
}

} // namespace

std::uint32_t SpecularLookupIndex(float power) {
    if (!std::isfinite(power) || power <= 1.0f)
        return 5;
    std::uint32_t n = 0;
    while (n < 7 && std::ldexp(1.0f, static_cast<int>(n) + 1) <= power)
        ++n;
    return n;
}

bool GenerateLayerUvs(const UvGeneration& in, std::vector<float>& out) {
    const std::size_t n = in.vertexCount;
    switch (in.mode) {
    case 1:
        out.assign(in.meshUvs.begin(), in.meshUvs.end());
        out.resize(std::max(out.size(), 2 * n), 0.0f);
        return true;
    case 4:
        Log::Warn("render: texture-coordinate mode 4 is not supported; drawn with zero uvs");
        out.assign(2 * n, 0.0f);
        return true;
    case 7: {
        static constexpr float corners[8] = {0, 0, 0, 1, 1, 0, 1, 1};
        out.assign(2 * std::max<std::size_t>(n, 4), 0.0f);
        std::copy(std::begin(corners), std::end(corners), out.begin());
        return true;
    }
    case 6: {
        if (in.positions.size() < 3 * n)
            return false;
        const std::uint32_t space = (in.layerWord >> 6) & 3;
        const std::uint32_t axes = (in.layerWord >> 4) & 3;
        out.assign(2 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const Math::Vec3 source{in.positions[3 * i], in.positions[3 * i + 1], in.positions[3 * i + 2]};
            float p[3] = {source.x, source.y, source.z};
            if ((space == 1 || space == 3) && in.projector) {
                Math::Vec3 q;
                Math::Transform::TransformPoint(q, in.projector->value, in.projector->flags, source);
                p[0] = q.x, p[1] = q.y, p[2] = q.z;
            } else if (space == 2 && in.world && in.camera) {
                Math::Vec3 w;
                Math::Transform::TransformPoint(w, in.world->value, in.world->flags, source);
                const float d[3] = {w.x - in.camera->m[3][0], w.y - in.camera->m[3][1],
                                    w.z - in.camera->m[3][2]};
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
        if (in.positions.size() < 3 * n || !in.world || !in.camera ||
            (in.mode == 3 && in.normals.size() < 3 * n))
            return false;
        Math::Transform::Value inverse;
        Math::Transform::Flags inverseFlags;
        Math::Transform::Invert(in.world->value, in.world->flags, inverse, inverseFlags);
        Math::Vec3 eye;
        Math::Transform::TransformPoint(eye, inverse, inverseFlags,
                                        {in.camera->m[3][0], in.camera->m[3][1], in.camera->m[3][2]});
        Math::Vec3 down;
        Math::Transform::RotateScaleVector(down, inverse, inverseFlags,
                                           {-in.camera->m[1][0], -in.camera->m[1][1], -in.camera->m[1][2]});
        const float squared = Math::Dot(down, down);
        if (squared > 0.0f)
            down = {down.x / squared, down.y / squared, down.z / squared};
        out.assign(2 * n, 0.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const Math::Vec3 p{in.positions[3 * i], in.positions[3 * i + 1], in.positions[3 * i + 2]};
            const Math::Vec3 toEye{eye.x - p.x, eye.y - p.y, eye.z - p.z};
            if (in.mode == 3) {
                const std::uint32_t c = i < in.litColours.size() ? in.litColours[i] : 0u;
                out[2 * i] = static_cast<float>((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 768.0f;
                const Math::Vec3 normal{in.normals[3 * i], in.normals[3 * i + 1], in.normals[3 * i + 2]};
                const float facing = 1.0f - Math::Dot(normal, Math::Normalize3(toEye));
                out[2 * i + 1] = std::clamp(facing, 0.1f, 0.9f);
            } else {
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

void Reserve(std::size_t vertices) {
    std::vector<float>& scratch = Get();
    if (scratch.size() < 2 * vertices)
        scratch.resize(2 * vertices, 0.0f);
}

} // namespace UvScratch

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
    draw.texture = DeviceTexture(request.textureKey);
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
    if (request.secondPass) {
        draw.colours = renderer->vertexColours.own.empty() ? nullptr : renderer->vertexColours.own.data();
        draw.colourCount = static_cast<std::uint32_t>(renderer->vertexColours.own.size());
    } else if (source == 0x6000 || source == 0xA000) {
        draw.colours = mesh.colours.empty() ? nullptr : mesh.colours.data();
        draw.colourCount = static_cast<std::uint32_t>(mesh.colours.size());
    } else if (source == 0x4000) {
        draw.materialColour = request.colour | 0xFF000000u;
    } else if (source == 0x2000 || source == 0xE000) {
        draw.materialColour = 0xFF000000u;
    } else if (source == 0x8000) {
        draw.materialColour = 0xFF808080u;
    } else if (group.bakedColours) {
        draw.colours = group.bakedColours;
        draw.colourCount = group.bakedColourCount;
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
        if (mesh.textureCoordinates.empty() || mesh.textureIndices.size() != mesh.positionIndices.size()) {
            UvScratch::Reserve(group.vertexCount);
            std::vector<float>& zeros = UvScratch::Get();
            std::fill(zeros.begin(), zeros.begin() + 2 * group.vertexCount, 0.0f);
            draw.uvs = zeros.data();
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
            if (!record->ready)
                return;
            draw.uvs = record->uvs;
            draw.uvCount = record->count;
            draw.uvIndices = record->indices;
            draw.uvsShareIndices = record->sharesIndices;
            draw.uvTransform = record->matrix;
        } else {
            *record = {true, draw.uvs, draw.uvCount, draw.uvIndices, draw.uvsShareIndices, draw.uvTransform};
        }
    }

    // The per-pixel descriptor: its normal map must resolve; its lights are the draw's (per-pixel lights
    // replace the vertex lights).
    PerPixelDraw perPixel;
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
            if (group.optimized && group.optimized->streams.extraVectors.size() ==
                                       3 * static_cast<std::size_t>(group.optimized->vertexCount))
                perPixel.tangents = group.optimized->streams.extraVectors.data();
            perPixel.uvTransform = request.uvMatrix;
            perPixel.passMask = request.perPixelMode & 3;
            perPixel.descriptorWord = request.perPixelWord;
            perPixel.alphaBlended = ((request.word >> 16) & 0xF) != 0;
            perPixel.alphaTested = (request.word & 0x10) != 0;
            const Material* material = request.material;
            perPixel.specularColour = material ? SwapRedBlue(material->secondColour) : 0;
            perPixel.specularLookup = SpecularLookupIndex(material ? material->specularExponent : 0.0f);
            draw.perPixel = &perPixel;
            draw.litObject = group.lights;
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
        record.lights = draw.lightSet ? draw.lightSet->lightCount : 0;
        for (std::uint32_t i = 0; i < record.lights && i < draw.lightSet->lights.size(); ++i) {
            const LightRecord& light = draw.lightSet->lights[i];
            record.lightPositions.insert(record.lightPositions.end(), light.position, light.position + 3);
            record.lightColours.insert(record.lightColours.end(), light.colour, light.colour + 3);
        }
        record.perPixelLights = draw.perPixel && draw.litObject ? draw.litObject->lightCount : 0;
        record.colourCount = draw.colours ? draw.colourCount : 0;
        record.positions.assign(group.positions,
                                group.positions + 3 * static_cast<std::size_t>(group.vertexCount));
    }
    PcRenderContext::DrawLitPrimitives(renderer, draw);
}

} // namespace Engine::Render::DX9
