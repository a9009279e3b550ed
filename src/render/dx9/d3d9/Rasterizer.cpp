/*
 * Turns one draw into shaded pixels in software. Draw checks the request, has setup_ filled from
 * the pipeline state, and sends the vertices down one of two paths: pre-transformed ones straight
 * to Triangle, others through ProcessedTriangles, which adds the vertex stage and clipper.
 * Triangle builds edge functions and attribute planes, then cuts each covered row into runs for
 * Shade or ShadeOnePass. The passes talk through member buffers, so order matters: inverseW_ must
 * be filled before perspective attributes are read, and u_, v_ and texels_ are overwritten by each
 * step that uses them. State set per draw, per triangle and per run lives side by side in the
 * object, so one instance handles one draw at a time.
 */
#include "render/dx9/d3d9/Rasterizer.h"

#include "render/dx9/d3d9/OpaqueSpans.h"
#include "render/dx9/d3d9/Surface.h"
#include "render/dx9/d3d9/VertexFormats.h"

#include <algorithm>
#include <bit>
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
// At this limit a snapped coordinate reaches 2^30 and a difference of two reaches 2^31, so a
// product in the area or edge functions is at most 2^62. Raising the limit or SubpixelBits uses up
// that headroom.
constexpr double PositionLimit = 4194304.0;

// C++ division truncates towards zero, which would round negative coordinates the wrong way.
// FloorDiv(-1, 256) gives -((1 + 255) / 256) = -1, where plain division gives 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { // b > 0
    return -FloorDiv(-a, b);
}

// Element counts indices, not bytes. The copy through memcpy puts no alignment demand on the index
// pointer.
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
        // An odd strip triangle has its first two elements exchanged, which keeps the winding of
        // the whole strip the same for culling: t = 1 gives 2, 1, 3.
        return t % 2 ? std::array<UINT, 3>{t + 1, t, t + 2} : std::array<UINT, 3>{t, t + 1, t + 2};
    case D3DPT_TRIANGLEFAN:
        return {0, t + 1, t + 2};
    default:
        return {3 * t, 3 * t + 1, 3 * t + 2};
    }
}

// A colour channel in 0..255, rounded; NaN reads as 0.
std::uint16_t ToByte(float value) {
    // The comparison is written as value > 0 so that NaN fails it and takes the 0 branch. The
    // upper bound is tested before the conversion, since converting a float too large for int is
    // undefined. 127.5 becomes 128.
    return static_cast<std::uint16_t>(value > 0.0f ? (value < 255.0f ? static_cast<int>(value + 0.5f) : 255)
                                                   : 0);
}

// Looks at x and y only; rhw is checked in Triangle, and there only when the corners differ in it.
bool UsablePosition(const RasterVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= PositionLimit &&
           std::fabs(v.y) <= PositionLimit;
}

} // namespace

const char* Rasterizer::Draw(const PipelineState& state, IDirect3DSurface9& target, IDirect3DSurface9* depth,
                             const DrawInput& input) {
    // Cleared before the first return, so a refused draw does not leave the previous draw's
    // routine behind for LastDrawWasOnePass.
    onePass_ = nullptr;
    if (input.type != D3DPT_TRIANGLELIST && input.type != D3DPT_TRIANGLESTRIP &&
        input.type != D3DPT_TRIANGLEFAN)
        return "points and lines are not rasterised";
    const UINT frequency = state.streams[0].frequency;
    // The mask strips the two flag bits and leaves the instance count. A count of 0 or 1 with the
    // indexed flag is an ordinary draw and goes on.
    if ((frequency & D3DSTREAMSOURCE_INDEXEDDATA) && (frequency & 0x3FFFFFFF) > 1)
        return "instanced draws are not rasterised";
    // Fills setup_, which everything below reads, including the choice of coordinate sets.
    if (const char* problem = DescribePixels(state, target, depth, setup_))
        return problem;
    std::array<int, RasterStages> sets{};
    bool projected = false;
    for (std::size_t s = 0; s < RasterStages; ++s) {
        const StageSetup& stage = setup_.stages[s];
        // With a pixel program a stage gets its coordinate set even when no texture is bound,
        // because the program may read the coordinates themselves. In fixed function a stage
        // without a texture gets -1 and interpolates nothing.
        sets[s] = setup_.program ? stage.coordinateSet : stage.texture ? stage.coordinateSet : -1;
        projected |= stage.projected && stage.texture;
        // Stages interpolate u and v; a projection or a pixel program reads all four components.
        components_[s] = sets[s] < 0 ? 0 : (setup_.program || stage.projected) ? 4 : 2;
    }
    const bool pretransformed = reader_.Prepare(state, sets, input.userVertices, input.userStride);
    if (!pretransformed) {
        // One bit per coordinate set in use, however many stages share it: sets 0, 0 and 2 give
        // the mask 5.
        std::uint32_t setMask = 0;
        for (const int set : sets)
            if (set >= 0 && set < 8)
                setMask |= 1u << set;
        if (const char* problem = vertexStage_.Prepare(state, input.userVertices, input.userStride, setMask))
            return problem;
    }
    // An empty rectangle counts as a successful draw. The test follows the preparation steps, so a
    // state they refuse is still reported.
    if (setup_.left >= setup_.right || setup_.top >= setup_.bottom)
        return nullptr;
    // The one-pass routines take neither a mask nor a fog factor, and ShadeOnePass runs no
    // program, so such draws keep to the general passes. The UI routines are asked first and the
    // opaque ones only if none fits.
    if (allowOnePass_ && !counting_ && !setup_.program && !setup_.fog && !projected) {
        onePass_ = ChooseUiSpan(setup_);
        if (!onePass_)
            onePass_ = ChooseOpaqueSpan(setup_);
    }
    // These two planes do not change within a draw, so they are filled here once and Shade only
    // points to them.
    FillPlanes(setup_.textureFactor, factorPlanes_);
    FillPlanes(0xFFFFFFFFu, whitePlanes_);
    if (setup_.program) {
        pixelMachine_.Begin(*setup_.program, state.pixelConstants.data());
        for (std::size_t s = 0; s < RasterStages; ++s) {
            const StageSetup& stage = setup_.stages[s];
            PixelStage& p = pixelStages_[s];
            // pixelStages_ outlives the draw; without this reset a stage could keep the sampler or
            // depth texture pointer of an earlier one.
            p = PixelStage{};
            p.projected = stage.projected;
            const auto& ts = state.stageStates[s];
            // Texture stage states are stored as 32-bit integers, and these hold the bits of a
            // float, so they are reinterpreted, not converted. The four matrix states have
            // consecutive numbers.
            for (std::size_t k = 0; k < 4; ++k)
                p.bump[k] = std::bit_cast<float>(ts[D3DTSS_BUMPENVMAT00 + k]);
            p.bumpScale = std::bit_cast<float>(ts[D3DTSS_BUMPENVLSCALE]);
            p.bumpOffset = std::bit_cast<float>(ts[D3DTSS_BUMPENVLOFFSET]);
            if (!stage.texture)
                continue;
            if (stage.depthTexture) {
                p.depthTexture = stage.texture;
                // Depth textures bypass TextureSampler. The magnification filter alone decides
                // here, and filters numbered above linear, such as anisotropic, count as linear
                // too.
                p.linear = (*stage.samplerStates)[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR;
            } else
                p.sampler = &samplers_[s];
        }
    }

    if (!pretransformed) {
        clipper_.Setup(state.viewport, sets);
        ProcessedTriangles(input);
        return nullptr;
    }
    auto vertex = [&](UINT element) {
        if (!input.indices)
            return static_cast<std::uint32_t>(input.firstVertex + element);
        // Summed in 64 bits because baseVertex may be negative: base -10 with index 12 names
        // vertex 2.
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

// Runs the vertex stage over the whole draw first, then clips triangle by triangle from its
// output. For indexed draws elementSlot_ maps each element to its place in that output: indices 5,
// 7, 5 process two vertices and give slots 0, 1, 0.
void Rasterizer::ProcessedTriangles(const DrawInput& input) {
    const UINT elements = VerticesForPrimitives(input.type, input.primitiveCount);
    const ClipVertex* processed = nullptr;
    if (!input.indices) {
        vertexStage_.ProcessRange(input.firstVertex, elements);
        processed = vertexStage_.Output().data();
    } else {
        // Each vertex the indices name is processed once, in the order first named.
        if (stamp_.size() < input.vertexCount) {
            // The tables only grow. New entries get stamp 0, which no draw uses as its generation,
            // so they read as not yet numbered.
            stamp_.resize(input.vertexCount, 0);
            slot_.resize(input.vertexCount, 0);
        }
        // A new generation makes all old stamps stale without clearing them. When the counter
        // wraps to 0, old stamps could match again, so they are wiped and counting restarts at 1.
        if (++generation_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0u);
            generation_ = 1;
        }
        numbers_.clear();
        elementSlot_.resize(elements);
        for (UINT e = 0; e < elements; ++e) {
            const std::uint32_t index = ReadIndex(input.indices, input.wideIndices, e);
            // Unsigned subtraction lets one comparison catch both ends of the range: with minIndex
            // 100, index 98 wraps to 4294967294 and fails the test below.
            const std::uint32_t local = index - input.minIndex; // the draw's checks keep it in range
            if (local >= input.vertexCount) {
                elementSlot_[e] = 0;
                continue;
            }
            if (stamp_[local] != generation_) {
                stamp_[local] = generation_;
                slot_[local] = static_cast<std::uint32_t>(numbers_.size());
                // baseVertex is added only here; stamps and slots work on the index relative to
                // minIndex, which keeps the tables as small as the draw's range.
                numbers_.push_back(static_cast<std::uint32_t>(std::int64_t{input.baseVertex} + index));
            }
            elementSlot_[e] = slot_[local];
        }
        if (numbers_.empty())
            return;
        vertexStage_.Process(numbers_.data(), numbers_.size());
        processed = vertexStage_.Output().data();
    }
    auto at = [&](UINT element) -> const ClipVertex& {
        return processed[input.indices ? elementSlot_[element] : element];
    };
    std::array<RasterVertex, Clipper::MaxPolygon> polygon;
    for (UINT t = 0; t < input.primitiveCount; ++t) {
        const std::array<UINT, 3> e = TriangleElements(input.type, t);
        const int count = clipper_.Clip(at(e[0]), at(e[1]), at(e[2]), polygon);
        // The clipped polygon is drawn as a fan round corner 0: five corners give 0 1 2, 0 2 3 and
        // 0 3 4. A count below three draws nothing.
        for (int k = 1; k + 1 < count; ++k)
            Triangle(polygon[0], polygon[static_cast<std::size_t>(k)], polygon[static_cast<std::size_t>(k + 1)],
                     polygon[0]);
    }
}

// Sets up everything the run passes read for one triangle, then walks its rows. The flat vertex
// supplies only the constant colours and fog, and being a separate reference it is unaffected by
// the corner swap below.
void Rasterizer::Triangle(const RasterVertex& first, const RasterVertex& second, const RasterVertex& third,
                          const RasterVertex& flat) {
    const RasterVertex* v[3] = {&first, &second, &third};
    std::int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        if (!UsablePosition(*v[i]))
            return;
        // 10.3 becomes 2637 subpixels, that is 10.30078. Coverage and attribute planes both use
        // the snapped position, so they agree with each other.
        x[i] = std::llround(double{v[i]->x} * Subpixels);
        y[i] = std::llround(double{v[i]->y} * Subpixels);
    }
    // Twice the signed area. With y pointing down a clockwise triangle is positive: (0,0), (10,0),
    // (0,10) gives +100 in pixel units.
    std::int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0 || (setup_.cull == D3DCULL_CCW && area < 0) || (setup_.cull == D3DCULL_CW && area > 0))
        return;
    // The edge functions need positive area to be positive inside. Corners and snapped positions
    // are swapped together so that each attribute stays with its position.
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        area = -area;
    }
    // Equal rhw values cancel out of the interpolation, so plain linear stepping gives the same
    // result and the check below is not needed. NaN compares unequal, which sets perspective_ and
    // gets the triangle dropped there.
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
        // The values are integers, so subtracting 1 changes the outcome only for a centre exactly
        // on the edge: its 0 becomes -1 and falls outside. Two triangles sharing an edge therefore
        // do not both draw such a centre.
        edges[e] = {a, b, -a * x[i] - b * y[i] - (topLeft ? 0 : 1)};
    }

    // Attribute planes from the snapped positions.
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
        px[i] = static_cast<double>(x[i]) / Subpixels;
        py[i] = static_cast<double>(y[i]) / Subpixels;
    }
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    // Solves for the plane through three corner values. Values 0, 1, 0 at (0,0), (10,0), (0,10)
    // give det 100, dx 0.1, dy 0 and base 0.
    auto plane = [&](double a0, double a1, double a2) {
        Gradient g;
        g.dx = ((a1 - a0) * (py[2] - py[0]) - (a2 - a0) * (py[1] - py[0])) / det;
        g.dy = ((a2 - a0) * (px[1] - px[0]) - (a1 - a0) * (px[2] - px[0])) / det;
        g.base = a0 - g.dx * px[0] - g.dy * py[0];
        return g;
    };
    // Attributes over w when the reciprocal w changes across the triangle.
    auto weighted = [&](auto read) {
        // Attribute times rhw is linear on screen; the run passes divide the interpolated rhw back
        // out. Between u = 0 at rhw 1 and u = 1 at rhw 0.5 the midpoint holds 0.25 over 0.75, so u
        // is 1/3 there, not 1/2.
        double a[3];
        for (int i = 0; i < 3; ++i)
            a[i] = double{read(*v[i])} * (perspective_ ? v[i]->rhw : 1.0);
        return plane(a[0], a[1], a[2]);
    };
    // Depth is linear on screen as it stands, so it is not weighted by rhw.
    depth_ = plane(v[0]->z, v[1]->z, v[2]->z);
    // The bias goes into the base and so shifts the whole plane evenly. Slopes 0.01 and -0.03 with
    // a slope scale of 2 add 0.06.
    if (setup_.depthBias != 0.0f || setup_.slopeScaleDepthBias != 0.0f)
        depth_.base += setup_.depthBias +
                       setup_.slopeScaleDepthBias * std::max(std::fabs(depth_.dx), std::fabs(depth_.dy));
    if (perspective_)
        reciprocalW_ = plane(v[0]->rhw, v[1]->rhw, v[2]->rhw);
    if (setup_.fog) {
        constantFog_ = setup_.flatShading || (first.fog == second.fog && second.fog == third.fog);
        flatFog_ = flat.fog;
        if (!constantFog_)
            fog_ = weighted([](const RasterVertex& r) { return r.fog; });
    }

    // Flat shading takes the colours of the triangle's leading vertex.
    constantDiffuse_ =
        setup_.flatShading || (first.diffuse == second.diffuse && second.diffuse == third.diffuse);
    auto constant = [](const std::array<float, 4>& colour, Planes& out) {
        for (std::size_t c = 0; c < 4; ++c)
            out[c].fill(ToByte(colour[c]));
    };
    // A constant colour is written across the full planes once per triangle, and the run passes
    // then skip Colour. The packed copy is needed only by ShadeOnePass.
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

    // The centroid stands for the whole triangle: each sampler is prepared once here, not per
    // pixel.
    const double cx = (px[0] + px[1] + px[2]) / 3.0;
    const double cy = (py[0] + py[1] + py[2]) / 3.0;
    for (std::size_t s = 0; s < RasterStages; ++s) {
        const StageSetup& stage = setup_.stages[s];
        if (static_cast<int>(s) >= setup_.stageCount)
            continue;
        if (components_[s] == 0) {
            // A program's dependent read (texreg2gb, texbem) samples level 0 at coordinates it computes.
            if (setup_.program && stage.texture && !stage.depthTexture)
                samplers_[s].Prepare(*stage.texture, *stage.samplerStates, 0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        auto& uv = coordinates_[s];
        for (std::size_t c = 0; c < static_cast<std::size_t>(components_[s]); ++c)
            uv[c] = weighted([s, c](const RasterVertex& r) { return r.texture[s][c]; });
        // Coordinates are still needed for a depth texture, but it has no TextureSampler to
        // prepare.
        if (!stage.texture || stage.depthTexture)
            continue;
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
            // Quotient rule for u = (u/w) / (1/w). With a slope of 0.5, value 2, dqdx 0.1 and q
            // 0.5 the rate is (0.5 - 0.2) / 0.5 = 0.6. Without perspective it reduces to the
            // gradient itself.
            rate[k][0] = (g.dx - value * dqdx) / q;
            rate[k][1] = (g.dy - value * dqdy) / q;
        }
        // The order is du/dx, dv/dx, du/dy, dv/dy, while rate is indexed by coordinate first.
        samplers_[s].Prepare(*stage.texture, *stage.samplerStates, static_cast<float>(rate[0][0]),
                             static_cast<float>(rate[1][0]), static_cast<float>(rate[0][1]),
                             static_cast<float>(rate[1][1]));
    }

    // Rows and runs of covered pixels.
    const std::int64_t minY = std::min({y[0], y[1], y[2]});
    const std::int64_t maxY = std::max({y[0], y[1], y[2]});
    // Pixel centres lie on whole coordinates, so a triangle from y = 2.5 to 5.0 covers rows 3 to 5
    // at most, further limited by the setup rectangle.
    const int top = static_cast<int>(std::max<std::int64_t>(setup_.top, CeilDiv(minY, Subpixels)));
    const int bottom = static_cast<int>(std::min<std::int64_t>(setup_.bottom - 1, FloorDiv(maxY, Subpixels)));
    for (int row = top; row <= bottom; ++row) {
        std::int64_t low = setup_.left;
        std::int64_t high = setup_.right - 1;
        const std::int64_t sampleY = std::int64_t{row} * Subpixels;
        for (const Edge& edge : edges) {
            // The edge function at x = 0 on this row. Solving for x bounds the run: a = 512 and
            // rest = -300000 give ceil(300000 / 131072), so low is at least 3. A horizontal edge
            // cannot bound x; it keeps or empties the row.
            const std::int64_t rest = edge.b * sampleY + edge.c;
            if (edge.a > 0)
                low = std::max(low, CeilDiv(-rest, edge.a * Subpixels));
            else if (edge.a < 0)
                high = std::min(high, FloorDiv(rest, -edge.a * Subpixels));
            else if (rest < 0)
                high = low - 1;
        }
        // The work buffers hold SpanPixels entries, so a longer row is shaded in pieces.
        for (std::int64_t from = low; from <= high; from += SpanPixels) {
            const int n = static_cast<int>(std::min<std::int64_t>(SpanPixels, high - from + 1));
            onePass_ ? ShadeOnePass(row, static_cast<int>(from), n) : Shade(row, static_cast<int>(from), n);
        }
    }
}

void Rasterizer::Evaluate(const Gradient& g, int y, int x, int n, float* out) const {
    // The start is computed in double and narrowed last, so large terms that cancel do not cost
    // precision. Each pixel then multiplies the step instead of adding it up, which keeps rounding
    // errors from building along the run.
    const auto start = static_cast<float>(g.base + g.dy * y + g.dx * x);
    const auto step = static_cast<float>(g.dx);
    for (int i = 0; i < n; ++i)
        out[i] = start + step * static_cast<float>(i);
}

// Uses u_ as scratch, so it has to run before SampleStage puts coordinates there.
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
    // With an alpha test or a killing program the fate of a pixel is known only after shading.
    // Testing depth early would let discarded pixels write their depth.
    const bool late = setup_.alphaTest || (setup_.program && setup_.program->kills);
    const bool early = setup_.depth && !late;
    if (early && !DepthTest(setup_, x, y, z_, n, mask_, setup_.depthWrite))
        return;
    if (setup_.writeMask == 0 && !setup_.depth && !counting_)
        return;
    // Despite its name inverseW_ ends up holding w: an interpolated rhw of 0.25 becomes 4.
    // Colours, coordinates and fog below multiply by it.
    if (perspective_) {
        Evaluate(reciprocalW_, y, x, n, inverseW_);
        for (int i = 0; i < n; ++i)
            inverseW_[i] = 1.0f / inverseW_[i];
    }

    if (!constantDiffuse_)
        Colour(diffuse_, y, x, n, diffusePlanes_);
    if (setup_.readsSpecular && !constantSpecular_)
        Colour(specular_, y, x, n, specularPlanes_);
    const Planes* colour = nullptr;
    if (setup_.program) {
        // Stage s's coordinates are set s's, as ps.1.x reads them.
        for (std::size_t s = 0; s < RasterStages; ++s) {
            if (components_[s] == 0) {
                // Clears the flag left by an earlier draw that used this stage.
                steppedCoordinates_[s].stepped = false;
                continue;
            }
            Coordinates(s, 4, y, x, n);
            // Without perspective the coordinates step evenly along the run.
            RunCoordinates& run = steppedCoordinates_[s];
            run.stepped = !perspective_;
            if (run.stepped) {
                const Gradient& gu = coordinates_[s][0];
                const Gradient& gv = coordinates_[s][1];
                run.u = gu.base + gu.dy * y + gu.dx * x;
                run.du = gu.dx;
                run.v = gv.base + gv.dy * y + gv.dx * x;
                run.dv = gv.dx;
            }
        }
        PixelInputs inputs;
        inputs.runs = steppedCoordinates_.data();
        inputs.diffuse = &diffusePlanes_;
        inputs.specular = setup_.readsSpecular ? &specularPlanes_ : nullptr;
        inputs.coordinates = runCoordinates_.data();
        pixelMachine_.Run(*setup_.program, inputs, pixelStages_, n, programOut_);
        if (pixelMachine_.AnyKilled())
            for (int i = 0; i < n; ++i)
                mask_[i] = mask_[i] && !pixelMachine_.Killed()[i];
        colour = &programOut_;
    } else {
        StageInputs inputs;
        inputs.factor = &factorPlanes_;
        inputs.diffuse = &diffusePlanes_;
        inputs.specular = &specularPlanes_;
        for (std::size_t s = 0; s < RasterStages; ++s) {
            const StageSetup& stage = setup_.stages[s];
            if (static_cast<int>(s) >= setup_.stageCount || !stage.samples)
                continue;
            if (!stage.texture) {
                // White reads as 1 in every channel, so modulating by the missing texture leaves
                // the other argument as it was.
                inputs.textures[s] = &whitePlanes_;
                continue;
            }
            SampleStage(s, y, x, n);
            // texels_ is shared by the stages, so it must be unpacked before the next stage
            // samples.
            UnpackArgb(texels_, n, texturePlanes_[s]);
            inputs.textures[s] = &texturePlanes_[s];
        }
        colour = CombineStages(setup_, inputs, n, work_[0], work_[1]);
    }
    // Fog leaves alpha unchanged, so the alpha test below sees the same value with or without it.
    if (setup_.fog) {
        ApplyFog(*colour, y, x, n);
        colour = &fogged_;
    }
    if (setup_.alphaTest)
        AlphaTest(setup_, (*colour)[Alpha], n, mask_);
    if (late && setup_.depth && !DepthTest(setup_, x, y, z_, n, mask_, setup_.depthWrite))
        return;
    // Counted after the last test. It looks for entries equal to 1, so the mask must hold exactly
    // 0 or 1.
    if (counting_)
        samplesPassed_ += static_cast<std::uint64_t>(std::count(mask_, mask_ + n, std::uint8_t{1}));
    if (setup_.writeMask != 0)
        WritePixels(setup_, x, y, *colour, n, mask_);
}

void Rasterizer::Coordinates(std::size_t s, int count, int y, int x, int n) {
    for (int c = 0; c < count && c < components_[s]; ++c) {
        float* out = runCoordinates_[s][static_cast<std::size_t>(c)].data();
        Evaluate(coordinates_[s][static_cast<std::size_t>(c)], y, x, n, out);
        if (perspective_)
            for (int i = 0; i < n; ++i)
                out[i] *= inverseW_[i];
    }
}

void Rasterizer::ApplyFog(const Planes& colour, int y, int x, int n) {
    float factor[SpanPixels];
    if (constantFog_)
        std::fill(factor, factor + n, flatFog_);
    else {
        Evaluate(fog_, y, x, n, factor);
        if (perspective_)
            for (int i = 0; i < n; ++i)
                factor[i] *= inverseW_[i];
    }
    const std::uint32_t fogColour = setup_.fogColour;
    const std::uint32_t fogChannel[3] = {(fogColour >> 16) & 0xFF, (fogColour >> 8) & 0xFF, fogColour & 0xFF};
    for (int i = 0; i < n; ++i) {
        // The two weights add up to 255: a factor of 0.25 gives 64 for the colour and 191 for the
        // fog. Clamping keeps 255 - f from going below zero.
        const std::uint32_t f = ToByte(std::clamp(factor[i], 0.0f, 1.0f) * 255.0f);
        const auto k = static_cast<std::size_t>(i);
        for (std::size_t c = 0; c < 3; ++c)
            fogged_[c][k] = static_cast<std::uint16_t>(Mul255(colour[c][k], f) + Mul255(fogChannel[c], 255 - f));
    }
    std::copy_n(colour[Alpha].begin(), n, fogged_[Alpha].begin());
}

void Rasterizer::SampleStage(std::size_t s, int y, int x, int n) {
    const StageSetup& stage = setup_.stages[s];
    if (stage.projected) {
        Coordinates(s, 4, y, x, n);
        const float* q = runCoordinates_[s][static_cast<std::size_t>(stage.projectComponent)].data();
        for (int i = 0; i < n; ++i) {
            // A zero divisor sends the lookup to coordinate (0, 0) instead of producing infinities
            // or NaN.
            const float r = q[i] != 0.0f ? 1.0f / q[i] : 0.0f;
            u_[i] = runCoordinates_[s][0][static_cast<std::size_t>(i)] * r;
            v_[i] = runCoordinates_[s][1][static_cast<std::size_t>(i)] * r;
        }
        samplers_[s].Sample(u_, v_, n, texels_);
        return;
    }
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
    // When the colour is constant, diffuseArgb_ already holds it from Triangle.
    if (!constantDiffuse_) {
        Colour(diffuse_, y, x, n, diffusePlanes_);
        for (int i = 0; i < n; ++i)
            diffuseArgb_[i] = PackPlanes(diffusePlanes_, i);
    }
    SampleStage(0, y, x, n);
    onePass_(setup_, x, y, texels_, diffuseArgb_, n);
}

} // namespace Engine::Render::DX9::D3D9
