/*
 * Computes vertex colours on the CPU from a light set of at most four lights. Compute first
 * compares its inputs with those of the last call and returns the kept colours if they match.
 * Otherwise it runs one of two models per vertex: LightVertex works in world space with float
 * colours, and LightVertexPacked works on packed bytes with lights brought into the object's
 * space. ComputeForObject forces the packed model and copies the result out. The cache is a single
 * static object, so a returned list lasts only until the next Compute.
 */
#include "render/dx9/world/VertexLighting.h"

#include "core/math/FastTrig.h"
#include "fx/Colors.h"
#include "render/scene/PackedColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace Engine::Render::DX9::VertexLighting {

namespace {

using Math::Vec3;

Vec3 LitSub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float LitDot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 LitVec(const float* v) {
    return {v[0], v[1], v[2]};
}
float LitClamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
// 1 / x, or 0 for a zero divisor.
float LitReciprocal(float x) {
    return x != 0.0f ? 1.0f / x : 0.0f;
}

// Clamps first, then rounds to nearest: 0.5 gives 127.5 + 0.5, so 128.
std::uint32_t LitChannel(float v) {
    return static_cast<std::uint32_t>(LitClamp01(v) * 255.0f + 0.5f);
}

// Alpha is opaque, with red in bits 16 to 23 and blue in the lowest byte.
std::uint32_t PackDevice(float r, float g, float b) {
    return 0xFF000000u | LitChannel(r) << 16 | LitChannel(g) << 8 | LitChannel(b);
}

// The float model: ambient plus light colour times factor, summed without a limit and clamped only
// when packed. Without a normal n stays zero, so the lights add nothing and ambient alone remains.
std::uint32_t LightVertex(const Math::Transform::Value& m, const float* position, const float* normal,
                          const LightSet& set) {
    const float x = position[0], y = position[1], z = position[2];
    // Positions are row vectors, so row 3 of the matrix is the translation.
    const Vec3 p{x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0],
                 x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1],
                 x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2]};
    Vec3 n{};
    if (normal) {
        for (int row = 0; row < 3; ++row) {
            // Dividing by the squared row length gives the inverse-transpose for a matrix with
            // perpendicular rows. A row of length 2 scales its normal part by 2 / 4 = 0.5. The
            // floor of 1e-12 keeps a collapsed row from dividing by zero.
            const float lengthSquared = std::max(
                m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2], 1e-12f);
            const float k = normal[row] / lengthSquared;
            n.x += k * m.m[row][0];
            n.y += k * m.m[row][1];
            n.z += k * m.m[row][2];
        }
        const float length = std::sqrt(LitDot(n, n));
        // A near-zero normal is left as it is rather than divided by almost nothing.
        if (length > 1e-8f)
            n = {n.x / length, n.y / length, n.z / length};
    }
    float colour[3] = {set.ambient[0], set.ambient[1], set.ambient[2]};
    const std::uint32_t count = std::min<std::uint32_t>(set.lightCount, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const LightRecord& light = set.lights[i];
        // Points from the vertex to the light, the opposite of v in PointLight and SpotLight.
        Vec3 v = LitSub(LitVec(light.position), p);
        const float d = std::sqrt(LitDot(v, v));
        if (d > 1e-8f)
            v = {v.x / d, v.y / d, v.z / d};
        // Full strength near the light and 0 from the outer radius on: outer radius 10 and range
        // scale 0.2 give 0.4 at distance 8.
        const float attenuation = LitClamp01((light.outerRadius - d) * light.rangeScale);
        const Vec3 direction = LitVec(light.direction);
        float factor = 0.0f;
        switch (light.type) {
        // The dot product is not negated, so a surface is lit when its normal leans along the
        // stored direction, which therefore points towards the light.
        case LightType::Directional:
            factor = LitClamp01(LitDot(n, direction));
            break;
        case LightType::Attenuated:
            factor = attenuation * LitClamp01(LitDot(n, direction));
            break;
        case LightType::Point:
            factor = attenuation * LitClamp01(LitDot(n, v));
            break;
        // The cone is measured with the vertex's own direction to the light, but the facing term
        // uses the light's fixed direction.
        case LightType::Spot:
            factor = attenuation *
                     LitClamp01((LitDot(v, direction) - light.cosineOffset) * light.cosineScale) *
                     LitClamp01(LitDot(n, direction));
            break;
        default:
            break;
        }
        for (int c = 0; c < 3; ++c)
            colour[c] += factor * light.colour[c];
    }
    return PackDevice(colour[0], colour[1], colour[2]);
}

// Adds one point light to the packed colour c, or returns c untouched when the light does not
// reach the vertex. Vertex, normal and item position share the object's space, so the radii are
// first multiplied by the item's mean scale.
std::uint32_t PointLight(std::uint32_t c, const LightRecord& light, const LightSpaceLight& item, const Vec3& vertex,
                         const Vec3& n) {
    const float inner = item.meanScale * light.innerRadius;
    const float outer = item.meanScale * light.outerRadius;
    const std::uint32_t flags = light.flags;
    // Runs from the light to the vertex, hence the negated dot products below.
    const Vec3 v = LitSub(vertex, item.position);
    const float dSquared = LitDot(v, v);
    const float d = std::sqrt(dSquared);
    float factor = 0.0f;
    if ((flags & LightFlag::FromObjectOrigin) && !(flags & (LightFlag::NoFacing | LightFlag::Subtractive))) {
        // The object's origin seen from the light decides for every vertex.
        const Vec3 u{-item.position.x, -item.position.y, -item.position.z};
        // Distance and falloff are the same for the whole object here; only the normal varies
        // between vertices.
        const float uLength = std::sqrt(LitDot(u, u));
        if (uLength > outer)
            return c;
        const float t = -LitDot(n, u) * LitReciprocal(uLength);
        if (t <= 0.0f)
            return c;
        // Falls off with the squared distance: radii 3 and 5 at distance 4 give (25 - 16) / (25 -
        // 9) = 0.5625.
        factor = uLength <= inner
                     ? t
                     : t * (outer * outer - uLength * uLength) * LitReciprocal(outer * outer - inner * inner);
    } else {
        if (dSquared > outer * outer)
            return c;
        if (flags & LightFlag::NoFacing) {
            // Linear falloff without a facing term: radii 3 and 5 at distance 4 give 0.5. This
            // test comes before the subtractive one, so a light with both flags takes this branch
            // and still subtracts when combined.
            factor = dSquared <= inner * inner ? 1.0f : (outer - d) * LitReciprocal(outer - inner);
        } else if (flags & LightFlag::Subtractive) {
            const float t = -LitDot(n, v);
            // The sign bit also rejects a negative zero, while a positive zero goes on with factor
            // 0.
            if (std::signbit(t))
                return c;
            factor = t * LitReciprocal(d);
            if (dSquared > inner * inner)
                factor *= (outer - d) * LitReciprocal(outer - inner);
        } else {
            const float t = -LitDot(n, v);
            if (t <= 0.0f)
                return c;
            factor = t * LitReciprocal(d);
            // Inside the inner radius the facing term alone decides.
            if (dSquared > inner * inner)
                factor *= (outer * outer - dSquared) * LitReciprocal(outer * outer - inner * inner);
        }
    }
    return CombineColour(c, FX::ScaleColor(light.packedColour, factor), flags);
}

std::uint32_t SpotLight(std::uint32_t c, const LightRecord& light, const LightSpaceLight& item, const Vec3& vertex,
                        const Vec3& n) {
    const Vec3 v = LitSub(vertex, item.position);
    const float inner = light.innerRadius;
    const float outer = light.outerRadius;
    const float lengthSquared = LitDot(v, v);
    // v leaves the light while the stored direction points back towards it, so a positive dot
    // product means the vertex lies behind the spot. The sine test below cannot tell front from
    // back, so this check must come first.
    if (LitDot(v, item.direction) > 0.0f || lengthSquared > outer * outer)
        return c;
    const float length = std::sqrt(lengthSquared);
    float t = 1.0f;
    if (!(light.flags & LightFlag::NoFacing)) {
        t = -LitDot(n, v) * LitReciprocal(length);
        if (t <= 0.0f)
            return c;
    }
    // The same curve as the point light's squared falloff, written as one minus the used share:
    // radii 3 and 5 at distance 4 give 1 - 7 / 16 = 0.5625.
    if (lengthSquared > inner * inner)
        t *= 1.0f - (lengthSquared - inner * inner) * LitReciprocal(outer * outer - inner * inner);
    const Vec3& a = item.direction;
    const Vec3 cross{v.y * a.z - v.z * a.y, v.z * a.x - v.x * a.z, v.x * a.y - v.y * a.x};
    // For a unit direction, the cross product's length over the length of v is the sine of the
    // angle off the axis.
    const float s = std::sqrt(LitDot(cross, cross)) * LitReciprocal(length);
    const float s0 = Math::FastSin(light.coneInner);
    const float s1 = Math::FastSin(light.coneOuter);
    if (s > s1)
        return c;
    // Between the two cones the light fades linearly in the sine: bounds 0.5 and 0.7 with s at 0.6
    // halve it.
    if (s > s0)
        t *= (s1 - s) * LitReciprocal(s1 - s0);
    return CombineColour(c, FX::ScaleColor(light.packedColour, t), light.flags);
}

// The packed model: starts from the vertex's base colour, combines the lights in order, then
// applies ambient and modulation. The order matters because each combine saturates. Without a
// normal the lights are skipped, but the later steps still run.
std::uint32_t LightVertexPacked(std::uint32_t index, const float* position, const float* normal,
                                const LightSet& set, const std::array<LightSpaceLight, 4>& items,
                                const Vec3& origin) {
    std::uint32_t c = set.baseColours && index < set.baseColourCount ? set.baseColours[index] : 0;
    if (normal) {
        const Vec3 vertex = LitVec(position);
        const Vec3 n = LitVec(normal);
        const std::uint32_t count = std::min<std::uint32_t>(set.lightCount, 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const LightRecord& light = set.lights[i];
            std::uint32_t colour = light.packedColour;
            switch (light.type) {
            case LightType::Attenuated: {
                // Range is judged once for the object, from the light to the object's origin in
                // world space. Beyond the outer radius the light is skipped; radii 10 and 20 at
                // distance 15 halve its colour.
                const Vec3 toOrigin = LitSub(LitVec(light.position), origin);
                const float distance = std::sqrt(LitDot(toOrigin, toOrigin));
                if (distance > light.outerRadius)
                    break;
                if (distance > light.innerRadius)
                    colour = FX::ScaleColor(colour, (light.outerRadius - distance) *
                                                        LitReciprocal(light.outerRadius - light.innerRadius));
                // From here on the dimmed colour is treated as a directional light's.
                [[fallthrough]];
            }
            case LightType::Directional: {
                const float factor = (light.flags & LightFlag::NoFacing)
                                         ? 1.0f
                                         : std::max(0.0f, LitDot(items[i].direction, n));
                c = CombineColour(c, FX::ScaleColor(colour, factor), light.flags);
                break;
            }
            case LightType::Point:
                c = PointLight(c, light, items[i], vertex, n);
                break;
            case LightType::Spot:
                c = SpotLight(c, light, items[i], vertex, n);
                break;
            default:
                break;
            }
        }
    }
    // Vertices from this index on get neither ambient nor modulation.
    if (index < PackedAmbientVertexLimit) {
        // The ambient's own alpha is replaced by 0xFE, which lifts the result's alpha to 0xFE or,
        // when c already has an alpha of 2 or more, to 0xFF.
        if (set.addAmbient)
            c = CombineColour(c, (set.packedAmbient & 0x00FFFFFFu) | 0xFE000000u, 0);
        if (set.modulate && set.modulation && index < set.modulationCount) {
            const std::uint32_t m = set.modulation[index];
            std::uint32_t out = 0;
            // Multiplies byte by byte, alpha included, and divides by 256, not 255: 128 times 128
            // gives 64, and 255 times 255 gives 254.
            for (int shift = 0; shift < 32; shift += 8)
                out |= (((c >> shift) & 0xFFu) * ((m >> shift) & 0xFFu) / 256u) << shift;
            c = out;
        }
    }
    // Has to stay last, as the combines above work on the channel order from before the swap.
    return SwapRedBlue(c);
}

// The inputs of the last result: the geometry by address, the transforms and the lighting by value.
struct LightingCache {
    bool valid = false;
    // Compared as an address and not read through, so geometry changed in place must arrive at
    // another address to be lit again.
    const float* positions = nullptr;
    const float* normals = nullptr;
    std::uint32_t vertexCount = 0;
    Math::Transform::Flags flags;
    Math::Transform::Value expanded;
    Math::Transform::Value world;
    // The leading bytes of the light set. The arrays it points to are compared by content through
    // the copies below.
    std::array<std::uint8_t, LightSetKeyBytes> setBytes{};
    std::vector<std::uint32_t> baseColours;
    std::vector<std::uint32_t> modulation;
    std::vector<std::uint32_t> colours;
};

// A null array counts as empty whatever its count says, the same rule CopyArray follows.
bool SameArray(const std::vector<std::uint32_t>& copy, const std::uint32_t* array, std::uint32_t count) {
    const std::uint32_t n = array ? count : 0;
    return copy.size() == n && (n == 0 || std::memcmp(copy.data(), array, n * 4u) == 0);
}

void CopyArray(std::vector<std::uint32_t>& copy, const std::uint32_t* array, std::uint32_t count) {
    copy.assign(array, array + (array ? count : 0));
}

} // namespace

// Adds or subtracts four bytes at once with saturation. Halving them first leaves the top bit of
// each byte free to catch the carry, at the price of the lowest bit: 0x40 and 0x20 give 0x60,
// while 0xC0 and 0x60 overflow to 0xFF. Subtraction adds to the complement and complements back,
// so it stops at 0: 0x80 less 0x20 gives 0x61.
std::uint32_t CombineColour(std::uint32_t a, std::uint32_t b, std::uint32_t flags) {
    const bool subtract = (flags & LightFlag::Subtractive) != 0;
    if (subtract)
        a = ~a;
    const std::uint32_t sum = ((a >> 1) & 0x7F7F7F7Fu) + ((b >> 1) & 0x7F7F7F7Fu);
    // Moves a carry bit to the bottom of its byte and multiplies it into 0xFF, which fills that
    // byte without touching its neighbours.
    const std::uint32_t carried = ((sum & 0x80808080u) >> 7) * 0xFFu;
    const std::uint32_t result = ((sum & 0x7F7F7F7Fu) << 1) | carried;
    return subtract ? ~result : result;
}

// Equals what LightVertex returns for a vertex without a normal.
std::uint32_t AmbientColour(const LightSet& set) {
    return PackDevice(set.ambient[0], set.ambient[1], set.ambient[2]);
}

// Moves the row scale kept in column 3 into the axes: a first row of (1, 0, 0) with scale 2
// becomes (2, 0, 0) with 0 in column 3. Without the scale flag the matrix comes back unchanged.
Math::Transform::Value ExpandWorldMatrix(const Math::Transform::Value& world,
                                         const Math::Transform::Flags& flags) {
    Math::Transform::Value out = world;
    if (flags.hasScale) {
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column)
                out.m[row][column] *= world.m[row][3];
            out.m[row][3] = 0.0f;
        }
        out.m[3][3] = 1.0f;
    }
    return out;
}

// Takes the transform in two forms: the float model reads the expanded matrix, the packed model
// the original with its flags. The returned reference is to the cache's own list, empty when there
// are no positions.
const std::vector<std::uint32_t>& Compute(const Math::Transform::Value& expanded,
                                          const Math::Transform::Value& world,
                                          const Math::Transform::Flags& flags, const float* positions,
                                          const float* normals, std::uint32_t vertexCount,
                                          const LightSet& set) {
    static LightingCache cache;
    if (cache.valid && cache.positions == positions && cache.normals == normals &&
        cache.vertexCount == vertexCount && cache.flags == flags &&
        std::memcmp(&cache.expanded, &expanded, sizeof expanded) == 0 &&
        std::memcmp(&cache.world, &world, sizeof world) == 0 &&
        std::memcmp(cache.setBytes.data(), &set, LightSetKeyBytes) == 0 &&
        SameArray(cache.baseColours, set.baseColours, set.baseColourCount) &&
        SameArray(cache.modulation, set.modulation, set.modulationCount))
        return cache.colours;

    // The key is stored in full before the colours are made, so a call without positions is
    // remembered too, with its empty list.
    cache.valid = true;
    cache.positions = positions;
    cache.normals = normals;
    cache.vertexCount = vertexCount;
    cache.flags = flags;
    cache.expanded = expanded;
    cache.world = world;
    std::memcpy(cache.setBytes.data(), &set, LightSetKeyBytes);
    CopyArray(cache.baseColours, set.baseColours, set.baseColourCount);
    CopyArray(cache.modulation, set.modulation, set.modulationCount);
    cache.colours.resize(positions ? vertexCount : 0);
    if (!positions)
        return cache.colours;

    if (set.packedModel) {
        std::array<LightSpaceLight, 4> items{};
        // Without normals the items stay zeroed, and LightVertexPacked does not read them in that
        // case.
        if (normals && set.lightCount > 0) {
            LightTransformCache transforms;
            transforms.Update(world, flags);
            const std::uint32_t count = std::min<std::uint32_t>(set.lightCount, 4);
            for (std::uint32_t i = 0; i < count; ++i)
                items[i] = transforms.TransformLight(set.lights[i].matrix, set.lights[i].matrixFlags);
        }
        const Vec3 origin = world.Translation();
        for (std::uint32_t i = 0; i < vertexCount; ++i)
            cache.colours[i] = LightVertexPacked(i, positions + 3 * i, normals ? normals + 3 * i : nullptr,
                                                 set, items, origin);
    } else {
        for (std::uint32_t i = 0; i < vertexCount; ++i)
            cache.colours[i] =
                LightVertex(expanded, positions + 3 * i, normals ? normals + 3 * i : nullptr, set);
    }
    return cache.colours;
}

void ComputeForObject(const Math::Transform::Value* world, const Math::Transform::Flags& flags,
                      const float* positions, const float* normals, std::uint32_t vertexCount,
                      const LightSet& set, std::uint32_t* out) {
    if (!world || !positions || !out || vertexCount == 0)
        return;
    // The caller's set is const, so the model is forced on a copy; the arrays behind its pointers
    // are still the caller's.
    LightSet packed = set;
    packed.packedModel = 1;
    const std::vector<std::uint32_t>& colours =
        Compute(ExpandWorldMatrix(*world, flags), *world, flags, positions, normals, vertexCount, packed);
    // The list holds exactly vertexCount colours here because positions was checked above. Copying
    // at once frees the caller from the cache's lifetime.
    std::memcpy(out, colours.data(), std::size_t{vertexCount} * 4u);
}

} // namespace Engine::Render::DX9::VertexLighting
