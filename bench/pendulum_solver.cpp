// The pendulum solver over 10,000 elements, each with two limit planes, hanging from moving anchors:
// the time per element is the figure (items per second inverted).
#include "world/components/pendulum/TransformConstraint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

namespace C = Engine::World::Components;
using Engine::Math::Vec3;
using Engine::World::TransformValue;

constexpr int ElementCount = 10000;

struct Element {
    C::TransformConstraint state;
    TransformValue target;
    TransformValue anchor;
};

// The fixed seed gives each run the same elements, so timings of separate runs compare like with
// like.
std::vector<Element> MakeElements() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-1.0f, 1.0f);
    std::vector<Element> elements(ElementCount);
    for (Element& e : elements) {
        // Braced arguments are evaluated left to right, which fixes the order of the random draws;
        // x and y fall within 50 of the origin, z between 9 and 11.
        e.anchor.matrix.SetTranslation({spread(random) * 50, spread(random) * 50, 10 + spread(random)});
        e.anchor.flags.hasTranslation = 1;
        e.target = e.anchor;
        e.target.matrix.m[3][2] -= 1.5f;
        const TransformValue local = [] {
            TransformValue value;
            value.matrix.SetTranslation({0.1f, 0.0f, -1.5f});
            value.flags.hasTranslation = 1;
            return value;
        }();
        C::InitTransformConstraint(e.state, e.target, local, e.anchor);
        // The vectors come in mirrored pairs, the first group along x and the second along y, so
        // neither side is favoured.
        e.state.limits = {{{1, 0, -0.2f}, {-1, 0, -0.2f}, {0.8f, 0, -1}, {-0.8f, 0, -1}},
                          {{0, 1, -0.2f}, {0, -1, -0.2f}, {0, 0.8f, -1}, {0, -0.8f, -1}}};
    }
    return elements;
}

void SolveTransformConstraint(benchmark::State& state) {
    std::vector<Element> elements = MakeElements();
    const Vec3 wind{3.0f, 1.0f, 0.0f};
    int frame = 0;
    for (auto _ : state) {
        // The anchors sway so that the anchor-motion term and the limits do work every step.
        const float sway = 0.05f * std::sin(0.1f * static_cast<float>(frame++));
        for (Element& e : elements) {
            // The sway is added to the last position, not to a rest position; the sine's sum keeps
            // x between its start and about 1.0 beyond, over some 63 iterations.
            e.anchor.matrix.m[3][0] += sway;
            // State and target carry over from one iteration to the next, so the solver works on a
            // continuing motion.
            C::SolveTransformConstraint(e.state, e.target, e.target, e.anchor, wind, 1.0f / 60.0f, false);
        }
        benchmark::DoNotOptimize(elements.data());
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
    // The rate divides elements by elapsed time and the inversion flips it: 10,000 elements in 500
    // us give 5e-8 s, or 50 ns.
    state.counters["ns_per_element"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * ElementCount,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(SolveTransformConstraint)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
