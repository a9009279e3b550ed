#include "core/Log.h"
#include "render/dx9/RiftVortex.h"
#include "render/dx9/d3d9/ShaderProgram.h"
#include "render/dx9/device/DeviceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

// Every test starts and ends without a compile: the programs are process-wide.
class RiftVortexProgramsThreaded : public ::testing::Test {
protected:
    void SetUp() override { RiftVortex::ReleaseCompile(); }
    void TearDown() override { RiftVortex::ReleaseCompile(); }
};

D3D9::ShaderProgram ProgramOf(const D3D9::ComRef<ID3DBlob>& blob) {
    const auto* bytes = static_cast<const std::uint8_t*>(blob->GetBufferPointer());
    const auto program = D3D9::DecodeProgram(std::span<const std::uint8_t>(bytes, blob->GetBufferSize()));
    EXPECT_TRUE(program.has_value());
    return program.value_or(D3D9::ShaderProgram{});
}

// The four programs with their profiles; the two pixel programs start with the noise library.
TEST_F(RiftVortexProgramsThreaded, TheFourProgramsCompileWithTheirProfilesAndTheNoiseLibrary) {
    const RiftVortex::Programs* programs = RiftVortex::WaitPrograms();
    ASSERT_NE(programs, nullptr);
    struct Case {
        const D3D9::ComRef<ID3DBlob>* blob;
        DWORD version;
        bool noise;
        const char* constant;
    };
    const Case cases[] = {
        {&programs->tunnelVertex, D3DVS_VERSION(3, 0), false, "viewProjection : register(c0)"},
        {&programs->tunnelPixel, D3DPS_VERSION(3, 0), true, "tube : register(c65)"},
        {&programs->quadVertex, D3DVS_VERSION(3, 0), false, "QuadVertex main"},
        {&programs->swirlPixel, D3DPS_VERSION(3, 0), true, "swirl : register(c64)"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(*c.blob);
        const D3D9::ShaderProgram program = ProgramOf(*c.blob);
        EXPECT_EQ(program.version, c.version) << c.constant;
        EXPECT_EQ(program.text.rfind("float hash(float3 p)", 0) == 0, c.noise) << c.constant;
        EXPECT_NE(program.text.find(c.constant), std::string::npos);
    }
}

// However often and from however many threads it is asked for, one task compiles: the programs a later
// start would replace stay the same objects.
TEST_F(RiftVortexProgramsThreaded, ManyStartsMakeOneCompile) {
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 10; ++n)
                RiftVortex::StartCompile();
        });
    for (std::thread& thread : threads)
        thread.join();
    const RiftVortex::Programs* first = RiftVortex::WaitPrograms();
    ASSERT_NE(first, nullptr);
    ID3DBlob* tunnel = first->tunnelVertex.Get();
    RiftVortex::StartCompile();
    const RiftVortex::Programs* second = RiftVortex::WaitPrograms();
    ASSERT_EQ(second, first);
    EXPECT_EQ(second->tunnelVertex.Get(), tunnel);
    EXPECT_TRUE(RiftVortex::CompileStarted());
    // Released, the next start compiles again.
    RiftVortex::ReleaseCompile();
    EXPECT_FALSE(RiftVortex::CompileStarted());
    EXPECT_NE(RiftVortex::WaitPrograms(), nullptr);
}

// The compiler stand-in takes no device lock: the task finishes while the main thread holds it.
TEST_F(RiftVortexProgramsThreaded, TheCompileRunsBesideAMainThreadHoldingTheDeviceLock) {
    DeviceLock lock;
    RiftVortex::StartCompile();
    EXPECT_NE(RiftVortex::WaitPrograms(), nullptr);
}

// A program that does not compile is reported with the compiler's message; the others are still
// compiled (and reported), and the result holds none of them.
TEST_F(RiftVortexProgramsThreaded, AProgramThatFailsToCompileLeavesNoPrograms) {
    Karnwick::Testing::TempFolder folder;
    ASSERT_TRUE(Engine::Log::Open());
    RiftVortex::ProgramTexts texts = RiftVortex::VortexProgramTexts();
    texts.tunnelPixel = "float4 main() : COLOR0 { return 0;";
    texts.swirlPixel = "float4 other() : COLOR0 { return 0; }";
    RiftVortex::Programs programs;
    EXPECT_FALSE(RiftVortex::CompilePrograms(programs, texts));
    EXPECT_FALSE(programs.tunnelVertex || programs.tunnelPixel || programs.quadVertex || programs.swirlPixel);
    Engine::Log::Close();
    const std::string text = Karnwick::Testing::ReadLog();
    EXPECT_NE(
        text.find("[warn] render: rift vortex shader RiftTunnelPixel failed to compile: RiftTunnelPixel("),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("[warn] render: rift vortex shader RiftSwirlPixel failed to compile: RiftSwirlPixel(1): "
                  "error: 'main': entrypoint not found"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("RiftTunnelVertex"), std::string::npos) << text;
    EXPECT_TRUE(RiftVortex::CompilePrograms(programs));
    EXPECT_TRUE(programs.tunnelVertex && programs.tunnelPixel && programs.quadVertex && programs.swirlPixel);
}

} // namespace
