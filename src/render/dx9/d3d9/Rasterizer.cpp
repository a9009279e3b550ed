#include "render/dx9/d3d9/Rasterizer.h"

#include "render/dx9/d3d9/OpaqueSpans.h"
#include "render/dx9/d3d9/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace Engine::Render::DX9::D3D9 {
namespace {

// Positions are snapped to 1/256 pixel; vertices farther out than this many pixels leave their
// triangle undrawn (the edge functions stay inside 64-bit integers).
constexpr int SubpixelBits = 8;
constexpr std::int64_t Subpixels = std::int64_t{1} << SubpixelBits;
constexpr double PositionLimit = 4194304.0;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { // b > 0
    return -FloorDiv(-a, b);
}

std::uint32_t ReadIndex(const void* indices, bool wide, UINT element) {
    const auto* bytes = static_cast<const std::uint8_t*>(indices);
    if (wide) {
        std::uint32_t index;
        std::memcpy(&index, bytes + std::size_t{element} * 4, 4);
        return index;
    }
    std::uint16_t index;
    std::memcpy(&index, bytes + std::size_t{element} * 2, 2);
    return index;
}

// The three elements of triangle t of the primitive list, in the winding the platform gives them.
std::array<UINT, 3> TriangleElements(D3DPRIMITIVETYPE type, UINT t) {
    switch (type) {
    case D3DPT_TRIANGLESTRIP:
        return t % 2 ? std::array<UINT, 3>{t + 1, t, t + 2} : std::array<UINT, 3>{t, t + 1, t + 2};
    case D3DPT_TRIANGLEFAN:
        return {0, t + 1, t + 2};
    default:
        return {3 * t, 3 * t + 1, 3 * t + 2};
    }
}

// A colour channel in 0..255, rounded; NaN reads as 0.
std::uint16_t ToByte(float value) {
    return static_cast<std::uint16_t>(value > 0.0f ? (value < 255.0f ? static_cast<int>(value + 0.5f) : 255)
                                                   : 0);
}

bool UsablePosition(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= PositionLimit &&
           std::fabs(v.y) <= PositionLimit;
}

} // namespace

const char* Rasterizer::Draw(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                             const DrawInput& input) {
    onePass_ = nullptr;
    if (state.pixelShader)
        return "a pixel program is bound";
    if (input.type != D3DPT_TRIANGLELIST && input.type != D3DPT_TRIANGLESTRIP &&
        input.type != D3DPT_TRIANGLEFAN)
        return "points and lines are not rasterised";
    const UINT frequency = state.streams[0].frequency;
    if ((frequency & D3DSTREAMSOURCE_INDEXEDDATA) && (frequency & 0x3FFFFFFF) > 1)
        return "instanced draws are not rasterised";
    if (const char* problem = DescribePixels(state, target, depth, setup_))
        return problem;
    std::array<int, RasterStages> sets{};
    for (std::size_t s = 0; s < RasterStages; ++s)
        sets[s] = setup_.stages[s].texture ? setup_.stages[s].coordinateSet : -1;
    if (!reader_.Prepare(state, sets, input.userVertices, input.userStride))
        return "the vertices are not pre-transformed";
    if (setup_.left >= setup_.right || setup_.top >= setup_.bottom)
        return nullptr;
    if (allowOnePass_) {
        onePass_ = ChooseUiSpan(setup_);
        if (!onePass_)
            onePass_ = ChooseOpaqueSpan(setup_);
    }
    FillPlanes(setup_.textureFactor, factorPlanes_);
    FillPlanes(0xFFFFFFFFu, whitePlanes_);

    auto vertex = [&](UINT element) {
        if (!input.indices)
            return static_cast<std::uint32_t>(input.firstVertex + element);
        const std::int64_t v =
            std::int64_t{input.baseVertex} + ReadIndex(input.indices, input.wideIndices, element);
        return static_cast<std::uint32_t>(v);
    };
    RasterVertex corners[3];
    for (UINT t = 0; t < input.primitiveCount; ++t) {
        const std::array<UINT, 3> elements = TriangleElements(input.type, t);
        for (std::size_t k = 0; k < 3; ++k)
            reader_.Read(vertex(elements[k]), corners[k]);
        // The leading vertex: the first of a list's triangle, vertex t of a strip, vertex t + 1 of a fan.
        const RasterVertex& flat = input.type == D3DPT_TRIANGLESTRIP && t % 2 ? corners[1]
                                   : input.type == D3DPT_TRIANGLEFAN          ? corners[1]
                                                                              : corners[0];
        Triangle(corners[0], corners[1], corners[2], flat);
    }
    return nullptr;
}

void Rasterizer::Triangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                          const RasterVertex& flat) {
    const RasterVertex* v[3] = {&first, &second, &third};
    std::int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        if (!UsablePosition(*v[i]))
            return;
        x[i] = std::llround(double{v[i]->x} * Subpixels);
        y[i] = std::llround(double{v[i]->y} * Subpixels);
    }
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || (setup_.cull == D3DCULL_CCW && area < 0) || (setup_.cull == D3DCULL_CW && area > 0))
        return;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        area = -area;
    }
    perspective_ = !(first.rhw == second.rhw && second.rhw == third.rhw);
    if (perspective_)
        for (const RasterVertex* corner : v)
            if (!(corner->rhw > 0.0f) || !std::isfinite(corner->rhw))
                return;

    // Edge functions e = a * px + b * py + c in subpixels, positive inside; a pixel centre on an edge
    // belongs to the triangle only on a top or a left edge.
    struct Edge {
        std::int64_t a, b, c;
    } edges[3];
    for (int e = 0; e < 3; ++e) {
        const int i = e;
        const int j = (e + 1) % 3;
        const std::int64_t a = y[i] - y[j];
        const std::int64_t b = x[j] - x[i];
        const bool topLeft = a > 0 || (a == 0 && b > 0);
        edges[e] = {a, b, -a * x[i] - b * y[i] - (topLeft ? 0 : 1)};
    }

    // Attribute planes from the snapped positions.
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<double>(x[i]) / Subpixels;
        py[i] = static_cast<double>(y[i]) / Subpixels;
    }
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    auto plane = [&](double a0, double a1, double a2) {
        Gradient g;
        g.dx = ((a1 - a0) * (py[2] - py[0]) - (a2 - a0) * (py[1] - py[0])) / det;
        g.dy = ((a2 - a0) * (px[1] - px[0]) - (a1 - a0) * (px[2] - px[0])) / det;
        g.base = a0 - g.dx * px[0] - g.dy * py[0];
        return g;
    };
    // Attributes over w when the reciprocal w changes across the triangle.
    auto weighted = [&](auto read) {
        double a[3];
        for (int i = 0; i < 3; ++i)
            a[i] = double{read(*v[i])} * (perspective_ ? v[i]->rhw : 1.0);
        return plane(a[0], a[1], a[2]);
    };
    depth_ = plane(v[0]->z, v[1]->z, v[2]->z);
    if (perspective_)
        reciprocalW_ = plane(v[0]->rhw, v[1]->rhw, v[2]->rhw);

    // Flat shading takes the colours of the triangle's leading vertex.
    constantDiffuse_ =
        setup_.flatShading || (first.diffuse == second.diffuse && second.diffuse == third.diffuse);
    auto constant = [](const std::array<float, 4>& colour, Planes& out) {
        for (std::size_t c = 0; c < 4; ++c)
            out[c].fill(ToByte(colour[c]));
    };
    if (constantDiffuse_) {
        constant(flat.diffuse, diffusePlanes_);
        if (onePass_)
            std::fill(std::begin(diffuseArgb_), std::end(diffuseArgb_), PackPlanes(diffusePlanes_, 0));
    } else
        for (std::size_t c = 0; c < 4; ++c)
            diffuse_[c] = weighted([c](const RasterVertex& r) { return r.diffuse[c]; });
    constantSpecular_ =
        setup_.flatShading || (first.specular == second.specular && second.specular == third.specular);
    if (setup_.readsSpecular) {
        if (constantSpecular_)
            constant(flat.specular, specularPlanes_);
        else
            for (std::size_t c = 0; c < 4; ++c)
                specular_[c] = weighted([c](const RasterVertex& r) { return r.specular[c]; });
    }

    const double cx = (px[0] + px[1] + px[2]) / 3.0;
    const double cy = (py[0] + py[1] + py[2]) / 3.0;
    for (std::size_t s = 0; s < RasterStages; ++s) {
        const StageSetup& stage = setup_.stages[s];
        if (static_cast<int>(s) >= setup_.stageCount || !stage.texture)
            continue;
        auto& uv = coordinates_[s];
        uv[0] = weighted([s](const RasterVertex& r) { return r.texture[s][0]; });
        uv[1] = weighted([s](const RasterVertex& r) { return r.texture[s][1]; });
        // The rate of change of the coordinates at the triangle's centre chooses level and filter.
        double q = 1.0, dqdx = 0.0, dqdy = 0.0;
        if (perspective_) {
            q = reciprocalW_.base + reciprocalW_.dx * cx + reciprocalW_.dy * cy;
            dqdx = reciprocalW_.dx;
            dqdy = reciprocalW_.dy;
        }
        double rate[2][2];
        for (int k = 0; k < 2; ++k) {
            const Gradient& g = uv[static_cast<std::size_t>(k)];
            const double value = (g.base + g.dx * cx + g.dy * cy) / q;
            rate[k][0] = (g.dx - value * dqdx) / q;
            rate[k][1] = (g.dy - value * dqdy) / q;
        }
        samplers_[s].Prepare(*stage.texture, *stage.samplerStates, static_cast<float>(rate[0][0]),
                             static_cast<float>(rate[1][0]), static_cast<float>(rate[0][1]),
                             static_cast<float>(rate[1][1]));
    }

    // Rows and runs of covered pixels.
    const std::int64_t minY = std::min({y[0], y[1], y[2]});
    const std::int64_t maxY = std::max({y[0], y[1], y[2]});
    const int top = static_cast<int>(std::max<std::int64_t>(setup_.top, CeilDiv(minY, Subpixels)));
    const int bottom = static_cast<int>(std::min<std::int64_t>(setup_.bottom - 1, FloorDiv(maxY, Subpixels)));
    for (int row = top; row <= bottom; ++row) {
        std::int64_t low = setup_.left;
        std::int64_t high = setup_.right - 1;
        const std::int64_t sampleY = std::int64_t{row} * Subpixels;
        for (const Edge& edge : edges) {
            const std::int64_t rest = edge.b * sampleY + edge.c;
            if (edge.a > 0)
                low = std::max(low, CeilDiv(-rest, edge.a * Subpixels));
            else if (edge.a < 0)
                high = std::min(high, FloorDiv(rest, -edge.a * Subpixels));
            else if (rest < 0)
                high = low - 1;
        }
        for (std::int64_t from = low; from <= high; from += SpanPixels) {
            const int n = static_cast<int>(std::min<std::int64_t>(SpanPixels, high - from + 1));
            onePass_ ? ShadeOnePass(row, static_cast<int>(from), n) : Shade(row, static_cast<int>(from), n);
        }
    }
}

void Rasterizer::Evaluate(const Gradient& g, int y, int x, int n, float* out) const {
    const auto start = static_cast<float>(g.base + g.dy * y + g.dx * x);
    const auto step = static_cast<float>(g.dx);
    for (int i = 0; i < n; ++i)
        out[i] = start + step * static_cast<float>(i);
}

void Rasterizer::Colour(const std::array<Gradient, 4>& g, int y, int x, int n, Planes& out) {
    for (std::size_t c = 0; c < 4; ++c) {
        Evaluate(g[c], y, x, n, u_);
        for (int i = 0; i < n; ++i) {
            out[c][static_cast<std::size_t>(i)] = ToByte(perspective_ ? u_[i] * inverseW_[i] : u_[i]);
        }
    }
}

void Rasterizer::Shade(int y, int x, int n) {
    std::fill(mask_, mask_ + n, std::uint8_t{1});
    // Only the depth test reads the depths.
    if (setup_.depth)
        Evaluate(depth_, y, x, n, z_);
    const bool early = setup_.depth && !setup_.alphaTest;
    if (early && !DepthTest(setup_, x, y, z_, n, mask_, setup_.depthWrite))
        return;
    if (setup_.writeMask == 0 && !setup_.depth)
        return;
    if (perspective_) {
        Evaluate(reciprocalW_, y, x, n, inverseW_);
        for (int i = 0; i < n; ++i)
            inverseW_[i] = 1.0f / inverseW_[i];
    }

    StageInputs inputs;
    inputs.factor = &factorPlanes_;
    if (!constantDiffuse_)
        Colour(diffuse_, y, x, n, diffusePlanes_);
    inputs.diffuse = &diffusePlanes_;
    if (setup_.readsSpecular && !constantSpecular_)
        Colour(specular_, y, x, n, specularPlanes_);
    inputs.specular = &specularPlanes_;
    for (std::size_t s = 0; s < RasterStages; ++s) {
        const StageSetup& stage = setup_.stages[s];
        if (static_cast<int>(s) >= setup_.stageCount || !stage.samples)
            continue;
        if (!stage.texture) {
            inputs.textures[s] = &whitePlanes_;
            continue;
        }
        SampleStage(s, y, x, n);
        UnpackArgb(texels_, n, texturePlanes_[s]);
        inputs.textures[s] = &texturePlanes_[s];
    }
    const Planes* colour = CombineStages(setup_, inputs, n, work_[0], work_[1]);
    if (setup_.alphaTest) {
        AlphaTest(setup_, (*colour)[Alpha], n, mask_);
        if (setup_.depth && !DepthTest(setup_, x, y, z_, n, mask_, setup_.depthWrite))
            return;
    }
    if (setup_.writeMask != 0)
        WritePixels(setup_, x, y, *colour, n, mask_);
}

void Rasterizer::SampleStage(std::size_t s, int y, int x, int n) {
    const Gradient& gu = coordinates_[s][0];
    const Gradient& gv = coordinates_[s][1];
    // Without perspective the coordinates step evenly along the run.
    if (!perspective_ && samplers_[s].SampleRun(gu.base + gu.dy * y + gu.dx * x, gu.dx,
                                                gv.base + gv.dy * y + gv.dx * x, gv.dx, n, texels_))
        return;
    Evaluate(gu, y, x, n, u_);
    Evaluate(gv, y, x, n, v_);
    if (perspective_)
        for (int i = 0; i < n; ++i) {
            u_[i] *= inverseW_[i];
            v_[i] *= inverseW_[i];
        }
    samplers_[s].Sample(u_, v_, n, texels_);
}

// Shade for the draws that ChooseUiSpan or ChooseOpaqueSpan give a run: no depth, no mask, one textured
// stage.
void Rasterizer::ShadeOnePass(int y, int x, int n) {
    if (perspective_) {
        Evaluate(reciprocalW_, y, x, n, inverseW_);
        for (int i = 0; i < n; ++i)
            inverseW_[i] = 1.0f / inverseW_[i];
    }
    if (!constantDiffuse_) {
        Colour(diffuse_, y, x, n, diffusePlanes_);
        for (int i = 0; i < n; ++i)
            diffuseArgb_[i] = PackPlanes(diffusePlanes_, i);
    }
    SampleStage(0, y, x, n);
    onePass_(setup_, x, y, texels_, diffuseArgb_, n);
}

} // namespace Engine::Render::DX9::D3D9
