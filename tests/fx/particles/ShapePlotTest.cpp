// 2,000 points of each emission shape, seen from the top (rows 0 and 2) and the side (rows 0 and 1),
// drawn into particle-shapes.png in the test-image folder for a person to look at; every point also has to
// lie inside its shape's bounds.
#include "fx/particles/Shapes.h"

#include "support/ParticleKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Karnwick::Testing;
namespace P = Engine::FX::Particles;
using Engine::Math::Vec3;

constexpr int Panel = 96;
constexpr float Extent = 1.25f; // half the panel's width in units

int ToPixel(float v) {
    return static_cast<int>(std::lround((v / Extent + 1.0f) * 0.5f * (Panel - 1)));
}

TEST(ParticleShapes, PlotOfEveryKindStaysInItsBounds) {
    RandomStateScope seed{0x5EED0001u};
    const float A = 1.0f, B = 0.6f, C = 0.8f;
    // The frame's origin is 0 and its rows the axes: rows 0 and 2 span the disc plane, columns run down
    // row 1.
    const P::EmitterFrame frame;
    const std::uint32_t colors[9] = {0xFFFF5050, 0xFFFFA040, 0xFFFFFF50, 0xFF50FF50, 0xFF50FFFF,
                                     0xFF5080FF, 0xFFC060FF, 0xFFFF60C0, 0xFFFFFFFF};
    TestImage image(9 * Panel, 2 * Panel, 0xFF101018);
    const auto outline = [&image](float x0, float y0, float x1, float y1) {
        image.Line(x0, y0, x1, y0, 0xFF303040);
        image.Line(x1, y0, x1, y1, 0xFF303040);
        image.Line(x1, y1, x0, y1, 0xFF303040);
        image.Line(x0, y1, x0, y0, 0xFF303040);
    };
    for (int kind = 1; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        P::ShapeRecord shape;
        shape.kind = kind;
        shape.extentA = A;
        shape.extentB = kind == 1 || kind == 5 ? B : C;
        shape.extentC = C;
        const int left = (kind - 1) * Panel;
        outline(left, 0, left + Panel - 1, Panel - 1);
        outline(left, Panel, left + Panel - 1, 2 * Panel - 1);
        int outside = 0;
        for (int i = 0; i < 2000; ++i) {
            const Vec3 p = P::SampleShapePoint(frame, shape);
            const float planar = std::sqrt(p.x * p.x + p.z * p.z);
            const float eps = 1e-3f;
            bool inside = true;
            switch (kind) {
            case 1:
                inside = std::fabs(p.x) <= A + eps && std::fabs(p.z) <= B + eps && p.y == 0.0f;
                break;
            case 2:
                inside = planar <= A + eps && p.y == 0.0f;
                break;
            case 3:
                inside = planar <= A + eps && p.y <= 0.0f && p.y >= -C - eps;
                break;
            case 4:
                inside = std::sqrt(planar * planar + p.y * p.y) <= A + eps;
                break;
            case 5:
                inside =
                    std::fabs(p.x) <= A + eps && std::fabs(p.z) <= B + eps && p.y <= 0.0f && p.y >= -C - eps;
                break;
            case 6:
                inside = p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
                break;
            case 7:
                inside = std::fabs(planar - A) <= 2e-2f && p.y == 0.0f;
                break;
            case 8:
                inside = std::fabs(planar - A) <= 2e-2f && p.y <= 0.0f && p.y >= -C - eps;
                break;
            case 9:
                inside = std::sqrt(planar * planar + p.y * p.y) <= A + eps && p.z >= -eps;
                break;
            }
            outside += inside ? 0 : 1;
            image.Plot(left + ToPixel(p.x), Panel - 1 - ToPixel(p.z), colors[kind - 1]);
            image.Plot(left + ToPixel(p.x), 2 * Panel - 1 - ToPixel(p.y), colors[kind - 1]);
        }
        EXPECT_EQ(outside, 0);
    }
    image.Write("particle-shapes");
}

} // namespace
