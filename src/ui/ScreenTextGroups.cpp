/*
 * Animates the alpha and colour of screen-text slots along timelines. Groups and effects share one
 * routine, RunAnimation, which turns the clock or the movie frame into a progress f from 0 to 1
 * and writes the blended colour straight into the listed slots. Start sets up a timeline but
 * doesn't fix its beginning; the first run with a listed slot does. Suspending concerns the
 * effects alone: RunEffects holds back those not on movie frames, and ResumeEffects takes the
 * stopped time out of their timelines.
 */
#include "ui/ScreenText.h"
#include "ui/ScreenTextState.h"

#include <algorithm>
#include <cmath>

namespace Engine::Text {
namespace {

// From 0 to 255 at f = 0.25 this gives 63 forward and 191 backward, the fraction dropped.
std::uint32_t BlendChannel(std::uint32_t from, std::uint32_t to, int shift, float f, bool forward) {
    const float a = static_cast<float>((from >> shift) & 0xFFu);
    const float b = static_cast<float>((to >> shift) & 0xFFu);
    const float value = forward ? a + (b - a) * f : b - (b - a) * f;
    return (static_cast<std::uint32_t>(static_cast<std::int64_t>(value)) & 0xFFu) << shift;
}

// One step of an animation at these clock seconds; the movie frames for the movie-frame clock.
void RunAnimation(ScreenTextGroup& group, const ScreenTextTiming& timing) {
    // Returns before the timeline is started, so an animation without slots doesn't use up its
    // time.
    if (group.count == 0)
        return;
    const double base = timing.clockSeconds - group.pausedTotal;
    if (!group.started) {
        group.start = base;
        group.started = true;
    }
    double t = base - group.start;
    if (group.clock == 1) {
        if (!timing.valid || timing.frameRate <= 0.0f)
            return;
        // Frame offset 300 and next frame 31 at 30 frames a second give (300 + 31 - 1) / 30 = 11
        // seconds. The group's start plays no part on this clock.
        t = static_cast<double>(ScreenText::FrameOffset() + timing.nextFrame - 1) / timing.frameRate;
    }
    if (group.delay > t)
        return;
    // Cleared so that a later turn of a repeating animation doesn't wait for it again.
    group.delay = 0.0f;
    // With windowStart 2 and duration 4, t = 3 gives f = 0.25.
    float f = group.duration > 0.0f
                  ? std::min(1.0f, std::max(0.0f, static_cast<float>(t) - group.windowStart) / group.duration)
                  : 1.0f;
    if (group.windowStart != group.windowEnd) {
        // Before the window the slots keep the colours they have.
        if (t < group.windowStart)
            return;
        // Past the end, f is held at the value reached there: a window from 2 to 5 with duration 4
        // stops at 0.75.
        if (t >= group.windowEnd)
            f = group.duration > 0.0f
                    ? std::clamp((group.windowEnd - group.windowStart) / group.duration, 0.0f, 1.0f)
                    : 1.0f;
    }
    const float a = group.forward ? group.alphaFrom + (group.alphaTo - group.alphaFrom) * f
                                  : group.alphaTo - (group.alphaTo - group.alphaFrom) * f;
    const auto alpha = static_cast<std::uint32_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f) << 24;
    // Only both values at 0xFFFFFFFF mean "leave the colour". The blend ignores the top byte, so
    // 0x00FFFFFF still sets white.
    const bool keepColour = group.colourFrom == 0xFFFFFFFFu && group.colourTo == 0xFFFFFFFFu;
    std::uint32_t colour = 0;
    if (!keepColour)
        for (const int shift : {0, 8, 16})
            colour |= BlendChannel(group.colourFrom, group.colourTo, shift, f, group.forward);
    auto& slots = ScreenText::Slots();
    const std::size_t count = std::min<std::uint64_t>(group.count, group.slots.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t index = group.slots[i];
        // A slot can be freed after it was listed, so its use is checked on each run.
        if (index < 0 || index >= static_cast<std::int32_t>(slots.size()) || !slots[index].used)
            continue;
        ScreenTextSlot& slot = slots[index];
        slot.colour = alpha | (keepColour ? slot.colour & 0x00FFFFFFu : colour);
    }
    // On the clock, the new start makes the next run play the other way from t = 0. An animation
    // that its window cuts off below f = 1 never turns.
    if (group.repeat == 1 && f >= 1.0f) {
        group.forward = !group.forward;
        group.start = base;
        group.started = true;
    }
}

} // namespace

std::array<ScreenTextGroup, ScreenTextGroupCount>& ScreenTextGroups() {
    static std::array<ScreenTextGroup, ScreenTextGroupCount> groups;
    return groups;
}

std::array<ScreenTextEffect, ScreenTextEffectCount>& ScreenTextEffects() {
    static std::array<ScreenTextEffect, ScreenTextEffectCount> effects;
    return effects;
}

bool ScreenTextGroup::AddSlot(ScreenTextGroup& group, std::int32_t slot) {
    const auto& slots = ScreenText::Slots();
    if (slot < 0 || slot >= static_cast<std::int32_t>(slots.size()) || !slots[slot].used)
        return false;
    const std::size_t count = std::min<std::uint64_t>(group.count, group.slots.size());
    // Searched before the full-list check, so a slot already listed in a full list still gives
    // true.
    if (std::find(group.slots.begin(), group.slots.begin() + static_cast<std::ptrdiff_t>(count), slot) !=
        group.slots.begin() + static_cast<std::ptrdiff_t>(count))
        return true;
    if (count >= group.slots.size())
        return false;
    group.slots[count] = slot;
    group.count = count + 1;
    return true;
}

void ScreenTextGroup::Start(ScreenTextGroup& group, const ScreenTextGroupParams& params) {
    // Makes the next run take its own time as the start; the pause total is dropped with the old
    // timeline it belonged to.
    group.started = false;
    group.pausedTotal = 0.0;
    group.forward = true;
    group.duration = params.duration;
    group.colourFrom = params.colourFrom;
    group.colourTo = params.colourTo;
    group.alphaFrom = params.alphaFrom;
    group.alphaTo = params.alphaTo;
    group.repeat = params.repeat;
    group.clock = params.clock;
    // A begin of -2.5 becomes a delay of 2.5 with the window starting at 0; a begin of 3 becomes
    // no delay and a window starting at 3.
    group.delay = params.begin < 0.0f ? -params.begin : 0.0f;
    group.windowStart = params.begin < 0.0f ? 0.0f : params.begin;
    group.windowEnd = params.end < 0.0f ? ScreenTextNoWindowEnd : params.end;
}

void ScreenTextGroup::ResetGroups() {
    for (ScreenTextGroup& group : ScreenTextGroups())
        group = ScreenTextGroup{};
}

void ScreenTextGroup::RunGroups(double clockSeconds) {
    ScreenTextTiming timing;
    timing.clockSeconds = clockSeconds;
    for (ScreenTextGroup& group : ScreenTextGroups())
        if (group.clock != 1)
            RunAnimation(group, timing);
}

namespace ScreenText {

void RunEffects(const ScreenTextTiming& timing) {
    const bool suspended = State().suspended;
    for (ScreenTextEffect& effect : ScreenTextEffects())
        if (effect.active && (!suspended || effect.clock == 1))
            RunAnimation(effect, timing);
}

void SuspendEffects(double clockSeconds) {
    ScreenTextState& state = State();
    // A repeated call must not move suspendedAt, or the time stopped so far would be lost.
    if (state.suspended)
        return;
    state.suspendedAt = clockSeconds;
    state.suspended = true;
}

void ResumeEffects(double clockSeconds) {
    ScreenTextState& state = State();
    if (!state.suspended)
        return;
    // Suspended at 10 and resumed at 14 adds 4, so an effect that began at 7 goes on from t = 3. A
    // clock that went back adds nothing.
    const double stopped = std::max(0.0, clockSeconds - state.suspendedAt);
    for (ScreenTextEffect& effect : ScreenTextEffects())
        if (effect.active)
            effect.pausedTotal += stopped;
    state.suspended = false;
}

bool EffectsSuspended() {
    return State().suspended;
}

} // namespace ScreenText

} // namespace Engine::Text
