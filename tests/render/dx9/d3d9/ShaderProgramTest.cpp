/*
 * Exercises the stand-alone shader assembler and HLSL compiler, and the rules by which a Direct3D
 * 9 device takes their output. Source text goes through D3DAssemble or D3DCompile into an
 * ID3DBlob; DecodeProgram reads the blob's bytes back so that stage, version and highest constant
 * can be compared, or the blob's address goes to CreateVertexShader. A device accepts a program by
 * the address of a live blob, so a blob must outlive the shader creation that uses it. The last
 * tests cover loading the compiler as a module, whose state is switched and put back, and calling
 * both entry points from several threads.
 */
#include "support/Dx9DeviceFixture.h"

#include "render/dx9/d3d9/ShaderAssembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Engine::Render::DX9::D3D9;
using Karnwick::Testing::Dx9DeviceFixture;
using Karnwick::Testing::Dx9DeviceOptions;

// Reads the buffer as a C string, so it counts on the message ending in a zero byte. A null blob
// gives an empty string, which lets callers stream it into a failure message without checking
// first. The blob is not released here; that stays with the caller.
std::string ErrorText(ID3DBlob* errors) {
    return errors ? std::string(static_cast<const char*>(errors->GetBufferPointer())) : std::string();
}

// Programs in the style the renderer writes, one per model.
TEST(ShaderProgramTest, AssemblesEveryModel) {
    struct Case {
        const char* text;
        ShaderStage stage;
        DWORD version;
        // The highest c register the program names, counted from 0, or -1 when it names none, as
        // in the ps.1.1 case.
        std::int32_t highestConstant;
    };
    // The constant counts come from different places. In the first program the offset in c[a0.x +
    // 47] counts as 47, whichever side of the plus it stands on, and beats c30. In the second, def
    // c255 counts although no instruction reads it. In the third, m4x4 reads four rows from c0, so
    // the highest is 3. The last program shows that case, and a dot or underscore in the version,
    // make no difference.
    const Case cases[] = {
        {"vs_1_1\n\ndcl_position v0\ndcl_normal v2\ndcl_blendweight v1\ndcl_blendindices v7\n"
         "; Skinning\nmov a0.x, v7.x\nmul r9, v1.x, c[a0.x + 47]\nmad r9, v1.y, c[47 + a0.x], r9\n"
         "dp4 r8.x, v0, c0\ndp4 r8.y, v0, c1\nm4x4 r0, v0, c4\nmax r1.w, r0.w, c20.x\nrsq r1.w, r1.w\n"
         "mov oPos, r8\nmov oD0, c30\nmov oT0.xy, v9\nmov oFog, r0.z\nmin oPts, r1.x, c23.x\n",
         ShaderStage::Vertex, D3DVS_VERSION(1, 1), 47},
        {"vs_2_0\ndef c255, 1, 0, 0.01, 0\ndcl_position v0\ndcl_blendweight v1\ndcl_blendindices v7\n"
         "mova a0.x, v7.x\nnrm r3.xyz, r2\nmov oPos, r8\n",
         ShaderStage::Vertex, D3DVS_VERSION(2, 0), 255},
        {"vs_3_0\ndcl_position v0\ndcl_texcoord0 v3\ndcl_position o0\ndcl_texcoord0 o1.xy\ndcl_texcoord1 o2\n"
         "m4x4 o0, v0, c0\nmov o1.xy, v3\nmov o2, r4\n",
         ShaderStage::Vertex, D3DVS_VERSION(3, 0), 3},
        {"ps.1.1\ntex t0\ntex t1\nmul_x2 r0.rgb, v0, t0\n+mul r0.a, v0.a, t0.a\nlrp r0, t0.a, t1, r0\n"
         "dp3_sat r1, t1_bx2, v1_bx2\ncnd r0, r0.a, r1, 1-r0\n",
         ShaderStage::Pixel, D3DPS_VERSION(1, 1), -1},
        {"ps_2_0\ndef c16, 0, 1, 0.5, 2\ndcl t0.xy\ndcl t1\ndcl_2d s0\ntexld r0, t0, s0\n"
         "texldp r1, t1, s0\nrcp r2.w, t1.w\nmul r2.x, t1.z, r2.w\ncmp r3, r2.x, c16.x, c16.y\nmov oC0, r3\n",
         ShaderStage::Pixel, D3DPS_VERSION(2, 0), 16},
        {"PS.2.0 // either spelling\nmov oC0, c31\n", ShaderStage::Pixel, D3DPS_VERSION(2, 0), 31},
    };
    for (const Case& c : cases) {
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        ASSERT_EQ(D3DAssemble(c.text, std::strlen(c.text), "test", nullptr, nullptr, 0, &code, &errors), S_OK)
            << c.text << ErrorText(errors);
        // Success leaves the error pointer null, so there is no error blob to release in this
        // loop.
        EXPECT_EQ(errors, nullptr);
        const auto* bytes = static_cast<const std::uint8_t*>(code->GetBufferPointer());
        // The span points into the blob's own buffer, so the blob is released only after the last
        // check on the decoded program.
        const auto program = DecodeProgram({bytes, code->GetBufferSize()});
        ASSERT_TRUE(program.has_value());
        EXPECT_EQ(program->stage, c.stage);
        EXPECT_EQ(program->version, c.version);
        EXPECT_EQ(program->highestConstant, c.highestConstant) << c.text;
        // The blob carries the source text unchanged, with its comments, blank lines and spelling.
        EXPECT_EQ(program->text, c.text);
        code->Release();
    }
}

// A malformed program gives an error naming its line, and no blob.
TEST(ShaderProgramTest, ErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"vs_4_0\nmov oPos, v0\n",
         "prog(1): error: the first instruction must be a supported shader version"},
        {"vs_1_1\nmov oPos, v0\nfrobnicate r0, r1\n", "prog(3): error: unknown instruction 'frobnicate'"},
        {"vs_1_1\n\nmov r12, v0\n", "prog(3): error: register 'r12' is beyond the model's 12"},
        {"vs_1_1\nmov oPos, c256\n", "prog(2): error: register 'c256' is beyond the model's 256"},
        {"ps.1.1\nmov r2, v0\n", "prog(2): error: register 'r2' is beyond the model's 2"},
        {"ps.1.1\ntexld r0, t0, s0\n", "prog(2): error: 'texld' does not exist in this shader model"},
        {"ps_2_0\nmov oC0, c32\n", "prog(2): error: register 'c32' is beyond the model's 32"},
        {"vs_1_1\nmov r0.yx, v0\n", "prog(2): error: write mask '.yx' is not in component order"},
        {"vs_1_1\nmov r0, v0.xq\n", "prog(2): error: mask or swizzle '.xq' has a letter"},
        {"vs_1_1\nadd r0, v0\n", "prog(2): error: 'add' takes 3 operands, not 2"},
        {"vs_1_1\nmov c0, v0\n", "prog(2): error: register 'c0' cannot be written"},
        {"vs_1_1\ndcl_banana v0\n", "prog(2): error: unknown declaration usage 'banana'"},
        {"vs_1_1\nmov r0, c[47]\n", "prog(2): error: relative addressing needs an address register"},
        {"vs_3_0\nmov oPos, v0\n",
         "prog(2): error: register kind 'opos' does not exist in this shader model"},
        {"ps_2_0\nmov_x2 r0, t0\n", "prog(2): error: modifier '_x2' is not allowed here"},
        {"", "prog(1): error: no shader version"},
    };
    for (const Case& c : cases) {
        // Starts as a non-null marker that is not a real object. Finding null afterwards proves
        // that the failing call cleared the pointer, not merely that it left it alone. It must not
        // be dereferenced or released.
        ID3DBlob* code = reinterpret_cast<ID3DBlob*>(1);
        ID3DBlob* errors = nullptr;
        EXPECT_EQ(D3DAssemble(c.text, std::strlen(c.text), "prog", nullptr, nullptr, 0, &code, &errors),
                  E_FAIL)
            << c.text;
        EXPECT_EQ(code, nullptr);
        const std::string message = ErrorText(errors);
        // rfind with position 0 can match only at the start, so this is a prefix test. The message
        // may go on after the expected part, as it may after "has a letter".
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
        if (errors)
            errors->Release();
    }
}

TEST(ShaderProgramTest, CompilerChecksProfileEntryAndBraces) {
    // The brace inside the // comment would close the function early if comments were scanned,
    // leaving the real one unmatched. The register(c3) binding is what makes the highest constant
    // 3 below.
    const char* good = "sampler image : register(s0);\nfloat4 tone : register(c3);\n"
                       "float4 kernel(float2 uv : TEXCOORD0) : COLOR {\n  // } not counted\n"
                       "  return tex2D(image, uv) * tone;\n}\n";
    ID3DBlob* code = nullptr;
    ID3DBlob* errors = nullptr;
    ASSERT_EQ(D3DCompile(good, std::strlen(good), "SmartBlur", nullptr, nullptr, "kernel", "ps_2_0",
                         D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &errors),
              S_OK)
        << ErrorText(errors);
    const auto program =
        DecodeProgram({static_cast<const std::uint8_t*>(code->GetBufferPointer()), code->GetBufferSize()});
    ASSERT_TRUE(program.has_value());
    // Marks a program that came through D3DCompile.
    EXPECT_TRUE(program->compiled);
    EXPECT_EQ(program->version, D3DPS_VERSION(2, 0));
    EXPECT_EQ(program->highestConstant, 3);
    code->Release();

    struct Case {
        const char* source;
        const char* entry;
        const char* target;
        const char* expected;
    };
    const Case cases[] = {
        {good, "kernel", "ps_4_0", "SmartBlur(1): error: unknown or unsupported target 'ps_4_0'"},
        {good, "main", "ps_2_0", "SmartBlur(1): error: 'main': entrypoint not found"},
        {"float4 main() : COLOR {\n  return 1;\n", "main", "ps_2_0",
         "SmartBlur(1): error: '{' is never closed"},
        {"float4 main() : COLOR {\n  return (1;\n}\n", "main", "ps_2_0",
         "SmartBlur(3): error: unexpected '}'"},
        {"float4 main();\n", "main", "vs_3_0", "SmartBlur(1): error: 'main': entrypoint not found"},
    };
    for (const Case& c : cases) {
        // On entry to the first round code still holds the address of the blob released above, so
        // the null check also shows that a failing compile overwrites the pointer.
        EXPECT_EQ(D3DCompile(c.source, std::strlen(c.source), "SmartBlur", nullptr, nullptr, c.entry,
                             c.target, 0, 0, &code, &errors),
                  E_FAIL);
        EXPECT_EQ(code, nullptr);
        EXPECT_EQ(ErrorText(errors), c.expected);
        errors->Release();
    }
}

// Shaders are made only from the built-in blobs, of a model the device has, naming constants it has.
TEST(ShaderProgramTest, DevicesTakeOnlyTheirBlobs) {
    Dx9DeviceOptions options;
    // These two limits decide the cases below: vertex shader model 2.0 at most, and constants c0
    // to c95.
    options.profile.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    options.profile.caps.MaxVertexShaderConst = 96;
    Dx9DeviceFixture fixture(options);
    IDirect3DDevice9* d = fixture.Device();
    ASSERT_NE(d, nullptr);
    // Asks for no error blob, so a program that fails to assemble would show up only as a null
    // result.
    auto assemble = [](const char* text) {
        ID3DBlob* code = nullptr;
        D3DAssemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, nullptr);
        return code;
    };
    // m4x4 reads c92 to c95, which ends exactly on the last of the 96 constants. One register
    // higher would be too many.
    ID3DBlob* fits = assemble("vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c92\n");
    // The assembler accepts c255 in vs_2_0, so the refusal has to come from comparing the program
    // with the device's 96 constants.
    ID3DBlob* tooManyConstants = assemble("vs_2_0\ndef c255, 1, 0, 0.01, 0\nmov oPos, c255\n");
    ID3DBlob* tooNew = assemble("vs_3_0\ndcl_position o0\nmov o0, c0\n");
    ID3DBlob* pixel = assemble("ps.1.1\nmov r0, v0\n");
    IDirect3DVertexShader9* shader = nullptr;
    EXPECT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(fits->GetBufferPointer()), &shader), D3D_OK);
    shader->Release();
    // Holds the same bytes at another address. Since the original is accepted and this is refused,
    // the device goes by where the program lies, not by what it contains.
    std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(fits->GetBufferPointer()),
                                   static_cast<const std::uint8_t*>(fits->GetBufferPointer()) +
                                       fits->GetBufferSize());
    // Begins with a valid version word, which alone is not enough to be accepted.
    const DWORD forged[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};
    struct Case {
        const char* what;
        const void* function;
    };
    const Case refused[] = {
        {"a copy of a blob", copy.data()},
        {"bytes that were never a blob", forged},
        {"constants beyond the device's", tooManyConstants->GetBufferPointer()},
        {"a model above the device's", tooNew->GetBufferPointer()},
        {"a pixel program", pixel->GetBufferPointer()},
        {"nothing", nullptr},
    };
    for (const Case& c : refused) {
        shader = nullptr;
        EXPECT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(c.function), &shader), D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(shader, nullptr) << c.what;
        // Each refused call is paired with one expected fault, the null one included.
        fixture.ExpectFaults(1);
    }
    // The address has to be read before the release, because the blob cannot be asked for it
    // afterwards.
    const void* released = fits->GetBufferPointer();
    fits->Release();
    fixture.ExpectFaults(1);
    // The same address was accepted earlier in this test; releasing the blob must end that. The
    // call gets only a number that no longer names a live blob.
    EXPECT_EQ(d->CreateVertexShader(static_cast<const DWORD*>(released), &shader), D3DERR_INVALIDCALL);
    for (ID3DBlob* blob : {tooManyConstants, tooNew, pixel})
        blob->Release();
}

// "d3dcompiler_47.dll" is the built-in module and nothing else; a missing module or entry point can be
// simulated.
TEST(ShaderProgramTest, CompilerModule) {
    Dx9DeviceFixture fixture; // checks that no load is left behind
    EXPECT_EQ(GetModuleHandleW(L"d3dcompiler_47.dll"), nullptr);
    // The differing case checks that the module name is matched without regard to case.
    HMODULE module = LoadLibraryExW(L"D3DCompiler_47.DLL", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleW(L"d3dcompiler_47.dll"), module);
    auto assemble = reinterpret_cast<pD3DAssemble>(GetProcAddress(module, "D3DAssemble"));
    ASSERT_NE(assemble, nullptr);
    const char* text = "ps.1.1\nmov r0, v0\n";
    ID3DBlob* code = nullptr;
    EXPECT_EQ(assemble(text, std::strlen(text), nullptr, nullptr, nullptr, 0, &code, nullptr), S_OK);
    code->Release();
    EXPECT_NE(GetProcAddress(module, "D3DCompile"), nullptr);
    // The module offers only some of the entry points its name suggests, and asking for another
    // must fail the way Windows does, last error included.
    EXPECT_EQ(GetProcAddress(module, "D3DDisassemble"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    // Any path in front of the name, even the system directory, makes it a different name, and so
    // does another version number.
    for (LPCWSTR other :
         {L"./d3dcompiler_47.dll", L"C:\\Windows\\System32\\d3dcompiler_47.dll", L"d3dcompiler_46.dll"}) {
        EXPECT_EQ(LoadLibraryExW(other, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
    }
    CompilerModuleState missing;
    missing.assembleMissing = true;
    // The call returns the state it replaces, kept here so that the simulated failures can be
    // undone.
    const CompilerModuleState previous = ReplaceCompilerModuleState(missing);
    EXPECT_EQ(GetProcAddress(module, "D3DAssemble"), nullptr);
    // ERROR_PROC_NOT_FOUND is 127, or 0x7F, which the macro turns into 0x8007007F. The last error
    // must be read before another API call can change it.
    EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), static_cast<HRESULT>(0x8007007Fu));
    missing.moduleMissing = true;
    ReplaceCompilerModuleState(missing);
    // The simulated absence hides the module even though the load made above is still held.
    EXPECT_EQ(GetModuleHandleW(L"d3dcompiler_47.dll"), nullptr);
    EXPECT_EQ(LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
    // Restored before the module is freed, so the release below runs against the ordinary state.
    ReplaceCompilerModuleState(previous);
    // One load succeeded, so one free succeeds and the second fails. This also shows that the
    // refused loads and the handle lookups added nothing to the count.
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(FreeLibrary(module));
}

// The compile task runs on a worker while the main thread assembles: neither needs the other.
TEST(ShaderProgramThreadedTest, CompileAndAssembleConcurrently) {
    const char* hlsl = "float4 main(float4 p : POSITION) : POSITION { return p; }";
    const char* assembly = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    std::vector<std::thread> workers;
    // One slot for each worker. No two threads write the same element and the vector is not
    // resized while they run, so no lock is needed.
    std::vector<int> failures(4, 0);
    // Odd workers compile and even ones assemble, so two of each run side by side. The index is
    // captured by value because the loop changes it while threads run; the rest is captured by
    // reference and stays alive until the joins.
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < 50; ++i) {
                ID3DBlob* code = nullptr;
                const HRESULT result = w % 2 ? D3DCompile(hlsl, std::strlen(hlsl), "Rift", nullptr, nullptr,
                                                          "main", "vs_3_0", 0, 0, &code, nullptr)
                                             : D3DAssemble(assembly, std::strlen(assembly), nullptr, nullptr,
                                                           nullptr, 0, &code, nullptr);
                // The result is tested first, so a failed call never reaches the code pointer. The
                // second half checks that the new blob can be found by its address while other
                // threads create and release theirs.
                if (FAILED(result) || !ProgramBlobBytes(code->GetBufferPointer()))
                    ++failures[static_cast<std::size_t>(w)];
                if (code)
                    code->Release();
            }
        });
    // Joining comes before the comparison, so the counts are final and visible to this thread when
    // they are read.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
