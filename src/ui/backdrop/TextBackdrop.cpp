/*
 * Draws a dark rounded box behind text and works out the text size factor from the settings.
 * DrawOverBackdrop lets a builder draw into a scratch frame first, because the box needs the
 * text's bounds but has to enter the real frame before the text. It then measures the scratch
 * quads, adds the box as nine slices of a generated disc texture, and appends the scratch
 * contents. The scratch frames and the nesting depth are static and shared by all calls.
 */
#include "ui/backdrop/TextBackdrop.h"

#include "core/config/Settings.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <mutex>

namespace Engine::UI {
namespace {

struct alignas(32) DiscTexels {
    std::uint32_t words[RoundedBoxSide * RoundedBoxSide];
};


void FillDisc(DiscTexels& texels) {
    constexpr float centre = RoundedBoxSide / 2.0f;
    for (std::uint32_t y = 0; y < RoundedBoxSide; ++y)
        for (std::uint32_t x = 0; x < RoundedBoxSide; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - centre;
            const float dy = static_cast<float>(y) + 0.5f - centre;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // The edge is softened over one pixel: alpha is 255 up to a distance of 31.5 and 0
            // from 32.5 on, with 128 at exactly 32.
            const auto alpha =
                static_cast<std::uint32_t>(std::lround(255.0f * std::clamp(32.5f - distance, 0.0f, 1.0f)));
            // The RGB is white everywhere, even where alpha is 0, so filtering at the rim does not
            // bring in a dark colour.
            texels.words[y * RoundedBoxSide + x] = alpha << 24 | 0xFFFFFFu;
        }
}

// A corner offset: half the extent at most, pointing from the first edge towards the second.
float CornerOffset(float first, float second, float radius) {
    // Limiting to half the extent keeps the two corners from overlapping: edges 100 and 110 with
    // radius 8 give 5, and the middle slice has no width. Reversed edges give -5.
    const float o = std::min(std::fabs(second - first) / 2.0f, radius);
    return second >= first ? o : -o;
}

// Scratch frames of DrawOverBackdrop, one per nesting level, reused so that a frame's backdrops do not
// allocate once their lists have grown.
std::deque<Render::UIFrame>& ScratchFrames() {
    static std::deque<Render::UIFrame> frames; // growing keeps the outer levels' frames in place
    return frames;
}

struct QuadBounds {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    float tallest = 0.0f;
    std::uint32_t alpha = 0;
};

// The bounds in pixels of the quads whose first vertex is not transparent (trailing incomplete groups
// ignored), their tallest quad and largest alpha; alpha 0 when there is none.
QuadBounds VisibleBounds(const Render::UIFrame& scratch) {
    QuadBounds bounds;
    const float w = static_cast<float>(scratch.width);
    const float h = static_cast<float>(scratch.height);
    bool any = false;
    // Six vertices make one quad, two triangles without indices.
    for (std::size_t q = 0; q + 6 <= scratch.vertices.size(); q += 6) {
        const std::uint32_t alpha = scratch.vertices[q].colour >> 24;
        if (alpha == 0)
            continue;
        // Vertex positions are fractions of the frame, so they are scaled to pixels before
        // measuring.
        float top = scratch.vertices[q].y * h;
        float bottom = top;
        for (std::size_t i = q; i < q + 6; ++i) {
            const float x = scratch.vertices[i].x * w;
            const float y = scratch.vertices[i].y * h;
            // The first visible vertex sets the bounds; starting from the zeros would stretch the
            // box to the frame's corner.
            if (!any) {
                bounds.left = bounds.right = x;
                bounds.top = bounds.bottom = y;
                any = true;
            }
            bounds.left = std::min(bounds.left, x);
            bounds.right = std::max(bounds.right, x);
            bounds.top = std::min(bounds.top, y);
            bounds.bottom = std::max(bounds.bottom, y);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        // Measured per quad and not over the whole text, so the padding follows the glyph size and
        // does not grow with the number of lines.
        bounds.tallest = std::max(bounds.tallest, bottom - top);
        bounds.alpha = std::max(bounds.alpha, alpha);
    }
    return bounds;
}

} // namespace

Render::UIFrame::DrawState RoundedBoxTexture() {
    static DiscTexels texels;
    static std::once_flag built;
    // The texels are filled once and not changed afterwards, so the pointer in the returned state
    // stays valid and the version can remain 1.
    std::call_once(built, [] { FillDisc(texels); });
    Render::UIFrame::DrawState state;
    state.data = reinterpret_cast<const std::uint8_t*>(texels.words);
    state.size = sizeof texels.words;
    state.width = RoundedBoxSide;
    state.height = RoundedBoxSide;
    state.mipCount = 1;
    state.blockClass = 0;
    state.version = 1;
    return state;
}

std::uint32_t TextBackdropColour(float opacity) {
    const double percent = Config::CurrentSettings().game.textBackdrop;
    const double alpha = percent / 100.0 * std::clamp(static_cast<double>(opacity), 0.0, 1.0) * 255.0;
    // The RGB part is 0, which makes the box black. A setting of 50 at opacity 1 gives 127.5,
    // rounded to 128, so the result is 0x80000000.
    return static_cast<std::uint32_t>(std::lround(alpha)) << 24;
}

RoundedBoxSlices RoundedBoxEdges(float left, float top, float right, float bottom, float radius) {
    const float ox = CornerOffset(left, right, radius);
    const float oy = CornerOffset(top, bottom, radius);
    // For example left 10, right 110 and radius 12 give 10, 22, 98, 110.
    return {{left, left + ox, right - ox, right}, {top, top + oy, bottom - oy, bottom}};
}

void DrawRoundedBox(Render::UIFrame& frame, float left, float top, float right, float bottom, float radius,
                    std::uint32_t colour) {
    // The edges are divided by the frame's size below.
    if (frame.width == 0 || frame.height == 0)
        return;
    const RoundedBoxSlices slices = RoundedBoxEdges(left, top, right, bottom, radius);
    const float(&xs)[4] = slices.xs;
    const float(&ys)[4] = slices.ys;
    const float w = static_cast<float>(frame.width);
    const float h = static_cast<float>(frame.height);
    Render::UIFrame::DrawState texture = RoundedBoxTexture();
    // i steps through the rows (ys and V) and j through the columns (xs and U). Neighbouring quads
    // share the same edge values, so they meet without a gap.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            Render::UIFrame::AddQuad(frame, texture, xs[j] / w, ys[i] / h, xs[j + 1] / w, ys[i + 1] / h,
                                     RoundedBoxUvEdges[j], RoundedBoxUvEdges[i], RoundedBoxUvEdges[j + 1], RoundedBoxUvEdges[i + 1],
                                     colour, 0.0f);
}

void DrawOverBackdrop(Render::UIFrame& frame, const Render::UIFrameBuilder& builder) {
    static std::size_t depth = 0;
    std::deque<Render::UIFrame>& scratchFrames = ScratchFrames();
    if (scratchFrames.size() <= depth)
        scratchFrames.resize(depth + 1);
    Render::UIFrame& scratch = scratchFrames[depth];
    scratch.width = frame.width;
    scratch.height = frame.height;
    scratch.vertices.clear();
    scratch.batches.clear();
    // Raised before the builder runs, so that a nested call takes the next scratch frame instead
    // of clearing this one. Leave lowers it again even if the builder throws.
    ++depth;
    struct Leave {
        ~Leave() { --depth; }
    } leave;
    if (builder)
        builder(scratch);

    if (scratch.vertices.size() >= 6) {
        const QuadBounds bounds = VisibleBounds(scratch);
        if (bounds.alpha > 0 && Config::CurrentSettings().game.textBackdrop > 0) {
            // Whole pixels in proportion to the tallest quad: a height of 20 gives padX 9, padY 2
            // and radius 6.
            const float padX = std::round(bounds.tallest * 0.45f);
            const float padY = std::round(bounds.tallest * 0.12f);
            const float radius = std::round(bounds.tallest * 0.3f);
            DrawRoundedBox(frame, bounds.left - padX, bounds.top - padY, bounds.right + padX,
                           bounds.bottom + padY, radius,
                           TextBackdropColour(static_cast<float>(bounds.alpha) / 255.0f));
        }
    }
    // Read after the box is drawn, since the box adds vertices too. Scratch batches count from the
    // scratch frame's start: with 600 vertices already present, a batch starting at 12 moves to
    // 612.
    const auto before = static_cast<std::uint32_t>(frame.vertices.size());
    frame.vertices.insert(frame.vertices.end(), scratch.vertices.begin(), scratch.vertices.end());
    for (Render::UIFrame::Batch batch : scratch.batches) {
        batch.firstVertex += before;
        frame.batches.push_back(batch);
    }
}

float TextSizeFactor(float extent) {
    const float f = static_cast<float>(Config::CurrentSettings().game.textSize) / 100.0f;
    // A setting of 100 or less is returned as it is, and so is any setting when the extent is not
    // positive or is NaN.
    if (f <= 1.0f || !(extent > 0.0f))
        return f;
    // Enlarged text is held to 0.94 but never made smaller than normal: at factor 1.5 an extent of
    // 0.8 gives 1.175, and an extent of 1 gives 1.
    return std::max(1.0f, std::min(f, 0.94f / extent));
}

} // namespace Engine::UI
