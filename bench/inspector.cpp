// The object inspector's frame step (UpdateObjectInspector) with the Geometry switch on, over 5,000
// geometry objects whose boxes all lie on the pick ray through the centre of the display: each mesh is a
// grid of 200 triangles, so one pick tests 1,000,000 triangles. The reference is a plain loop of the same
// ray-triangle tests (the ray carried into each object's space, then every triangle) over the same
// triangles, timed in turn with the step. The step without a mouse (classification, labels and view only)
// is printed as a share of the 16.67 ms frame, and both steps' heap allocations, which must stay 0.
#include "debug/Inspector.h"
#include "AlternatingTimes.h"
#include "HeapCount.h"
#include "TimeRatio.h"
#include "core/math/Transform.h"
#include "debug/DebugGeometry.h"
#include "support/ImGuiTestContext.h"
#include "support/InspectorWorldKit.h"
#include "world/objects/GameObject.h"

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

using namespace Karnwick::Testing;
using Engine::Math::Vec3;

constexpr int ObjectCount = 5000;
constexpr int GridSide = 10; // 10 x 10 cells of 2 triangles
constexpr int TrianglesPerMesh = 2 * GridSide * GridSide;
constexpr double FrameMicros = 1e6 / 60.0;

// A grid of cells over the quad's -1 .. 1 square in its x-y plane.
void GridMesh(Engine::Resource::MeshRecord& mesh) {
    constexpr int side = GridSide + 1;
    mesh.vertexCount = side * side;
    mesh.positions.clear();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            mesh.positions.push_back(-1.0f + 2.0f * static_cast<float>(x) / GridSide);
            mesh.positions.push_back(-1.0f + 2.0f * static_cast<float>(y) / GridSide);
            mesh.positions.push_back(0.0f);
        }
    mesh.positionIndices.clear();
    for (int y = 0; y < GridSide; ++y)
        for (int x = 0; x < GridSide; ++x) {
            const auto at = [](int cx, int cy) { return static_cast<std::uint16_t>(cy * side + cx); };
            for (std::uint16_t index :
                 {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)})
                mesh.positionIndices.push_back(index);
        }
    mesh.elements = {{0, 0, static_cast<std::uint32_t>(mesh.positionIndices.size())}};
}

struct InspectorScene {
    InspectorWorldKit kit;
    DebugUiTestContext ui;
    std::vector<vur::ziz::GameObject*> objects;
    std::vector<const Engine::Resource::MeshRecord*> meshes;

    InspectorScene() {
        // The camera at (0, -10, 0) looks along +y: the quads stand across the view one behind the other.
        for (int i = 0; i < ObjectCount; ++i) {
            MeshObjectKit& quad = kit.Geometry({0.0f, static_cast<float>(i) * 0.01f, 0.0f});
            GridMesh(quad.Mesh());
            objects.push_back(&quad.Object());
            meshes.push_back(&quad.Mesh());
        }
        Engine::Debug::Inspector().categories[Engine::Debug::InspectGeometry] = true;
        ui.Frame();
        ui.Frame();
    }
};

InspectorScene& Scene() {
    static InspectorScene scene;
    return scene;
}

// One ImGui frame around the inspector's step with the mouse where given (negative: none).
void Step(float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = x < 0.0f ? ImVec2(-FLT_MAX, -FLT_MAX) : ImVec2(x, y);
    ImGui::NewFrame();
    Engine::Debug::UpdateObjectInspector(Engine::Debug::CurrentDebugGeometry());
    ImGui::EndFrame();
}

// The same ray-triangle tests in a plain loop: the centre pixel's ray (along +y from the camera) into each
// object's space, then every triangle of its mesh, keeping the nearest hit.
float PlainTriangleLoop(InspectorScene& scene) {
    const Vec3 origin = scene.kit.Eye();
    const Vec3 direction{0, 1, 0};
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t n = 0; n < scene.objects.size(); ++n) {
        const vur::ziz::GameObject* object = scene.objects[n];
        Engine::Math::Transform::Value inverse{};
        Engine::Math::Transform::Flags inverseFlags;
        Engine::Math::Transform::Invert(object->worldTransform.matrix, object->worldTransform.flags, inverse,
                                        inverseFlags);
        Vec3 o;
        Vec3 ahead;
        Engine::Math::Transform::TransformPoint(o, inverse, inverseFlags, origin);
        Engine::Math::Transform::TransformPoint(ahead, inverse, inverseFlags, origin + direction);
        const Vec3 d = ahead - o;
        const Engine::Resource::MeshRecord& mesh = *scene.meshes[n];
        const float* p = mesh.positions.data();
        const std::vector<std::uint16_t>& indices = mesh.positionIndices;
        for (std::size_t i = 0; i + 3 <= indices.size(); i += 3) {
            const float* a = p + 3 * indices[i];
            const float* b = p + 3 * indices[i + 1];
            const float* c = p + 3 * indices[i + 2];
            const Vec3 p0{a[0], a[1], a[2]};
            const Vec3 e1 = Vec3{b[0], b[1], b[2]} - p0;
            const Vec3 e2 = Vec3{c[0], c[1], c[2]} - p0;
            const Vec3 pv = Engine::Math::Cross(d, e2);
            const float det = Engine::Math::Dot(e1, pv);
            if (!(std::fabs(det) > 1e-7f))
                continue;
            const float inv = 1.0f / det;
            const Vec3 s = o - p0;
            const float u = Engine::Math::Dot(s, pv) * inv;
            if (!(u >= 0.0f && u <= 1.0f))
                continue;
            const Vec3 q = Engine::Math::Cross(s, e1);
            const float v = Engine::Math::Dot(d, q) * inv;
            if (!(v >= 0.0f && u + v <= 1.0f))
                continue;
            const float t = Engine::Math::Dot(e2, q) * inv;
            if (t >= 0.0f && t < best)
                best = t;
        }
    }
    return best;
}

// The step picking at the centre of the display, and in turn with it the plain loop.
void InspectorStepPicking(benchmark::State& state) {
    InspectorScene& scene = Scene();
    if (!scene.ui.Started()) {
        state.SkipWithError("the debug UI did not start");
        return;
    }
    const float x = InspectorViewportWidth / 2.0f;
    const float y = InspectorViewportHeight / 2.0f;
    Step(x, y);
    if (Engine::Debug::Inspector().hoveredToken == 0) {
        state.SkipWithError("the pick ray hit nothing");
        return;
    }
    std::uint64_t allocations = 0;
    Karnwick::Bench::TimeAlternately(
        state,
        [&] {
            const std::uint64_t before = Karnwick::Bench::HeapAllocations();
            Step(x, y);
            allocations += Karnwick::Bench::HeapAllocations() - before;
        },
        [&] { benchmark::DoNotOptimize(PlainTriangleLoop(scene)); });
    state.counters["allocations_per_step"] =
        static_cast<double>(allocations) /
        static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["triangles"] = static_cast<double>(ObjectCount) * TrianglesPerMesh;
}
BENCHMARK(InspectorStepPicking)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5);

// The step with no mouse over the display: classification, labels and the view only.
void InspectorStepWithoutMouse(benchmark::State& state) {
    InspectorScene& scene = Scene();
    if (!scene.ui.Started()) {
        state.SkipWithError("the debug UI did not start");
        return;
    }
    Step(-1.0f, -1.0f);
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state)
        Step(-1.0f, -1.0f);
    state.counters["allocations_per_step"] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) /
        static_cast<double>(state.iterations());
    state.counters["entries"] = static_cast<double>(Engine::Debug::Inspector().entries.size());
}
BENCHMARK(InspectorStepWithoutMouse)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::MedianReporter reporter;
    if (!Karnwick::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf(
        "Inspector step picking over %d meshes on the ray (1,000,000 triangles): %.3f ms, a plain loop "
        "of the same triangle tests %.3f ms, ratio %.3f (median of 5; goal below 1.2)\n",
        ObjectCount, reporter.Seconds("InspectorStepPicking") * 1e3,
        reporter.Counter("InspectorStepPicking", "reference_us") * 1e-3,
        reporter.Counter("InspectorStepPicking", "engine_per_reference"));
    std::printf("Inspector step without a mouse, %d geometry objects: %.4f of the 16.67 ms frame\n",
                ObjectCount, reporter.Seconds("InspectorStepWithoutMouse") * 1e6 / FrameMicros);
    std::printf("Inspector step: %.2f heap allocations per step picking, %.2f without a mouse (goal 0)\n",
                reporter.Counter("InspectorStepPicking", "allocations_per_step"),
                reporter.Counter("InspectorStepWithoutMouse", "allocations_per_step"));
    return 0;
}
