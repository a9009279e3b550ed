// The shadow passes and the halo pass on lavapipe under a private Xvfb, in 1280x720 frames of a
// 1,000-batch scene over a floor: with 16 object-shadow projectors (a caster and a receiver each) and 64
// shadow masks (an early capture and a receiver each), and with 64 occlusion-tested halos, each against
// the same frame without them (goal: below 2). On the host: the checks and lists of both preparations
// for those parts against copying their draws and reading their static indices once (goal: 3 or less), with heap allocations per frame
// after the first (must be 0).
#include "HeapCount.h"
#include "LavapipeBackend.h"
#include "TimeRatio.h"
#include "render/vulkan/DeviceContext.h"
#include "render/vulkan/Frame.h"
#include "render/vulkan/ObjectShadowPass.h"
#include "render/vulkan/ShadowMaskPass.h"
#include "support/SceneFrameBuilder.h"
#include "support/ShadowPartBuilders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

namespace vk = Engine::Render::Vulkan;
using namespace Karnwick::Testing;

// Started on the first call, which comes from RunFrames; the host-only list benchmarks never touch
// it. A failed start shows in its up flag, which must be checked before rendering.
Karnwick::Bench::LavapipeBackend& TheBackend() {
    static Karnwick::Bench::LavapipeBackend backend;
    return backend;
}

// Merges a floor quad into the synthetic scene once. The floor was built as a frame of its own, so
// its indices and offsets start at zero and have to be moved behind the data already in the scene.
const Engine::Render::SceneFrame& BaseScene() {
    static const Engine::Render::SceneFrame scene = [] {
        Engine::Render::SceneFrame frame = SceneFrameBuilder::Synthetic(1000, 1280, 720);
        SceneFrameBuilder floor(1280, 720);
        // Four corners from -1 to 1 at depth 0.9, drawn as two triangles that share the edge
        // between vertices 1 and 2.
        floor.Triangles({SceneFrameBuilder::Vertex(-1, -1, 0.9f), SceneFrameBuilder::Vertex(1, -1, 0.9f),
                         SceneFrameBuilder::Vertex(-1, 1, 0.9f), SceneFrameBuilder::Vertex(1, 1, 0.9f)},
                        {0, 1, 2, 2, 1, 3}, {Engine::Render::MaterialRecord{}}, SceneFrameBuilder::List::Opaque);
        // The floor goes first, in front of nothing: its batch takes the frame's own triangles.
        Engine::Render::SceneFrame floorFrame = floor.Take();
        // Taken before the insert, while the size still equals the position of the floor's first
        // vertex. Reading it afterwards would point past the floor's vertices.
        const auto base = static_cast<std::uint32_t>(frame.vertices.size());
        frame.vertices.insert(frame.vertices.end(), floorFrame.vertices.begin(), floorFrame.vertices.end());
        Engine::Render::DrawItem item = floorFrame.opaqueItems[0];
        // This offset and the material offset below are likewise read before the floor's indices
        // and material are appended further down.
        item.firstIndex = static_cast<std::uint32_t>(frame.indices.size());
        item.firstMaterial = static_cast<std::uint32_t>(frame.materials.size());
        item.firstProjectionVertex = base;
        item.cullMode = 0;
        // Rebases each index: with 4000 vertices already in the scene, the floor's 0, 1, 2, 2, 1,
        // 3 become 4000, 4001, 4002, 4002, 4001, 4003.
        for (const std::uint32_t index : floorFrame.indices)
            frame.indices.push_back(base + index);
        frame.materials.push_back(floorFrame.materials[0]);
        frame.opaqueItems.insert(frame.opaqueItems.begin(), item);
        return frame;
    }();
    return scene;
}

// Gives each projector its own vertical receiver strip, 0.125 wide. Sixteen of them fill the width
// from -1 to 1 without overlap: p = 15 starts at 0.875 and ends at 1. CopyProjectorDraws relies on
// the resulting 16 casters and 16 receivers.
const Engine::Render::Shadows::ShadowMapPart& SixteenProjectors() {
    static const Engine::Render::Shadows::ShadowMapPart part = [] {
        ShadowMapPartBuilder builder(512);
        builder.Texture();
        for (int p = 0; p < 16; ++p) {
            const float x = -1.0f + 0.125f * static_cast<float>(p);
            const std::uint32_t caster = builder.StaticQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.2f);
            const std::uint32_t receiver = builder.StaticQuad(x, -1, x + 0.125f, 1, 0.9f);
            // Caster and Receiver take no projector argument, so both calls come right after the
            // Projector call they belong to.
            builder.Projector(10.0f, 20.0f);
            builder.Caster(caster, 6);
            builder.Receiver(receiver, 6, ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 12.0f));
        }
        return builder.Part();
    }();
    return part;
}

// The same layout with 64 strips of 0.03125 each: key 64 starts at 0.96875 and ends at 1. Unlike
// the projectors, a capture and its receiver are tied together by the key passed to both.
// CopyMaskDraws relies on one piece for each.
const Engine::Render::Shadows::ObjectShadowPart& SixtyFourMasks() {
    static const Engine::Render::Shadows::ObjectShadowPart part = [] {
        ObjectShadowPartBuilder builder(128);
        for (std::uint64_t key = 1; key <= 64; ++key) {
            // Keys start at 1, so one is taken off to put the first strip at the left edge.
            const float x = -1.0f + 0.03125f * static_cast<float>(key - 1);
            builder.Key(key);
            builder.EarlyCapture(key, true, builder.StaticQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.0f), 6, {0.5f, 0.5f, 0.5f});
            builder.Receiver(key, builder.StaticQuad(x, -1, x + 0.03125f, 1, 0.9f), 6,
                             ProjectorMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 1.0f));
        }
        return builder.Part();
    }();
    return part;
}

// Here scene is a callback that fills the frame's SceneFrame, not the test builder of the same
// short name. RenderFrame gets it for every frame, so the time spent copying the scene is part of
// the result, for the plain frame as well as for the two it is compared with.
void RunFrames(benchmark::State& state, const Engine::Render::SceneFrameBuilder& scene) {
    if (!TheBackend().up) {
        state.SkipWithError("lavapipe under Xvfb is not available");
        return;
    }
    // Four untimed frames first, so the static scene data is built and the passes have run before
    // timing begins.
    for (int frame = 0; frame < 4; ++frame)
        vk::RenderFrame(true, nullptr, {}, scene);
    for (auto _ : state)
        if (!vk::RenderFrame(true, nullptr, {}, scene))
            state.SkipWithError("the frame failed");
    // Waits until the device has finished all submitted work, so frames of this benchmark do not
    // run on into the next one.
    vk::Context().deviceTable.vkDeviceWaitIdle(vk::Context().device);
}

// The assignment replaces the whole scene, including the size the renderer had set, so width and
// height are saved and put back. Anything a caller adds must come after this call, or it is
// overwritten.
void CopyBase(Engine::Render::SceneFrame& scene) {
    const std::uint32_t width = scene.width;
    const std::uint32_t height = scene.height;
    scene = BaseScene();
    scene.width = width;
    scene.height = height;
}

void SceneFrame1280x720(benchmark::State& state) {
    RunFrames(state, CopyBase);
}
// Wall time is needed because lavapipe renders on threads of its own, whose work the calling
// thread's CPU time does not show. It also appends /real_time to the benchmark's name, which the
// pairs in main have to repeat.
BENCHMARK(SceneFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShadowsFrame1280x720(benchmark::State& state) {
    RunFrames(state, [](Engine::Render::SceneFrame& scene) {
        CopyBase(scene);
        // Both parts are copied into the scene on every frame, so that copy counts as part of the
        // cost of the shadows.
        scene.shadowMaps = SixteenProjectors();
        scene.objectShadows = SixtyFourMasks();
    });
}
BENCHMARK(ShadowsFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

// Builds the halos in a separate frame and appends them to the scene, moving every offset by the
// size the target array had before. This happens inside the callback, so it is repeated and timed
// in each frame.
void HalosFrame1280x720(benchmark::State& state) {
    RunFrames(state, [](Engine::Render::SceneFrame& scene) {
        CopyBase(scene);
        SceneFrameBuilder halos(scene.width, scene.height);
        // Spreads the halos evenly in x, from -0.9 for i = 0 to 0.864 for i = 63.
        for (std::uint32_t i = 0; i < 64; ++i)
            halos.Halo(1, i, true, -0.9f + 0.028f * static_cast<float>(i), 0.0f, 0.5f, 0.05f, 0xFFFFFFFFu);
        Engine::Render::SceneFrame& added = halos.Frame();
        // All four bases must be read before the first insert below, as the arrays grow from there
        // on.
        const auto vertexBase = static_cast<std::uint32_t>(scene.vertices.size());
        const auto indexBase = static_cast<std::uint32_t>(scene.indices.size());
        const auto materialBase = static_cast<std::uint32_t>(scene.materials.size());
        const auto itemBase = static_cast<std::uint32_t>(scene.haloItems.size());
        scene.vertices.insert(scene.vertices.end(), added.vertices.begin(), added.vertices.end());
        for (const std::uint32_t index : added.indices)
            scene.indices.push_back(vertexBase + index);
        scene.materials.insert(scene.materials.end(), added.materials.begin(), added.materials.end());
        // Taken by value, so the offsets are changed in a copy and the builder's own frame stays
        // as it was.
        for (Engine::Render::DrawItem item : added.haloItems) {
            item.firstIndex += indexBase;
            item.firstMaterial += materialBase;
            item.firstProjectionVertex += vertexBase;
            scene.haloItems.push_back(item);
        }
        for (Engine::Render::HaloRecord record : added.halos) {
            // Both fields are positions in haloItems, so they move by itemBase and not by a vertex
            // or index base: with 250 halo items already present, item 1 of the new halos becomes
            // item 251.
            record.occlusionItem += itemBase;
            record.spriteItem += itemBase;
            scene.halos.push_back(record);
        }
    });
}
BENCHMARK(HalosFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::uint64_t StorageRange = 1u << 27;
std::map<std::string, double> allocationsPerFrame;

// Calls build once before reading the heap counter, then counts over the timed calls only. What
// build fills must live in the caller, as both benchmarks below do with lists; a local inside
// build would allocate anew each time.
template <typename Build> void CountedFrames(benchmark::State& state, const char* name, Build&& build) {
    build();
    const std::uint64_t before = Karnwick::Bench::HeapAllocations();
    for (auto _ : state) {
        build();
        benchmark::ClobberMemory();
    }
    allocationsPerFrame[name] =
        static_cast<double>(Karnwick::Bench::HeapAllocations() - before) / static_cast<double>(state.iterations());
    state.counters["heap_allocations_per_frame"] = allocationsPerFrame[name];
}

void PrepareObjectShadowLists(benchmark::State& state) {
    vk::ObjectShadowPass::PreparedLists lists;
    CountedFrames(state, "PrepareObjectShadowLists", [&] {
        // A result that tests true means the part was refused. The shared part is created during
        // the first, uncounted call.
        if (vk::ObjectShadowPass::BuildLists(SixteenProjectors(), {}, StorageRange, lists))
            std::abort();
    });
}
BENCHMARK(PrepareObjectShadowLists)->Unit(benchmark::kMicrosecond);

// The least a preparation reads: every draw copied once and every static index read once.
void CopyProjectorDraws(benchmark::State& state) {
    const Engine::Render::Shadows::ShadowMapPart& part = SixteenProjectors();
    // Room for exactly the 16 casters and 16 receivers of SixteenProjectors; adding draws there
    // means raising this number, or the copies run past the end.
    std::vector<Engine::Render::Shadows::ShadowMapDraw> draws(32);
    for (auto _ : state) {
        std::size_t at = 0;
        for (const Engine::Render::Shadows::ShadowMap& map : part.maps)
            for (const auto* list : {&map.casters, &map.receivers}) {
                std::memcpy(&draws[at], list->data(), list->size() * sizeof(Engine::Render::Shadows::ShadowMapDraw));
                at += list->size();
            }
        // Taking the maximum makes the result depend on every index, so the compiler cannot drop
        // the reads.
        std::uint32_t largest = 0;
        for (const std::uint32_t index : part.indices)
            largest = std::max(largest, index);
        benchmark::DoNotOptimize(largest);
        benchmark::DoNotOptimize(draws.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyProjectorDraws)->Unit(benchmark::kMicrosecond);

void PrepareShadowMaskLists(benchmark::State& state) {
    vk::ShadowMaskPass::PreparedLists lists;
    CountedFrames(state, "PrepareShadowMaskLists", [&] {
        if (vk::ShadowMaskPass::BuildLists(SixtyFourMasks(), {}, StorageRange, lists))
            std::abort();
    });
}
BENCHMARK(PrepareShadowMaskLists)->Unit(benchmark::kMicrosecond);

void CopyMaskDraws(benchmark::State& state) {
    const Engine::Render::Shadows::ObjectShadowPart& part = SixtyFourMasks();
    // 64 capture pieces and 64 receiver pieces, as SixtyFourMasks builds them; the two have to
    // change together.
    std::vector<Engine::Render::Shadows::ProjectedPiece> pieces(128);
    for (auto _ : state) {
        std::size_t at = 0;
        // Only the piece inside each caster draw is copied, one at a time, since the pieces do not
        // lie next to each other. Receiver sets keep theirs in one array and are copied whole.
        for (const Engine::Render::Shadows::ProjectedCasterDraw& draw : part.casterDraws)
            std::memcpy(&pieces[at++], &draw.piece, sizeof draw.piece);
        for (const Engine::Render::Shadows::ProjectedReceiverSet& set : part.receiverSets) {
            std::memcpy(&pieces[at], set.pieces.data(), set.pieces.size() * sizeof(Engine::Render::Shadows::ProjectedPiece));
            at += set.pieces.size();
        }
        std::uint32_t largest = 0;
        for (const std::uint32_t index : part.indices)
            largest = std::max(largest, index);
        benchmark::DoNotOptimize(largest);
        benchmark::DoNotOptimize(pieces.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyMaskDraws)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The frame names carry the /real_time suffix that UseRealTime adds; the list benchmarks keep
    // their plain names. SceneFrame1280x720 is the base of two pairs.
    const int code = Karnwick::Bench::RunWithRatios(
        argc, argv,
        {{"Object shadow checks and lists of 16 projectors against copying their draws and reading their indices once (goal: 3 or less)",
          "PrepareObjectShadowLists", "CopyProjectorDraws"},
         {"Shadow mask checks and lists of 64 masks against copying their draws and reading their indices once (goal: 3 or less)",
          "PrepareShadowMaskLists", "CopyMaskDraws"},
         {"1280x720 frame with 16 object-shadow projectors and 64 shadow masks against the same frame without "
          "them on lavapipe (goal: below 2)",
          "ShadowsFrame1280x720/real_time", "SceneFrame1280x720/real_time"},
         {"1280x720 frame with 64 occlusion-tested halos against the same frame without them on lavapipe "
          "(goal: below 2)",
          "HalosFrame1280x720/real_time", "SceneFrame1280x720/real_time"}});
    // Holds entries only for the list benchmarks that ran, sorted by name.
    for (const auto& [name, allocations] : allocationsPerFrame)
        std::printf("%s: %.3f heap allocations per frame after the first\n", name.c_str(), allocations);
    return code;
}
