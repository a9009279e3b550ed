// Navigation cell decoding: Grid::DecodeCells over a grid of 128 x 128 cells of subdivision 8 whose
// payload mixes the four run forms, in payload bytes per second, against a memcpy of the same payload.
#include "TimeRatio.h"
#include "navigation/Grid.h"
#include "support/NavigationWriters.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace Nav = Engine::Navigation;

namespace {

constexpr int Cells = 128;
constexpr int Subdivision = 8;
constexpr int SubCells = Cells * Cells * Subdivision * Subdivision;

struct Data {
    Nav::CellPayload payload;
    Nav::Grid grid;
};

Data& TheData() {
    static Data data = [] {
        Data d;
        Karnwick::Testing::PayloadWriter payload;
        // A fixed seed makes the payload the same on each run. The product wraps at 32 bits, and
        // the upper 16 are returned because the low bits of such a generator repeat with short
        // periods.
        std::uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 16;
        };
        for (int cell = 0; cell < Cells * Cells; ++cell) {
            Karnwick::Testing::CellWriter writer;
            int left = Subdivision * Subdivision;
            while (left > 0) {
                const auto value = static_cast<std::uint8_t>(next() % 40);
                // The draw gives 1 to 12, cut to what the cell still lacks, so its runs add up to
                // exactly 64 sub-cells. With 5 left and a drawn 10, the length is 5.
                const int length = std::min<int>(left, 1 + static_cast<int>(next() % 12));
                switch (next() % 4) {
                // This form is written without a length, so it takes one call per sub-cell; the
                // other three cover the whole run in one.
                case 0:
                    for (int i = 0; i < length; ++i)
                        writer.Single(value);
                    break;
                case 1:
                    writer.Short(static_cast<std::uint8_t>(length), value);
                    break;
                case 2:
                    writer.Medium(static_cast<std::uint8_t>(length), value);
                    break;
                default:
                    writer.Long(static_cast<std::uint16_t>(length), value);
                    break;
                }
                left -= length;
            }
            // Offsets are pushed in cell order, one for each of the 16,384 cells, so entry i
            // belongs to cell i.
            d.grid.cellOffsets.push_back(payload.Add(writer.Encoded()));
        }
        d.payload.bytes = payload.Bytes();
        d.grid.width = Cells;
        d.grid.height = Cells;
        d.grid.subdivision = Subdivision;
        d.grid.payload = &d.payload;
        return d;
    }();
    return data;
}

void DecodeCells(benchmark::State& state) {
    Data& data = TheData();
    for (auto _ : state) {
        data.grid.DecodeCells();
        benchmark::DoNotOptimize(data.grid.entries.data());
    }
    // The rate counts encoded payload bytes rather than decoded entries, the same measure as in
    // MemcpyPayload, so the two can be divided.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.payload.bytes.size()));
}

void MemcpyPayload(benchmark::State& state) {
    Data& data = TheData();
    std::vector<std::uint8_t> copy(data.payload.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.payload.bytes.data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.payload.bytes.size()));
}

BENCHMARK(DecodeCells)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(MemcpyPayload)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    TheData();
    Karnwick::Bench::MedianThroughputReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    const double ours = reporter.medians["DecodeCells"];
    const double reference = reporter.medians["MemcpyPayload"];
    // The check avoids dividing by a zero rate. The byte rate over the payload size gives passes
    // per second: 1,000 MB/s with a 2 MB payload is 500 passes, and times 1,048,576 sub-cells that
    // is about 524 M per second.
    if (ours > 0 && reference > 0)
        std::printf(
            "Cell decoding, %zu KiB payload into %d sub-cells: decode %.0f MB/s (%.0f M sub-cells/s), "
            "memcpy %.0f MB/s, ratio %.4f\n",
            TheData().payload.bytes.size() >> 10, SubCells, ours / 1e6,
            ours / static_cast<double>(TheData().payload.bytes.size()) * SubCells / 1e6, reference / 1e6,
            ours / reference);
    return 0;
}
