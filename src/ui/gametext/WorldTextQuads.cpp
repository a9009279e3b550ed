/*
 * Turns the shown characters of a world text into textured quads in camera space. The build first
 * finds which font pages the visible characters use and resolves their textures, then walks the
 * lines, works out an origin for each row, lays each character out as a screen box and maps its
 * corners to the line's depth. Lines that are hidden or cut still count in the character index, so
 * the character-to-quad table stays in step with the text when the effects run over the finished
 * quads. After the effects, texts with a capture slot are either captured and emptied, or enlarged
 * and perhaps given a backdrop; the others are left as built.
 */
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

// Turns a fraction of the viewport into whole layout units, 0.5 of 640 giving 320. Infinite and
// NaN products become 0 before the cast, since converting them to int is undefined; the rest is
// held to the signed 16-bit range.
int ClampedOrigin(float fraction, int size) {
    const float v = fraction * static_cast<float>(size);
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::clamp(Math::TruncFloat(v), -32768.0f, 32767.0f));
}

// The fraction is dropped after clamping, so a viewport 0.4 wide still counts as 1. The caller has
// already turned away NaN, which the clamp would let through.
int LayoutSize(float size) {
    return static_cast<int>(std::clamp(size, 1.0f, 65535.0f));
}

// Camera space at depth z of layout points (from the viewport's bottom left, y upwards). The projection's
// values are copied so that they stay in registers while the corners are written.
struct CameraMapping {
    // Works out the factors that undo the projection: multiplying by z / scale cancels the later
    // division by z and the scaling. The scales must not be 0.
    CameraMapping(const WorldTextProjection& p, float depth)
        : perspective(p.perspective != 0), z(depth), left(p.viewportLeft), top(p.viewportTop), xOffset(p.xOffset),
          yOffset(p.yOffset) {
        kx = perspective ? z / p.xScale : 1.0f / p.xScale;
        ky = perspective ? z / p.yScale : 1.0f / p.yScale;
    }
    // The inverse of ProjectWorldPointAt. With perspective, a point sy above the viewport's bottom
    // projects to viewportTop + viewportHeight - sy, so the upward layout axis becomes the
    // downward screen axis whatever the depth.
    void Map(float sx, float sy, float (&out)[3]) const {
        if (perspective) {
            out[0] = (left + sx - xOffset) * kx;
            out[1] = (yOffset - (top + sy)) * ky;
        } else {
            out[0] = (sx - xOffset) * kx;
            out[1] = (yOffset - sy) * ky;
        }
        out[2] = z;
    }
    bool perspective;
    float z;
    float left;
    float top;
    float xOffset;
    float yOffset;
    float kx = 0.0f;
    float ky = 0.0f;
};

// The values of the quads that are the same for every character of a text: the aspect correction and
// the icons of the placeholder codes met so far (looked up once a build).
struct QuadFrame {
    // k squeezes widths about the viewport's middle c by how much wider than 4:3 the screen is:
    // 1920 x 1080 gives 4/3 * 1080 / 1920 = 0.75, and a 4:3 screen gives 1. Without a screen size,
    // boxes keep their width.
    explicit QuadFrame(const WorldTextProjection& projection)
        : aspect(projection.screenWidth > 0 && projection.screenHeight > 0), c(projection.viewportWidth / 2.0f) {
        if (aspect)
            k = 4.0f / 3.0f * static_cast<float>(projection.screenHeight) /
                static_cast<float>(projection.screenWidth);
    }
    // The icon of a code's placeholder, or none.
    const GamepadIcon* IconOf(std::uint8_t code) {
        std::uint8_t& state = iconState[code];
        if (state == Unknown) {
            const GamepadIcon icon = PlaceholderGamepadIcon(code);
            // An icon without a positive size counts as none, because the fitting in
            // MakeWorldCharQuad divides by its width and height.
            if (!(icon.found && icon.width > 0.0f && icon.height > 0.0f)) {
                state = NoIcon;
            } else if (iconCount < MaxIcons) {
                icons[iconCount] = icon;
                state = static_cast<std::uint8_t>(FirstIcon + iconCount++);
            } else {
                // The cache is full, so this code is looked up again at each use instead of being
                // dropped.
                state = Uncached;
            }
        }
        if (state == NoIcon)
            return nullptr;
        if (state == Uncached) {
            // The spare is overwritten by the next uncached code, so the returned pointer must be
            // used before IconOf is called again.
            spare = PlaceholderGamepadIcon(code);
            return &spare;
        }
        return &icons[state - FirstIcon];
    }

    // iconState starts zero-filled, so Unknown has to be 0. Higher states hold FirstIcon plus the
    // index into icons: 3 to 18 for sixteen icons, which leaves room in a byte.
    static constexpr std::uint8_t Unknown = 0, NoIcon = 1, Uncached = 2, FirstIcon = 3;
    static constexpr std::size_t MaxIcons = 16;
    bool aspect;
    float c;
    float k = 1.0f;
    std::uint8_t iconState[256] = {};
    GamepadIcon icons[MaxIcons];
    std::size_t iconCount = 0;
    GamepadIcon spare;
};

// A page's font texture with the half-texel pull of the first game worked out once.
struct PageTexture {
    const Resource::Textures::Texture* texture = nullptr;
    // Set just for the first game and a texture with a size, as the half texels are divided by
    // that size.
    bool pullIn = false;
    float halfTexelU = 0.0f;
    float halfTexelV = 0.0f;
};

// Writes one character's quad from its layout box. The box is taken by value because the aspect
// correction and the icon fitting change it.
void MakeWorldCharQuad(QuadFrame& frame, const CameraMapping& camera, std::uint32_t page, std::uint8_t code,
                       WorldCharBox box, std::uint32_t colour, const PageTexture& texture,
                       const Resource::Textures::FontGlyph& glyph, WorldTextQuad& quad) {
    float leftU = glyph.left, rightU = glyph.right, upperV = glyph.top, lowerV = glyph.bottom;
    if (texture.pullIn) {
        // V grows upwards in the glyph table, so the right and upper edges move inwards. The
        // limits keep a glyph narrower than half a texel from turning inside out.
        rightU = std::max(rightU - texture.halfTexelU, leftU);
        upperV = std::max(upperV - texture.halfTexelV, lowerV);
    }
    // This comes before the icon fitting, so an icon is fitted into the squeezed box and keeps its
    // own proportions. With c = 320 and k = 0.75, an edge at 120 moves to 170.
    if (frame.aspect) {
        box.left = (box.left - frame.c) * frame.k + frame.c;
        box.right = (box.right - frame.c) * frame.k + frame.c;
    }
    quad.icon = 0;
    if (const GamepadIcon* found = frame.IconOf(code)) {
        const GamepadIcon& icon = *found;
        leftU = icon.left;
        rightU = icon.right;
        upperV = icon.top;
        lowerV = icon.bottom;
        quad.icon = 1;
        // One factor for both directions, with a tenth of the icon's width as side room. A 64 x 64
        // icon in a box 44 wide and 64 high gets min(1, 44 / 70.4) = 0.625 and is drawn 40 x 40
        // about the box's centre.
        const float k = std::min(std::fabs(box.top - box.bottom) / icon.height,
                                 std::fabs(box.right - box.left) / (icon.width * 1.1f));
        const float cx = (box.left + box.right) / 2.0f;
        const float cy = (box.top + box.bottom) / 2.0f;
        // The half sizes take the box's signs, so a mirrored box gives a mirrored icon.
        const float hx = std::copysign(icon.width * k / 2.0f, box.right - box.left);
        const float hy = std::copysign(icon.height * k / 2.0f, box.top - box.bottom);
        box = {cx - hx, cy + hy, cx + hx, cy - hy};
    }
    quad.page = static_cast<std::int32_t>(page);
    // The UVs and the corners below must follow the same order round the quad, or the image is
    // twisted.
    quad.uvs[0][0] = leftU;
    quad.uvs[0][1] = upperV;
    quad.uvs[1][0] = leftU;
    quad.uvs[1][1] = lowerV;
    quad.uvs[2][0] = rightU;
    quad.uvs[2][1] = lowerV;
    quad.uvs[3][0] = rightU;
    quad.uvs[3][1] = upperV;
    for (std::uint32_t& c : quad.colours)
        c = colour;
    camera.Map(box.left, box.top, quad.corners[0]);
    camera.Map(box.left, box.bottom, quad.corners[1]);
    camera.Map(box.right, box.bottom, quad.corners[2]);
    camera.Map(box.right, box.top, quad.corners[3]);
}

// A null object, an empty list or another type gives 0, which ends the build. The cap on lists
// keeps page indexes inside the arrays of MaxPages entries.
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
    // The entries are indexes into quads, so the two are emptied together.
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
    // The type check also turns away a list nested in a list and a null entry.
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

// Measures the row to its end, including characters not shown yet, so a row being revealed doesn't
// shift as it grows. A row spanning 0 to 101 gives -50 when centred (integer division drops the
// half) and -101 when right-aligned.
int RowAlignOffset(std::span<const World::TextVisual::Glyph> glyphs, std::size_t first, int alignment) {
    if (alignment != 1 && alignment != 2)
        return 0;
    int left = 0, right = 0;
    bool any = false;
    for (std::size_t i = first; i < glyphs.size(); ++i) {
        // The first character may itself have x = 0, so the test for the next row starts after it.
        if (i > first && glyphs[i].x == 0)
            break;
        const int l = glyphs[i].x;
        const int r = glyphs[i].x + glyphs[i].width;
        // The first character sets both bounds; starting from 0 would widen a row that begins at x
        // = 40.
        left = any ? std::min(left, l) : l;
        right = any ? std::max(right, r) : r;
        any = true;
    }
    return alignment == 1 ? (right + left) / -2 : left - right;
}

// Both ends are held to the glyph count: ten glyphs with currentIndex 4 and shownLength 20 give
// [4, 10), and a start past the end gives an empty range.
VisibleRange VisibleCharacters(const World::TextVisual::Line& line) {
    const std::size_t n = line.glyphs.size();
    const std::size_t first = std::min<std::size_t>(line.currentIndex, n);
    return {first, std::min<std::size_t>(first + line.shownLength, n)};
}

void BuildWorldTextQuads(const WorldTextProjection& projection, const WorldTextSource& source,
                         WorldTextGeometry& out) {
    // Clearing comes before the early returns, so a text that can't be built leaves no quads from
    // the previous one.
    out.Clear();
    const World::TextVisual* text = source.text;
    // Written as a negated comparison so that a NaN size is refused as well.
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
    // Hidden lines have entries too, and -1 stays for each character that gets no quad. Characters
    // past the text's capacity have no entry.
    out.characterQuads.assign(std::min<std::size_t>(total, text->glyphCapacity), -1);

    // The pages the visible characters use, with their fonts and font textures.
    bool used[WorldTextGeometry::MaxPages] = {};
    for (const World::TextVisual::Line& line : text->lines) {
        if (LineHidden(line))
            continue;
        const VisibleRange range = VisibleCharacters(line);
        for (std::size_t i = range.first; i < range.end; ++i) {
            // The second byte of a code is the page and the low byte the character: 0x0241 is
            // character 0x41 on page 2.
            const std::uint32_t page = (line.glyphs[i].code >> 8) & 0xFF;
            used[page < pageCount ? page : page % pageCount] = true;
        }
    }
    PageTexture textures[WorldTextGeometry::MaxPages];
    for (std::uint32_t page = 0; page < pageCount; ++page)
        if (used[page]) {
            // Fonts and textures are resolved once per used page here, not per character; unused
            // pages stay null.
            out.fonts[page] = FontForPage(source.fonts, page);
            PageTexture& t = textures[page];
            t.texture = FontTextureOf(out.fonts[page]);
            if (t.texture && game == 0 && t.texture->width > 0 && t.texture->height > 0) {
                t.pullIn = true;
                t.halfTexelU = 0.5f / static_cast<float>(t.texture->width);
                t.halfTexelV = 0.5f / static_cast<float>(t.texture->height);
            }
        }
    const WorldCharLayout layout(game, W, H);
    QuadFrame quadFrame(projection);

    std::size_t base = 0;
    for (const World::TextVisual::Line& line : text->lines) {
        const std::size_t lineBase = base;
        // Advanced before the line can be skipped: after a hidden line of five characters, the
        // next line still starts at index 5.
        base += line.glyphs.size();
        if (LineHidden(line))
            continue;
        const std::span<const World::TextVisual::Glyph> glyphs(line.glyphs);
        const VisibleRange range = VisibleCharacters(line);
        if (range.first >= range.end)
            continue;
        // Kept apart from ox because each new row is aligned again from the line's own origin.
        const int lineX = ClampedOrigin(line.x, W);
        int ox = lineX;
        int oy = ClampedOrigin(line.y, H);
        // The two low bits align horizontally and the next two vertically: 9 is centred across (1)
        // and bottom-aligned (2). A value of 3 shifts nothing.
        const int horizontal = line.alignment & 3;
        const int vertical = (line.alignment >> 2) & 3;
        if (vertical == 1 || vertical == 2) {
            int lowest = -10000, highest = 10000;
            for (const World::TextVisual::Glyph& g : glyphs) {
                // Layout y grows downwards, so the lowest edge is the largest value. Glyphs from y
                // = 0 to 40 move the line by -20 when centred and by -40 when bottom-aligned.
                lowest = std::max(lowest, g.y + g.height);
                highest = std::min(highest, static_cast<int>(g.y));
            }
            oy += vertical == 1 ? (lowest + highest) / -2 : -(lowest - highest);
        }
        ox += RowAlignOffset(glyphs, range.first, horizontal);
        // Every character of a line lies at the line's depth.
        const CameraMapping camera(projection, 0.06f + 0.01f * line.depth);
        // When the shown part starts later in the line, it is moved to where the line's first
        // character would stand. With character 0 at y = 0 and the first shown one at y = 40, oy
        // drops by 40.
        if (range.first != 0) {
            ox += glyphs[0].x - glyphs[range.first].x;
            oy += glyphs[0].y - glyphs[range.first].y;
        }
        for (std::size_t i = range.first; i < range.end; ++i) {
            const World::TextVisual::Glyph& g = glyphs[i];
            // An x of 0 starts a new row, which needs its own alignment. oy stays, since the
            // glyph's y already holds the row's height.
            if (i > range.first && g.x == 0)
                ox = lineX + RowAlignOffset(glyphs, i, horizontal);
            const std::size_t index = lineBase + i;
            const std::uint32_t page = (g.code >> 8) & 0xFF;
            if (index >= out.characterQuads.size() || page >= pageCount || !textures[page].texture)
                continue;
            const PageTexture& texture = textures[page];
            const auto code = static_cast<std::uint8_t>(g.code & 0xFF);
            // Codes below 32 borrow the metrics of entry 32, while the unchanged code still goes
            // to the icon lookup.
            const Resource::Textures::FontGlyph& glyph =
                texture.texture->font.glyphs[std::max<std::uint8_t>(code, 32)];
            const WorldCharBox box = LayoutWorldChar(layout, g.x, g.y, g.width, g.height, g.code, ox, oy, glyph.leftExtra,
                                                glyph.rightExtra, glyph.left, glyph.right);
            // Recorded before emplace_back adds the quad, so the size is the index the new quad
            // will have.
            out.characterQuads[index] = static_cast<std::int32_t>(out.quads.size());
            MakeWorldCharQuad(quadFrame, camera, page, code, box, g.colour, texture, glyph, out.quads.emplace_back());
        }
    }

    // Needs the finished quads and table, and comes before the capture so that captured texts
    // carry the effects.
    ApplyWorldTextEffects(*text, source.effects, out);

    // The slot count stands for no slot; texts that keep it return below without scaling or
    // backdrop.
    std::size_t slot = CaptureSlots().size();
    if ((game == 0 || game == 1) && source.key == TutorialTextKey)
        slot = TutorialCaptureSlot;
    else if (game == 1 && source.key == SubtitleTextKey)
        slot = SubtitleCaptureSlot;
    if (slot >= CaptureSlots().size())
        return;
    if (CaptureSlots()[slot].redraw) {
        CaptureWorldText(slot, projection, *text, out);
        // The captured text is drawn from its slot, so its quads are dropped to keep it from
        // showing twice.
        out.quads.clear();
        return;
    }
    // Scaling comes first so that the backdrop is built from the enlarged quads.
    ScaleWorldText(projection, out.quads);
    if (Config::CurrentSettings().game.textBackdrop > 0)
        BuildWorldTextBackdrop(projection, out);
}

} // namespace Engine::Text
