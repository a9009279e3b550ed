// Our Direct3D 9 layer's two hot paths against what they cost at least: SetRenderState with the call
// trace off against a plain store of the value into a state table (goal: at most 3 times the store),
// and locking, filling and unlocking a 1 MiB texture level against a memcpy of the same bytes (goal: at
// most 1.5 times the memcpy). Closes with the two time ratios.
#include "D3D9BenchDevice.h"
#include "TimeRatio.h"

#include "core/platform/NativeHandles.h"
#include "render/dx9/d3d9/D3D9.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr D3DRENDERSTATETYPE States[8] = {D3DRS_ZENABLE,          D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE,
                                          D3DRS_SRCBLEND,         D3DRS_DESTBLEND,        D3DRS_ZWRITEENABLE,
                                          D3DRS_COLORWRITEENABLE, D3DRS_DEPTHBIAS};
constexpr UINT LevelSide = 512; // 512 x 512 x 4 bytes: 1 MiB

// One interface and device for the whole run, on a single scripted display.
struct BenchDevice {
    BenchDevice() {
        device = Karnwick::Bench::CreateBenchDevice(direct3d, 64, 48);
        device->CreateTexture(LevelSide, LevelSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                              nullptr);
    }
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

BenchDevice& Bench() {
    static BenchDevice bench;
    return bench;
}

const std::vector<std::uint8_t>& Source() {
    static const std::vector<std::uint8_t> bytes(std::size_t{LevelSide} * LevelSide * 4, 0x5A);
    return bytes;
}

void DeviceSetRenderState(benchmark::State& state) {
    IDirect3DDevice9* device = Bench().device;
    DWORD value = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(device->SetRenderState(States[i++ & 7], value++));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DeviceSetRenderState);

void PlainStateStore(benchmark::State& state) {
    DWORD table[256] = {};
    benchmark::DoNotOptimize(table); // the table escapes, so every store reaches memory
    DWORD value = 0;
    std::size_t i = 0;
    for (auto _ : state) {
        table[States[i++ & 7]] = value++;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PlainStateStore);

void DeviceLockCopyUnlock(benchmark::State& state) {
    IDirect3DTexture9* texture = Bench().texture;
    const std::vector<std::uint8_t>& source = Source();
    const std::size_t row = std::size_t{LevelSide} * 4;
    for (auto _ : state) {
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        auto* out = static_cast<std::uint8_t*>(locked.pBits);
        if (locked.Pitch == static_cast<INT>(row))
            std::memcpy(out, source.data(), source.size());
        else
            for (UINT y = 0; y < LevelSide; ++y)
                std::memcpy(out + static_cast<std::ptrdiff_t>(y) * locked.Pitch, source.data() + y * row,
                            row);
        texture->UnlockRect(0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(DeviceLockCopyUnlock);

void PlainMemcpy(benchmark::State& state) {
    const std::vector<std::uint8_t>& source = Source();
    static std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(PlainMemcpy);

} // namespace

int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"SetRenderState (trace off) against a plain store", "DeviceSetRenderState", "PlainStateStore"},
         {"Lock, copy and unlock of a 1 MiB level against memcpy", "DeviceLockCopyUnlock", "PlainMemcpy"}});
}
