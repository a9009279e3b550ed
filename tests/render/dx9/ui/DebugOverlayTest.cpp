/*
 * Checks how debug triangles and lines reach a Direct3D 9 device, and the two camera matrices made
 * for them. The first test fills an overlay, draws it on a traced device and compares the recorded
 * draw calls, then reads the device's states back to see that the draw left them as they were. The
 * second needs no device: it builds the view and projection from a camera with simple numbers and
 * compares single elements. Each drawing case has its own device, bound to DeviceState before the
 * draw and unbound after it.
 */
#include "render/dx9/ui/DebugOverlayDraw.h"

#include "render/dx9/device/DeviceState.h"
#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Trace.h"
#include "support/Dx9UiBuilders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::AddOverlayLines;
using Karnwick::Testing::AddOverlayTriangles;
using Karnwick::Testing::AnyArg;
using Karnwick::Testing::Call;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::EqualsCalls;
using Karnwick::Testing::ExpectedCall;
using Karnwick::Testing::MakeOverlay;
using Karnwick::Testing::Only;
using Method = Engine::Render::DX9::D3D9::Method;

// triangleVertices counts vertices, not triangles, so that a case can leave an incomplete triangle
// at the end; lines counts whole segments.
struct Case {
    const char* name;
    std::size_t triangleVertices;
    std::size_t lines;
    std::uint32_t width;
    std::vector<ExpectedCall> draws;
};

TEST(DebugOverlayTest, TrianglesAndLinesAreDrawnInBatches) {
    const auto tri = [](unsigned count) {
        return Call(Method::DrawPrimitiveUP, D3DPT_TRIANGLELIST, count, AnyArg, 16u);
    };
    const auto line = [](unsigned count) {
        return Call(Method::DrawPrimitiveUP, D3DPT_LINELIST, count, AnyArg, 16u);
    };
    // A draw takes at most 8192 triangles: 90000 vertices are 30000 triangles, or three full draws
    // (24576) and one of 5424. Triangles come before lines in the expected order.
    const Case cases[] = {
        {"lines only", 0, 5, 64, {line(5)}},
        {"30000 triangles", 90000, 0, 64, {tri(8192), tri(8192), tri(8192), tri(5424)}},
        {"a remainder of vertices is ignored", 7, 1, 64, {tri(2), line(1)}},
        {"no width draws nothing", 3, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9DeviceOptions options;
        options.trace = true;
        Dx9DeviceFixture fixture(options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(DeviceState::BindDevice(d));
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        auto overlay = MakeOverlay(c.width, 48);
        AddOverlayTriangles(overlay, c.triangleVertices / 3, 0x80FF0000u);
        // The helper adds whole triangles only, so the rest is pushed by hand: 7 vertices are 2
        // triangles and 1 stray vertex.
        for (std::size_t i = 0; i < c.triangleVertices % 3; ++i)
            overlay.triangles.push_back({});
        AddOverlayLines(overlay, c.lines, 0xFF00FF00u);

        DWORD zEnable = 0;
        // These states and the small viewport are what the draw has to leave behind; the
        // viewport's width of 20 differs from the overlay's 64, so a viewport left at the
        // overlay's size is noticed.
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        const D3DVIEWPORT9 small{0, 0, 20, 10, 0.0f, 1.0f};
        d->SetViewport(&small);
        // Drops the setup calls above, without which the check for an empty trace at zero width
        // could not hold.
        fixture.Recorder().ClearTrace();
        DrawDebugGeometry(d, overlay);
        EXPECT_TRUE(EqualsCalls(Only(fixture.Trace(), {Method::DrawPrimitiveUP}), c.draws));
        if (c.width == 0)
            EXPECT_TRUE(fixture.Trace().empty());
        d->GetRenderState(D3DRS_ZENABLE, &zEnable);
        EXPECT_EQ(zEnable, static_cast<DWORD>(D3DZB_FALSE));
        DWORD blend = 1;
        d->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        EXPECT_EQ(blend, static_cast<DWORD>(FALSE));
        D3DVIEWPORT9 viewport{};
        d->GetViewport(&viewport);
        EXPECT_EQ(viewport.Width, 20u);
        D3DMATRIX view{};
        d->GetTransform(D3DTS_VIEW, &view);
        EXPECT_EQ(view.m[3][3], 1.0f);
        EXPECT_EQ(view.m[0][1], 0.0f) << "the identity the device started with";
        d->EndScene();
        // The next case makes a new device, so this one is unbound while its fixture is still
        // alive.
        DeviceState::UnbindDevice(d);
    }
}

TEST(DebugOverlayTest, ViewAndProjectionOfTheOverlaysCamera) {
    auto overlay = MakeOverlay(200, 100);
    // This is 90 degrees, whose half angle has the tangent 1. The angle is horizontal:
    // projection[0][0] is 1, and [1][1] is that times 200 / 100, negated.
    overlay.fieldOfView = 1.5707964f;
    overlay.camera = Engine::Math::Matrix4::Identity();
    // Three different numbers, so swapped axes show up. The view's bottom row is the negated dot
    // product of the position with each column: -(1 * -1) = 1, -(3 * -1) = 3, -(2 * -1) = 2.
    overlay.camera.m[3][0] = 1;
    overlay.camera.m[3][1] = 2;
    overlay.camera.m[3][2] = 3;
    Matrix4x4 view{};
    BuildOverlayViewMatrix(view, overlay);
    // Columns: right, up and forward (the negated rows 1, 3 and 2); the camera's position goes to the origin.
    const Matrix4x4 expectedView = {{{-1, 0, 0, 0}, {0, 0, -1, 0}, {0, -1, 0, 0}, {1, 3, 2, 1}}};
    EXPECT_EQ(view, expectedView);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(1 * view[0][c] + 2 * view[1][c] + 3 * view[2][c] + view[3][c], 0.0f) << c;
    Matrix4x4 projection{};
    BuildOverlayProjection(projection, overlay);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &projection[2][2], 4);
    // Compared bit for bit because EXPECT_FLOAT_EQ accepts neighbouring floats; 0x22 is 34 steps
    // above 1.0.
    EXPECT_EQ(bits, 0x3F800022u);
    EXPECT_FLOAT_EQ(projection[2][2], 1.0000041f);
    EXPECT_NEAR(projection[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(projection[1][1], -2.0f, 1e-6f);
    // The view depth becomes w, so with the -0.05 below the projected depth is 0 at about 0.05 in
    // front of the camera.
    EXPECT_EQ(projection[2][3], 1.0f);
    EXPECT_EQ(projection[3][2], -0.05f);
    EXPECT_EQ(projection[3][3], 0.0f);
    // With no height there is no ratio to divide by, and a 4:3 picture is assumed: -4/3 takes the
    // place of -2.
    overlay.height = 0;
    BuildOverlayProjection(projection, overlay);
    EXPECT_NEAR(projection[1][1], -4.0f / 3.0f, 1e-6f);
}

} // namespace
