// Skinning 100,000 vertices of the optimised form on three bones each (Geometry::SkinVertices, positions)
// against transforming each vertex by one matrix; prints the time ratio (goal: at most 4).
#include "TimeRatio.h"
#include "animation/objects/SkinnedGeometry.h"
#include "resources/GraphicObjects.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

namespace S = Engine::Animation::Skinning;

constexpr std::uint32_t Vertices = 100'000;
constexpr int Bones = 30;

// One mesh serves both benchmarks: positions are kept apart from the geometry's other streams and
// passed to SkinVertices as a pointer, while the bone matrices and flags live in the Geometry that
// does the skinning.
struct Mesh {
    vur::ziz::GaoMesh::OptimizedGeometry geometry;
    std::vector<float> positions;
    S::Geometry skinned;

    Mesh() {
        geometry.vertexFormat = 7;
        geometry.vertexCount = Vertices;
        positions.resize(3 * Vertices);
        geometry.streams.normals.resize(3 * Vertices);
        geometry.streams.extraVectors.resize(3 * Vertices);
        geometry.streams.skinIndices.resize(4 * Vertices);
        geometry.streams.skinWeights.resize(3 * Vertices);
        for (std::uint32_t v = 0; v < Vertices; ++v) {
            for (int c = 0; c < 3; ++c) {
                // Keeps every coordinate between 0 and 1: vertex 20, component 1 gives (140 + 13)
                // % 101 = 52, stored as 0.52.
                positions[3 * v + c] = static_cast<float>((v * 7 + c * 13) % 101) * 0.01f;
                geometry.streams.normals[3 * v + c] = c == 2 ? 1.0f : 0.0f;
                geometry.streams.extraVectors[3 * v + c] = c == 0 ? 1.0f : 0.0f;
                // Bone numbers are stored multiplied by 3, so vertex 28 gets 84, 87 and, wrapping
                // round, 0. With 30 bones the three are always different. The stride is four per
                // vertex, and the fourth slot keeps the zero from resize.
                geometry.streams.skinIndices[4 * v + c] = static_cast<std::uint16_t>(3 * ((v + c) % Bones));
                // The three weights add up to 1 (0.5 + 0.25 + 0.25).
                geometry.streams.skinWeights[3 * v + c] = c == 0 ? 0.5f : 0.25f;
            }
        }
        for (int b = 0; b < Bones; ++b) {
            Engine::Math::Transform::Value value = Engine::Math::Transform::Value::Identity();
            value.m[3][0] = static_cast<float>(b);
            skinned.boneMatrices.push_back(value);
            skinned.boneFlags.push_back({1, 1, 0});
        }
    }
};

Mesh& SharedMesh() {
    // Built on the first call, before either timing loop starts, so filling the streams is not
    // measured.
    static Mesh mesh;
    return mesh;
}

void SkinVertices(benchmark::State& state) {
    Mesh& mesh = SharedMesh();
    for (auto _ : state) {
        mesh.skinned.SkinVertices(mesh.geometry, mesh.positions.data(), false);
        benchmark::DoNotOptimize(mesh.skinned.positions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SkinVertices)->Unit(benchmark::kMillisecond);

void OneMatrix(benchmark::State& state) {
    Mesh& mesh = SharedMesh();
    float rows[4][4];
    // Done once ahead of the loop, together with the output buffer, leaving only the per-vertex
    // arithmetic in the reference time.
    S::BoneMatrixRows(rows, mesh.skinned.boneMatrices[1], mesh.skinned.boneFlags[1]);
    std::vector<float> out(3 * Vertices);
    for (auto _ : state) {
        for (std::uint32_t v = 0; v < Vertices; ++v) {
            const float* p = &mesh.positions[3 * v];
            // Row-vector convention: the point's implied w is 1, so row 3 is added whole as the
            // translation.
            for (int c = 0; c < 3; ++c)
                out[3 * v + c] = p[0] * rows[0][c] + p[1] * rows[1][c] + p[2] * rows[2][c] + rows[3][c];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(OneMatrix)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Both names must match the registered benchmarks exactly for their times to be paired.
    return Karnwick::Bench::RunWithRatios(
        argc, argv, {{"Skinning 100,000 vertices on 3 bones", "SkinVertices", "OneMatrix"}});
}
