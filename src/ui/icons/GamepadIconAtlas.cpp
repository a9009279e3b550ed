// The gamepad icon atlas, drawn in code: in each family's cells, face buttons are rings with the family's
// letter or symbol, shoulders and triggers labelled bars, the d-pad a cross with the pressed arm filled,
// stick directions a stick ring with an arrow, stick presses and menu buttons labelled rings and pills.
// Shapes are white with antialiased alpha (from their distance to each texel's centre), so a quad's
// colour tints them; everything outside the shapes is transparent.
#include "ui/icons/GamepadIcons.h"

#include "text/ActionPlaceholders.h"
#include "ui/icons/PixelAlphabet.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine::Text {
namespace {

constexpr int CellSide = 64;
constexpr float Centre = CellSide / 2.0f;
constexpr int PlayStation = 0;
constexpr int Xbox = 1;
constexpr int Nintendo = 2;

float Length(float x, float y) {
    return std::sqrt(x * x + y * y);
}

float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return Length(x - ax - t * dx, y - ay - t * dy);
}

// Signed distance to a rectangle with rounded corners around (cx, cy), negative inside.
float RoundBox(float x, float y, float cx, float cy, float halfWidth, float halfHeight, float radius) {
    const float qx = std::fabs(x - cx) - halfWidth + radius;
    const float qy = std::fabs(y - cy) - halfHeight + radius;
    return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// One cell of the atlas being drawn.
class Cell {
public:
    Cell(std::vector<std::uint32_t>& image, int row) : image_(image) {
        const GamepadIcon icon = GamepadIconOfRow(row);
        x_ = static_cast<int>(std::lround(icon.left * GamepadIconAtlasWidth));
        y_ = static_cast<int>(std::lround(icon.top * GamepadIconAtlasHeight));
    }

    // Inks every texel by its signed distance to a shape (negative inside), with a one-texel soft edge.
    template <class Distance> void Fill(const Distance& distance) {
        for (int py = 0; py < CellSide; ++py)
            for (int px = 0; px < CellSide; ++px) {
                const float d = distance(static_cast<float>(px) + 0.5f, static_cast<float>(py) + 0.5f);
                Ink(px, py, std::clamp(0.5f - d, 0.0f, 1.0f));
            }
    }
    void Ring(float cx, float cy, float radius, float thickness) {
        Fill([=](float x, float y) { return std::fabs(Length(x - cx, y - cy) - radius) - thickness / 2; });
    }
    void Line(float ax, float ay, float bx, float by, float thickness) {
        Fill([=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) - thickness / 2; });
    }
    void BoxOutline(float cx, float cy, float halfWidth, float halfHeight, float radius, float thickness) {
        Fill([=](float x, float y) {
            return std::fabs(RoundBox(x, y, cx, cy, halfWidth, halfHeight, radius)) - thickness / 2;
        });
    }
    void Box(float cx, float cy, float halfWidth, float halfHeight, float radius) {
        Fill([=](float x, float y) { return RoundBox(x, y, cx, cy, halfWidth, halfHeight, radius); });
    }
    // A filled triangle.
    void Triangle(float ax, float ay, float bx, float by, float cx, float cy) {
        Fill([=](float x, float y) {
            const auto side = [&](float x0, float y0, float x1, float y1) {
                return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
            };
            const float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
            const bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
            const float edge =
                std::min({SegmentDistance(x, y, ax, ay, bx, by), SegmentDistance(x, y, bx, by, cx, cy),
                          SegmentDistance(x, y, cx, cy, ax, ay)});
            return inside ? -edge : edge;
        });
    }
    // A label in the pixel alphabet, as large as fits the width and height, centred on (cx, cy).
    void Label(std::string_view text, float cx, float cy, int maxWidth, int maxHeight) {
        const int count = static_cast<int>(text.size());
        int scale = 4;
        while (scale > 1 && (count * (PixelGlyphWidth + 1) * scale - scale > maxWidth ||
                             PixelGlyphHeight * scale > maxHeight))
            --scale;
        const int width = count * (PixelGlyphWidth + 1) * scale - scale;
        const int left = static_cast<int>(std::lround(cx - width / 2.0f));
        const int top = static_cast<int>(std::lround(cy - PixelGlyphHeight * scale / 2.0f));
        for (int i = 0; i < count; ++i) {
            const auto rows = PixelGlyph(text[static_cast<std::size_t>(i)]);
            for (int r = 0; r < PixelGlyphHeight; ++r)
                for (int c = 0; c < PixelGlyphWidth; ++c) {
                    if (!(rows[static_cast<std::size_t>(r)] >> (PixelGlyphWidth - 1 - c) & 1))
                        continue;
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            Ink(left + (i * (PixelGlyphWidth + 1) + c) * scale + sx, top + r * scale + sy,
                                1.0f);
                }
        }
    }
    // An arrow from the centre towards (dx, dy) (a unit direction).
    void Arrow(float cx, float cy, float dx, float dy, float length) {
        const float tipX = cx + dx * length, tipY = cy + dy * length;
        const float baseX = cx + dx * (length - 10), baseY = cy + dy * (length - 10);
        Line(cx - dx * 4, cy - dy * 4, baseX, baseY, 4);
        Triangle(tipX, tipY, baseX - dy * 8, baseY + dx * 8, baseX + dy * 8, baseY - dx * 8);
    }

private:
    void Ink(int px, int py, float coverage) {
        if (px < 0 || py < 0 || px >= CellSide || py >= CellSide || coverage <= 0.0f)
            return;
        std::uint32_t& texel = image_[static_cast<std::size_t>(y_ + py) * GamepadIconAtlasWidth +
                                      static_cast<std::size_t>(x_ + px)];
        const auto alpha = static_cast<std::uint32_t>(std::lround(coverage * 255.0f));
        texel = std::max(texel >> 24, alpha) << 24 | 0xFFFFFFu;
    }

    std::vector<std::uint32_t>& image_;
    int x_ = 0;
    int y_ = 0;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The label of a button or trigger in a family.
std::string ButtonLabel(int family, std::string_view name) {
    const bool left = StartsWith(name, "left");
    if (name == "leftshoulder" || name == "rightshoulder")
        return family == Xbox          ? (left ? "LB" : "RB")
               : family == PlayStation ? (left ? "L1" : "R1")
                                       : (left ? "L" : "R");
    if (name == "lefttrigger" || name == "righttrigger")
        return family == Xbox          ? (left ? "LT" : "RT")
               : family == PlayStation ? (left ? "L2" : "R2")
                                       : (left ? "ZL" : "ZR");
    if (name == "leftstick" || name == "rightstick")
        return family == PlayStation ? (left ? "L3" : "R3") : (left ? "LS" : "RS");
    if (name == "back")
        return family == Xbox ? "BACK" : family == PlayStation ? "SHARE" : "-";
    if (name == "start")
        return family == Xbox ? "START" : family == PlayStation ? "OPTIONS" : "+";
    if (name == "guide")
        return family == Xbox ? "GUIDE" : "HOME";
    if (name == "misc1")
        return family == Xbox ? "SHARE" : family == PlayStation ? "MIC" : "CAP";
    if (StartsWith(name, "paddle"))
        return "P" + std::string(name.substr(6));
    return {};
}

// The south, east, west and north buttons: the family's letter, or the PlayStation symbol.
void FaceButton(Cell& cell, int family, std::string_view name) {
    cell.Ring(Centre, Centre, 27, 4);
    if (family == PlayStation) {
        if (name == "a") {
            cell.Line(21, 21, 43, 43, 4);
            cell.Line(43, 21, 21, 43, 4);
        } else if (name == "b") {
            cell.Ring(Centre, Centre, 12, 4);
        } else if (name == "x") {
            cell.BoxOutline(Centre, Centre, 12, 12, 1, 4);
        } else {
            cell.Line(32, 18, 45, 41, 4);
            cell.Line(45, 41, 19, 41, 4);
            cell.Line(19, 41, 32, 18, 4);
        }
        return;
    }
    // Nintendo's layout swaps the letters: its south button is B, its west button Y.
    const char xbox = name == "a" ? 'A' : name == "b" ? 'B' : name == "x" ? 'X' : 'Y';
    const char nintendo = name == "a" ? 'B' : name == "b" ? 'A' : name == "x" ? 'Y' : 'X';
    cell.Label(std::string(1, family == Nintendo ? nintendo : xbox), Centre, Centre, 36, 36);
}

void DirectionalPad(Cell& cell, std::string_view name) {
    constexpr float Arm = 25, Half = 9;
    cell.Fill([](float x, float y) {
        const float across = RoundBox(x, y, Centre, Centre, Arm, Half, 3);
        const float down = RoundBox(x, y, Centre, Centre, Half, Arm, 3);
        return std::fabs(std::min(across, down)) - 1.5f;
    });
    const float dx = name == "dpleft" ? -1.0f : name == "dpright" ? 1.0f : 0.0f;
    const float dy = name == "dpup" ? -1.0f : name == "dpdown" ? 1.0f : 0.0f;
    const float armCentre = (Arm + Half) / 2;
    cell.Box(Centre + dx * armCentre, Centre + dy * armCentre, dx != 0 ? (Arm - Half) / 2 : Half,
             dy != 0 ? (Arm - Half) / 2 : Half, 2);
}

// "+leftx", "-righty" and the like: the stick's ring, an arrow its way and the stick's letter.
void StickDirection(Cell& cell, std::string_view name) {
    const bool positive = name[0] == '+';
    const bool horizontal = name.back() == 'x';
    const float dx = horizontal ? (positive ? 1.0f : -1.0f) : 0.0f;
    const float dy = horizontal ? 0.0f : (positive ? 1.0f : -1.0f);
    cell.Ring(Centre, Centre, 28, 3);
    cell.Arrow(Centre, Centre, dx, dy, 24);
    const std::string letter = name.substr(1, 4) == "left" ? "L" : "R";
    // The letter sits in the quarter the arrow leaves free.
    const float lx = horizontal ? Centre - dx * 14 : Centre + 14;
    const float ly = horizontal ? Centre + 14 : Centre - dy * 14;
    cell.Label(letter, lx, ly, 12, 16);
}

void DrawIcon(Cell& cell, int family, std::string_view name) {
    if (name == "a" || name == "b" || name == "x" || name == "y") {
        FaceButton(cell, family, name);
    } else if (StartsWith(name, "dp")) {
        DirectionalPad(cell, name);
    } else if (name[0] == '+' || name[0] == '-') {
        StickDirection(cell, name);
    } else if (name == "leftshoulder" || name == "rightshoulder") {
        cell.BoxOutline(Centre, Centre, 28, 14, 8, 4);
        cell.Label(ButtonLabel(family, name), Centre, Centre, 40, 20);
    } else if (name == "lefttrigger" || name == "righttrigger") {
        cell.Fill([](float x, float y) {
            // A bar with a rounded top: a box whose upper corners are rounded wider.
            const float body = RoundBox(x, y, Centre, Centre + 6, 22, 20, 4);
            const float top = Length(x - Centre, (y - 20) * 1.6f) - 22;
            return std::fabs(std::min(body, top)) - 2.0f;
        });
        cell.Label(ButtonLabel(family, name), Centre, Centre + 8, 36, 22);
    } else if (name == "leftstick" || name == "rightstick") {
        cell.Ring(Centre, Centre, 27, 4);
        cell.Ring(Centre, Centre, 20, 2);
        cell.Label(ButtonLabel(family, name), Centre, Centre, 28, 21);
    } else {
        cell.BoxOutline(Centre, Centre, 29, 14, 14, 3);
        cell.Label(ButtonLabel(family, name), Centre, Centre, 44, 20);
    }
}

std::vector<std::uint32_t> DrawAtlas() {
    std::vector<std::uint32_t> image(std::size_t{GamepadIconAtlasWidth} * GamepadIconAtlasHeight, 0);
    for (int row = 0; row < GamepadIconRows; ++row) {
        Cell cell(image, row);
        DrawIcon(cell, GamepadIconRowFamily(row), GamepadIconRowName(row));
    }
    return image;
}

} // namespace

Render::UIFrame::DrawState GamepadIconAtlas() {
    static std::vector<std::uint32_t> image;
    static std::once_flag drawn;
    std::call_once(drawn, [] { image = DrawAtlas(); });
    Render::UIFrame::DrawState state;
    state.data = reinterpret_cast<const std::uint8_t*>(image.data());
    state.size = image.size() * sizeof(std::uint32_t);
    state.width = GamepadIconAtlasWidth;
    state.height = GamepadIconAtlasHeight;
    state.mipCount = 1;
    state.blockClass = 0;
    return state;
}

} // namespace Engine::Text
