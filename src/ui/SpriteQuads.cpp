/*
 * Turns one sprite's two image numbers and rectangle into triangles, colours and draw records for
 * the renderer. BuildSpriteQuads picks the shape from the image numbers, and a Builder carries the
 * output, the node's material tree and the faded alpha bytes through the shape functions. Fading
 * has to come before any shape is built, because AddSpriteDraw copies the alpha bytes into a draw
 * when it finds the draw's material among the faded ones. Shapes add vertices from index 0, so
 * they rely on the output having been cleared. The output's buffers and two static index lists are
 * reused between calls.
 */
#include "ui/SpriteQuads.h"

#include "render/Material.h"
#include "render/ObjectVisual.h"
#include "render/nodes/NodeBlocks.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace Engine::UI {
namespace {

using Render::Material;

// RGB only; the sprite's alpha is put in the top byte by the code that uses it.
constexpr std::uint32_t Grey = 0x808080u;
// The layers a sprite fades: blend kind 2 (bits 13-15 equal to 010) with bit 10 set.
constexpr std::uint32_t FadeKindMask = 0xE000u;
constexpr std::uint32_t FadeKind = 0x4000u;
constexpr std::uint32_t FadeBit = 0x400u;
// A budget for the whole sprite, not for each image: layersLeft is passed by reference through
// both Fade calls, so layers of imageA use it up first.
constexpr std::size_t MaxFadedLayers = 4;

// The type tag is checked before the downcast, so a null object and an object of another kind both
// give null.
Material* AsMaterial(Resource::GraphicObject* object) {
    return object && object->type == Resource::GraphicMaterial ? static_cast<Material*>(object) : nullptr;
}

// What one build works with: the output, the node's material tree and the materials it fades.
struct Builder {
    SpriteGeometry& out;
    Resource::GraphicObject* tree = nullptr;
    std::uint32_t colour = 0;
    struct Faded {
        Material* material = nullptr;
        // Layers past the 64th get no byte here; count says how many of the entries are filled.
        std::array<std::uint8_t, 64> alphas{};
        std::size_t count = 0;
    };
    // Two entries are enough because FadeSpriteLayers calls Fade at most twice, once per image. A
    // further call would need a larger array, since Fade does not check the bound.
    std::array<Faded, 2> faded{};
    std::size_t fadedCount = 0;

    // The list's entries (empty for a single material or none).
    const std::vector<Resource::GraphicObject*>* List() const {
        return tree && tree->type == Resource::GraphicList ? &static_cast<Resource::ListNode*>(tree)->children
                                                            : nullptr;
    }

    // The material an image is drawn with: the single material, else the list's entry (entry 0 past the
    // end); none for an entry that is not a single material.
    Material* DrawMaterial(std::int32_t image) const {
        if (const auto* list = List()) {
            if (list->empty())
                return nullptr;
            const std::size_t index =
                image >= 0 && static_cast<std::size_t>(image) < list->size() ? static_cast<std::size_t>(image) : 0;
            return AsMaterial((*list)[index]);
        }
        return AsMaterial(tree);
    }

    // Records the material with one alpha byte per layer and leaves the material itself unchanged,
    // so other users of it see their own alphas.
    void Fade(Material* material, float opacity, std::size_t& layersLeft) {
        if (!material)
            return;
        // Two image numbers can lead to the same material; a second record would use up the layer
        // budget again for nothing.
        for (std::size_t i = 0; i < fadedCount; ++i)
            if (faded[i].material == material)
                return;
        Faded& entry = faded[fadedCount++];
        entry.material = material;
        entry.count = std::min(material->layers.size(), entry.alphas.size());
        for (std::size_t i = 0; i < entry.count; ++i) {
            const Render::MaterialLayer& layer = material->layers[i];
            // Layers that do not fade, or that come after the budget is spent, keep their own
            // byte, so the list stays aligned with the layer indices.
            std::uint8_t byte = layer.alpha;
            if (layersLeft > 0 && (layer.layerFlags & FadeKindMask) == FadeKind && (layer.layerFlags & FadeBit)) {
                // Only the upper five bits are scaled and the lower three are kept. With byte 0xFF
                // and opacity 0.5, 31 becomes 15 after truncation, 15 << 3 is 120, and with the
                // low bits 7 the result is 127.
                byte = static_cast<std::uint8_t>(
                    (static_cast<std::uint32_t>(static_cast<float>(byte >> 3) * opacity) << 3) | (byte & 7u));
                --layersLeft;
            }
            entry.alphas[i] = byte;
        }
    }

    // FadeSpriteLayers: the layers of the images that will be drawn, when the opacity is below 1.
    void FadeSpriteLayers(const vur::ziz::Type23Params& sprite) {
        // At full opacity nothing is recorded, so the draws end up with empty alpha lists and the
        // layers' own values apply.
        if (!tree || !std::isfinite(sprite.opacity) || !(sprite.opacity < 1.0f))
            return;
        std::size_t layersLeft = MaxFadedLayers;
        if (const auto* list = List()) {
            if (list->empty())
                return;
            const auto entry = [&](std::int32_t image) {
                return AsMaterial((*list)[static_cast<std::size_t>(image) % list->size()]);
            };
            if (sprite.imageA > 0)
                Fade(entry(sprite.imageA), sprite.opacity, layersLeft);
            if (sprite.imageB > 0 && sprite.imageB != sprite.imageA)
                Fade(entry(sprite.imageB), sprite.opacity, layersLeft);
            return;
        }
        Fade(AsMaterial(tree), sprite.opacity, layersLeft);
    }

    void Vertex(float x, float y, std::uint32_t vertexColour) {
        out.positions.insert(out.positions.end(), {x, y, 1.0f});
        out.colours.push_back(vertexColour);
    }
    void Uv(float u, float v) { out.uvs.insert(out.uvs.end(), {u, v}); }

    // AddSpriteDraw: a draw of the image's material with these indices (the UV list a copy of the
    // position list when empty).
    void AddSpriteDraw(std::int32_t image, std::initializer_list<std::uint16_t> positions,
                       std::initializer_list<std::uint16_t> uvs = {}) {
        // Records left from earlier builds are used again before the vector grows, so every field
        // of the record has to be overwritten here.
        if (out.drawCount == out.draws.size())
            out.draws.emplace_back();
        SpriteDraw& draw = out.draws[out.drawCount++];
        // A reused record may still hold the alphas of an earlier sprite, and the loop below
        // assigns them only when the material is a faded one.
        draw.alphas.clear();
        draw.material = DrawMaterial(image);
        draw.positionIndices.assign(positions);
        if (uvs.size() != 0)
            draw.uvIndices.assign(uvs);
        else
            draw.uvIndices.assign(positions);
        // A null material is left out of the match, so a draw without a material has no alphas.
        for (std::size_t i = 0; i < fadedCount; ++i)
            if (draw.material && faded[i].material == draw.material)
                draw.alphas.assign(faded[i].alphas.begin(),
                                   faded[i].alphas.begin() + static_cast<std::ptrdiff_t>(faded[i].count));
    }
    void AddSpriteDraw(std::int32_t image, const std::vector<std::uint16_t>& positions,
                       const std::vector<std::uint16_t>& uvs) {
        // Lets the other overload claim the record and set its material and alphas with empty
        // index lists, then fills in the indices of that newest record.
        AddSpriteDraw(image, {});
        SpriteDraw& draw = out.draws[out.drawCount - 1];
        draw.positionIndices.assign(positions.begin(), positions.end());
        draw.uvIndices.assign(uvs.begin(), uvs.end());
    }
};

// SpriteQuadGeometry and SpriteBarGeometry: a quad `fill` of the width across, UVs to match.
void QuadGeometry(Builder& b, std::int32_t image, float left, float top, float width, float height, float fill) {
    // Position and U are both cut at fill, so the image is cropped and not squeezed: with width
    // 200 and fill 0.25 the quad is 50 pixels wide and U ends at 0.25.
    const float right = left + fill * width;
    const float bottom = top + height;
    b.Vertex(left, top, b.colour);
    b.Vertex(left, bottom, b.colour);
    b.Vertex(right, top, b.colour);
    b.Vertex(right, bottom, b.colour);
    b.Uv(0, 1);
    b.Uv(0, 0);
    b.Uv(fill, 1);
    b.Uv(fill, 0);
    b.AddSpriteDraw(image, {0, 1, 2, 1, 2, 3});
}

// SpriteGaugeGeometry: the texture turned a quarter; the fill fades out over its top tenth.
void GaugeGeometry(Builder& b, std::int32_t background, std::int32_t fillImage, float left, float top,
                   float width, float height, float fill) {
    const float right = left + width;
    const float bottom = top + height;
    // r is the top edge of the fill and m lies a tenth of the height below it. With top 0, height
    // 100 and fill 0.5, r is 50 and m is 60.
    const float r = top + (1.0f - fill) * height;
    const float m = top + (1.1f - fill) * height;
    // The same grey with alpha 0, so that between m and r only the alpha changes and the colour
    // does not shift.
    const std::uint32_t clear = Grey;
    const float rows[8][2] = {{left, bottom}, {right, bottom}, {left, top}, {right, top},
                              {left, r},      {right, r},      {left, m},   {right, m}};
    for (int i = 0; i < 8; ++i)
        b.Vertex(rows[i][0], rows[i][1], i == 4 || i == 5 ? clear : b.colour);
    // U runs up the gauge and V across it. The entries match the vertices one to one: at fill 0.5
    // the row r has U 0.5 and the row m has U 0.4, so the fill image stays in register with its
    // height.
    const float uvs[8][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {fill, 1}, {fill, 0}, {fill - 0.1f, 1}, {fill - 0.1f, 0}};
    for (const auto& uv : uvs)
        b.Uv(uv[0], uv[1]);
    b.AddSpriteDraw(background, {0, 1, 2, 1, 2, 3});
    // Two stacked quads, the solid part from the bottom to m and the fading part from m to r. They
    // follow the background draw so that the fill comes after it in the list.
    b.AddSpriteDraw(fillImage, {0, 1, 6, 1, 6, 7, 6, 7, 4, 7, 4, 5});
}

// SpriteBandGeometry: six rows shading from black at the edges to white in the middle.
void BandGeometry(Builder& b, std::int32_t image, float left, float top, float width, float height,
                  std::uint8_t alpha) {
    static constexpr float Rows[6] = {0.0f, 0.05f, 0.3f, 0.7f, 0.95f, 1.0f};
    // Each value is 0.8 - 0.6 x the row's position, for example 0.8 - 0.6 x 0.3 = 0.62, so the
    // image is not distorted although the rows are unevenly spaced. Only its middle part, 0.2 to
    // 0.8 both ways, is used.
    static constexpr float Vs[6] = {0.8f, 0.77f, 0.62f, 0.38f, 0.23f, 0.2f};
    static constexpr std::uint32_t Shades[6] = {0x000000u, 0x3E3E3Eu, 0xFFFFFFu, 0xFFFFFFu, 0x3E3E3Eu, 0x000000u};
    for (int row = 0; row < 6; ++row) {
        const float y = top + height * Rows[row];
        // The alpha is passed in separately because each row has its own RGB, which the builder's
        // single grey colour cannot give.
        const std::uint32_t colour = static_cast<std::uint32_t>(alpha) << 24 | Shades[row];
        b.Vertex(left, y, colour);
        b.Vertex(left + width, y, colour);
        b.Uv(0.2f, Vs[row]);
        b.Uv(0.8f, Vs[row]);
    }
    // Row n has vertices 2n (left) and 2n + 1 (right); each group of six indices joins two
    // neighbouring rows, five strips in all.
    b.AddSpriteDraw(image, {1, 0, 3, 0, 3, 2, 3, 2, 5, 2, 5, 4, 5, 4, 7, 4, 7, 6, 7, 6, 9, 6, 9, 8, 9, 8, 11, 8, 11, 10});
}

// SpriteFrameGeometry: nine cells around the centre, the corners of one image and the edges stretched.
void FrameGeometry(Builder& b, std::int32_t image, float cx, float cy, float halfWidth, float halfHeight,
                   float borderX, float borderY) {
    const float xs[4] = {cx - halfWidth, cx - halfWidth + borderX, cx + halfWidth - borderX, cx + halfWidth};
    const float ys[4] = {cy - halfHeight, cy - halfHeight + borderY, cy + halfHeight - borderY, cy + halfHeight};
    // Sixteen vertices, row by row, share four UV entries. The two lists differ in length, which
    // is why this shape needs separate UV indices.
    for (const float y : ys)
        for (const float x : xs)
            b.Vertex(x, y, b.colour);
    b.Uv(0, 1);
    b.Uv(1, 1);
    b.Uv(0, 0);
    b.Uv(1, 0);
    // Each cell's corner UVs: top-left, top-right, bottom-left, bottom-right.
    static constexpr std::uint16_t Cells[9][4] = {{0, 1, 2, 3}, {1, 1, 3, 3}, {1, 0, 3, 2}, {2, 3, 2, 3}, {3, 3, 3, 3},
                                                  {3, 2, 3, 2}, {2, 3, 0, 1}, {3, 1, 1, 1}, {1, 2, 1, 0}};
    // Static to save allocations; AddSpriteDraw copies the contents, so the next call may clear
    // them.
    static std::vector<std::uint16_t> positions;
    static std::vector<std::uint16_t> uvs;
    positions.clear();
    uvs.clear();
    for (std::uint16_t row = 0; row < 3; ++row)
        for (std::uint16_t column = 0; column < 3; ++column) {
            // The cell's top left vertex in the 4 x 4 grid: row 1, column 2 gives 6, and the
            // triangles 6, 10, 7 and 10, 7, 11.
            const auto a = static_cast<std::uint16_t>(4 * row + column);
            const std::uint16_t(&cell)[4] = Cells[3 * row + column];
            positions.insert(positions.end(), {a, static_cast<std::uint16_t>(a + 4), static_cast<std::uint16_t>(a + 1),
                                               static_cast<std::uint16_t>(a + 4), static_cast<std::uint16_t>(a + 1),
                                               static_cast<std::uint16_t>(a + 5)});
            // The order must mirror the position indices above: top left, bottom left, top right,
            // then bottom left, top right, bottom right.
            uvs.insert(uvs.end(), {cell[0], cell[2], cell[1], cell[2], cell[1], cell[3]});
        }
    b.AddSpriteDraw(image, positions, uvs);
}

} // namespace

void SpriteGeometry::Clear() {
    positions.clear();
    uvs.clear();
    colours.clear();
    drawCount = 0;
    screenTint = 0;
    tinted = false;
}

std::uint8_t OpacityByte(float opacity) {
    // Written as a negation so that NaN also gives 0 and never reaches the cast below.
    if (!(opacity > 0.0f))
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return static_cast<std::uint8_t>(opacity * 255.0f);
}

void BuildSpriteQuads(const vur::ziz::Type23Params& sprite, const ScreenArea& area, SpriteGeometry& out) {
    out.Clear();
    const float w = area.width;
    const float h = area.height;
    const std::int32_t a = sprite.imageA;
    const std::int32_t b = sprite.imageB;
    // The negated comparisons also reject a NaN size.
    if (!(w > 0.0f) || !(h > 0.0f) || (a == -1 && b == -1))
        return;
    Builder builder{out};
    const vur::ziz::GameObject* object = sprite.object;
    // Without a visual the tree is null; the geometry is still built, but its draws have no
    // material.
    builder.tree = object && object->visual ? object->visual->materialTree : nullptr;
    const std::uint8_t alpha = OpacityByte(sprite.opacity);
    builder.colour = static_cast<std::uint32_t>(alpha) << 24 | Grey;
    builder.FadeSpriteLayers(sprite);

    const float left = w * sprite.rect[0] + area.x;
    const float top = h * sprite.rect[1] + area.y;
    const float width = w * sprite.rect[2];
    const float height = h * sprite.rect[3];
    const float halfWidth = sprite.rect[2] * w / 2.0f;
    const float halfHeight = sprite.rect[3] * h / 2.0f;
    // Negative values of imageB select a shape instead of an image. The order of the tests
    // matters: the gauge is what remains, with imageA as background and imageB as fill.
    if (a == -1)
        QuadGeometry(builder, b, left, top, width, height, sprite.extra);
    else if (b == -1)
        QuadGeometry(builder, a, left, top, width, height, 1.0f);
    else if (b == -2)
        BandGeometry(builder, a, left, top, width, height, alpha);
    else if (b == -3) {
        FrameGeometry(builder, a, w + area.x, h + area.y, halfWidth, halfHeight, 0.05f * w, 0.066667f * h);
        // Black at half the sprite's alpha, so the tint fades along with the frame: 255 gives 127.
        out.screenTint = static_cast<std::uint32_t>(alpha / 2) << 24;
        out.tinted = true;
    } else if (b == -4)
        FrameGeometry(builder, a, 0.5f * w + area.x, 0.5f * h + area.y, halfWidth, halfHeight, 0.05f * w,
                      0.066667f * h);
    else if (b == -5)
        FrameGeometry(builder, a, left, top, halfWidth, halfHeight, 0.015f * w, 0.03f * h);
    else
        GaugeGeometry(builder, a, b, left, top, width, height, sprite.extra);
    // Checked once at the end for all shapes. A single bad value drops the whole sprite, tint
    // included, so no partial geometry is left.
    for (const float value : out.positions)
        if (!std::isfinite(value)) {
            out.Clear();
            return;
        }
}

} // namespace Engine::UI
