/*
 * Turns a clip-space triangle into pixel-space vertices the rasteriser can take. Setup stores the
 * viewport as a centre and half sizes. Clip then gives each vertex a bit code of the planes it
 * fails, drops or passes the triangle whole where the codes allow it, and otherwise cuts it plane
 * by plane between two scratch arrays. Project does the divide by w last, so it only meets
 * vertices that Clip has already kept clear of w = 0.
 */
#include "render/dx9/d3d9/Clipper.h"

#include <cmath>

namespace Engine::Render::DX9::D3D9 {
namespace {

// x and y may reach this many times w before a triangle is cut at the sides: far enough out that the
// rasteriser's own bounds do the work, near enough that positions stay inside its limit.
constexpr float GuardBand = 256.0f;
// Bounds the divide in Project: a vertex accepted by this plane has an rhw of at most about 1e6.
constexpr float SmallestW = 1e-6f;
// The plane numbers in Distance are also the bit numbers in Outside and the loop index in Clip, so
// all three must change together. Each plane adds at most one corner to a convex polygon, so a
// triangle ends with at most 3 + 7 = 10, which is MaxPolygon.
constexpr int PlaneCount = 7;

static_assert(sizeof(ClipVertex) == 46 * sizeof(float), "ClipVertex is read as a run of floats");

// The signed distance of a vertex from plane p; inside where it is not negative.
float Distance(const ClipVertex& v, int p) {
    const float x = v.position[0], y = v.position[1], z = v.position[2], w = v.position[3];
    switch (p) {
    case 0:
        return z;
    case 1:
        return w - z;
    case 2:
        return w - SmallestW;
    case 3:
        return GuardBand * w + x;
    case 4:
        return GuardBand * w - x;
    case 5:
        return GuardBand * w + y;
    default:
        return GuardBand * w - y;
    }
}

// The test is a negated >= so that a NaN distance counts as outside; a plain < would let it
// through.
unsigned Outside(const ClipVertex& v) {
    unsigned code = 0;
    for (int p = 0; p < PlaneCount; ++p)
        if (!(Distance(v, p) >= 0.0f))
            code |= 1u << p;
    return code;
}

void Lerp(const ClipVertex& a, const ClipVertex& b, float t, ClipVertex& out) {
    const auto* fa = reinterpret_cast<const float*>(&a);
    const auto* fb = reinterpret_cast<const float*>(&b);
    auto* fo = reinterpret_cast<float*>(&out);
    for (std::size_t i = 0; i < sizeof(ClipVertex) / sizeof(float); ++i)
        fo[i] = fa[i] + (fb[i] - fa[i]) * t;
}

} // namespace

void Clipper::Setup(const D3DVIEWPORT9& viewport, const std::array<int, RasterStages>& sets) {
    halfWidth_ = static_cast<float>(viewport.Width) * 0.5f;
    halfHeight_ = static_cast<float>(viewport.Height) * 0.5f;
    x_ = static_cast<float>(viewport.X) + halfWidth_;
    y_ = static_cast<float>(viewport.Y) + halfHeight_;
    minZ_ = viewport.MinZ;
    depthRange_ = viewport.MaxZ - viewport.MinZ;
    sets_ = sets;
}

RasterVertex Clipper::Project(const ClipVertex& v) const {
    RasterVertex r;
    const float rhw = 1.0f / v.position[3];
    // With X = 0 and Width = 640, x/w of -1, 0 and 1 land on 0, 320 and 640. Y is subtracted
    // because clip space points up and pixel rows run down.
    r.x = x_ + v.position[0] * rhw * halfWidth_;
    r.y = y_ - v.position[1] * rhw * halfHeight_;
    r.z = minZ_ + v.position[2] * rhw * depthRange_;
    r.rhw = rhw;
    for (std::size_t c = 0; c < 4; ++c) {
        r.diffuse[c] = v.diffuse[c] * 255.0f;
        r.specular[c] = v.specular[c] * 255.0f;
    }
    r.fog = v.fog;
    // A stage whose set is not 0 to 7 keeps the texture coordinates of a fresh RasterVertex.
    for (std::size_t s = 0; s < RasterStages; ++s)
        if (sets_[s] >= 0 && sets_[s] < 8)
            r.texture[s] = v.texture[static_cast<std::size_t>(sets_[s])];
    return r;
}

int Clipper::Clip(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                  std::array<RasterVertex, MaxPolygon>& polygon) {
    const unsigned ca = Outside(a), cb = Outside(b), cc = Outside(c);
    // A bit common to all three codes means the whole triangle is beyond one plane.
    if (ca & cb & cc)
        return 0;
    if ((ca | cb | cc) == 0) {
        polygon[0] = Project(a);
        polygon[1] = Project(b);
        polygon[2] = Project(c);
        return 3;
    }
    // Sutherland-Hodgman against each plane a vertex lies outside of.
    first_[0] = a;
    first_[1] = b;
    first_[2] = c;
    int count = 3;
    std::array<ClipVertex, MaxPolygon>* in = &first_;
    std::array<ClipVertex, MaxPolygon>* out = &second_;
    const unsigned planes = ca | cb | cc;
    for (int p = 0; p < PlaneCount && count > 0; ++p) {
        if (!(planes >> p & 1))
            continue;
        int made = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& from = (*in)[static_cast<std::size_t>(i)];
            const ClipVertex& to = (*in)[static_cast<std::size_t>((i + 1) % count)];
            const float df = Distance(from, p);
            const float dt = Distance(to, p);
            const bool fromIn = df >= 0.0f;
            const bool toIn = dt >= 0.0f;
            if (fromIn && made < MaxPolygon)
                (*out)[static_cast<std::size_t>(made++)] = from;
            // The signs differ here, so df - dt is not zero. With df = 1 and dt = -3 the cut is at
            // t = 1 / 4, a quarter of the way along the edge.
            if (fromIn != toIn && made < MaxPolygon && std::isfinite(df) && std::isfinite(dt))
                Lerp(from, to, df / (df - dt), (*out)[static_cast<std::size_t>(made++)]);
        }
        count = made;
        // The polygon just made becomes the input of the next plane, so after the loop the result
        // is behind in, whichever array that is.
        std::swap(in, out);
    }
    if (count < 3)
        return 0;
    for (int i = 0; i < count; ++i)
        polygon[static_cast<std::size_t>(i)] = Project((*in)[static_cast<std::size_t>(i)]);
    return count;
}

} // namespace Engine::Render::DX9::D3D9
