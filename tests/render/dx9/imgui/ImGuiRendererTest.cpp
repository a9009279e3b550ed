// Our Dear ImGui renderer on the Direct3D 9 device: registration with a context, the font texture in
// the format the adapter offers, a frame drawn with its scissor rectangles and the device's state put
// back, growing buffers, and device objects around a reset. Each test makes its own ImGui context.
#include "render/dx9/imgui/ImGuiRenderer.h"

#include "render/dx9/Direct3D9.h"

#include "support/Dx9DeviceFixture.h"
#include "support/Dx9Pixels.h"
#include "support/Dx9Trace.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace Engine::Render::DX9::D3D9;
namespace Renderer = Engine::Render::DX9::ImGuiRenderer;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;
using Karnwick::Testing::Only;
using Karnwick::Testing::PixelIs;
using Karnwick::Testing::ReadBackBuffer;
using Karnwick::Testing::TestImage;

// A context of its own, current while the scope lives, writing no files.
class ImGuiScope {
public:
    // The previous context is read before the new one is created, because CreateContext makes its
    // context current when there is none. The members are initialised in the order of their
    // declaration, so previous_ must stay declared first.
    ImGuiScope() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        // Dear ImGui wants a valid display size and a positive time step before a frame starts,
        // and no platform backend supplies them here.
        io.DisplaySize = ImVec2(64, 48);
        io.DeltaTime = 1.0f / 60.0f;
    }
    ~ImGuiScope() {
        // The renderer keeps its registration in the current context, so it is shut down before
        // that context is destroyed. Tests that have already shut it down reach this call too, so
        // it must cope with a context that has no renderer. Declare the scope after the device
        // fixture, so that the renderer's textures and buffers are released before the device.
        Renderer::Shutdown();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    ImGuiScope(const ImGuiScope&) = delete;
    ImGuiScope& operator=(const ImGuiScope&) = delete;

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
};

// A red square, a half-transparent blue band clipped to x 40..49, and extra rectangles (4 vertices and
// 6 indices each) to grow the buffers.
const ImDrawData* BuildFrame(int extraRectangles = 0) {
    // The renderer's NewFrame comes first because it makes the missing device objects, the font
    // texture among them, and ImGui::NewFrame needs a built font atlas. The returned draw data
    // belongs to the context and holds until its next frame, so a test draws it before building
    // another.
    Renderer::NewFrame();
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // Added first and kept in the corner at x 0..1, y 40..41, away from the pixels checked for the
    // other two shapes.
    for (int i = 0; i < extraRectangles; ++i)
        list->AddRectFilled(ImVec2(0, 40), ImVec2(2, 42), IM_COL32(0, 255, 0, 255));
    list->AddRectFilled(ImVec2(4, 4), ImVec2(20, 20), IM_COL32(255, 0, 0, 255));
    list->PushClipRect(ImVec2(40, 0), ImVec2(50, 48));
    // The band spans x 30..59 but the clip rectangle lets only 40..49 through, so pixels 35 and 55
    // show whether the scissor was applied.
    list->AddRectFilled(ImVec2(30, 4), ImVec2(60, 20), IM_COL32(0, 0, 255, 128));
    list->PopClipRect();
    ImGui::Render();
    return ImGui::GetDrawData();
}

TestImage DrawFrame(IDirect3DDevice9* d, const ImDrawData* data) {
    EXPECT_EQ(d->BeginScene(), D3D_OK);
    // Clearing to opaque black gives a known background for the blended band and for the pixels
    // that must stay untouched.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    Renderer::RenderDrawData(data);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    // The back buffer is read after EndScene, once the frame's draws are complete.
    return ReadBackBuffer(*d);
}

TEST(ImGuiRendererTest, TheFontTextureTakesTheFormatTheAdapterOffers) {
    struct Case {
        const char* name;
        bool offersRgba;
    };
    for (const Case c : {Case{"rgba", true}, Case{"converted", false}}) {
        SCOPED_TRACE(c.name);
        Dx9DeviceOptions options;
        options.trace = true;
        // Taking the texture entry for A8B8G8R8 out of the profile makes the adapter refuse that
        // format, which forces the converted path.
        if (!c.offersRgba)
            std::erase_if(options.profile.formats, [](const FormatSupport& support) {
                return support.type == D3DRTYPE_TEXTURE && support.format == D3DFMT_A8B8G8R8;
            });
        Dx9DeviceFixture fixture(options);
        IDirect3DDevice9* d = fixture.Device();
        ASSERT_NE(d, nullptr);
        ImGuiScope scope;
        ASSERT_TRUE(Renderer::Init(d));
        EXPECT_FALSE(Renderer::Init(d)) << "a context takes one renderer";
        const ImGuiIO& io = ImGui::GetIO();
        EXPECT_STREQ(io.BackendRendererName, "imgui_impl_dx9");
        EXPECT_TRUE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
        EXPECT_EQ(Renderer::Device(), d);
        const auto checks = Only(fixture.Trace(), {Method::CheckDeviceFormat});
        // Init was called twice but the adapter was asked once: the refused second call returns
        // before the format check.
        ASSERT_EQ(checks.size(), 1u);
        // Values 3 and 5 are the usage and the checked format in CheckDeviceFormat's argument
        // order. The format must support filtering and blending as well as dynamic use.
        EXPECT_EQ(checks[0].args.values[3],
                  D3DUSAGE_DYNAMIC | D3DUSAGE_QUERY_FILTER | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING);
        EXPECT_EQ(checks[0].args.values[5], D3DFMT_A8B8G8R8);

        // No frame is started in this test, so the device objects are requested directly.
        ASSERT_TRUE(Renderer::CreateDeviceObjects());
        auto* font = static_cast<IDirect3DTexture9*>(io.Fonts->TexID);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->Format(), c.offersRgba ? D3DFMT_A8B8G8R8 : D3DFMT_A8R8G8B8);
        unsigned char* atlas = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&atlas, &width, &height);
        const TestImage texels = Karnwick::Testing::ReadSurface(*font->Level(0));
        ASSERT_EQ(texels.Width(), static_cast<std::uint32_t>(width));
        int different = 0;
        for (int i = 0; i < width * height; ++i) {
            const unsigned char* p = atlas + 4 * i;
            // The atlas stores its bytes as red, green, blue, alpha, while the surface is read
            // back as ARGB in both formats. Bytes 255, 255, 255, 128 become 0x80FFFFFF; a texture
            // filled without swapping red and blue would differ wherever those two do.
            const std::uint32_t argb =
                std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
            // Mismatches are counted and checked once after the loop, so a wrong conversion gives
            // one failure and not one per texel.
            different += texels.Pixels()[static_cast<std::size_t>(i)] != argb;
        }
        EXPECT_EQ(different, 0);

        // Shutdown must undo everything Init and CreateDeviceObjects put into the context: name,
        // user data, flag and texture id.
        Renderer::Shutdown();
        EXPECT_EQ(io.BackendRendererName, nullptr);
        EXPECT_EQ(io.BackendRendererUserData, nullptr);
        EXPECT_FALSE(io.BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
        EXPECT_EQ(io.Fonts->TexID, nullptr);
    }
}

TEST(ImGuiRendererTest, AFrameIsDrawnWithItsScissorsAndTheStateIsPutBack) {
    Dx9DeviceOptions options;
    options.trace = true;
    Dx9DeviceFixture fixture(options);
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    ImGuiScope scope;
    ASSERT_TRUE(Renderer::Init(d));
    // A state of the caller's that the frame must leave as it was.
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const RECT scissor{1, 2, 3, 4};
    d->SetScissorRect(&scissor);
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    // A copy, since State() is read again after the frame to compare with it.
    const PipelineState before = d->State();

    const TestImage first = DrawFrame(d, BuildFrame());
    first.Write("dx9-imgui-frame");
    EXPECT_TRUE(PixelIs(first, 4, 4, 0xFFFF0000));
    EXPECT_TRUE(PixelIs(first, 19, 19, 0xFFFF0000));
    // Right and bottom edges are exclusive: the square from 4 to 20 covers pixels 4 to 19, so 20
    // is background.
    EXPECT_TRUE(PixelIs(first, 20, 10, 0xFF000000));
    EXPECT_TRUE(PixelIs(first, 35, 10, 0xFF000000)) << "outside the scissor rectangle";
    // Blue 255 at alpha 128 over black gives 255 * 128 / 255 = 128, which is 0x80.
    EXPECT_TRUE(PixelIs(first, 45, 10, 0xFF000080));
    EXPECT_TRUE(PixelIs(first, 55, 10, 0xFF000000)) << "outside the scissor rectangle";
    // Each draw call must really have been rasterised, or the pixel checks would say little about
    // the frame.
    EXPECT_EQ(d->Counters().rasterised, d->Counters().draws) << d->LastUnrasterisedReason();

    const PipelineState& after = d->State();
    EXPECT_EQ(after.renderStates, before.renderStates);
    EXPECT_EQ(after.stageStates, before.stageStates);
    EXPECT_EQ(after.samplerStates, before.samplerStates);
    EXPECT_EQ(std::memcmp(&after.scissor, &before.scissor, sizeof(RECT)), 0);
    EXPECT_EQ(std::memcmp(&after.viewport, &before.viewport, sizeof(D3DVIEWPORT9)), 0);
    EXPECT_EQ(after.fvf, before.fvf);
    // Nothing was bound before the frame, so the renderer's font texture and its vertex and index
    // buffers must be unbound again.
    EXPECT_FALSE(after.textures[0]);
    EXPECT_FALSE(after.streams[0].buffer);
    EXPECT_FALSE(after.indices);

    // Buffers for 5000 vertices and 10000 indices first; a frame with more grows them.
    const TestImage second = DrawFrame(d, BuildFrame(1700));
    // The 1700 extra rectangles alone need 1700 * 4 = 6800 vertices and 1700 * 6 = 10200 indices,
    // so both buffers are too small and are replaced.
    EXPECT_TRUE(PixelIs(second, 45, 10, 0xFF000080));
    EXPECT_TRUE(PixelIs(second, 1, 41, 0xFF00FF00));
    const auto vertexBuffers = Only(fixture.Trace(), {Method::CreateVertexBuffer});
    const auto indexBuffers = Only(fixture.Trace(), {Method::CreateIndexBuffer});
    // One creation for the first frame and one for the growth.
    ASSERT_EQ(vertexBuffers.size(), 2u);
    ASSERT_EQ(indexBuffers.size(), 2u);
    // A vertex takes 28 bytes and an index 2, so the first buffers are 140000 and 20000 bytes.
    EXPECT_EQ(vertexBuffers[0].args.values[0], 5000u * 28);
    EXPECT_EQ(indexBuffers[0].args.values[0], 10000u * 2);
    const ImDrawData* data = ImGui::GetDrawData();
    // A grown vertex buffer gets room for 5000 vertices beyond what the frame needs, so slightly
    // larger frames do not replace it again. The draw data is still that of the second frame.
    EXPECT_EQ(vertexBuffers[1].args.values[0], static_cast<std::uint64_t>(data->TotalVtxCount + 5000) * 28);
    EXPECT_EQ(indexBuffers[0].args.values[1], D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
}

TEST(ImGuiRendererTest, DeviceObjectsAreMadeAgainAroundAReset) {
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    ImGuiScope scope;
    ASSERT_TRUE(Renderer::Init(d));
    // Starting the frame makes the font texture, and drawing it makes the buffers; these are what
    // blocks the reset below.
    DrawFrame(d, BuildFrame());
    D3DPRESENT_PARAMETERS parameters = fixture.Parameters();
    // The refused reset is announced to the fixture beforehand as the one fault this test expects.
    fixture.ExpectFaults(1);
    EXPECT_EQ(d->Reset(&parameters), D3DERR_INVALIDCALL) << "the font texture and buffers hold the device";
    // Direct3D 9 refuses a reset while default-pool resources exist, so they are released first
    // and made again after it succeeds. The renderer stays registered throughout, so Init is not
    // repeated.
    Renderer::InvalidateDeviceObjects();
    EXPECT_EQ(ImGui::GetIO().Fonts->TexID, nullptr);
    ASSERT_EQ(d->Reset(&parameters), D3D_OK);
    ASSERT_TRUE(Renderer::CreateDeviceObjects());
    const TestImage image = DrawFrame(d, BuildFrame());
    EXPECT_TRUE(PixelIs(image, 10, 10, 0xFFFF0000));
}

// The backend's entry points keep one debug UI device.
TEST(ImGuiRendererTest, TheBackendKeepsOneDebugUiDevice) {
    namespace DX9 = Engine::Render::DX9;
    Dx9DeviceFixture fixture;
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Must run before the scope below makes a context current.
    EXPECT_FALSE(DX9::InitImGuiBackend(d)) << "without a context";
    ImGuiScope scope;
    EXPECT_FALSE(DX9::InitImGuiBackend(nullptr));
    ASSERT_TRUE(DX9::InitImGuiBackend(d));
    EXPECT_EQ(DX9::DebugUiDevice(), d);
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr) << "the device objects are made";
    // Setting up the same device again succeeds, whereas the renderer's own Init refuses a second
    // call on a context.
    EXPECT_TRUE(DX9::InitImGuiBackend(d));
    D3DPRESENT_PARAMETERS parameters = fixture.Parameters();
    IDirect3DDevice9* other = nullptr;
    // A real second device is created so that the refusal comes from its being a different device,
    // not from a null pointer.
    ASSERT_EQ(fixture.Direct3D()->CreateDevice(0, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &other),
              D3D_OK);
    EXPECT_FALSE(DX9::InitImGuiBackend(other)) << "another device while one is set up";
    other->Release();
    DX9::ShutdownImGuiBackend();
    EXPECT_EQ(DX9::DebugUiDevice(), nullptr);
    EXPECT_EQ(Renderer::Device(), nullptr);
    EXPECT_EQ(ImGui::GetIO().BackendRendererName, nullptr);
    // A second shutdown with nothing set up must do no harm, and the scope's destructor shuts the
    // renderer down once more after it.
    DX9::ShutdownImGuiBackend();
}

} // namespace
