#include "ui/gametext/WorldTextQuads.h"

#include "core/AppState.h"
#include "core/config/Settings.h"
#include "core/math/Conversions.h"
#include "render/Material.h"
#include "resources/textures/Texture.h"
#include "resources/textures/TextureStore.h"
#include "text/ActionPlaceholders.h"
#include "ui/gametext/CaptureSlots.h"
#include "ui/gametext/WorldTextLayout.h"
#include "ui/icons/GamepadIcons.h"

#include <algorithm>
#include <cmath>

namespace Engine::Text {
namespace {

constexpr std::uint32_t AnchorCentreX = 1u << 24;
constexpr std::uint32_t AnchorCentreY = 1u << 25;
constexpr std::uint32_t AnchorFarX = 1u << 26;
constexpr std::uint32_t AnchorFarY = 1u << 27;

int ClampedOrigin(float fraction, int size) {
    const float v = fraction * static_cast<float>(size);
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(Math::TruncFloat(v), -32768.0f, 32767.0f));
}

int LayoutSize(float size) {
    return static_cast<int>(std::clamp(size, 1.0f, 65535.0f));
}

float AnchorOffset(int game, float size, bool centre, bool far) {
    if (centre)
        return game == 0 ? std::floor(size * 0.5f) : Math::TruncFloat(size * 0.25f);
    if (far)
        return Math::TruncFloat(size * (game == 0 ? 1.0f : 0.5f));
    return 0.0f;
}

// Camera space at depth z of layout points (from the viewport's bottom left, y upwards).
struct CameraMapping {
    CameraMapping(const WorldTextProjection& p, float depth) : projection(p), z(depth) {
        kx = p.perspective ? z / p.xScale : 1.0f / p.xScale;
        ky = p.perspective ? z / p.yScale : 1.0f / p.yScale;
    }
    void Map(float sx, float sy, float (&out)[3]) const {
        const WorldTextProjection& p = projection;
        if (p.perspective) {
            out[0] = (p.viewportLeft + sx - p.xOffset) * kx;
            out[1] = (p.yOffset - (p.viewportTop + sy)) * ky;
        } else {
            out[0] = (sx - p.xOffset) * kx;
            out[1] = (p.yOffset - sy) * ky;
        }
        out[2] = z;
    }
    const WorldTextProjection& projection;
    float z;
    float kx = 0.0f;
    float ky = 0.0f;
};

void MakeWorldCharQuad(const WorldTextProjection& projection, const CameraMapping& camera, int game,
                       std::uint32_t page, std::uint8_t code, WorldCharBox box, std::uint32_t colour,
                       const Resource::Textures::Texture& texture, WorldTextQuad& quad) {
    const Resource::Textures::FontGlyph& glyph = texture.font.glyphs[std::max<std::uint8_t>(code, 32)];
    float leftU = glyph.left, rightU = glyph.right, upperV = glyph.top, lowerV = glyph.bottom;
    if (game == 0 && texture.width > 0 && texture.height > 0) {
        rightU = std::max(rightU - 0.5f / static_cast<float>(texture.width), leftU);
        upperV = std::max(upperV - 0.5f / static_cast<float>(texture.height), lowerV);
    }
    if (projection.screenWidth > 0 && projection.screenHeight > 0) {
        const float c = projection.viewportWidth / 2.0f;
        const float k = 4.0f / 3.0f * static_cast<float>(projection.screenHeight) /
                        static_cast<float>(projection.screenWidth);
        box.left = (box.left - c) * k + c;
        box.right = (box.right - c) * k + c;
    }
    quad.icon = 0;
    const GamepadIcon icon = PlaceholderGamepadIcon(code);
    if (icon.found && icon.width > 0.0f && icon.height > 0.0f) {
        leftU = icon.left;
        rightU = icon.right;
        upperV = icon.top;
        lowerV = icon.bottom;
        quad.icon = 1;
        const float k = std::min(std::fabs(box.top - box.bottom) / icon.height,
                                 std::fabs(box.right - box.left) / (icon.width * 1.1f));
        const float cx = (box.left + box.right) / 2.0f;
        const float cy = (box.top + box.bottom) / 2.0f;
        const float hx = std::copysign(icon.width * k / 2.0f, box.right - box.left);
        const float hy = std::copysign(icon.height * k / 2.0f, box.top - box.bottom);
        box = {cx - hx, cy + hy, cx + hx, cy - hy};
    }
    quad.page = static_cast<std::int32_t>(page);
    const float uvs[4][2] = {{leftU, upperV}, {leftU, lowerV}, {rightU, lowerV}, {rightU, upperV}};
    const float points[4][2] = {{box.left, box.top}, {box.left, box.bottom}, {box.right, box.bottom},
                                {box.right, box.top}};
    for (int c = 0; c < 4; ++c) {
        quad.uvs[c][0] = uvs[c][0];
        quad.uvs[c][1] = uvs[c][1];
        quad.colours[c] = colour;
        camera.Map(points[c][0], points[c][1], quad.corners[c]);
    }
}

std::uint32_t PageCountOf(const Resource::GraphicObject* fonts) {
    if (!fonts)
        return 0;
    if (fonts->type == Resource::GraphicList)
        return static_cast<std::uint32_t>(std::min<std::size_t>(
            static_cast<const Resource::ListNode*>(fonts)->children.size(), WorldTextGeometry::MaxPages));
    return fonts->type == Resource::GraphicMaterial ? 1u : 0u;
}

} // namespace

ScreenPoint ProjectWorldPoint(const WorldTextProjection& p, float x, float y, float z) {
    return ProjectWorldPointAt(p, x, y, 1.0f / z);
}

void WorldTextGeometry::Clear() {
    std::fill(std::begin(fonts), std::end(fonts), nullptr);
    pageCount = 0;
    quads.clear();
    backdropPositions.clear();
    backdropUvs.clear();
    backdropColours.clear();
    backdropIndices.clear();
    characterQuads.clear();
}

const Resource::GraphicObject* FontForPage(const Resource::GraphicObject* fonts, std::uint32_t page) {
    if (!fonts)
        return nullptr;
    const Resource::GraphicObject* font = fonts;
    if (fonts->type == Resource::GraphicList) {
        const auto& children = static_cast<const Resource::ListNode*>(fonts)->children;
        if (children.empty())
            return nullptr;
        font = children[page < children.size() ? page : 0];
    }
    return font && font->type == Resource::GraphicMaterial ? font : nullptr;
}

const Resource::Textures::Texture* FontTextureOf(const Resource::GraphicObject* font) {
    if (!font || font->type != Resource::GraphicMaterial)
        return nullptr;
    const auto* material = static_cast<const Render::Material*>(font);
    if (material->layers.empty())
        return nullptr;
    const Resource::Textures::Texture* texture = Resource::Textures::Resolve(material->layers.front().textureKey);
    return texture && texture->font.valid ? texture : nullptr;
}

int RowAlignOffset(std::span<const World::TextVisual::Glyph> glyphs, std::size_t first, int alignment) {
    if (alignment != 1 && alignment != 2)
        return 0;
    int left = 0, right = 0;
    bool any = false;
    for (std::size_t i = first; i < glyphs.size(); ++i) {
        if (i > first && glyphs[i].x == 0)
            break;
        const int l = glyphs[i].x;
        const int r = glyphs[i].x + glyphs[i].width;
        left = any ? std::min(left, l) : l;
        right = any ? std::max(right, r) : r;
        any = true;
    }
    return alignment == 1 ? (right + left) / -2 : left - right;
}

WorldCharBox LayoutWorldChar(int game, float x, float y, float w, float h, std::uint32_t flags, int ox, int oy,
                             int viewportWidth, int viewportHeight, float leftBearing, float rightBearing,
                             float leftU, float rightU) {
    const float s = game == 0 ? 1.0f : 0.5f;
    const float a = AnchorOffset(game, w, (flags & AnchorCentreX) != 0, (flags & AnchorFarX) != 0);
    const float b = AnchorOffset(game, h, (flags & AnchorCentreY) != 0, (flags & AnchorFarY) != 0);
    const float halfW = static_cast<float>(viewportWidth) / 2.0f;
    WorldCharBox box;
    box.top = static_cast<float>(viewportHeight) - (y * s + static_cast<float>(oy) - b);
    box.left = halfW - (halfW - (x + static_cast<float>(ox) - a)) * 0.65f * s;
    box.right = box.left + w * 0.65f * s;
    box.bottom = box.top - h * 0.65f * s;
    if (game == 0) {
        box.left = Math::TruncFloat(box.left);
        box.right = Math::TruncFloat(box.right);
        box.bottom = Math::TruncFloat(box.bottom);
    }
    if (leftBearing != 0.0f || rightBearing != 0.0f) {
        const float t = 1.0f / (rightBearing + rightU + leftBearing - leftU);
        box.left += Math::TruncFloat(leftBearing * t * w * 0.25f);
        box.right -= Math::TruncFloat(rightBearing * t * w * 0.25f);
    }
    return box;
}

VisibleRange VisibleCharacters(const World::TextVisual::Line& line) {
    const std::size_t n = line.glyphs.size();
    const std::size_t first = std::min<std::size_t>(line.currentIndex, n);
    return {first, std::min<std::size_t>(first + line.shownLength, n)};
}

void BuildWorldTextQuads(const WorldTextProjection& projection, const WorldTextSource& source,
                         WorldTextGeometry& out) {
    out.Clear();
    const World::TextVisual* text = source.text;
    if (!text || !source.fonts || text->glyphCapacity == 0 || !(projection.viewportWidth > 0.0f) ||
        !(projection.viewportHeight > 0.0f))
        return;
    const std::uint32_t pageCount = PageCountOf(source.fonts);
    if (pageCount == 0)
        return;
    out.pageCount = pageCount;
    const int game = Core::CurrentGame();
    const int W = LayoutSize(projection.viewportWidth);
    const int H = LayoutSize(projection.viewportHeight);

    std::size_t total = 0;
    for (const World::TextVisual::Line& line : text->lines)
        total += line.glyphs.size();
    out.characterQuads.assign(std::min<std::size_t>(total, text->glyphCapacity), -1);

    // The pages the visible characters use, with their fonts and font textures.
    bool used[WorldTextGeometry::MaxPages] = {};
    for (const World::TextVisual::Line& line : text->lines) {
        if (LineHidden(line))
            continue;
        const VisibleRange range = VisibleCharacters(line);
        for (std::size_t i = range.first; i < range.end; ++i)
            used[((line.glyphs[i].code >> 8) & 0xFF) % pageCount] = true;
    }
    const Resource::Textures::Texture* textures[WorldTextGeometry::MaxPages] = {};
    for (std::uint32_t page = 0; page < pageCount; ++page)
        if (used[page]) {
            out.fonts[page] = FontForPage(source.fonts, page);
            textures[page] = FontTextureOf(out.fonts[page]);
        }

    std::size_t base = 0;
    for (const World::TextVisual::Line& line : text->lines) {
        const std::size_t lineBase = base;
        base += line.glyphs.size();
        if (LineHidden(line))
            continue;
        const std::span<const World::TextVisual::Glyph> glyphs(line.glyphs);
        const VisibleRange range = VisibleCharacters(line);
        if (range.first >= range.end)
            continue;
        const int lineX = ClampedOrigin(line.x, W);
        int ox = lineX;
        int oy = ClampedOrigin(line.y, H);
        const int horizontal = line.alignment & 3;
        const int vertical = (line.alignment >> 2) & 3;
        if (vertical == 1 || vertical == 2) {
            int lowest = -10000, highest = 10000;
            for (const World::TextVisual::Glyph& g : glyphs) {
                lowest = std::max(lowest, g.y + g.height);
                highest = std::min(highest, static_cast<int>(g.y));
            }
            oy += vertical == 1 ? (lowest + highest) / -2 : -(lowest - highest);
        }
        ox += RowAlignOffset(glyphs, range.first, horizontal);
        // Every character of a line lies at the line's depth.
        const CameraMapping camera(projection, 0.06f + 0.01f * line.depth);
        if (range.first != 0) {
            ox += glyphs[0].x - glyphs[range.first].x;
            oy += glyphs[0].y - glyphs[range.first].y;
        }
        for (std::size_t i = range.first; i < range.end; ++i) {
            const World::TextVisual::Glyph& g = glyphs[i];
            if (i > range.first && g.x == 0)
                ox = lineX + RowAlignOffset(glyphs, i, horizontal);
            const std::size_t index = lineBase + i;
            const std::uint32_t page = (g.code >> 8) & 0xFF;
            if (index >= out.characterQuads.size() || page >= pageCount || !textures[page])
                continue;
            const Resource::Textures::Texture& texture = *textures[page];
            const auto code = static_cast<std::uint8_t>(g.code & 0xFF);
            const Resource::Textures::FontGlyph& glyph = texture.font.glyphs[std::max<std::uint8_t>(code, 32)];
            const WorldCharBox box = LayoutWorldChar(game, g.x, g.y, g.width, g.height, g.code, ox, oy, W, H,
                                                     glyph.leftExtra, glyph.rightExtra, glyph.left, glyph.right);
            out.characterQuads[index] = static_cast<std::int32_t>(out.quads.size());
            MakeWorldCharQuad(projection, camera, game, page, code, box, g.colour, texture, out.quads.emplace_back());
        }
    }

    ApplyWorldTextEffects(*text, source.effects, out);

    std::size_t slot = CaptureSlots().size();
    if ((game == 0 || game == 1) && source.key == TutorialTextKey)
        slot = TutorialCaptureSlot;
    else if (game == 1 && source.key == SubtitleTextKey)
        slot = SubtitleCaptureSlot;
    if (slot >= CaptureSlots().size())
        return;
    if (CaptureSlots()[slot].redraw) {
        CaptureWorldText(slot, projection, *text, out);
        out.quads.clear();
        return;
    }
    ScaleWorldText(projection, out.quads);
    if (Config::CurrentSettings().game.textBackdrop > 0)
        BuildWorldTextBackdrop(projection, out);
}

} // namespace Engine::Text
