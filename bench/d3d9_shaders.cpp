// The Direct3D 9 vertex programs and buffers: a dynamic ring's reserve and commit against memcpy of the
// same bytes (goal: at most 2 times), one variant's text, its text and assembly by our shader-assembler
// layer, an idle Bind (the bound key, no dirty group), and reading a cache file of 500 records (opened,
// read and decoded; without a device, so no program is made). Also counts heap allocations per idle Bind.
#include "D3D9BenchDevice.h"
#include "HeapCount.h"
#include "TimeRatio.h"

#include "core/platform/NativeHandles.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/d3d9/D3D9.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/resources/VertexBuffers.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "support/TempFolder.h"
#include "support/VertexShaderCacheFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace Engine::Render::DX9;

// Times the stages a vertex program goes through, from key to text to assembled code to binding,
// and beside them the vertex ring and the loading of a cache file. One lit variant key is the
// common input: the text benchmarks generate from it, the shared device binds it in advance, and
// the cache file is filled with variations of it. The shared device must be built before the ring
// or the idle bind is timed, as both work on it. The main function prints nanoseconds by benchmark
// name, and a goal only for the ring.
VertexShaderVariantKey LitKey() {
    VertexShaderVariantKey key;
    key.transform = 1;
    key.texcoordCount = 2;
    key.normal = 1;
    key.lighting = 1;
    key.lightTypes = {1, 3, 4, 0};
    key.texcoordMode = 3;
    return key;
}

void VariantText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VertexShaderGenerator::GenerateSource(LitKey()));
}
BENCHMARK(VariantText);

void VariantTextAndAssembly(benchmark::State& state) {
    for (auto _ : state) {
        const std::string text = VertexShaderGenerator::GenerateSource(LitKey());
        ID3DBlob* code = nullptr;
        ID3DBlob* errors = nullptr;
        // Takes the text by pointer and length, with no macros, include handler or flags. The
        // string is a local of the loop body, so it lives until the call is done.
        D3DAssemble(text.data(), text.size(), nullptr, nullptr, nullptr, 0, &code, &errors);
        // Either blob may be null, so each is tested on its own. Both belong to the caller, and
        // without the releases every pass would leave memory behind.
        if (code)
            code->Release();
        if (errors)
            errors->Release();
    }
}
BENCHMARK(VariantTextAndAssembly);

struct BenchDevice {
    // The order matters: the device is bound to the state cache and the assembler loaded before
    // the first bind. That bind does the one-time work for the key, so the idle benchmark later
    // finds it already bound.
    BenchDevice() {
        device = Karnwick::Bench::CreateBenchDevice(direct3d, 64, 48);
        DeviceState::BindDevice(device);
        generator.LoadAssembler(device);
        generator.pendingKey = LitKey();
        generator.Bind(nullptr, 63);
    }
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    VertexShaderGenerator generator;
};

BenchDevice& Bench() {
    static BenchDevice bench;
    return bench;
}

// Negative means the idle benchmark has not run, and its line is then left out.
double bindAllocations = -1;

// 1024 vertices of 36 bytes (position, normal, colour, one set) per reservation into a ring of 8192,
// committed to the device each time.
constexpr std::int32_t RingVertices = 1024;
// Position 12, normal 12, colour 4 and one texture pair 8 make 36 bytes. A reservation is
// therefore 36,864 bytes, and eight of them fill the ring.
constexpr std::uint32_t RingStride = 36;

void RingReserveCommit(benchmark::State& state) {
    // The context is made once and uses the shared device; the static keeps it for repeated calls
    // of this function.
    static vur::render::PcRenderContext* context = [] {
        vur::render::PcRenderContext* made = vur::render::PcRenderContext::Create();
        made->device = Bench().device;
        return made;
    }();
    DynamicVertexBuffer* ring =
        vur::render::PcRenderContext::AcquireDynamicVertexBuffer(context, 8192, RingStride, 338);
    const std::vector<std::uint8_t> source(RingVertices * RingStride, 0x5A);
    for (auto _ : state) {
        // The address is asked for again on each pass, because every reservation takes its own
        // place in the ring. The copy then fills exactly the reserved bytes.
        std::uint8_t* at = vur::render::PcRenderContext::ReserveDynamicVertices(context, ring, RingVertices);
        std::memcpy(at, source.data(), source.size());
        ring->Commit();
    }
}
BENCHMARK(RingReserveCommit);

void RingMemcpy(benchmark::State& state) {
    const std::vector<std::uint8_t> source(RingVertices * RingStride, 0x5A);
    std::vector<std::uint8_t> a(source.size()), b(source.size());
    for (auto _ : state) {
        // The bytes go twice, as through the ring: into the CPU copy and into the device buffer.
        std::memcpy(a.data(), source.data(), source.size());
        // Reads from the first copy rather than the source, so the second depends on the first.
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}
BENCHMARK(RingMemcpy);

void IdleBind(benchmark::State& state) {
    BenchDevice& bench = Bench();
    for (auto _ : state) {
        // Marks the key as changed although it is still the one bound at construction, so each
        // call has the key to look at and nothing new to bind.
        bench.generator.keyDirty = true;
        benchmark::DoNotOptimize(bench.generator.Bind(nullptr, 63));
    }
    // Counted over 100 separate calls after the timed loop, which keeps the benchmark library's
    // own allocations out of the figure.
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 100; ++i) {
        bench.generator.keyDirty = true;
        bench.generator.Bind(nullptr, 63);
    }
    bindAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 100.0;
}
BENCHMARK(IdleBind);

const std::vector<std::uint8_t>& CacheBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        Karnwick::Testing::VertexShaderCacheFile file;
        VertexShaderVariantKey key = LitKey();
        // The fields act as digits of a mixed-radix number, so all 500 keys differ: 6 x 5 x 5 =
        // 150 combinations, then the set count moves on. Record 499 gets mode 1, light types 3 and
        // 1, and count 3, and 1 + 3 x 6 + 1 x 30 + 3 x 150 is 499 again.
        for (std::uint32_t i = 0; i < 500; ++i) {
            key.texcoordMode = static_cast<std::uint8_t>(i % 6);
            key.lightTypes[0] = static_cast<std::uint8_t>(i / 6 % 5);
            key.lightTypes[1] = static_cast<std::uint8_t>(i / 30 % 5);
            key.texcoordCount = i / 150;
            file.Add(key);
        }
        return file.Bytes();
    }();
    return bytes;
}

void Load500CacheRecords(benchmark::State& state) {
    static Karnwick::Testing::TempFolder folder;
    // Written once, on the first call. The folder is static as well and declared earlier, so it is
    // destroyed after the path and outlasts every load.
    static const std::filesystem::path path = folder.Write("vertex-shaders.bin", CacheBytes());
    // A fresh generator that is never given a device; the same one loads the file again on each
    // pass.
    VertexShaderGenerator generator;
    generator.cachePath = path.string();
    for (auto _ : state) {
        generator.LoadCache();
        benchmark::DoNotOptimize(generator.cacheDirty);
    }
    // Emptied before the generator goes out of scope, so its destructor sees no cache path.
    generator.cachePath.clear();
}
BENCHMARK(Load500CacheRecords);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    // Skips a benchmark without a positive time; the factor 1e9 turns seconds into nanoseconds.
    const auto line = [&](const char* label, const char* name) {
        const double seconds = reporter.Seconds(name);
        if (seconds > 0)
            std::printf("%s: %.1f ns\n", label, seconds * 1e9);
    };
    line("One variant's program text", "VariantText");
    line("One variant's text and assembly", "VariantTextAndAssembly");
    line("Idle Bind (bound key, nothing dirty)", "IdleBind");
    line("Loading 500 cache records (opened, read, decoded)", "Load500CacheRecords");
    const double ring = reporter.Seconds("RingReserveCommit");
    const double copy = reporter.Seconds("RingMemcpy");
    if (ring > 0 && copy > 0)
        std::printf(
            "Ring reserve and commit of 1024 x 36 bytes against memcpy of the same bytes: %.1f ns, %.1f ns, "
            "time ratio %.2f%s\n",
            ring * 1e9, copy * 1e9, ring / copy, ring / copy <= 2.0 ? " (goal met)" : " (goal missed)");
    if (bindAllocations >= 0)
        std::printf("Heap allocations per idle Bind: %.2f\n", bindAllocations);
    return 0;
}
