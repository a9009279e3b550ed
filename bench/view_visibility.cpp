// Pass 0 of the view visibility on a level of 64 rooms (an 8 x 8 grid), 128 portals and 4,000 objects,
// against testing every object with the view frustum alone; prints the time ratio at the end.
#include "TimeRatio.h"
#include "support/RoomLevel.h"
#include "support/WorldBuilder.h"
#include "world/objects/ObjectRegistry.h"
#include "world/view/ViewFrustum.h"
#include "world/view/ViewVisibility.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int Grid = 8;
constexpr float Cell = 10.0f;
constexpr int ObjectCount = 4000;
constexpr float Fov = 1.2f;

// Numbers the rooms from 1 to 64 with j running fastest: (0, 0) is 1, (3, 0) is 25 and (7, 7) is
// 64.
std::uint32_t RoomId(int i, int j) {
    return 1 + static_cast<std::uint32_t>(i * Grid + j);
}

// The member order matters: the room level is constructed from the builder, so the builder must
// come first, and it is then also destroyed last.
struct Level {
    Karnwick::Testing::WorldBuilder builder{1};
    Karnwick::Testing::RoomLevel level{builder};
    Engine::Math::Transform::Value view = Engine::Math::Transform::Value::Identity();

    Level() {
        // Centres lie 10 apart with 5 to each side, so neighbours meet at a shared wall and the
        // grid spans -5 to 75 on both axes.
        for (int i = 0; i < Grid; ++i)
            for (int j = 0; j < Grid; ++j)
                level.Room(RoomId(i, j), {Cell * i, 0, Cell * j}, {Cell / 2, Cell / 2, Cell / 2});
        int portals = 0;
        for (int i = 0; i < Grid; ++i)
            for (int j = 0; j < Grid; ++j) {
                // Each room links only to its next neighbour on either axis, so no pair is joined
                // twice and the last row and column add none outward. That makes 2 * 7 * 8 = 112
                // portals.
                if (i + 1 < Grid) {
                    level.Portal(RoomId(i, j), RoomId(i + 1, j), {Cell * i + Cell / 2, 0, Cell * j},
                                 {0.1f, 2, 2});
                    ++portals;
                }
                if (j + 1 < Grid) {
                    level.Portal(RoomId(i, j), RoomId(i, j + 1), {Cell * i, 0, Cell * j + Cell / 2},
                                 {2, 2, 0.1f});
                    ++portals;
                }
            }
        // Tops the count up from 112 to 128 with two portals per step, on the two outer z sides.
        // They lead to 999, an id that RoomId never gives to a room of this grid.
        for (int i = 0; i < Grid && portals < 128; ++i, portals += 2) {
            level.Portal(RoomId(i, 0), 999, {Cell * i, 0, -Cell / 2}, {2, 2, 0.1f});
            level.Portal(RoomId(i, Grid - 1), 999, {Cell * i, 0, Cell * (Grid - 1) + Cell / 2}, {2, 2, 0.1f});
        }
        // The fixed seed repeats the same placement on each run, so times and hidden counts can be
        // compared between runs.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> across(-Cell / 2, Cell * (Grid - 1) + Cell / 2 - 1.0f);
        std::uniform_real_distribution<float> height(-3.0f, 3.0f);
        for (int k = 0; k < ObjectCount; ++k)
            level.Thing({across(random), height(random), across(random)}, 0.3f);
        view.SetTranslation({Cell * 3 + 1, 0, 1}); // in room (3, 0), looking along +z
    }
};

// Built on the first call and shared, so both benchmarks test the same objects from the same view.
// The building happens before either timed loop.
Level& TheLevel() {
    static Level level;
    return level;
}

void QueryObjectsInViewPass0(benchmark::State& state) {
    Level& l = TheLevel();
    for (auto _ : state)
        Engine::World::QueryObjectsInView(&l.builder.World(), &l.view, Fov, 0);
    // Counted once after the timing, from the flags the last query left. Invalid entries add 0,
    // and their object pointer is not followed.
    std::size_t hidden = 0;
    for (const vur::ziz::ObjectEntry& entry : l.builder.World().objects)
        hidden += entry.IsValid() && entry.object->state.hiddenPass0;
    state.counters["hidden"] = static_cast<double>(hidden);
}
BENCHMARK(QueryObjectsInViewPass0);

// The baseline: no rooms or portals, just one bounds test per valid object. Building the frustum
// is timed on each pass, and the result goes to the same flag the query sets.
void FrustumOnly(benchmark::State& state) {
    Level& l = TheLevel();
    for (auto _ : state) {
        const Engine::World::ViewFrustum frustum = Engine::World::BuildViewFrustum(l.view, Fov);
        std::size_t hidden = 0;
        for (const vur::ziz::ObjectEntry& entry : l.builder.World().objects) {
            if (!entry.IsValid())
                continue;
            const bool outside =
                !frustum.ContainsBounds(entry.object->bounds, entry.object->worldTransform, 0);
            entry.object->state.hiddenPass0 = outside;
            hidden += outside;
        }
        benchmark::DoNotOptimize(hidden);
        state.counters["hidden"] = static_cast<double>(hidden);
    }
}
BENCHMARK(FrustumOnly);

} // namespace

// The two names must match the registered benchmarks; the first is measured against the second.
int main(int argc, char** argv) {
    return Karnwick::Bench::RunWithRatios(argc, argv,
                                          {{"View visibility pass 0, 64 rooms, 128 portals, 4000 objects",
                                            "QueryObjectsInViewPass0", "FrustumOnly"}});
}
