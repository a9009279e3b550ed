/*
 * Tells request textures from ordinary ones and works out which request codes a draw would issue.
 * DrawRendererRequest decodes the descriptor, brings the eye and five view planes into the
 * object's space, sets the render mode and feeds index triples to Walk::Triangle between the begin
 * and end reports. Triangle is a chain of early rejections; the first triangle that survives with
 * a non-zero step value reports the span. The walk must be filled in before its first triangle,
 * because Triangle reads the planes, cotangent, intensity and default colour as they stand.
 */
#include "render/dx9/generated/RendererRequest.h"

#include "core/Log.h"
#include "core/math/FastTrig.h"
#include "core/math/Vector.h"
#include "render/Material.h"
#include "render/SharedNoiseTable.h"
#include "render/dx9/PcRenderContext.h"
#include "resources/textures/TextureStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Engine::Render::DX9 {

namespace {

using Math::Vec3;
using vur::render::PcRenderContext;

constexpr float RasterSize = 32.0f;
constexpr std::uint32_t FixedAlphaBit = 1u << 10;
constexpr std::uint32_t TextureGenerationHigh = 0xC00000; // render-mode bits 22-23
constexpr std::uint32_t SkipTransparentFlags = 0x38;      // descriptor bits 3-5
// Bit 3 is also one of the SkipTransparentFlags, so a descriptor that scales its step by alpha
// drops nearly clear triangles as well.
constexpr std::uint32_t AlphaScalesStep = 0x8;
constexpr std::uint32_t FixedBandFlag = 0x40;

void Report(std::uint32_t code) {
    Log::WarnFormattedU32("render: unsupported renderer request 0x%08X", code);
}

// Copies the four bytes rather than casting the pointer, which keeps clear of alignment and
// aliasing rules. The word index counts from 0 and must stay inside the descriptor.
std::uint32_t DescriptorWord(const Resource::Textures::SharedDescriptor& d, int word) {
    std::uint32_t value = 0;
    std::memcpy(&value, d.data() + 4 * word, 4);
    return value;
}

float DescriptorFloat(const Resource::Textures::SharedDescriptor& d, int word) {
    float value = 0.0f;
    std::memcpy(&value, d.data() + 4 * word, 4);
    return value;
}

// The noise table the scan lines read, built on first use.
const float* RequestNoise() {
    static std::once_flag once;
    static float table[FloatNoiseTableSize];
    // Threads that arrive during the first build wait in call_once, so none of them reads a
    // half-filled table.
    std::call_once(once, [] { std::memcpy(table, BuildNoiseTable1024(), sizeof table); });
    return table;
}

// A point is beyond a side plane when its dot product with the normal exceeds the distance. The
// normal is the difference of two transformed points and is not normalised here.
struct Plane {
    Vec3 normal;
    float distance = 0.0f;
};

// One corner of a triangle in the request's terms.
struct Corner {
    Vec3 position;
    float u = 0.0f, v = 0.0f;
    std::uint32_t colour = 0; // red low
};

float Alpha(std::uint32_t colour) {
    return static_cast<float>(colour >> 24);
}

// Whole raster units as the walk rounds them.
long Whole(float value) {
    // Rounds to nearest, ties to even in the default floating-point mode: 2.5 gives 2 and 3.5
    // gives 4, where a cast would truncate.
    return std::lrint(value);
}

// State of one request draw. The pointers are borrowed: descriptor, layer and geometry have to
// outlive the walk, which holds when all of them belong to the DrawRendererRequest call.
struct Walk {
    const RequestDescriptor* descriptor = nullptr;
    const MaterialLayer* layer = nullptr;
    const RequestGeometry* g = nullptr;
    std::uint32_t defaultColour = 0;
    Plane planes[5];
    float cotangent = 1.0f; // cos h / sin h
    float intensity = 0.0f;
    bool reportedSpan = false;

    // Builds one corner from the index streams. Without separate uv indices the position index
    // also picks the uv pair. False means that an index lies outside its stream, and the corner
    // must not be used then.
    bool CornerAt(std::uint32_t indexPosition, Corner& out) const {
        const std::uint16_t p = g->indices[indexPosition];
        const std::uint16_t t = g->uvIndices ? g->uvIndices[indexPosition] : p;
        if (p >= g->vertexCount || t >= g->uvCount)
            return false;
        // Moves the corner along its vertex normal by a tenth of the descriptor's value: a push of
        // 2 shifts it by 0.2 normal lengths. Without normals it stays in place.
        const float push = descriptor->push * 0.1f;
        const float* position = g->positions + 3 * std::size_t{p};
        out.position = {position[0], position[1], position[2]};
        if (g->normals) {
            const float* n = g->normals + 3 * std::size_t{p};
            out.position = out.position + Vec3{n[0], n[1], n[2]} * push;
        }
        out.u = RasterSize * g->uvs[2 * std::size_t{t}];
        out.v = RasterSize * g->uvs[2 * std::size_t{t} + 1];
        // A colour stream shorter than the vertex stream is allowed; vertices past its end take
        // the default colour.
        std::uint32_t colour = g->colours && p < g->colourCount ? g->colours[p] : defaultColour;
        const std::uint32_t word = layer->layerFlags;
        // Colour source 5 makes the corner opaque and flips the top bit of each colour channel, so
        // 0x00808080 becomes 0xFF000000 and counts as black in Triangle.
        if ((word & 0xE000) == 0xA000)
            colour = (colour | 0xFF000000u) ^ 0x808080u;
        // Has to follow the colour-source step, which sets alpha to 0xFF; in the other order the
        // fixed alpha would be lost.
        if (word & FixedAlphaBit)
            colour = (colour & 0x00FFFFFFu) | std::uint32_t{g->alpha} << 24;
        out.colour = colour;
        return true;
    }

    // Takes the three indices starting at first. One bad index drops the whole triangle, and the
    // remaining tests work on whole triangles without clipping them.
    void Triangle(std::uint32_t first) {
        Corner c[3];
        for (int k = 0; k < 3; ++k)
            if (!CornerAt(first + k, c[k]))
                return;
        const std::uint32_t word = layer->layerFlags;
        // The mask ignores the low two bits of each channel, so channel values up to 3 still count
        // as black.
        const bool allBlack = std::all_of(c, c + 3, [](const Corner& k) { return !(k.colour & 0xFCFCFCu); });
        if (allBlack && (word & TextureGenerationHigh))
            return;
        const bool allClear = std::all_of(c, c + 3, [](const Corner& k) { return Alpha(k.colour) < 4.0f; });
        if (allClear && (descriptor->flags & SkipTransparentFlags))
            return;
        const auto [minU, maxU] = std::minmax({c[0].u, c[1].u, c[2].u});
        const auto [minV, maxV] = std::minmax({c[0].v, c[1].v, c[2].v});
        // Compares rounded extents: u from 3.1 to 3.4 rounds to 3 at both ends and is dropped,
        // while 3.4 to 3.6 gives 3 and 4 and goes on.
        if (Whole(minU) == Whole(maxU) || Whole(minV) == Whole(maxV))
            return;
        const Vec3 e0 = c[1].position - c[0].position;
        const Vec3 e1 = c[2].position - c[0].position;
        const Vec3 e2 = c[2].position - c[1].position;
        // The length of the cross product is twice the triangle's area; the thresholds below are
        // in terms of that doubled value.
        const float area = Math::Length3(Math::Cross(e0, e1));
        const float longest = std::max({Math::Length3(e0), Math::Length3(e1), Math::Length3(e2)});
        // Drops slivers and also small triangles, since area grows with the square of the size.
        // With thinness 1.2, legs of 1 and 1 fail (1.41 against 1.2) and legs of 2 and 2 pass
        // (2.83 against 4.8). The negated form also rejects a NaN.
        if (!(longest <= area * descriptor->thinness))
            return;
        const float size = 200.0f * area;
        const bool fixedBand = (descriptor->flags & FixedBandFlag) != 0;
        const float band = fixedBand ? intensity : size * intensity;
        // The side planes: a triangle wholly beyond one of them is cut away.
        const float margin = fixedBand ? size * 0.03f / 200.0f + intensity * 0.1f : size * intensity * 0.03f / 200.0f;
        for (int j = 0; j < 4; ++j) {
            const float limit = planes[j].distance + margin;
            if (std::all_of(c, c + 3, [&](const Corner& k) { return Math::Dot(k.position, planes[j].normal) > limit; }))
                return;
        }
        // The depth bands along the forward plane.
        float nearest = 0.0f, farthest = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Depth is measured from the eye, because the plane's distance is the eye's own dot
            // product with the normal; negative values lie behind it.
            const float d = Math::Dot(c[k].position, planes[4].normal) - planes[4].distance;
            nearest = k == 0 ? d : std::min(nearest, d);
            farthest = k == 0 ? d : std::max(farthest, d);
        }
        // Larger triangles and narrower views reach further. Area 1 with cotangent 1 and depth
        // scale 1 gives 200, so a triangle starting beyond 160 is dropped.
        const float reach = size * cotangent * descriptor->depthScale;
        if (farthest < 0.01f || nearest > 0.8f * reach)
            return;
        // The raster rows: limited to the raster unless the layer wraps.
        const bool wrapU = (word & 0x1) != 0;
        const bool wrapV = (word & 0x2) != 0;
        if (!wrapU && (maxU < 0.0f || minU >= RasterSize))
            return;
        if (!wrapV && (maxV < 0.0f || minV >= RasterSize))
            return;
        // The first step of the first row.
        const long row = Whole(std::ceil(wrapU ? minU : std::max(minU, 0.0f)));
        const long column = Whole(std::ceil(wrapV ? minV : std::max(minV, 0.0f)));
        const auto r = static_cast<std::uint32_t>(row);
        // Mixes row and column into a table index of 0 to 255. Row 5, column 3: 2 + 3 + 32 + 1 =
        // 38, and 38 ^ 5 = 35. The unsigned row keeps the shifts defined when a wrapped layer
        // starts at a negative row.
        const std::uint32_t index = ((((r >> 1) & 15) + static_cast<std::uint32_t>(column) + (1u << (r & 15)) +
                                     ((r >> 2) & 7)) ^ r) & 0xFF;
        float step = band;
        // The most opaque corner decides: alphas 0, 51 and 102 scale the step by 0.4, and three
        // zero alphas leave nothing to report.
        if (descriptor->flags & AlphaScalesStep)
            step *= std::max({Alpha(c[0].colour), Alpha(c[1].colour), Alpha(c[2].colour)}) / 255.0f;
        // The near band is unfaded (fade 1), so a step scaled by the fade keeps its value.
        const float value = (descriptor->noise * RequestNoise()[index] + 1.0f) * step;
        if (value != 0.0f && !reportedSpan) {
            reportedSpan = true;
            Report(RequestSpan);
        }
    }
};

} // namespace

bool IsRequestTexture(const Resource::Textures::Texture* record) {
    return record && record->type == 4 && record->sharedDescriptor;
}

// Null covers key 0, no store, an unresolved key and an ordinary texture alike, so the caller
// needs only one test.
const Resource::Textures::Texture* RequestTextureOf(std::uint32_t key) {
    if (key == 0 || !Resource::Textures::CurrentStore())
        return nullptr;
    const Resource::Textures::Texture* record = Resource::Textures::Find(key);
    return IsRequestTexture(record) ? record : nullptr;
}

RequestDescriptor ReadRequestDescriptor(const Resource::Textures::Texture& record) {
    RequestDescriptor out;
    if (!record.sharedDescriptor)
        return out;
    const Resource::Textures::SharedDescriptor& d = *record.sharedDescriptor;
    // One word carries two values: 0x00050048 gives flags 0x48 and slot 5.
    const std::uint32_t word3 = DescriptorWord(d, 3);
    out.flags = word3 & 0xFFFF;
    out.slot = word3 >> 16;
    out.intensity = DescriptorFloat(d, 4);
    out.push = DescriptorFloat(d, 5);
    out.noise = DescriptorFloat(d, 8);
    out.depthScale = DescriptorFloat(d, 9);
    out.thinness = DescriptorFloat(d, 10);
    return out;
}

// The result says whether the record belongs to this path, not whether anything was walked: a
// request texture with a missing stream still returns true.
bool DrawRendererRequest(PcRenderContext* context, const Resource::Textures::Texture* record,
                         const MaterialLayer* layer, const RequestGeometry& g) {
    if (!IsRequestTexture(record))
        return false;
    if (!context || !layer || !g.world || !g.camera || !g.positions || !g.indices || !g.uvs)
        return true;
    const RequestDescriptor descriptor = ReadRequestDescriptor(*record);
    Walk walk;
    walk.descriptor = &descriptor;
    walk.layer = layer;
    walk.g = &g;
    walk.intensity = descriptor.intensity * 0.01f;
    const float half = g.fov * 0.5f;
    const float s = Math::FastSin(half);
    const float c = Math::FastCos(half);
    // A zero sine would divide by zero. Cotangent 0 makes the reach 0, so triangles wholly ahead
    // of the eye are dropped.
    walk.cotangent = s != 0.0f ? c / s : 0.0f;
    const Math::Transform::Value& camera = *g.camera;
    const Vec3 eye = camera.Axis(3);
    Vec3 localEye;
    // Planes are moved into the object's space once, so that Triangle can test the raw vertex
    // positions without transforming each of them.
    Math::Transform::InverseTransformPoint(localEye, g.world->value, g.world->flags, eye);
    // Four outward side directions, then forward. With c and s from half the view angle, a point
    // straight ahead gives -s times its depth on the side planes, which is inside.
    const Vec3 directions[5] = {{0, -c, -s}, {0, c, -s}, {-c, 0, -s}, {c, 0, -s}, {0, 0, 1}};
    for (int j = 0; j < 5; ++j) {
        const Vec3& d = directions[j];
        const Vec3 point = eye + camera.Axis(0) * d.x + camera.Axis(1) * d.y + camera.Axis(2) * d.z;
        Vec3 local;
        Math::Transform::InverseTransformPoint(local, g.world->value, g.world->flags, point);
        walk.planes[j].normal = local - localEye;
        walk.planes[j].distance = Math::Dot(walk.planes[j].normal, localEye);
    }
    const std::uint32_t word = layer->layerFlags;
    const std::uint8_t reference = g.alphaReferenceEnabled ? g.alphaReference : 0;
    PcRenderContext::SetRenderModeWithFactor(context, word, reference, static_cast<std::int32_t>(descriptor.slot),
                                             g.alpha, g.constantColour);
    const std::uint32_t source = word & 0xE000;
    const std::uint32_t rgb = source == 0x4000 || source == 0x8000 ? (g.constantColour & 0x00FFFFFFu) : 0u;
    // Alpha is left at 0 when the fixed-alpha bit is set, because CornerAt then writes the pass
    // alpha over it; otherwise uncoloured vertices are opaque.
    walk.defaultColour = rgb | (word & FixedAlphaBit ? 0u : 0xFF000000u);
    Report(RequestBegin);
    // One or two indices left over at the end are ignored: a count of 7 walks two triangles.
    for (std::uint32_t i = g.firstIndex; i + 3 <= g.firstIndex + g.indexCount; i += 3)
        walk.Triangle(i);
    Report(RequestEnd);
    return true;
}

} // namespace Engine::Render::DX9
