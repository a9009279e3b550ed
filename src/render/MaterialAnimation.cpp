/*
 * Owns the registered materials in one list and moves their layers' scrolling, rotation and
 * flipbook state through time. AdvanceUvAnimations signs the step, walks the list and hands active
 * layers to AdvanceLayer, which saves up time in the layer's accumulator and spends it through
 * StepLayer in fixed portions. The registry functions share the list behind Entries().
 */
#include "render/MaterialAnimation.h"

#include <cmath>

namespace Engine::Render {
namespace {

constexpr double SubStep = 1.0 / 30.0;
constexpr double Epsilon = 1e-10;
constexpr float FullTurn = 6.2831855f;

void StepLayer(UvAnimation& t, double e) {
    if (t.flipbook) {
        const float n = UvAnimation::FrameCount(t);
        if (n <= 0.0f)
            return;
        // The time one frame lasts: rate 10 with 4 frames gives 0.25 s. Since frameTime is tested
        // before e is added, the ninth sub-step changes the frame.
        const double g = static_cast<double>(t.rate) * 0.1 / n;
        if (!(g > 0.0) || !std::isfinite(g))
            return;
        if (e > g) {
            t.frame = static_cast<float>(std::trunc(e / g)) + t.frame;
        } else if (g < t.frameTime) {
            t.frame = t.frame + 1.0f;
        } else {
            t.frameTime = static_cast<float>(t.frameTime + e);
            return;
        }
        if (t.frame >= n)
            t.frame = 0.0f;
        t.frameTime = 0.0f;
        return;
    }
    if (t.scrollU) {
        const float x = static_cast<float>(t.scaleU * t.SpeedU() * e + t.offsetU);
        // Keeps the signed fraction: 1.25 becomes 0.25 and -1.25 becomes -0.25.
        t.offsetU = x - std::trunc(x);
    }
    if (t.scrollV) {
        const float x = static_cast<float>(t.scaleV * t.SpeedV() * e + t.offsetV);
        t.offsetV = x - std::trunc(x);
    }
    if (t.rotating) {
        t.angle = static_cast<float>(t.angle + t.rate * e * 0.0017453333);
        if (t.angle > FullTurn)
            t.angle -= FullTurn;
        if (t.angle < -FullTurn)
            t.angle += FullTurn;
    }
}

void AdvanceLayer(UvAnimation& t, double dt) {
    if (!t.flipbook && !t.scrollU && !t.scrollV && !t.rotating)
        return;
    t.accumulator += t.flipbook ? std::fabs(dt) : dt;
    // With dt 0.05 the first call runs one sub-step and keeps about 0.0167, and the second runs
    // two. Epsilon lets a sum that rounding left just short of 1/30 still count.
    while (std::fabs(t.accumulator) + Epsilon >= SubStep) {
        t.matrixValid = 0;
        const double e = t.accumulator < 0.0 ? -SubStep : SubStep;
        t.accumulator -= e;
        if (std::fabs(t.accumulator) < Epsilon)
            t.accumulator = 0.0;
        StepLayer(t, e);
    }
}

} // namespace

namespace MaterialAnimation {

std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

Material* NewMaterial(std::uint64_t tag) {
    // Growth of the vector moves the entries but not the materials, so the returned pointer holds
    // while its entry owns the material.
    Entry& entry = Entries().emplace_back(Entry{std::make_unique<Material>(), tag});
    return entry.material.get();
}

void DestroyEntry(Entry& entry) {
    entry.material.reset();
}

void DestroyEntries(std::vector<Entry>::iterator first, std::vector<Entry>::iterator last) {
    for (auto it = first; it != last; ++it)
        DestroyEntry(*it);
    Entries().erase(first, last);
}

bool Erase(const Material* material) {
    std::vector<Entry>& entries = Entries();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->material.get() == material) {
            entries.erase(it);
            return true;
        }
    return false;
}

} // namespace MaterialAnimation

namespace MaterialRegistry {

void Reserve() {
    if (MaterialAnimation::Entries().capacity() < 256)
        MaterialAnimation::Entries().reserve(256);
}

Material* Add(std::uint64_t key) {
    return MaterialAnimation::NewMaterial(key);
}

} // namespace MaterialRegistry

void AdvanceUvAnimations(double stepSeconds, bool reverse) {
    const double dt = reverse ? -stepSeconds : stepSeconds;
    // An infinite step would keep AdvanceLayer's loop from ending, and a NaN would stay in the
    // accumulator for good.
    if (!std::isfinite(dt) || dt == 0.0)
        return;
    for (MaterialEntry& entry : MaterialAnimation::Entries()) {
        if (!entry.material)
            continue;
        for (MaterialLayer& layer : entry.material->layers)
            if (UvAnimation::IsActive(layer.uv))
                AdvanceLayer(layer.uv, dt);
    }
}

} // namespace Engine::Render
