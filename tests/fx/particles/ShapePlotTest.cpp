// 2,000 points of each emission shape, seen from the top (rows 0 and 2) and the side (rows 0 and 1),
// drawn into particle-shapes.png in the test-image folder for a person to look at; every point also has to
// lie inside its shape's bounds.
#include "fx/particles/Shapes.h"

#include "support/ParticleKit.h"
#include "support/TestImage.h"

#include <gtest/gtest.h>
#include <zlib.h>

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

// Big-endian 32-bit value at i.
std::uint32_t BigEndian(const std::vector<std::uint8_t>& b, std::size_t i) {
    return (std::uint32_t{b[i]} << 24) | (std::uint32_t{b[i + 1]} << 16) | (std::uint32_t{b[i + 2]} << 8) |
           b[i + 3];
}

TEST(ParticleShapes, PlotOfEveryKindStaysInItsBounds) {
    RandomStateScope seed{0x5EED0001u};
    const float A = 1.0f, B = 0.6f, C = 0.8f;
    // The frame's origin is 0 and its rows the axes: rows 0 and 2 span the disc plane, columns run down
    // row 1.
    const P::EmitterFrame frame;
    const std::uint32_t colors[9] = {0xFF5050, 0xFFA040, 0xFFFF50, 0x50FF50, 0x50FFFF,
                                     0x5080FF, 0xC060FF, 0xFF60C0, 0xFFFFFF};
    TestImage image(9 * Panel, 2 * Panel, 0x101018);
    for (int kind = 1; kind <= 9; ++kind) {
        SCOPED_TRACE(kind);
        P::ShapeRecord shape;
        shape.kind = kind;
        shape.extentA = A;
        shape.extentB = kind == 1 || kind == 5 ? B : C;
        shape.extentC = C;
        const int left = (kind - 1) * Panel;
        image.Frame(left, 0, left + Panel - 1, Panel - 1, 0x303040);
        image.Frame(left, Panel, left + Panel - 1, 2 * Panel - 1, 0x303040);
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
    image.Save("particle-shapes.png");

    // The written file is a PNG whose pixels read back as drawn.
    const std::vector<std::uint8_t> png = image.EncodePng();
    ASSERT_GT(png.size(), 33u + 12u);
    EXPECT_EQ(BigEndian(png, 16), static_cast<std::uint32_t>(image.Width()));
    EXPECT_EQ(BigEndian(png, 20), static_cast<std::uint32_t>(image.Height()));
    const std::size_t idatLength = BigEndian(png, 33);
    ASSERT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(image.Height()) *
                                  (1 + 3 * static_cast<std::size_t>(image.Width())));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    ASSERT_EQ(uncompress(raw.data(), &rawSize, png.data() + 41, static_cast<uLong>(idatLength)), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, png.data() + 37, static_cast<uInt>(idatLength + 4)));
    EXPECT_EQ(BigEndian(png, 41 + idatLength), crc);
    const std::size_t row = 1 + 3 * static_cast<std::size_t>(image.Width());
    for (int y : {0, Panel / 2, 2 * Panel - 1})
        for (int x : {0, Panel + 7, 9 * Panel - 1}) {
            const std::size_t i = static_cast<std::size_t>(y) * row + 1 + 3 * static_cast<std::size_t>(x);
            EXPECT_EQ((std::uint32_t{raw[i]} << 16) | (std::uint32_t{raw[i + 1]} << 8) | raw[i + 2],
                      image.At(x, y));
        }
}

} // namespace
