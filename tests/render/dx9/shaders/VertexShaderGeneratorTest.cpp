/*
 * Runs the vertex shader generator inside a started renderer fixture and checks it from outside:
 * through its return values, its dirty flags, the recorded device calls and the cache file on
 * disk. A test sets pendingKey and keyDirty, clears the trace, calls Bind and then reads which
 * programs were made and which constants went up. The cache tests depend on a fixed order: the
 * file has to be in the fixture's folder before Activate, which reads it, and can be compared
 * after Destroy, which writes it when needed.
 */
#include "render/dx9/shaders/VertexShaderGenerator.h"

#include "core/Files.h"
#include "core/config/Settings.h"
#include "render/dx9/device/DeviceState.h"
#include "support/Dx9Renderer.h"
#include "support/Dx9Trace.h"
#include "support/TempFolder.h"
#include "support/VertexShaderCacheFile.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Engine::Render::DX9;
using Karnwick::Testing::Dx9RendererFixture;
using Karnwick::Testing::Dx9RendererOptions;
using Karnwick::Testing::Only;
using Karnwick::Testing::ReadFileBytes;
using Karnwick::Testing::VertexShaderCacheFile;
using Method = Engine::Render::DX9::D3D9::Method;

// Relative to the fixture's own folder, so two fixtures share a cache only when a test copies the
// bytes across.
constexpr const char* CachePath = "cache/dx9/vertex-shaders.bin";

// A key that yields a program, with light type 1 in slot 0 and type 3 in slot 1. The refused keys
// below are copies of it with two fields changed, so their failure comes from those fields.
VertexShaderVariantKey LitKey() {
    VertexShaderVariantKey key;
    key.transform = 1;
    key.texcoordCount = 1;
    key.normal = 1;
    key.lighting = 1;
    key.lightTypes = {1, 3, 0, 0};
    return key;
}

// Calls reads the layer's trace, so a fixture whose device calls are to be counted is built with
// these options.
Dx9RendererOptions Traced() {
    Dx9RendererOptions options;
    options.trace = true;
    return options;
}

// Counts from the last ClearTrace, or from the start of the fixture if the trace was not cleared;
// the cache test uses the latter to count programs made during activation.
std::size_t Calls(Dx9RendererFixture& fixture, Method method) {
    return Only(fixture.Layer().Trace(), {method}).size();
}

TEST(VertexShaderGeneratorTest, AMissingAssemblerFailsActivationWithItsLine) {
    for (int entry = 0; entry < 2; ++entry) {
        SCOPED_TRACE(entry == 0 ? "module" : "entry point");
        D3D9::CompilerModuleState missing;
        (entry == 0 ? missing.moduleMissing : missing.assembleMissing) = true;
        // The replacement outlives the fixture, so the old state is kept and put back below. The
        // checks in between are EXPECT, not ASSERT: an early return would leave the assembler
        // missing for the tests that follow.
        const D3D9::CompilerModuleState previous = D3D9::ReplaceCompilerModuleState(missing);
        {
            Dx9RendererFixture fixture;
            EXPECT_EQ(fixture.Activate(), nullptr);
            const std::string log = fixture.LogText();
            // The searched text stops just before the error number, so the check holds for
            // whichever number is reported.
            EXPECT_NE(log.find("[error] render: cannot initialize vertex shader assembler (Win32 "),
                      std::string::npos)
                << log;
        }
        D3D9::ReplaceCompilerModuleState(previous);
    }
}

// A bound key is not bound again; an external program is used as given, a null one refused silently; a
// key without a program fails and is tried again on the next bind.
TEST(VertexShaderGeneratorTest, BindingFollowsThePendingKey) {
    Dx9RendererFixture fixture(Traced());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    VertexShaderGenerator& generator = context->vertexShaders;
    generator.pendingKey = LitKey();
    generator.keyDirty = true;
    // Activation makes programs of its own; without the clear they would be counted with the one
    // this bind makes.
    fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    EXPECT_EQ(Calls(fixture, Method::CreateVertexShader), 1u);
    EXPECT_EQ(Calls(fixture, Method::SetVertexShader), 1u);
    IDirect3DVertexShader9* bound = nullptr;
    // GetVertexShader adds a reference to what it returns, hence the Release once the pointers
    // have been compared.
    fixture.Device()->GetVertexShader(&bound);
    EXPECT_EQ(bound, generator.variants.at(LitKey()));
    if (bound)
        bound->Release();

    // The same key again: only the texture-transform state, which the cache drops once it is sent.
    generator.keyDirty = true;
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    fixture.Layer().Recorder().ClearTrace();
    // The first of the two binds has the flag raised but an unchanged key, the second has no flag
    // raised at all; neither may reach the device.
    generator.keyDirty = true;
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    EXPECT_TRUE(fixture.Layer().Trace().empty()) << Karnwick::Testing::Describe(fixture.Layer().Trace());

    // With externalProgram set, the caller's pointer decides: null fails, a real program is taken.
    // The flag is not raised again between the two calls, so the failed bind must leave the
    // request open for the second one.
    generator.pendingKey.externalProgram = 1;
    generator.keyDirty = true;
    EXPECT_FALSE(generator.Bind(nullptr, context->skinningMatrixLimit));
    EXPECT_TRUE(generator.Bind(generator.variants.at(LitKey()), context->skinningMatrixLimit));

    // firstLight 5 lies past the four light slots, so no source can be generated for the tangent
    // light vectors. Bind and CreateVariant both report this by their return value.
    VertexShaderVariantKey refused = LitKey();
    refused.tangentLightVectors = 1;
    refused.firstLight = 5;
    generator.pendingKey = refused;
    generator.keyDirty = true;
    EXPECT_FALSE(generator.Bind(nullptr, context->skinningMatrixLimit));
    EXPECT_EQ(generator.CreateVariant(refused), nullptr);
    EXPECT_TRUE(generator.boundKey.externalProgram) << "the bound key stays";

    // A default-constructed matrix stands for one that cannot be used: the call returns false and
    // sends nothing. The accepted pair raises transformsDirty.
    Engine::Math::Matrix4 singular;
    fixture.Layer().Recorder().ClearTrace();
    EXPECT_FALSE(generator.SetTransformConstants(singular, Engine::Math::Matrix4::Identity()));
    EXPECT_TRUE(fixture.Layer().Trace().empty());
    EXPECT_TRUE(generator.SetTransformConstants(Engine::Math::Matrix4::Identity(),
                                                Engine::Math::Matrix4::Identity()));
    EXPECT_TRUE(generator.transformsDirty);
}

// The dirty groups go up in their order; the shadow fade wins over the material's c23; the palette is
// skipped above the bone limit; the projection goes only with the transforms.
TEST(VertexShaderGeneratorTest, DirtyGroupsAreUploadedInTheirOrder) {
    Dx9RendererFixture fixture(Traced());
    vur::render::PcRenderContext* context = fixture.Activate();
    ASSERT_NE(context, nullptr);
    VertexShaderGenerator& generator = context->vertexShaders;
    // The first component is the register number plus one, so a value read back from the device
    // tells which entry it came from.
    for (std::size_t r = 0; r < generator.constants.size(); ++r)
        generator.constants[r] = {float(r) + 1, 0.5f, 0.25f, 1};
    for (auto& row : generator.bonePalette)
        row = {1, 2, 3, 4};
    generator.lightColors = {{{1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 1}, {}, {}, {0.5f, 0.25f, 1, 1}}};
    generator.boneCount = 2;
    generator.pendingKey = LitKey();
    // Raises the flags together so that a single Bind sends the groups one after another and their
    // order can be compared.
    generator.SetAllDirty();
    fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    std::vector<std::pair<Method, std::uint64_t>> uploads;
    // Both constant methods go through one filter, which keeps the pixel shader upload in its
    // place among the vertex ones. The first argument is the start register.
    for (const auto& entry :
         Only(fixture.Layer().Trace(), {Method::SetVertexShaderConstantF, Method::SetPixelShaderConstantF}))
        uploads.emplace_back(entry.method, entry.args.values[0]);
    const Method v = Method::SetVertexShaderConstantF;
    // Register 23 appears twice, as the sixth and as the last of the eleven uploads. The later
    // write is what the device keeps, so swapping the two groups would change the picture even
    // though the same data is sent.
    EXPECT_EQ(uploads, (std::vector<std::pair<Method, std::uint64_t>>{{v, 12},
                                                                      {v, 0},
                                                                      {v, 25},
                                                                      {v, 47},
                                                                      {v, 30},
                                                                      {v, 23},
                                                                      {Method::SetPixelShaderConstantF, 7},
                                                                      {v, 24},
                                                                      {v, 21},
                                                                      {v, 29},
                                                                      {v, 23}}));
    // 24 is 23 + 1, the value the loop above stored in constants[23].
    float c23[4] = {};
    fixture.Device()->GetVertexShaderConstantF(23, c23, 1);
    EXPECT_EQ(c23[0], 24.0f) << "the shadow fade comes after the material";
    EXPECT_FALSE(generator.transformsDirty || generator.materialDirty || generator.keyDirty);

    // Above the bone limit the palette is skipped; the projection waits for the transforms.
    generator.boneCount = context->skinningMatrixLimit + 1;
    // transformsDirty stays down here, which is what keeps the projection from going up.
    generator.bonesDirty = generator.projectionDirty = true;
    // Gives register 25 a value the device does not hold, so the count of zero cannot come from a
    // repeated value being dropped.
    generator.constants[25][0] = 99;
    fixture.Layer().Recorder().ClearTrace();
    ASSERT_TRUE(generator.Bind(nullptr, context->skinningMatrixLimit));
    EXPECT_EQ(Calls(fixture, Method::SetVertexShaderConstantF), 0u);
    // The flag is lowered although nothing was sent, so a changed projection reaches the device
    // through a raised transformsDirty and not by this flag alone.
    EXPECT_FALSE(generator.projectionDirty);
}

// A run that binds variants leaves the cache file; the next run makes them when the device starts, and
// writes the same bytes again.
TEST(VertexShaderGeneratorTest, TheCacheFileCarriesTheKeysToTheNextRun) {
    std::string first;
    const auto keys = VertexShaderCacheFile::SampleKeys();
    {
        Dx9RendererFixture fixture(Traced());
        vur::render::PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // Made in reverse order, so that the sorted file below cannot be a by-product of the order
        // of creation.
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            EXPECT_NE(context->vertexShaders.CreateVariant(*it), nullptr);
        // The file is written during Destroy; reading it earlier would find nothing from this run.
        fixture.Destroy();
        first = ReadFileBytes(fixture.Folder() / CachePath);
        VertexShaderCacheFile expected;
        auto sorted = keys;
        // The file lists its keys in the order of Less, which makes its bytes independent of the
        // order in which the variants were first needed.
        std::sort(sorted.begin(), sorted.end(), VertexShaderVariantKey::Less);
        for (const auto& key : sorted)
            expected.Add(key);
        const auto bytes = expected.Bytes();
        EXPECT_EQ(first, std::string(bytes.begin(), bytes.end()));
    }
    {
        Dx9RendererFixture fixture(Traced());
        fixture.Folder().Write(CachePath, first);
        // Without shadows: the object shadows make vertex programs of their own.
        Engine::Config::CurrentSettings().video.shadowQuality = 0;
        vur::render::PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        // The listed keys' programs and the water program.
        EXPECT_EQ(Calls(fixture, Method::CreateVertexShader), keys.size() + 1);
        EXPECT_EQ(context->vertexShaders.VariantCount(), keys.size());
        // Variants loaded from the file do not count as news. A raised flag here would have the
        // file rewritten at each shutdown.
        EXPECT_FALSE(context->vertexShaders.cacheDirty);
        // Binding a listed key makes no program.
        context->vertexShaders.pendingKey = keys[1];
        context->vertexShaders.keyDirty = true;
        fixture.Layer().Recorder().ClearTrace();
        EXPECT_TRUE(context->vertexShaders.Bind(nullptr, context->skinningMatrixLimit));
        EXPECT_EQ(Calls(fixture, Method::CreateVertexShader), 0u);
        fixture.Destroy();
        EXPECT_EQ(ReadFileBytes(fixture.Folder() / CachePath), first);
    }
}

// One cache file as found at startup, with the state expected after Activate has read it.
struct FileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t variants;
    bool dirty; // rewritten at shutdown
};

// Two outcomes are told apart. A header or total size that does not fit discards the whole file
// and marks it for rewriting; a single unusable record in a well-formed file is passed over, the
// others are kept and the file stays as it is.
TEST(VertexShaderGeneratorTest, DamagedCacheFiles) {
    VertexShaderVariantKey refused = LitKey();
    refused.tangentLightVectors = 1;
    refused.firstLight = 5;
    auto valid = [] { return VertexShaderCacheFile().Add(LitKey()); };
    std::vector<FileCase> cases;
    cases.push_back({"header only", VertexShaderCacheFile().Bytes(), 0, false});
    cases.push_back({"one key", valid().Bytes(), 1, false});
    VertexShaderCacheFile trailing = valid();
    // The size has to match exactly: a 16-byte header and one 29-byte record make 45 bytes, and
    // this file has 46.
    trailing.trailing = {0};
    cases.push_back({"a trailing byte", trailing.Bytes(), 0, true});
    VertexShaderCacheFile counted = valid();
    // Two records would need 16 + 2 * 29 = 74 bytes, but 45 are there. The one good record is not
    // salvaged.
    counted.count = 2;
    cases.push_back({"a count past the records", counted.Bytes(), 0, true});
    // This count times 29 does not fit in 32 bits; the file must be turned down like the other
    // wrong counts.
    counted.count = 0xFFFFFFFF;
    cases.push_back({"a huge count", counted.Bytes(), 0, true});
    VertexShaderCacheFile magic = valid();
    magic.magic = 0x4353565B;
    cases.push_back({"magic", magic.Bytes(), 0, true});
    VertexShaderCacheFile version = valid();
    version.version = 1;
    cases.push_back({"version", version.Bytes(), 0, true});
    VertexShaderCacheFile size = valid();
    size.recordSize = 28;
    cases.push_back({"record size", size.Bytes(), 0, true});
    cases.push_back({"short header", {0x5A, 0x56, 0x53}, 0, true});
    VertexShaderCacheFile invalid = valid();
    // The second record is a copy of the first with 7 in byte 0, which takes 0 or 1. The first
    // record still gives its variant.
    invalid.records.push_back(invalid.records[0]);
    invalid.records[1][0] = 7;
    cases.push_back({"an invalid record is skipped", invalid.Bytes(), 1, false});
    cases.push_back({"a key without a program", valid().Add(refused).Bytes(), 1, false});

    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9RendererFixture fixture;
        // Has to come before Activate, which reads the cache.
        fixture.Folder().Write(CachePath, c.bytes);
        vur::render::PcRenderContext* context = fixture.Activate();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->vertexShaders.VariantCount(), c.variants);
        EXPECT_EQ(context->vertexShaders.cacheDirty, c.dirty);
        fixture.Destroy();
        const std::string written = ReadFileBytes(fixture.Folder() / CachePath);
        // A discarded file leaves no variants, so the rewritten one is just the 16-byte header.
        if (c.dirty)
            EXPECT_EQ(written.size(), 16u) << "rewritten from the variants known then";
        else
            EXPECT_EQ(written, std::string(c.bytes.begin(), c.bytes.end())) << "left untouched";
    }
}

} // namespace
