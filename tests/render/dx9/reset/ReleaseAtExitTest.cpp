#include "render/dx9/reset/ReleaseAtExit.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/postfx/SmartBlur.h"
#include "support/ChildTestRun.h"
#include "support/Dx9Renderer.h"
#include "support/TempFolder.h"
#include "support/VertexShaderCacheFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::VertexShaderCacheFile;
using vur::render::PcRenderContext;

constexpr const char* ChildVariable = "KARNWICK_DX9_EXIT_CHILD_CACHE";

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string ExpectedCacheBytes() {
    auto keys = VertexShaderCacheFile::SampleKeys();
    std::sort(keys.begin(), keys.end(), VertexShaderVariantKey::Less);
    VertexShaderCacheFile file;
    for (const auto& key : keys)
        file.Add(key);
    const auto bytes = file.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

// The renderer with variants made since the cache file was read, so that the file is due.
PcRenderContext* ActivateWithNewVariants(Dx9RendererFixture& fixture) {
    PcRenderContext* context = fixture.Activate();
    if (!context)
        return nullptr;
    for (const auto& key : VertexShaderCacheFile::SampleKeys())
        EXPECT_NE(context->vertexShaders.CreateVariant(key), nullptr);
    return context;
}

// After the teardown the handlers find no created renderer: no device call, no second cache file.
TEST(ReleaseAtExitTest, AfterAnOrderlyShutdownTheHandlersDoNothing) {
    Dx9RendererFixture fixture(Karnwick::Testing::TracedRendererOptions());
    ASSERT_NE(ActivateWithNewVariants(fixture), nullptr);
    fixture.Destroy();
    const std::filesystem::path cache = fixture.Folder() / "cache/dx9/vertex-shaders.bin";
    EXPECT_EQ(FileBytes(cache), ExpectedCacheBytes());
    std::filesystem::remove(cache);
    fixture.Layer().Recorder().ClearTrace();
    for (ReleaseAtExit::Handler handler : ReleaseAtExit::Handlers())
        handler();
    EXPECT_TRUE(fixture.Layer().Trace().empty());
    EXPECT_FALSE(std::filesystem::exists(cache));
}

// Run in order on a live renderer, each handler releases its group; the cache file is written by the
// sixth, while the declarations and textures still exist. The teardown after them neither fails nor
// writes the file again, and nothing is left alive (the fixture counts).
TEST(ReleaseAtExitTest, TheHandlersReleaseTheirGroupsInOrderAndTheCacheComesFirst) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = ActivateWithNewVariants(fixture);
    ASSERT_NE(context, nullptr);
    context->vertexShaders.cachePath = (fixture.Folder() / "exit-cache.bin").string();
    const std::filesystem::path cache = context->vertexShaders.cachePath;
    PcRenderContext::QuadIndexBuffer(context);
    ASSERT_NE(context->declarations[0], nullptr);
    ASSERT_NE(context->powerCurveTextures[0], nullptr);
    ASSERT_NE(context->pixelShaders.shaders[1], nullptr);
    const auto& handlers = ReleaseAtExit::Handlers();
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        SCOPED_TRACE(i);
        handlers[i]();
        EXPECT_EQ(context->pixelShaders.shaders[1] == nullptr, i >= 2);
        EXPECT_EQ(context->auxiliaryTargets.textures[0] == nullptr && !context->smartBlur->Ready() &&
                      context->postFxTargets.squareChain2.textures[0] == nullptr,
                  i >= 3);
        EXPECT_EQ(context->indexBuffers.empty() && context->quadIndexBuffer == nullptr, i >= 4);
        EXPECT_EQ(std::filesystem::exists(cache), i >= 5);
        EXPECT_EQ(context->declarations[0] == nullptr, i >= 6);
        EXPECT_EQ(context->powerCurveTextures[0] == nullptr, i >= 7);
    }
    EXPECT_EQ(FileBytes(cache), ExpectedCacheBytes());
    EXPECT_EQ(context->device, fixture.Device()) << "the device itself stays";
    EXPECT_NE(context->frameTarget.frameTexture, nullptr) << "and the frame target";
    std::filesystem::remove(cache);
    fixture.Destroy();
    EXPECT_FALSE(std::filesystem::exists(cache));
}

// A device already gone (a failed re-creation) is borne: the handlers release what is left without it.
TEST(ReleaseAtExitTest, TheHandlersBearADeviceAlreadyGone) {
    Dx9RendererFixture fixture;
    PcRenderContext* context = ActivateWithNewVariants(fixture);
    ASSERT_NE(context, nullptr);
    context->vertexShaders.cachePath = (fixture.Folder() / "gone-cache.bin").string();
    fixture.Layer().Recorder().FailCall(Engine::Render::DX9::D3D9::Method::CreateDevice, 1, E_FAIL);
    ASSERT_FALSE(PcRenderContext::ResetDevice(context, true, false));
    fixture.Layer().Recorder().DisarmAll();
    ASSERT_EQ(context->device, nullptr);
    for (ReleaseAtExit::Handler handler : ReleaseAtExit::Handlers())
        handler();
    EXPECT_TRUE(context->staticBuffers.empty());
    EXPECT_EQ(context->declarations[0], nullptr);
}

// The removal of the child's working folder, registered before the handlers so that it runs after them.
std::filesystem::path& ChildFolder() {
    static std::filesystem::path folder;
    return folder;
}

void RemoveChildFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(ChildFolder(), ignored);
}

// A process that ends without the teardown writes the variants learned in the run to the cache file.
TEST(ReleaseAtExitTest, AProcessEndingWithoutTeardownKeepsTheLearnedVariants) {
    if (const char* childCache = std::getenv(ChildVariable)) {
        auto* fixture = new Dx9RendererFixture();
        PcRenderContext* context = ActivateWithNewVariants(*fixture);
        ASSERT_NE(context, nullptr);
        context->vertexShaders.cachePath = childCache;
        ChildFolder() = fixture->Folder().Path();
        std::atexit(RemoveChildFolder);
        ReleaseAtExit::Register();
        ReleaseAtExit::Register();
        EXPECT_TRUE(ReleaseAtExit::Registered());
        std::exit(::testing::Test::HasFailure() ? 3 : 0);
    }
    Karnwick::Testing::TempFolder folder(false);
    const std::filesystem::path cache = folder / "learned.bin";
    const std::filesystem::path output = folder / "child.txt";
    const std::string variable = std::string(ChildVariable) + "=" + cache.string();
    ASSERT_EQ(
        Karnwick::Testing::RunTestInChild(
            "ReleaseAtExitTest.AProcessEndingWithoutTeardownKeepsTheLearnedVariants", {variable}, output),
        0)
        << FileBytes(output);
    EXPECT_EQ(FileBytes(cache), ExpectedCacheBytes()) << FileBytes(output);
}

} // namespace
