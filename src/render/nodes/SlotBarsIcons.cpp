/*
 * Builds the triangles of two HUD slot kinds, a horizontal meter bar and an icon made of two
 * halves, into the caller's slot geometry. Each builder first writes one pool of positions and
 * UVs, then appends an indexed batch per image layer, a layer's glow after the layer itself. A
 * batch's colours run parallel to the whole position pool, so the vertices must be final before a
 * colour list is sized. The indices are absolute, so the geometry has to arrive without vertices.
 */
#include "render/nodes/RenderManagerNode.h"

#include <algorithm>
#include <cmath>

namespace vur::ziz {

namespace {

void AddIndexedBatch(NodeSlotGeometry& out, std::int32_t image, std::vector<std::uint16_t> indices,
                     std::vector<std::uint32_t> colours) {
    NodeSlotBatch& b = out.batches.emplace_back();
    b.image = image;
    // Copied before the next line moves the list away; in the other order the UV indices would be
    // lost.
    b.uvIndices = indices;
    b.positionIndices = std::move(indices);
    b.colours = std::move(colours);
}

} // namespace

void RenderManagerNode::BuildMeterBarSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity) {
    const float v = slot.value;
    const float x = r.x, y = r.y, w = r.w, h = r.h, z = r.z;
    // Extra width of a stretched bar: 0 at extent 0.4, 0.3 w at extent 0.5.
    const float s = (slot.extent - 0.4f) * 3.0f * w;
    const bool isLong = v > 0.37875f;
    // Right edge of the solid fill as a fraction of w. Both branches give 0.8125 at v = 0.37875,
    // so the edge does not jump there; beyond it the fill grows at the same rate as s. With v and
    // extent both 0.5, p is 1.17625 and the soft tip ends at 1.20625 w, exactly on the last
    // column.
    const float p = isLong ? (v - 0.4f) * 3.0f + 0.90625f - 0.03f : v / 0.37875f * 0.8125f;
    // A long fill holds its edge at this texture coordinate however far it reaches, so only the
    // part right of 0.8125 is stretched.
    const float q = isLong ? 0.87625f : p;
    // Column i yields vertex 2i at y and 2i + 1 at y + h. The index lists and the writes to
    // entries 4 and 5 below depend on this order.
    const float columns[6][2] = {{x, 0.0f},
                                 {x + w + s, 1.0f},
                                 {x + (p + 0.03f) * w, q + 0.03f},
                                 {x + p * w, q},
                                 {x + 0.8125f * w, 0.8125f},
                                 {x + 0.90625f * w + s, 0.90625f}};
    for (const auto& c : columns) {
        out.positions.insert(out.positions.end(), {c[0], y, z, c[0], y + h, z});
        out.uvs.insert(out.uvs.end(), {c[1], 1.0f, c[1], 0.0f});
    }
    const std::uint8_t g = Slot::LevelByte(slot);
    if (slot.marker) {
        // Scale of the marker: 0 up to v = 0.35, then a ramp to full size at 0.4, so half size at
        // 0.375. Its four vertices, 12 to 15, are added even at scale 0.
        float k = 0.0f;
        if (v > 0.35f) {
            k = static_cast<float>(g) * opacity / 255.0f;
            if (v < 0.4f)
                k *= (v - 0.35f) / 0.05f;
        }
        const float mx = x + p * w, my = y + 0.453125f * h, a = h * k * 0.4f, b = h * k * 0.453125f;
        out.positions.insert(out.positions.end(),
                             {mx - a, my - b, z, mx - a, my + b, z, mx + a, my - b, z, mx + a, my + b, z});
        out.uvs.insert(out.uvs.end(), {0, 1, 0, 0, 1, 1, 1, 0});
    }
    const std::size_t n = out.positions.size() / 3;
    std::vector<std::uint32_t> colours(n, Slot::LayerAlpha(slot, opacity) | 0x808080u);
    // Zero alpha at the tip makes the fill fade out over its last 0.03 w. The frame does not use
    // these two vertices.
    colours[4] = colours[5] = 0x808080u;
    const std::uint32_t k = Slot::ComposeAlpha(slot, opacity, g, slot.glowFactor);
    const bool glowOn = g != 0 && k != 0;
    std::vector<std::uint32_t> glow(n, Slot::GlowColour(slot, opacity));
    glow[4] = glow[5] = 0;
    const std::vector<std::uint16_t> frame = {0, 1, 8, 1, 8, 9, 8, 9, 10, 9, 10, 11, 10, 11, 2, 11, 2, 3};
    // A long fill is split at 0.8125 because its texture scale changes there; a short one runs
    // straight from the left edge to p.
    const std::vector<std::uint16_t> fill =
        isLong ? std::vector<std::uint16_t>{6, 7, 4, 7, 4, 5, 8, 9, 6, 9, 6, 7, 0, 1, 8, 1, 8, 9}
               : std::vector<std::uint16_t>{6, 7, 4, 7, 4, 5, 0, 1, 6, 6, 1, 7};
    if (slot.imageA != -1)
        AddIndexedBatch(out, slot.imageA, frame, colours);
    if (glowOn && slot.frameGlow && slot.imageD != -1)
        AddIndexedBatch(out, slot.imageD, frame, glow);
    AddIndexedBatch(out, slot.imageB, fill, colours);
    if (glowOn && slot.imageC != -1) {
        AddIndexedBatch(out, slot.imageC, fill, glow);
        if (slot.marker && v > 0.35f) {
            // The marker's grey level follows the same ramp as its size. An alpha byte of 0xC0 is
            // capped to 0x80, and at v = 0.375 becomes 0x40, spread over the colour bytes as
            // 0x404040.
            std::uint32_t m = std::min<std::uint32_t>(k >> 24, 0x80);
            if (v < 0.4f)
                m = static_cast<std::uint32_t>((static_cast<double>(v) - 0.35) * m / 0.05);
            std::vector<std::uint32_t> marked = colours;
            std::fill(marked.begin() + 12, marked.end(), m * 0x010101u | k);
            AddIndexedBatch(out, 31, {12, 13, 14, 13, 14, 15}, std::move(marked));
        }
    }
}

std::int32_t RenderManagerNode::FrameIconState(float state) {
    // The range is tested on the double, because casting NaN or an out-of-range value to an
    // integer is undefined. 2.8 becomes 3, 2.5 stays 2, and 15.8 reaches 16 and so falls back to
    // 0.
    const double n = std::trunc(static_cast<double>(state) + 0.3);
    return std::isfinite(n) && n >= 0.0 && n <= 15.0 ? static_cast<std::int32_t>(n) : 0;
}

void RenderManagerNode::AddFrameIconBatch(SlotGeometry& out, const Slot& slot, std::int32_t n, std::int32_t image,
                                          const std::vector<std::uint32_t>& colours,
                                          std::initializer_list<std::uint16_t> positionIndices,
                                          std::initializer_list<std::uint16_t> uvIndices) {
    NodeSlotBatch& b = out.batches.emplace_back();
    b.image = image;
    b.positionIndices = positionIndices;
    b.uvIndices = uvIndices;
    b.colours = colours;
    if (n >= 9 && slot.imageB == -1) {
        // The first batch must be complete by now, since this append may reallocate the vector and
        // leave b dangling.
        NodeSlotBatch& upper = out.batches.emplace_back();
        upper.image = slot.imageA + n;
        upper.positionIndices = {3, 0, 4, 0, 4, 5};
        upper.uvIndices = {2, 1, 3, 1, 3, 0};
        upper.colours = colours;
    }
}

void RenderManagerNode::BuildFrameIconSlot(SlotGeometry& out, const SlotRect& r, const Slot& slot, float opacity) {
    const std::int32_t n = FrameIconState(slot.state);
    const std::uint8_t g = Slot::LevelByte(slot);
    // Decided before the vertices are written, because the wide glow needs three more. It excludes
    // frameGlow, so it never appears together with the imageD glow.
    const bool wide = g != 0 && slot.imageC != -1 && !slot.frameGlow;
    const float x = r.x, y = r.y, w = r.w, h = r.h, z = r.z, m = y + h / 2.0f;
    // Vertices 0 and 3 lie on the middle line, 1 and 2 at y, 4 and 5 at y + h. Only four UV
    // entries serve them, hence the separate index lists.
    out.positions = {x, m, z, x, y, z, x + w, y, z, x + w, m, z, x + w, y + h, z, x, y + h, z};
    if (wide)
        out.positions.insert(out.positions.end(), {x + 2 * w, y, z, x + 2 * w, m, z, x + 2 * w, y + h, z});
    out.uvs = {0, 0, 0, 1, 1, 1, 1, 0};
    const std::size_t count = out.positions.size() / 3;
    const std::uint32_t base = Slot::LayerAlpha(slot, opacity) | 0x808080u;
    const std::vector<std::uint32_t> colours(count, base);
    auto firstSix = [&](std::uint32_t colour) {
        std::vector<std::uint32_t> c = colours;
        std::fill(c.begin(), c.begin() + 6, colour);
        return c;
    };
    const bool whole = n == 0; // the upper half mirrors the lower one
    auto halves = [&](std::int32_t image, const std::vector<std::uint32_t>& c) {
        if (whole)
            AddFrameIconBatch(out, slot, n, image, c, {2, 1, 3, 1, 3, 0, 3, 0, 4, 0, 4, 5},
                              {2, 1, 3, 1, 3, 0, 3, 0, 2, 0, 2, 1});
        else
            AddFrameIconBatch(out, slot, n, image, c, {2, 1, 3, 1, 3, 0}, {2, 1, 3, 1, 3, 0});
    };
    // With imageA 40 and no imageB, state 3 shows image 43, while state 11 keeps 40 here and gets
    // image 51 for its other half from AddFrameIconBatch.
    const std::int32_t baseImage = n >= 1 && n <= 8 && slot.imageB == -1 ? slot.imageA + n : slot.imageA;
    if (slot.imageA != -1)
        halves(baseImage, colours);
    const std::uint32_t k = Slot::ComposeAlpha(slot, opacity, g, slot.glowFactor);
    const bool glowOn = g != 0 && k != 0;
    const std::uint32_t glow = Slot::GlowColour(slot, opacity);
    if (glowOn && slot.frameGlow && slot.imageD != -1)
        halves(slot.imageD, firstSix(glow));
    if (slot.value > 0.0f && slot.imageB != -1 && n == 0) {
        // The test for 1 keeps the byte conversion in range. 0.5 gives 127, and a value below
        // 1/255 truncates to 0 and drops the layer.
        const std::uint8_t a = slot.value >= 1.0f ? 255 : static_cast<std::uint8_t>(slot.value * 255.0f);
        const std::uint32_t u = a ? Slot::ComposeAlpha(slot, opacity, a, 255) : 0;
        if (u != 0)
            halves(slot.imageB, firstSix(u | 0x808080u));
    }
    if (glowOn && wide) {
        // State 8 limits the wide glow to the half at y; other states cover the full height,
        // mirrored about the middle line.
        if (n == 8)
            AddFrameIconBatch(out, slot, n, slot.imageC, firstSix(glow), {6, 1, 7, 1, 7, 0}, {2, 1, 3, 1, 3, 0});
        else
            AddFrameIconBatch(out, slot, n, slot.imageC, firstSix(glow), {6, 1, 7, 1, 7, 0, 7, 0, 8, 0, 8, 5},
                              {2, 1, 3, 1, 3, 0, 3, 0, 2, 0, 2, 1});
    }
}

} // namespace vur::ziz
