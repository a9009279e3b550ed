// The event-graph interpreter: play, stop, sequence, environment, level and switch nodes, the frame stack
// of switches and waits, and moving a request on from frame to frame.
#include "audio/requests/Scheduler.h"

#include "core/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Engine::Audio::Requests {

namespace {

constexpr std::int32_t MinusOneSecond = -65536; // the project-default marker of a node's fade time
constexpr std::uint32_t NoTargetIndex = 0xFFFFFFFFu;

bool IsPlayNode(std::uint32_t type) {
    return type == 1 || type == 5 || type == 6 || type == 7 || type == 9;
}

bool SameEvent(const EventReference& a, const EventReference& b) {
    return a.bank == b.bank && a.index == b.index;
}

// Times are 16.16 fixed point: 98304 becomes 1.5 seconds. The project-default marker comes out as
// -1.0, so RunPlayNode and RunControlNode test the raw field and substitute the project's values.
Fade NodeFade(const Vusk::Event& node) {
    return {node.fadeTime / 65536.0, static_cast<std::int32_t>(node.fadeCurve)};
}

} // namespace

// Types 5, 6 and 7 each use one input, for pitch, volume and pan in that order; type 9 combines
// them according to its own flags. Without a current event no input is used.
ExtraSelection Request::Uses() const {
    const Vusk::Event* node = CurrentEvent();
    if (!node)
        return {};
    const std::uint32_t type = node->nodeType;
    return {type == 5 || (type == 9 && node->pitchInputEnabled),
            type == 6 || (type == 9 && node->volumeInputEnabled),
            type == 7 || (type == 9 && node->panInputEnabled)};
}

// Drops what a play node set up so that another can run in the same request. The frames, the
// parameters and the ended flag are left alone, since the frame stack must outlive a change of
// item.
void Request::ResetPlayback() {
    root.reset();
    hasEvent = false;
    bank.reset();
    eventIndex = 0;
    themeKey = 0;
    extra = {};
    hasGameValues = false;
    gameValuesEvaluated = false;
    layerInputs = {};
    hasLayerInputs = false;
    fadeIn = {};
    pitchMultiplier = 1.0f;
}

// Looks for the topmost Wait frame, and without one leaves ended as it was. Otherwise the request
// has ended once its root is gone or finished and no frame above that Wait is busy.
void Request::UpdateFinished() {
    std::size_t top = frames.size();
    for (std::size_t i = frames.size(); i-- > 0;)
        if (frames[i].kind == Frame::Kind::Wait) {
            top = i;
            break;
        }
    if (top == frames.size())
        return;
    if (root && !root->finished) {
        ended = false;
        return;
    }
    bool busyAbove = false;
    for (std::size_t i = top + 1; i < frames.size(); ++i)
        busyAbove = busyAbove || frames[i].Busy();
    ended = !busyAbove;
}

bool Request::IsBusy(std::size_t from) const {
    if (root && !root->finished)
        return true;
    for (std::size_t i = from; i < frames.size(); ++i)
        if (frames[i].Busy())
            return true;
    return false;
}

// Drops the playback and the frames from n upwards. Requests that a dropped Wait frame was waiting
// for are stopped at once, as nothing would follow their fade any more. They are looked up by
// handle because they may have been removed meanwhile.
void Scheduler::TruncateFrames(Request& request, std::size_t n) {
    request.ResetPlayback();
    for (std::size_t i = n; i < request.frames.size(); ++i) {
        if (request.frames[i].kind != Frame::Kind::Wait)
            continue;
        for (const std::uint64_t handle : request.frames[i].waitFor) {
            const auto it = requests.find(handle);
            if (it == requests.end() || &it->second == &request)
                continue;
            it->second.stopRequested = true;
            it->second.ResetPlayback();
        }
    }
    request.frames.resize(n);
}

// Status 2 means bad data, while status 0 without a target means there is legitimately nothing to
// run. The first matching case decides: if its lookup finds no event, the default target is not
// tried.
Scheduler::SwitchTarget Scheduler::ResolveSwitchTarget(const EventReference& event,
                                                       std::int32_t value) const {
    const Vusk::Event& node = event.bank->events[event.index];
    if (node.caseCount < 0)
        return {std::nullopt, 2};
    if (node.caseCount > 0) {
        const auto* payload = event.bank->residentPayload.get();
        // The end is computed in 64 bits so that a large case count can't wrap, and a negative
        // offset is clamped here and rejected below. Offset 16 with 3 cases of 8 bytes needs a
        // payload of at least 40 bytes.
        const std::uint64_t end = static_cast<std::uint64_t>(std::max(node.caseTableOffset, 0)) +
                                  8ull * static_cast<std::uint64_t>(node.caseCount);
        if (node.caseTableOffset < 0 || !payload || end > payload->size())
            return {std::nullopt, 2};
        const std::uint8_t* table = payload->data() + node.caseTableOffset;
        for (std::int32_t i = 0; i < node.caseCount; ++i) {
            const std::uint32_t target = LoadU32(table + 8 * i);
            const auto caseValue = static_cast<std::int32_t>(LoadU32(table + 8 * i + 4));
            if (caseValue == value) {
                std::optional<EventReference> found;
                if (callbacks_.eventLookup)
                    found = callbacks_.eventLookup(target);
                return {found, 0};
            }
        }
    }
    if (node.defaultTargetIndex == -1)
        return {std::nullopt, 0};
    if (node.defaultTargetIndex >= 0 &&
        static_cast<std::uint64_t>(node.defaultTargetIndex) < event.bank->events.size())
        return {EventReference{event.bank, static_cast<std::uint64_t>(node.defaultTargetIndex)}, 0};
    return {std::nullopt, 2};
}

// Follows the graph in a loop, replacing event until a node plays, waits, ends the path or fails.
// Returns 0 on success, 1 for an unusable reference, 2 for bad switch data or a cycle and 3 for an
// unhandled node type; other codes come from the node functions.
std::int32_t Scheduler::RunEventGraph(Request& request, EventReference event) {
    if (!event.bank)
        return 1;
    for (;;) {
        if (!Usable(event))
            return 1;
        // This is the cycle guard. Sequence and switch nodes push a frame before moving on, so a
        // path from a sequence through a switch back to that sequence finds its own frame here and
        // returns 2 instead of looping forever.
        for (const Frame& frame : request.frames)
            if (frame.kind != Frame::Kind::Empty && SameEvent(frame.node, event))
                return 2;
        const Vusk::Event& node = event.bank->events[event.index];
        switch (node.nodeType) {
        case 4: {
            if (const std::int32_t result = RunSequenceNode(request, event); result != 0)
                return result;
            // RunSequenceNode has just pushed its Wait frame, so back() exists. While that frame
            // waits, the graph stops here and AdvanceRequest continues it from nextIndex.
            if (request.frames.back().waiting)
                return 0;
            if (node.nextIndex == -1) {
                request.UpdateFinished();
                return 0;
            }
            event.index = static_cast<std::uint64_t>(node.nextIndex);
            continue;
        }
        case 11: {
            const std::int32_t value =
                callbacks_.gameValue ? callbacks_.gameValue(request.identity, node.switchVariableId) : 0;
            SwitchTarget target = ResolveSwitchTarget(event, value);
            if (target.status == 2)
                return 2;
            if (!target.target) {
                request.UpdateFinished();
                return 0;
            }
            // The frame records the value used, so that AdvanceRequest can tell when a live switch
            // has changed. It takes the switch's own reference, so it must be filled before event
            // is overwritten with the target.
            Frame& frame = request.frames.emplace_back();
            frame.kind = Frame::Kind::Switch;
            frame.node = event;
            frame.value = value;
            frame.live = node.index != 0;
            if (!target.target->bank)
                return 1;
            event = *target.target;
            continue;
        }
        case 2:
        case 3:
        case 8:
        case 10: {
            // Control nodes start no item in this request, so on success only the frame stack and
            // an existing root decide whether it has ended.
            const std::int32_t result = RunControlNode(event, request.identity);
            if (result == 0)
                request.UpdateFinished();
            return result;
        }
        default:
            if (IsPlayNode(node.nodeType))
                return RunPlayNode(request, event);
            return node.index < event.bank->items.size() ? 3 : 1;
        }
    }
}

// Validates the parameters and distances before binding the request to the event, then works out
// pitch and fade-in and starts the item. Later failures return 4 with the request already bound.
std::int32_t Scheduler::RunPlayNode(Request& request, const EventReference& event) {
    const Vusk::Event& node = event.bank->events[event.index];
    if (node.index >= event.bank->items.size())
        return 1;
    if (!request.parameters.IsValid() ||
        !request.EvaluateParameterSets(project, request.parameters, project.formatIndex))
        return 4;
    const std::optional<DistanceSettings> distances =
        ResolveDistanceSettings(project, node, request.distances);
    if (!distances)
        return 4;
    request.distances = distances;
    request.placement = request.parameters.placement;
    request.parts = request.parameters.parts;
    request.bank = event.bank;
    request.eventIndex = event.index;
    request.hasEvent = true;
    request.themeKey = ThemeKeyFor(request);

    std::int64_t factor = 65536;
    if (node.pitchVariation != 0) {
        if (!callbacks_.random)
            return 4;
        const std::uint32_t v = callbacks_.random();
        if (v > 32767)
            return 4;
        // Maps v from 0..32767 to q from 0..256, as 8388352 is 32767 * 256. With a variation of
        // 8192 the step is 64: v = 0 gives 57344, or 0.875, and v = 32767 gives 73728, or 1.125.
        const std::int64_t q = std::int64_t{v} * 65536 / 8388352;
        const std::int64_t d = node.pitchVariation;
        factor = q * ((2 * d) / 256) - d + 65536;
    }
    // Both factors are 16.16, so the product is divided by 65536 once; 64-bit arithmetic leaves
    // room for it.
    if (node.nodeType == 1)
        factor = factor * node.basePitch / 65536;
    if (!request.EvaluateExtraValues(callbacks_))
        return 4;
    request.pitchMultiplier = static_cast<float>(factor / 65536.0);
    request.EvaluateGameValues(callbacks_, project.formatIndex);
    request.EvaluateLayerInputs(callbacks_);

    FadeIn in;
    // The fade-in comes from the node, or from the project when the node holds the marker. A
    // positive override in the request's parameters beats both and uses curve 0; other negative
    // times are clamped to no fade.
    Fade fade = NodeFade(node);
    if (node.fadeTime == MinusOneSecond)
        fade = {static_cast<std::int32_t>(project.fadeInTime) / 65536.0,
                static_cast<std::int32_t>(project.fadeInCurve)};
    in.length = std::max(0.0, fade.seconds);
    in.curve = fade.curve;
    if (request.parameters.fadeTimeOverride && *request.parameters.fadeTimeOverride > 0.0) {
        in.length = *request.parameters.fadeTimeOverride;
        in.curve = 0;
    }
    request.fadeIn = in;
    ApplyCategoryLevels(request);

    graphPath_.clear();
    std::uint64_t budget = PlaybackNodeBudget;
    const std::int32_t result = StartItem(request, request.root, node.index, EvaluateVoiceParameters(request),
                                          ContextOf(request), graphPath_, budget);
    if (result == 0) {
        request.ended = !request.root || request.root->finished;
        // The fade counts as started only if the new item already reports a known position past
        // zero.
        if (request.fadeIn.length > 0.0 && request.root) {
            const Progress progress = request.root->QueryProgress(*event.bank);
            request.fadeIn.started = progress.status == Progress::Known && progress.seconds > 0.0;
        }
    }
    return result;
}

GraphContext Scheduler::ContextOf(const Request& request) const {
    GraphContext context;
    context.switchValues = request.gameValues;
    context.valid = request.hasGameValues;
    context.evaluation.inputs = request.layerInputs;
    context.evaluation.present = request.hasLayerInputs;
    context.themeKey = request.themeKey;
    return context;
}

// Stops the matching requests and pushes a Wait frame naming those whose fade must run out before
// nextIndex is followed. The frame is pushed even when there is nothing to wait for, because
// RunEventGraph reads it and its cycle guard relies on it.
std::int32_t Scheduler::RunSequenceNode(Request& request, const EventReference& event) {
    const Vusk::Event& node = event.bank->events[event.index];
    const auto count = static_cast<std::int64_t>(event.bank->events.size());
    const std::uint64_t target = node.index; // 0xFFFFFFFF: none
    const bool hasTarget = node.index != NoTargetIndex && target < event.bank->events.size();
    // The next node must be -1 or a real event. A target outside the bank is accepted only as the
    // no-target marker or when all events are stopped.
    if (node.nextIndex < -1 || node.nextIndex >= count ||
        (!node.allEvents && node.index != NoTargetIndex && !hasTarget))
        return 1;
    const bool given = request.parameters.fadeTimeOverride && *request.parameters.fadeTimeOverride > 0.0;
    Fade fade = given ? Fade{*request.parameters.fadeTimeOverride, 0} : NodeFade(node);
    if (!hasProject_)
        return 4;
    const std::optional<Fade> resolved = ResolveStopFade(fade);
    if (!resolved)
        return 4;
    bool collect = false;
    // With the project's default fade, any nonzero length makes the sequence wait, whatever
    // doNotWait says. With a fade of its own or an override, doNotWait must be clear, and a single
    // target must allow fading out.
    if (node.fadeTime == MinusOneSecond && !given) {
        collect = resolved->seconds != 0.0;
    } else {
        const bool targetFades = hasTarget && event.bank->events[target].fadeOutAllowed;
        collect = resolved->seconds != 0.0 && !node.doNotWait && (node.allEvents || targetFades);
    }
    Frame frame;
    frame.kind = Frame::Kind::Wait;
    frame.node = event;
    // Handles are gathered before the stop below, since StopMatchingRequests may set stopRequested
    // and this filter would then miss those requests. One that is cut at once still counts as over
    // when AdvanceRequest checks the frame.
    if (collect)
        for (const auto& [handle, other] : requests)
            if (&other != &request && other.running && !other.stopRequested && !other.ended &&
                other.identity == request.identity &&
                (node.allEvents || (other.rootEvent.bank == event.bank && other.rootEvent.index == target)))
                frame.waitFor.push_back(handle);
    frame.waiting = !frame.waitFor.empty();
    request.frames.push_back(std::move(frame));
    return StopMatchingRequests(event, request.identity, node.allEvents, &request, *resolved);
}

// Stops or fades the running requests of this identity, either all of them or those whose root
// event is the node's target. A sequence passes itself as skip so that it doesn't stop its own
// request; RunControlNode excludes none.
std::int32_t Scheduler::StopMatchingRequests(const EventReference& event, const Identity& identity, bool all,
                                             const Request* skip, std::optional<Fade> given) {
    const Vusk::Event& node = event.bank->events[event.index];
    const std::uint64_t target = node.index;
    if (!all && node.index != NoTargetIndex && target >= event.bank->events.size())
        return 1;
    const std::optional<Fade> fade = ResolveStopFade(given ? *given : NodeFade(node));
    if (!fade)
        return 4;
    for (auto& [handle, other] : requests) {
        if (&other == skip || !other.running || other.stopRequested || !(other.identity == identity))
            continue;
        if (!all && !(other.rootEvent.bank == event.bank && other.rootEvent.index == target))
            continue;
        // A request without a current event may fade. In format 0 a paused request can fade too,
        // and when a single target is stopped it does so even if its event forbids fading. In
        // other formats a paused request is cut at once.
        const Vusk::Event* current = other.CurrentEvent();
        const bool mayFade = !current || current->fadeOutAllowed;
        const bool fades =
            project.formatIndex == 0 ? (mayFade || (!all && other.Paused())) : (!other.Paused() && mayFade);
        if (fades && fade->seconds != 0.0)
            other.StartStopFade(*fade);
        else
            other.stopRequested = true;
    }
    return 0;
}

std::int32_t Scheduler::RunControlNode(const EventReference& event, const Identity& identity) {
    const Vusk::Event& node = event.bank->events[event.index];
    switch (node.nodeType) {
    case 8:
        return environment_.SelectEnvironment(project.environmentPresets, node.index) == 2 ? 2 : 0;
    case 10: {
        Fade fade = NodeFade(node);
        if (node.fadeTime == MinusOneSecond)
            fade = {static_cast<std::int32_t>(project.levelFadeTime) / 65536.0,
                    static_cast<std::int32_t>(project.levelFadeCurve)};
        const float value = static_cast<float>(node.targetValue / 65536.0);
        // Layer index -1 addresses a level: node index 0 sets the identity's own key level,
        // another index its category's. An index of 0 or more addresses a theme layer instead, and
        // lower values are rejected with 4.
        if (node.layerIndex == -1)
            return (node.index == 0 ? SetKeyLevel(identity, value, fade)
                                    : SetFadedCategoryLevel(identity.category, value, fade))
                       ? 0
                       : 4;
        if (node.layerIndex >= 0)
            return SetThemeLayerValue(node.themeId, static_cast<std::uint32_t>(node.layerIndex), value, fade)
                       ? 0
                       : 4;
        return 4;
    }
    default:
        // Types 2 and 3 both stop requests; type 3 ignores the target and stops all that share the
        // identity.
        return StopMatchingRequests(event, identity, node.nodeType == 3, nullptr, std::nullopt);
    }
}

// Makes at most one move per call. Frames are checked from the bottom, so a change in an outer
// switch wins and discards everything built on top of it. A request that is stopping, or whose
// current event lacks live parameters, stays as it is.
std::int32_t Scheduler::AdvanceRequest(Request& request, bool& moved) {
    moved = false;
    const Vusk::Event* current = request.CurrentEvent();
    if (request.stopRequested || request.stopFade.active || (current && !current->liveParameters))
        return 0;
    for (std::size_t i = 0; i < request.frames.size(); ++i) {
        Frame& frame = request.frames[i];
        if (frame.kind == Frame::Kind::Switch && frame.live) {
            const Vusk::Event& node = frame.node.bank->events[frame.node.index];
            const std::int32_t value =
                callbacks_.gameValue ? callbacks_.gameValue(request.identity, node.switchVariableId) : 0;
            // The changed flag covers a switch that moved while paused. If the value goes from 2
            // to 5 during the pause and back to 2 before resuming, the old playback is already
            // gone, so the target must be run again although the value matches.
            if (value == frame.value && !frame.changed)
                continue;
            // Truncating to i + 1 keeps the switch frame itself, which still holds the node to
            // resolve and stays visible to the cycle guard.
            TruncateFrames(request, i + 1);
            Frame& kept = request.frames[i];
            kept.changed = true;
            if (request.Paused())
                return 0;
            const SwitchTarget target = ResolveSwitchTarget(kept.node, value);
            if (target.status == 2)
                return 2;
            if (!target.target) {
                request.ended = true;
                return 0;
            }
            // The frame has to be updated before RunEventGraph, which may push frames and so
            // invalidate this reference.
            kept.value = value;
            kept.changed = false;
            moved = true;
            return RunEventGraph(request, *target.target);
        }
        if (frame.kind == Frame::Kind::Wait && frame.waiting) {
            if (request.Paused())
                return 0;
            std::size_t endedCount = 0;
            // A handle that is no longer in requests counts as ended, otherwise the sequence could
            // wait forever.
            for (const std::uint64_t handle : frame.waitFor) {
                const auto it = requests.find(handle);
                if (it == requests.end() || it->second.stopRequested || it->second.ended)
                    ++endedCount;
            }
            // Format 2 waits for all collected requests, the others only for the first to end.
            // With three handles and one ended, format 2 keeps waiting and the others go on.
            const bool over = project.formatIndex == 2 ? endedCount == frame.waitFor.size() : endedCount > 0;
            if (!over)
                return 0;
            frame.waitFor.clear();
            // The frame stays on the stack with waiting cleared, so this branch won't run twice,
            // while UpdateFinished and the cycle guard can still find it.
            frame.waiting = false;
            const Vusk::Event& node = frame.node.bank->events[frame.node.index];
            if (node.nextIndex == -1) {
                request.UpdateFinished();
                return 0;
            }
            moved = true;
            return RunEventGraph(request, {frame.node.bank, static_cast<std::uint64_t>(node.nextIndex)});
        }
    }
    return 0;
}

// Gives no duration for an unusable event or a node that plays nothing; control, switch and
// sequence nodes are not followed to their targets.
std::optional<double> Scheduler::NodeItemDuration(const EventReference& event) const {
    if (!Usable(event))
        return std::nullopt;
    const Vusk::Event& node = event.bank->events[event.index];
    if (!IsPlayNode(node.nodeType))
        return std::nullopt;
    return event.bank->ItemDuration(node.index);
}

} // namespace Engine::Audio::Requests
