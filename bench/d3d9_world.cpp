// The Direct3D 9 world draws: the geometry batch's reuse check (comparing the source ranges of 2,000
// quads with the copy of the last expansion) against memcmp of the same bytes, its expansion into the
// 36-byte triangle list against memcpy of the list's bytes, CPU vertex lighting of 4,096 vertices under
// four lights (float and packed models) against a naive float loop doing the float model's arithmetic,
// a world frame of 2,000 drawn objects with 250 lights against the 16.67 ms of a frame at 60 Hz,
// 1,000 lit draws, with their heap allocations, and our device's vertex stage running the lit draw's
// common program (transform, one directional light, one coordinate set, fog) over 65,536 vertices
// against a plain loop doing only its clip transform, in vertices a second. First of all, the demo
// folder's world drawn at 960 x 540 from one view by our Direct3D 9 device and by Vulkan on lavapipe
// (under a private Xvfb), frame against frame.
#include "D3D9BenchRenderer.h"
#include "HeapCount.h"
#include "LavapipeBackend.h"
#include "TimeRatio.h"

#include "core/StepPasses.h"
#include "core/math/Matrix4.h"
#include "core/math/Vector.h"
#include "render/SceneBuild.h"
#include "render/SceneFrame.h"
#include "render/SceneGeometryCache.h"
#include "render/nodes/RenderManagerNode.h"
#include "render/scene/FrameScratch.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/GeometryCache.h"
#include "render/vulkan/VulkanApi.h"
#include "support/DemoContent.h"
#include "support/Dx9Renderer.h"
#include "support/ScopedEnvironment.h"
#include "support/ScreenEffectsScope.h"
#include "world/containers/WorldSession.h"
#include "world/load/DemoWorldFixture.h"

#include "render/dx9/Direct3D9.h"
#include "render/dx9/PcRenderContext.h"
#include "render/dx9/d3d9/ShaderAssembler.h"
#include "render/dx9/d3d9/VertexStage.h"
#include "render/dx9/device/DeviceState.h"
#include "render/dx9/shaders/VertexShaderGenerator.h"
#include "render/dx9/world/GeometryBatch.h"
#include "render/dx9/world/VertexLighting.h"
#include "render/dx9/world/WorldFrame.h"
#include "support/RenderWorldKit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

namespace {

using namespace Engine::Render;
using namespace Engine::Render::DX9;

// The demo folder's world loaded as the program loads it (the tests' fixture), seen through the camera
// its world script sets.
class DemoWorldScene : public Karnwick::Testing::DemoWorldThreaded {
public:
    // The fixture derives from a GoogleTest class whose TestBody is pure virtual. The empty body
    // makes the class concrete, so the benchmark can create it directly, outside a test run.
    void TestBody() override {}
    bool Load() {
        SetUp();
        // A failed ASSERT inside SetUp only leaves the function it stands in, so the failure has
        // to be asked for here before the world is loaded.
        if (::testing::Test::HasFatalFailure())
            return false;
        Engine::World::LoadWorld(Karnwick::Testing::DemoStartWorldKey);
        // The session's superWorld is read only after this step has followed LoadWorld, and a null
        // pointer there counts as a failed load.
        Step();
        vur::ziz::WorldContainer* world = Engine::World::Session().superWorld;
        if (!world)
            return false;
        // A few world steps, as the program's first frames run them: the camera the world script set
        // takes its place.
        for (int i = 1; i <= 10; ++i)
            StepSuperWorld(static_cast<float>(i) / 60.0f);
        // Declared before the pass that is given its address, so it is destroyed after the pass
        // and outlives everything the pass takes from it.
        std::pmr::unsynchronized_pool_resource scratch;
        Engine::Core::RenderManagerPass pass(&scratch);
        pass.frameDelta = 1.0f / 60.0f;
        pass.worlds.Add(Engine::World::Containers::TokenOf(world),
                        Engine::World::Containers::SharedFromPointer(world));
        vur::ziz::RenderManagerNode::UpdateWorlds(pass, false);
        effects.emplace(Karnwick::Testing::DemoGame);
        return true;
    }
    // The destructor runs whatever Load returned. The effects scope has to end while the fixture
    // is still set up: left to itself, the member would be destroyed only after this body, and so
    // after TearDown.
    ~DemoWorldScene() override {
        effects.reset();
        TearDown();
    }
    // Optional because the scope begins at the end of Load, not with the object, and is ended by
    // hand in the destructor. It stays empty if Load gives up early.
    std::optional<Karnwick::Testing::ScreenEffectsScope> effects;
};

constexpr std::uint32_t DemoWidth = 960;
constexpr std::uint32_t DemoHeight = 540;
constexpr int DemoFrames = 30; // the benchmarks' names carry it: "/iterations:30"
// A namespace-level pointer and not a function's static, so that the Vulkan benchmark and main can
// unload the world at a point they choose.
std::unique_ptr<DemoWorldScene> demoScene;

// Loads the world on the first call and keeps it, so that both demo benchmarks draw the same world
// from the same view and pay for loading once, outside their timed loops.
DemoWorldScene* TheDemoScene() {
    if (!demoScene) {
        demoScene = std::make_unique<DemoWorldScene>();
        if (!demoScene->Load())
            return nullptr;
    }
    return demoScene.get();
}

// Whole frames of our device (world frame, UI, present), the renderer up at 960 x 540.
void DemoWorldFrameDirect3D9(benchmark::State& state) {
    DemoWorldScene* scene = TheDemoScene();
    if (!scene) {
        state.SkipWithError("the demo world did not load");
        return;
    }
    // Our device draws without a window system (LavapipeBackend picks x11 for itself).
    const Karnwick::Testing::ScopedEnvironment videoDriver("SDL_VIDEODRIVER", "dummy");
    Karnwick::Testing::Dx9RendererOptions options;
    options.width = DemoWidth;
    options.height = DemoHeight;
    // Declared after videoDriver, so the renderer is gone before the environment variable gets its
    // old value back.
    Karnwick::Testing::Dx9RendererFixture renderer(options);
    vur::render::PcRenderContext* context = renderer.Activate();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    // The session is shared with whatever runs next, so the view world is saved here and put back
    // after the last frame. The early returns above come before the change and have nothing to
    // restore.
    vur::ziz::WorldContainer* const savedView = Engine::World::Session().viewWorld;
    Engine::World::Session().viewWorld = Engine::World::Session().superWorld;
    // Three untimed frames keep work that only the first frames do out of the measured time.
    for (int frame = 0; frame < 3; ++frame)
        Engine::Render::DX9::RenderFrame();
    for (auto _ : state)
        Engine::Render::DX9::RenderFrame();
    // Read once after the loop, as the device's counter then stands. Nothing is subtracted for the
    // three frames drawn before the timing.
    state.counters["rasterised"] = static_cast<double>(context->device->Counters().rasterised);
    Engine::World::Session().viewWorld = savedView;
}
// A fixed count stops the library from choosing its own number of iterations, so both demo
// benchmarks time 30 frames. It also adds the suffix to the name that main looks up.
BENCHMARK(DemoWorldFrameDirect3D9)->Unit(benchmark::kMillisecond)->Iterations(DemoFrames);

// The same frame through Vulkan on lavapipe; the last benchmark of the demo world, which it then unloads.
void DemoWorldFrameVulkan(benchmark::State& state) {
    DemoWorldScene* scene = TheDemoScene();
    if (!scene) {
        state.SkipWithError("the demo world did not load");
        demoScene.reset();
        return;
    }
    {
        // The backend lives in an inner block so that it is destroyed before the world is unloaded
        // below.
        Karnwick::Bench::LavapipeBackend backend(DemoWidth, DemoHeight);
        if (!backend.up) {
            state.SkipWithError("lavapipe under Xvfb is not available");
        } else {
            // RenderFrame is handed this callback to fill its scene. It names superWorld itself,
            // so unlike the Direct3D 9 benchmark this one does not have to switch the session's
            // view world.
            const Engine::Render::SceneFrameBuilder build = [](Engine::Render::SceneFrame& frame) {
                Engine::Render::BuildSceneFrame(Engine::World::Session().superWorld, frame);
            };
            namespace vk = Engine::Render::Vulkan;
            // Four untimed frames come first, for the same reason as in the Direct3D 9 benchmark.
            // Their results are not looked at; only the timed frames report a failure.
            for (int frame = 0; frame < 4; ++frame)
                vk::RenderFrame(true, nullptr, {}, build);
            for (auto _ : state)
                if (!vk::RenderFrame(true, nullptr, {}, build))
                    state.SkipWithError("the frame failed");
            // Vulkan forbids destroying a buffer that submitted work still uses, so the device
            // must be idle before the geometry goes. This and the clean-up after it also have to
            // happen inside the block, while the backend and its device still exist.
            vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
            vk::Scene::DestroyGeometry(vk::Context());
            Engine::Render::Scene::FrameScratch::Recycle();
            Engine::Render::SceneGeometries().Clear();
        }
    }
    demoScene.reset();
}
BENCHMARK(DemoWorldFrameVulkan)->Unit(benchmark::kMillisecond)->Iterations(DemoFrames);

constexpr std::uint32_t Quads = 2000;
constexpr std::uint32_t LitVertices = 4096;

// The source arrays of the batch benchmarks: 2,000 quads with four vertices and six indices each,
// so 8,000 vertices and 12,000 indices. Positions and coordinates have index arrays of their own,
// although both hold the same values.
struct QuadMesh {
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint16_t> indices, uvIndices;
    std::vector<std::uint32_t> colours;
    QuadMesh() {
        for (std::uint32_t q = 0; q < Quads; ++q) {
            // The indices are 16 bits wide and the modulo keeps the base inside that range. With
            // 2,000 quads the largest base is 4 * 1,999 = 7,996, so nothing wraps and every quad
            // has its own vertices.
            const std::uint32_t base = (4 * q) % 65536;
            for (int corner = 0; corner < 4; ++corner) {
                // Bit 0 of the corner gives y and bit 1 gives z, so corners 0 to 3 are (q,0,0),
                // (q,1,0), (q,0,1) and (q,1,1). The coordinates below use the same two bits.
                positions.insert(positions.end(), {float(q), float(corner & 1), float(corner >> 1)});
                normals.insert(normals.end(), {0, 0, 1});
                uvs.insert(uvs.end(), {float(corner & 1), float(corner >> 1)});
                // Opaque, with the quad's number in the low bits: quad 5 gets 0xFF000005 at all
                // four corners.
                colours.push_back(0xFF000000u | q);
            }
            // Two triangles, 0-1-2 and 2-1-3, that share the edge between corners 1 and 2.
            for (const std::uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) {
                indices.push_back(static_cast<std::uint16_t>(base + corner));
                uvIndices.push_back(static_cast<std::uint16_t>(base + corner));
            }
        }
    }
    // The description only points into this mesh's vectors, so the mesh must outlive it and its
    // vectors must not grow while it is in use. The same holds for Colours.
    GeometryDescription Description() const {
        return {positions.data(), 4 * Quads, indices.data(),   0,    indices.size(), normals.data(),
                uvs.data(),       4 * Quads, uvIndices.data(), false};
    }
    VertexColourSource Colours() const {
        return {colours.data(), 4 * Quads, 0, 0xFFFFFFFFu, false, false, 0};
    }
};

// One mesh for all the batch benchmarks, built on first use and never changed afterwards, so the
// pointers taken from it stay valid to the end of the program.
const QuadMesh& Mesh() {
    static const QuadMesh mesh;
    return mesh;
}

void BatchReuseCheck(benchmark::State& state) {
    GeometryBatch batch;
    batch.SetCacheEnabled(true);
    const GeometryDescription g = Mesh().Description();
    const VertexColourSource c = Mesh().Colours();
    // This untimed call gives the batch something to compare with. The timed calls then pass the
    // same pointers to unchanged data, so each of them measures a check that finds everything
    // equal.
    batch.Prepare(true, g, c);
    for (auto _ : state)
        benchmark::DoNotOptimize(batch.Prepare(true, g, c));
}
BENCHMARK(BatchReuseCheck);

// memcmp of the six source ranges against copies, as any reuse check must read them.
void MemcmpSources(benchmark::State& state) {
    const QuadMesh& m = Mesh();
    // A second mesh built by the same constructor has equal contents at other addresses. Equality
    // matters: memcmp may stop at the first difference, but here it has to go through all 336,000
    // bytes (96,000 each for positions and normals, 64,000 for coordinates, 24,000 for each index
    // array, 32,000 for colours).
    const QuadMesh copy;
    for (auto _ : state) {
        int r = std::memcmp(m.positions.data(), copy.positions.data(), m.positions.size() * 4);
        r |= std::memcmp(m.normals.data(), copy.normals.data(), m.normals.size() * 4);
        r |= std::memcmp(m.uvs.data(), copy.uvs.data(), m.uvs.size() * 4);
        r |= std::memcmp(m.indices.data(), copy.indices.data(), m.indices.size() * 2);
        r |= std::memcmp(m.uvIndices.data(), copy.uvIndices.data(), m.uvIndices.size() * 2);
        r |= std::memcmp(m.colours.data(), copy.colours.data(), m.colours.size() * 4);
        // The six results are joined into one value that the compiler must treat as used, so none
        // of the comparisons can be dropped.
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(MemcmpSources);

void BatchExpansion(benchmark::State& state) {
    GeometryBatch batch;
    const GeometryDescription g = Mesh().Description();
    const VertexColourSource c = Mesh().Colours();
    for (auto _ : state) {
        // Calls Expand directly, where the reuse benchmark goes through Prepare. One batch serves
        // all iterations, so any storage it keeps is there again for the next pass.
        batch.Expand(g, c);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
}
BENCHMARK(BatchExpansion);

void MemcpyTriangleList(benchmark::State& state) {
    // Six vertices a quad, since the list repeats the shared corners: 12,000 vertices of 36 bytes
    // are 432,000 bytes.
    const std::size_t bytes = 6 * Quads * sizeof(BatchVertex);
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler assume that all memory is read here, so it cannot leave out a copy
        // that the next pass would only repeat.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyTriangleList);

// Input shared by the lighting benchmarks: a flat grid of 64 x 64 vertices at z = 0 with four
// lights 10 units above it. The two position arrays hold equal values and differ only in address.
// Vertex 130, for instance, lies at (2, 2, 0) in both.
struct LitGeometry {
    std::vector<float> positions[2];
    std::vector<float> normals;
    LightSet set;
    LitGeometry() {
        for (auto& p : positions)
            for (std::uint32_t i = 0; i < LitVertices; ++i)
                p.insert(p.end(), {float(i % 64), float(i / 64), 0.0f});
        for (std::uint32_t i = 0; i < LitVertices; ++i) {
            // The normals are unit vectors turning in the xz plane from angle 0 to about 4.1
            // radians. Those past a quarter turn, from vertex 1,571 on, point below the grid, so
            // both lit and unlit cases occur.
            const float a = 0.001f * float(i);
            normals.insert(normals.end(), {std::sin(a), 0.0f, std::cos(a)});
        }
        set.ambient[0] = set.ambient[1] = set.ambient[2] = 0.1f;
        set.lightCount = 4;
        for (std::uint32_t i = 0; i < 4; ++i) {
            LightRecord& light = set.lights[i];
            // The four lights take the types 1 to 4, one each, and stand in a row with y at 0, 32,
            // 64 and 96.
            light.type = i + 1;
            light.packedColour = 0x00406080u;
            light.colour[0] = 0.25f, light.colour[1] = 0.5f, light.colour[2] = 0.75f;
            light.position[0] = 32.0f, light.position[1] = 32.0f * float(i), light.position[2] = 10.0f;
            light.matrix.SetTranslation({light.position[0], light.position[1], light.position[2]});
            light.matrixFlags = {1, 0, 0};
            light.direction[2] = 1.0f;
            light.innerRadius = 20.0f, light.outerRadius = 80.0f, light.rangeScale = 0.02f;
            light.coneInner = 0.4f, light.coneOuter = 0.8f, light.cosineOffset = 0.5f,
            light.cosineScale = 2.0f;
        }
    }
};

// Handed out as non-const because LightVertices switches the lighting model in the shared set.
// LitDraws1000 passes a pointer to the same set to its draws.
LitGeometry& Lit() {
    static LitGeometry lit;
    return lit;
}

// Two position arrays in turn, so that every call lights anew.
void LightVertices(benchmark::State& state, bool packed) {
    LitGeometry& lit = Lit();
    lit.set.packedModel = packed ? 1 : 0;
    const auto identity = Engine::Math::Transform::Value::Identity();
    int turn = 0;
    for (auto _ : state) {
        // The index is flipped before it is used, so the calls take array 1, then 0, then 1 again.
        // As the values are equal, every pass has the same amount of work.
        const auto& colours = VertexLighting::Compute(identity, identity, {}, lit.positions[turn ^= 1].data(),
                                                      lit.normals.data(), LitVertices, lit.set);
        benchmark::DoNotOptimize(colours.data());
    }
}
void LightVerticesFloatModel(benchmark::State& state) {
    LightVertices(state, false);
}
void LightVerticesPackedModel(benchmark::State& state) {
    LightVertices(state, true);
}
BENCHMARK(LightVerticesFloatModel);
BENCHMARK(LightVerticesPackedModel);

// Ambient plus four point lights per vertex in plain floats, clamped and packed.
void NaiveFloatLighting(benchmark::State& state) {
    LitGeometry& lit = Lit();
    std::vector<std::uint32_t> out(LitVertices);
    for (auto _ : state) {
        for (std::uint32_t v = 0; v < LitVertices; ++v) {
            const float* p = &lit.positions[0][3 * v];
            const float* n = &lit.normals[3 * v];
            // The same ambient value that LitGeometry writes into the light set; change both
            // together or the two sides no longer compute comparable colours.
            float c[3] = {0.1f, 0.1f, 0.1f};
            for (const LightRecord& light : lit.set.lights) {
                float l[3] = {light.position[0] - p[0], light.position[1] - p[1], light.position[2] - p[2]};
                // The grid lies at z = 0 and the lights set up above at z = 10, so their distance
                // is at least 10 and the division by it below is well defined.
                const float d = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
                // With an outer radius of 80 and a scale of 0.02, a light has full strength up to
                // a distance of 30, half at 55 (25 * 0.02 = 0.5) and none from 80 on.
                const float a = std::clamp((light.outerRadius - d) * light.rangeScale, 0.0f, 1.0f);
                // The vector to the light is not normalised first; dividing the dot product by the
                // distance gives the same cosine with one division instead of three. Negative
                // cosines, from lights behind the surface, clamp to 0.
                const float f = a * std::clamp((n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / d, 0.0f, 1.0f);
                for (int k = 0; k < 3; ++k)
                    c[k] += f * light.colour[k];
            }
            // Alpha is full, and the three channels go to bits 16, 8 and 0 in turn. Adding 0.5
            // before the cast rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, which in
            // the first channel is 0x00800000.
            std::uint32_t packed = 0xFF000000u;
            for (int k = 0; k < 3; ++k)
                packed |= static_cast<std::uint32_t>(std::clamp(c[k], 0.0f, 1.0f) * 255.0f + 0.5f)
                          << (16 - 8 * k);
            out[v] = packed;
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(NaiveFloatLighting);

// Carries the count from the benchmark to main. The value -1 means not measured, so that a true
// count of 0 is still printed. litDrawAllocations and stageAllocations work the same way.
double frameAllocations = -1;

void WorldFrame2000Objects(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    Karnwick::Testing::RenderWorldKit kit(1);
    kit.Lights(250);
    // The objects stand in 40 rows of 50, one unit apart: object 137 is at (37, 2, 0).
    for (int i = 0; i < 2000; ++i)
        kit.DrawnObject(float(i % 50), float(i / 50), 0.0f);
    RenderWorldFrame(context);
    for (auto _ : state)
        RenderWorldFrame(context);
    // Counted over ten further frames after the timed loop, so neither the set-up nor the first
    // frame enters the figure. An allocation made in only one of the ten shows as 0.10. The
    // library may run the function several times, and the last run's value stays.
    const auto before = Karnwick::Bench::HeapAllocations();
    for (int i = 0; i < 10; ++i)
        RenderWorldFrame(context);
    frameAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 10.0;
}
BENCHMARK(WorldFrame2000Objects)->Unit(benchmark::kMillisecond);

double litDrawAllocations = -1;

// 1,000 lit draws of a lit, fogged 2-triangle quad with four lights, each through the batch and the
// device's DrawPrimitiveUP.
void LitDraws1000(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    LitDrawInputs d;
    d.positions = positions;
    d.vertexCount = 4;
    d.positionIndices = indices;
    d.uvs = uvs;
    d.uvCount = 4;
    d.uvsShareIndices = true;
    d.indexCount = 6;
    d.normals = normals;
    d.lightSet = &Lit().set;
    d.drawFlags = DrawFlag::DepthTest | DrawFlag::FogAllowed;
    // The captured inputs are changed between draws: the x translation of the world matrix
    // alternates between 0 and 1, so no two consecutive draws have identical input.
    const auto draw = [&] {
        for (int i = 0; i < 1000; ++i) {
            d.world.m[3][0] = float(i & 1);
            vur::render::PcRenderContext::DrawLitPrimitives(context, d);
        }
    };
    draw();
    for (auto _ : state)
        draw();
    // One more round of 1,000 draws is counted after the earlier rounds have run, then divided
    // down to a single draw.
    const auto before = Karnwick::Bench::HeapAllocations();
    draw();
    litDrawAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / 1000.0;
}
BENCHMARK(LitDraws1000)->Unit(benchmark::kMillisecond);

constexpr std::size_t StageVertices = 65536;

// Position, normal, one coordinate set: the lit draw's 36-byte vertices (format 9).
struct StageVertex {
    float position[3], normal[3], uv[2];
    std::uint32_t colour;
};

// Built once and shared by the vertex stage and the plain transform, so both read the same
// positions with the same 36-byte stride.
const std::vector<StageVertex>& StageInput() {
    static const std::vector<StageVertex> vertices = [] {
        std::vector<StageVertex> out(StageVertices);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float f = static_cast<float>(i);
            out[i] = {{f * 0.01f, std::sin(f), 1.0f}, {0, 0, 1}, {f * 0.001f, 0.5f}, 0xFFFFFFFFu};
        }
        return out;
    }();
    return vertices;
}

double stageAllocations = -1;

void VertexStageLitProgram(benchmark::State& state) {
    vur::render::PcRenderContext* context = Karnwick::Bench::WorldBenchContext();
    if (!context) {
        state.SkipWithError("the renderer did not come up");
        return;
    }
    // Only the fields the lit program needs are set; the rest of the key keeps its defaults. The
    // generator turns the key into assembler text, which then goes through the assembler and the
    // device like any other shader.
    VertexShaderVariantKey key;
    key.transform = 1;
    key.normal = 1;
    key.lighting = 1;
    key.lightTypes = {1, 0, 0, 0};
    key.texcoordCount = 1;
    const std::string text = VertexShaderGenerator::GenerateSource(key);
    ID3DBlob* code = nullptr;
    if (D3DAssemble(text.data(), text.size(), nullptr, nullptr, nullptr, 0, &code, nullptr) != S_OK) {
        state.SkipWithError("the lit program did not assemble");
        return;
    }
    IDirect3DVertexShader9* shader = nullptr;
    context->device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader);
    code->Release();
    // Two different failures end here: no shader was created, or there is one without a machine to
    // run it.
    if (!shader || !shader->Machine()) {
        state.SkipWithError("the lit program does not run");
        return;
    }
    // The offsets follow StageVertex: position at 0, normal at 12, coordinates at 24. The colour
    // at 32 is not declared, and the stride given to Prepare steps over it. Moving a field of the
    // struct means changing these offsets too.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END,
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    context->device->CreateVertexDeclaration(elements, &declaration);
    D3D9::PipelineState pipeline;
    // The capture fills the whole pipeline from the device's current state, so it has to come
    // before the shader, the declaration and the constants are replaced.
    context->device->CaptureState(pipeline);
    pipeline.vertexShader = shader;
    pipeline.declaration = declaration;
    // Gives the first 32 constant registers fixed values: every fifth one starts with 1.0, the
    // others with 0.1, so register 5 is (1, 0.2, 0.3, 1) and register 6 is (0.1, 0.2, 0.3, 1).
    for (int c = 0; c < 32; ++c)
        pipeline.vertexConstants[static_cast<std::size_t>(c)] = {c % 5 == 0 ? 1.0f : 0.1f, 0.2f, 0.3f, 1.0f};
    D3D9::VertexStage stage;
    const StageVertex* input = StageInput().data();
    // Prepare returns a value that tests true when it refuses the draw, the reverse of a success
    // flag.
    if (stage.Prepare(pipeline, input, sizeof(StageVertex))) {
        state.SkipWithError("the stage refused the draw");
        return;
    }
    stage.ProcessRange(0, StageVertices);
    for (auto _ : state) {
        stage.ProcessRange(0, StageVertices);
        benchmark::DoNotOptimize(stage.Output().data());
    }
    // The counted pass includes Prepare, which the timed loop leaves out, so the figure covers the
    // set-up of a draw as well as its vertices.
    const auto before = Karnwick::Bench::HeapAllocations();
    stage.Prepare(pipeline, input, sizeof(StageVertex));
    stage.ProcessRange(0, StageVertices);
    stageAllocations = static_cast<double>(Karnwick::Bench::HeapAllocations() - before);
    // The pipeline lets go of its references first; the two Release calls then give back the ones
    // received from the create calls.
    pipeline.vertexShader.Reset();
    pipeline.declaration.Reset();
    shader->Release();
    declaration->Release();
}
BENCHMARK(VertexStageLitProgram)->Unit(benchmark::kMillisecond);

// The reference: each position through a 4 x 4 matrix into a clip-space array, nothing else.
void PlainClipTransform(benchmark::State& state) {
    const StageVertex* input = StageInput().data();
    std::vector<std::array<float, 4>> out(StageVertices);
    float m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = 0.1f * static_cast<float>(i);
    for (auto _ : state) {
        for (std::size_t v = 0; v < StageVertices; ++v) {
            // The position is a row vector with w taken as 1, so elements 12 to 15 are simply
            // added. The first vertex is (0, 0, 1) and its first output is 0.8 + 1.2 = 2.0.
            const float* p = input[v].position;
            for (int c = 0; c < 4; ++c)
                out[v][static_cast<std::size_t>(c)] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PlainClipTransform)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Karnwick::Bench::SecondsReporter reporter;
    const bool ran = Karnwick::Bench::RunBenchmarks(argc, argv, reporter);
    // If a filter leaves out the Vulkan benchmark, the world is still loaded at this point. It is
    // unloaded here, also when the run failed, and not during the destruction of static objects.
    // After the Vulkan benchmark the pointer is already empty and this does nothing.
    demoScene.reset();
    if (!ran)
        return 1;
    // Prints a pair only when both times are above zero, which also keeps the division valid.
    // Below 1 means that the first of the two was faster: 3 us against 2 us gives 1.50.
    const auto ratio = [&](const char* label, const char* engine, const char* reference) {
        const double e = reporter.Seconds(engine), r = reporter.Seconds(reference);
        if (e > 0 && r > 0)
            std::printf("%s: %.2f us against %.2f us, time ratio %.2f\n", label, e * 1e6, r * 1e6, e / r);
    };
    // The names must match the registered ones exactly, including the suffix that the fixed
    // iteration count adds, so a change of DemoFrames has to be repeated here.
    ratio("Demo world frame at 960 x 540, our Direct3D 9 device against Vulkan on lavapipe (goal <= 2)",
          "DemoWorldFrameDirect3D9/iterations:30", "DemoWorldFrameVulkan/iterations:30");
    ratio("Batch reuse check of 2,000 quads against memcmp of their sources (goal <= 2)", "BatchReuseCheck",
          "MemcmpSources");
    ratio("Batch expansion of 2,000 quads against memcpy of the triangle list (goal <= 2)", "BatchExpansion",
          "MemcpyTriangleList");
    ratio("CPU lighting, float model, 4,096 vertices, 4 lights, against a naive float loop",
          "LightVerticesFloatModel", "NaiveFloatLighting");
    ratio("CPU lighting, packed model, 4,096 vertices, 4 lights, against a naive float loop",
          "LightVerticesPackedModel", "NaiveFloatLighting");
    if (const double frame = reporter.Seconds("WorldFrame2000Objects"); frame > 0)
        std::printf("World frame of 2,000 objects and 250 lights: %.3f ms of the 16.67 ms frame (%.3f)\n",
                    frame * 1e3, frame * 1e3 / 16.67);
    if (frameAllocations >= 0)
        std::printf("Heap allocations per world frame: %.2f\n", frameAllocations);
    // The time covers 1,000 draws, so microseconds per draw and milliseconds per thousand are the
    // same number: 0.002 s prints as 2.00 us each and 2.000 ms.
    if (const double draws = reporter.Seconds("LitDraws1000"); draws > 0)
        std::printf("Lit draws: %.2f us each (1,000 in %.3f ms)\n", draws * 1e3, draws * 1e3);
    if (litDrawAllocations >= 0)
        std::printf("Heap allocations per lit draw: %.2f\n", litDrawAllocations);
    // Vertices divided by seconds, then by a million: a pass of 0.004 s gives 65,536 / 0.004, or
    // 16.4 million a second.
    if (const double stage = reporter.Seconds("VertexStageLitProgram"); stage > 0)
        std::printf("Vertex stage, the lit draw's program: %.1f million vertices a second (goal >= 10)\n",
                    static_cast<double>(StageVertices) / stage / 1e6);
    ratio("Vertex stage of 65,536 vertices against a plain clip transform of their positions",
          "VertexStageLitProgram", "PlainClipTransform");
    if (stageAllocations >= 0)
        std::printf("Heap allocations per vertex-stage pass (after the first): %.0f\n", stageAllocations);
    // The goals are only printed. Missing one does not change the exit code, which is 1 only when
    // the benchmarks could not be run.
    return 0;
}
