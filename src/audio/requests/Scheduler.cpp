// The scheduler's requests: starting, stopping, fading, pausing, querying, and the per-frame update.
#include "audio/requests/Scheduler.h"

#include "audio/output/Output.h"
#include "audio/requests/VoiceParameters.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Engine::Audio::Requests {

namespace {

// Shared by all schedulers, so a handle is never valid in two of them. Counting starts at 1
// because 0 marks a failed start. Relaxed ordering is enough, as only uniqueness matters.
std::atomic<std::uint64_t> nextRequestHandle{1};
Scheduler* currentScheduler = nullptr;

} // namespace

// Gives 0 when there is no bank or the index lies outside it, so reports can be written without
// checking the reference first.
std::uint32_t Request::RootEventId() const {
    const auto& bank = rootEvent.bank;
    return bank && rootEvent.index < bank->events.size() ? bank->events[rootEvent.index].eventId : 0;
}

// The curve must be 0 to 11, but only when the fade has a length. The -1 that stands for the
// project's fade is not usable in itself, so ResolveStopFade replaces it before asking.
bool Fade::IsUsable() const {
    return std::isfinite(seconds) && seconds >= 0.0 && !(seconds > 0.0 && (curve < 0 || curve > 11));
}

Scheduler::Scheduler() = default;

Scheduler::Scheduler(std::shared_ptr<const Vusk::Project> given, SchedulerCallbacks callbacks)
    : hasProject_(given != nullptr), callbacks_(std::move(callbacks)) {
    if (given)
        project = *given;
    // Random values above 32767 become -1, so the selection code gets either a number from 0 to
    // 32767 or that one marker. The callback is captured by copy and does not depend on
    // callbacks_.
    if (callbacks_.random)
        randomSource = [random = callbacks_.random]() -> std::int32_t {
            const std::uint32_t value = random();
            return value > 32767 ? -1 : static_cast<std::int32_t>(value);
        };
    markerCallback = callbacks_.text;
    // Creating an entry for each of the project's themes decides which ids SetThemeLayerValue will
    // remember values for.
    for (const std::int32_t id : project.themeIds)
        themeLayers_[id] = {};
    voiceBudget = Output::QueryInformation().activeSlotLimit;
}

Scheduler::~Scheduler() {
    // Only the scheduler that is current clears the pointer, so destroying another one leaves the
    // current one in place.
    if (currentScheduler == this)
        currentScheduler = nullptr;
    ended_.clear();
    categories_.clear();
    // The playback trees are released first, while their requests still exist, and the environment
    // is shut down only after all requests are gone.
    for (auto& [handle, request] : requests)
        request.root.reset();
    requests.clear();
    environment_.Shutdown();
}

Scheduler* Scheduler::Current() {
    return currentScheduler;
}

// Stores a plain pointer and takes no ownership. The destructor resets it if this scheduler goes
// away while current.
void Scheduler::SetCurrent(Scheduler* scheduler) {
    currentScheduler = scheduler;
}

// A bank must have the project's format, because the format index chooses behaviour throughout the
// scheduler and only the project's is consulted.
bool Scheduler::Usable(const EventReference& event) const {
    return hasProject_ && event.bank && event.bank->formatIndex == project.formatIndex &&
           event.index < event.bank->events.size();
}

std::optional<Fade> Scheduler::ResolveStopFade(Fade fade) const {
    if (!hasProject_)
        return std::nullopt;
    // Exactly -1 seconds asks for the project's stop fade, whose time is signed 16.16: 98304 means
    // 1.5 s, and a negative time becomes 0. The caller's curve is dropped along with it. The
    // result still has to pass IsUsable.
    if (fade.seconds == -1.0)
        fade = {std::max(0.0, static_cast<std::int32_t>(project.stopFadeTime) / 65536.0),
                static_cast<std::int32_t>(project.stopFadeCurve)};
    if (!fade.IsUsable())
        return std::nullopt;
    return fade;
}

// Returns a handle with code 0, or handle 0 with a code: 1 for an unusable event, 5 when the
// request limit is reached, otherwise the code from the event graph.
Scheduler::StartResult Scheduler::StartRequest(const EventReference& event, const Identity& identity,
                                               const PlayParameters& parameters) {
    if (!Usable(event))
        return {0, 1};
    if (requests.size() >= MostRequests)
        return {0, 5};
    for (auto& [handle, other] : requests)
        if (other.identity == identity)
            other.releaseKeyLevel = false;
    // Room for one more entry is made before the graph runs, so recording a request that ends at
    // once needs no reallocation. Capacity goes from 0 to 8, then doubles.
    if (ended_.size() == ended_.capacity())
        ended_.reserve(ended_.size() < 5 ? 8 : ended_.size() * 2);

    const std::uint64_t handle = nextRequestHandle.fetch_add(1, std::memory_order_relaxed);
    Request& request = requests[handle];
    // The request is filled in before RunEventGraph, which receives it and works on it. Its place
    // in the map stays fixed while other requests come and go.
    request.rootEvent = event;
    request.identity = identity;
    request.parameters = parameters;
    request.pauseCount = parameters.startPaused ? 1 : 0;

    const std::int32_t result = RunEventGraph(request, event);
    if (result != 0) {
        TruncateFrames(request, 0);
        requests.erase(handle);
        return {0, result};
    }
    // A request that finished during its own start still gets a valid handle. It is recorded with
    // reason 0 and reported by the next Update, so the caller learns of its end in the usual way.
    if (request.ended || !request.IsBusy(0)) {
        ended_.push_back({handle, identity, request.RootEventId(), 0});
        TruncateFrames(request, 0);
        requests.erase(handle);
        return {handle, 0};
    }
    request.running = true;
    ArbitrateVoices();
    // If playback has already progressed, the fade-in counts from now. Otherwise Update keeps
    // checking and the voice stays held down until then.
    if (request.root && request.fadeIn.length > 0.0 && request.bank) {
        const Progress progress = request.root->QueryProgress(*request.bank);
        if (progress.status == Progress::Known && progress.seconds > 0.0)
            request.fadeIn.started = true;
    }
    return {handle, 0};
}

// Advances the category and key fades, then drops what has come to rest at 0 dB, since a missing
// record reads the same. A key resting at -3 dB stays, and so keeps its category.
void Scheduler::StepCategories(double seconds) {
    for (auto it = categories_.begin(); it != categories_.end();) {
        CategoryLevel& category = it->second;
        category.faded.Advance(seconds);
        for (auto key = category.keys.begin(); key != category.keys.end();) {
            key->second.Advance(seconds);
            if (!key->second.Query().running && key->second.current == 0.0f)
                key = category.keys.erase(key);
            else
                ++key;
        }
        if (category.base == 0.0f && category.faded.current == 0.0f && !category.faded.Query().running &&
            category.keys.empty())
            it = categories_.erase(it);
        else
            ++it;
    }
}

// Records the end, releases the key level if asked, and erases the request. The iterator is
// invalid afterwards, so the caller must fetch the next one first.
void Scheduler::EndRequest(std::map<std::uint64_t, Request>::iterator at, std::uint32_t reason,
                           std::vector<EndedRequest>& out) {
    Request& request = at->second;
    out.push_back({at->first, request.identity, request.RootEventId(), reason});
    if (request.releaseKeyLevel) {
        // The key level is shared by all requests of the same identity, so it is erased only when
        // this is the last of them.
        bool alone = true;
        for (const auto& [handle, other] : requests)
            if (handle != at->first && other.identity == request.identity)
                alone = false;
        if (alone)
            if (auto category = categories_.find(request.identity.category); category != categories_.end())
                category->second.keys.erase(request.identity.objectKey);
    }
    TruncateFrames(request, 0);
    requests.erase(at);
}

// Runs one frame: category levels, then each request's fades, inputs and playback, then voice
// arbitration, then the refresh of voices. The returned list is reused and holds only until the
// next call.
const std::vector<Scheduler::EndedRequest>& Scheduler::Update(double seconds) {
    output_.clear();
    // A negative or non-finite time gives an empty list and changes nothing else. Requests that
    // ended at their start stay in ended_ for the next usable call.
    if (!std::isfinite(seconds) || seconds < 0.0)
        return output_;
    environment_.Advance(seconds);
    // Requests that ended during StartRequest come first in the report. Swapping lets the two
    // vectors reuse each other's storage.
    std::swap(output_, ended_);
    ended_.clear();
    for (auto it = randomSelections.begin(); it != randomSelections.end();)
        it = it->first.expired() ? randomSelections.erase(it) : std::next(it);
    // Categories move before the requests do, so ApplyCategoryLevels below hands out this frame's
    // levels.
    StepCategories(seconds);

    for (auto it = requests.begin(); it != requests.end();) {
        Request& request = it->second;
        if (request.StepOcclusion(seconds))
            request.changed = true;
        bool moved = false;
        std::int32_t result = AdvanceRequest(request, moved);
        bool failed = false;
        bool evaluated = false;
        const Vusk::Event* current = request.CurrentEvent();
        // Live inputs are asked for only while the request stays on the same event and is not
        // ending. The evaluated flag then tells AdvanceNode, by its negation, that this has been
        // done.
        if (!request.stopRequested && !request.ended && result == 0 && !moved && current &&
            current->liveParameters) {
            if (!request.EvaluateExtraValues(callbacks_)) {
                failed = true;
            } else {
                request.EvaluateGameValues(callbacks_, project.formatIndex);
                request.EvaluateLayerInputs(callbacks_);
                evaluated = true;
            }
        }
        StopFade& stop = request.stopFade;
        if (stop.active && !request.stopRequested && !failed && result == 0) {
            if (seconds != 0.0 && stop.elapsed < stop.length) {
                stop.elapsed = std::min(stop.length, stop.elapsed + seconds);
                // Progress runs backwards, from 65536 to 0: after 1 s of a 4 s fade it is 49152.
                // The curve's level is added to the level the fade began at, and the sum is
                // floored at -96.
                const auto progress = static_cast<std::int32_t>((1.0 - stop.elapsed / stop.length) * 65536.0);
                stop.currentLevel = std::max(
                    -96.0f, static_cast<float>(CurveLevel(progress, stop.curve) / 65536.0 + stop.startLevel));
            }
            // The minimum above makes elapsed reach the length exactly, so the fade's last frame
            // also requests the stop, and the request ends in this same Update with reason 1.
            if (stop.elapsed >= stop.length)
                request.stopRequested = true;
            request.changed = true;
        }
        if (!moved && !request.stopRequested && !request.ended && !failed && result == 0 && request.root) {
            // The nodes already in the tree count against the budget. Taking the smaller of the
            // two first keeps the unsigned subtraction from wrapping when the tree is larger than
            // the budget.
            std::uint64_t budget =
                PlaybackNodeBudget - std::min(PlaybackNodeBudget, request.root->CountNodes());
            graphPath_.clear();
            const AdvanceResult step = AdvanceNode(request, *request.root, EvaluateVoiceParameters(request),
                                                   ContextOf(request), !evaluated, graphPath_, budget);
            result = step.code;
            if (!step.alive)
                request.ended = true;
        }
        // Reason 1 is a requested stop and takes precedence over the rest, 2 is a failure, and 0
        // is a natural end. A request that ended with a non-zero result counts as failed.
        std::optional<std::uint32_t> reason;
        if (request.stopRequested)
            reason = 1;
        else if (failed || request.ended)
            reason = (failed || result != 0) ? 2 : 0;
        else if (result != 0)
            reason = 2;
        if (reason) {
            // EndRequest erases the element, so the following iterator is taken beforehand.
            const auto next = std::next(it);
            EndRequest(it, *reason, output_);
            it = next;
            continue;
        }
        ApplyCategoryLevels(request);
        if (request.root) {
            FadeIn& in = request.fadeIn;
            // The voice parameters change only when the fade-in starts or moves on, not while it waits.
            if (in.elapsed < in.length && !request.Paused()) {
                // The frame that detects the start only sets the flag; time is counted from the
                // next frame on, so the fade-in begins at its first level.
                if (!in.started && request.bank) {
                    const Progress progress = request.root->QueryProgress(*request.bank);
                    in.started = progress.status == Progress::Known && progress.seconds > 0.0;
                    request.changed = request.changed || in.started;
                } else if (in.started && seconds > 0.0) {
                    in.elapsed = std::min(in.length, in.elapsed + seconds);
                    request.changed = true;
                }
            }
            ResumeFade& resume = request.resumeFade;
            // The resume fade waits until it is armed, which happens below once a refresh has
            // succeeded. Its time therefore does not run before the voices have taken up its
            // starting level.
            if (resume.armed && resume.active && !moved) {
                resume.elapsed = std::min(resume.length, resume.elapsed + seconds);
                if (resume.elapsed >= resume.length)
                    resume.active = false;
                request.changed = request.changed || seconds > 0.0 || !resume.active;
            }
        }
        ++it;
    }
    // Arbitration runs after ended requests have been removed, so they no longer compete for
    // voices.
    ArbitrateVoices();
    for (auto& [handle, request] : requests) {
        if (!request.root)
            continue;
        // The changed flag is cleared only when the refresh succeeds. Otherwise it stays set for
        // the next frame.
        if (RefreshNode(request, *request.root, EvaluateVoiceParameters(request))) {
            request.changed = false;
            if (request.resumeFade.active)
                request.resumeFade.armed = true;
        }
    }
    return output_;
}

// Only marks the request. The next Update removes it and reports reason 1, and until then the
// handle stays known and further calls also return true.
bool Scheduler::StopRequest(std::uint64_t handle) {
    const auto it = requests.find(handle);
    if (it == requests.end())
        return false;
    it->second.stopRequested = true;
    return true;
}

bool Scheduler::FadeOutRequest(std::uint64_t handle, Fade fade) {
    const auto it = requests.find(handle);
    if (it == requests.end() || it->second.stopRequested)
        return false;
    Request& request = it->second;
    const Vusk::Event* current = request.CurrentEvent();
    // The event's own permission is honoured in every format but 0. A request with no current
    // event can always be faded.
    if (project.formatIndex != 0 && current && !current->fadeOutAllowed)
        return false;
    const std::optional<Fade> resolved = ResolveStopFade(fade);
    if (!resolved)
        return false;
    request.StartStopFade(*resolved);
    return true;
}

// Pauses are counted, so each needs its own resume. The call is refused at the largest count,
// which would otherwise wrap to 0 and read as not paused.
bool Scheduler::PauseRequest(std::uint64_t handle) {
    const auto it = requests.find(handle);
    if (it == requests.end() || it->second.stopRequested || it->second.pauseCount == 0xFFFFFFFFu)
        return false;
    Request& request = it->second;
    // Only the first pause holds the theme, matching ResumeRequest, which releases it when the
    // count returns to 0.
    if (request.pauseCount++ == 0 && request.root)
        SetThemeHeld(*request.root, true);
    request.resumeFade.active = false;
    request.changed = true;
    return true;
}

// Only the call that brings the count to 0 resumes playback and uses its fade. The fades of
// earlier calls are ignored, though they must still be usable.
bool Scheduler::ResumeRequest(std::uint64_t handle, Fade fade) {
    const auto it = requests.find(handle);
    if (it == requests.end() || it->second.stopRequested || it->second.pauseCount == 0 || !fade.IsUsable())
        return false;
    Request& request = it->second;
    if (--request.pauseCount == 0) {
        if (request.root)
            SetThemeHeld(*request.root, false);
        if (fade.seconds <= 0.0)
            request.resumeFade.active = false;
        else
            request.resumeFade = {fade.seconds, fade.curve, 0.0, false, true};
        // The fade starts active but not armed, and the changed flag makes Update refresh the
        // voices, which arms it.
        request.changed = true;
    }
    return true;
}

// Status 2 means a zero handle or no project, and 3 a handle that is not running. With a playback
// tree the status and time come from its progress; without one, 0 means the request is waiting and
// 1 that it is not.
Scheduler::RequestStatus Scheduler::QueryRequest(std::uint64_t handle) const {
    if (handle == 0 || !hasProject_)
        return {2, 0.0};
    const auto it = requests.find(handle);
    if (it == requests.end())
        return {3, 0.0};
    const Request& request = it->second;
    if (request.root && request.bank) {
        const Progress progress = request.root->QueryProgress(*request.bank);
        return {progress.status, progress.seconds};
    }
    const bool waiting = !request.frames.empty() && request.frames.back().kind == Frame::Kind::Wait;
    return {waiting ? 0 : 1, 0.0};
}

std::optional<Scheduler::RequestDescription> Scheduler::DescribeRequest(std::uint64_t handle) const {
    const auto it = requests.find(handle);
    if (it == requests.end())
        return std::nullopt;
    const Request& request = it->second;
    RequestDescription out;
    // This state stands only for a request without voices. When the report has entries, the first
    // voice replaces it below.
    out.voice.voiceData[0] = request.Paused() ? 5 : 1;
    out.identity = request.identity;
    out.rootEventId = request.RootEventId();
    out.pauseCount = request.pauseCount;
    out.playbackKey = request.themeKey;
    if (const Vusk::Event* current = request.CurrentEvent())
        out.currentEventId = current->eventId;
    if (request.root && request.bank) {
        // The first leaf gives an item id even when the report is empty. Its index is checked
        // against the bank, and the first reported voice takes precedence over it.
        ItemNode& leaf = request.root->FirstLeaf();
        if (leaf.itemIndex < request.bank->items.size())
            out.itemId = request.bank->items[leaf.itemIndex].itemId;
        Report report;
        request.root->CollectReport(*request.bank, report);
        for (const ReportEntry& entry : report.entries) {
            VoiceDescription voice;
            voice.itemId = entry.itemId;
            voice.voiceData[0] = entry.status.state;
            voice.gain = entry.gain;
            voice.position = entry.status.position;
            out.voices.push_back(voice);
        }
        if (!out.voices.empty()) {
            out.voice = out.voices.front();
            out.itemId = out.voice.itemId;
        }
    }
    return out;
}

// Stops every request of the identity. Format 0 erases the key level at once, while other formats
// leave it for EndRequest, so it still applies until the last request is gone. Finding no request
// is not an error.
bool Scheduler::ReleaseObject(const Identity& identity) {
    if (!hasProject_ || identity.category < 0)
        return false;
    for (auto& [handle, request] : requests)
        if (request.identity == identity) {
            request.stopRequested = true;
            request.releaseKeyLevel = project.formatIndex != 0;
        }
    if (project.formatIndex == 0)
        if (auto category = categories_.find(identity.category); category != categories_.end())
            category->second.keys.erase(identity.objectKey);
    return true;
}

// Matches on the object key alone, whatever the category, and erases that key's level from every
// category without waiting for the requests to end.
void Scheduler::StopRequestsForKey(std::uint64_t key) {
    for (auto& [handle, request] : requests)
        if (request.identity.objectKey == key)
            request.stopRequested = true;
    for (auto& [id, category] : categories_)
        category.keys.erase(key);
}

void Scheduler::ForgetBank(const std::shared_ptr<const Assets::Bank>& bank) {
    if (!bank)
        return;
    randomSelections.erase(std::weak_ptr<const Assets::Bank>(bank));
    for (auto& [handle, request] : requests) {
        // A request can refer to a bank through its root event, its current event or any frame
        // still on its stack. Missing one would leave it running on a bank that is being given up.
        bool refers = request.rootEvent.bank == bank || (request.hasEvent && request.bank == bank);
        for (const Frame& frame : request.frames)
            refers = refers || frame.node.bank == bank;
        if (refers)
            request.stopRequested = true;
    }
}

// The input is stored only after it has been converted and the output has accepted it, so on
// failure requests and output both keep the previous listener.
bool Scheduler::SetListener(const ListenerInput& input) {
    const std::optional<Output::ListenerParameters> converted = BuildListenerParameters(input);
    if (!converted || !Output::SetListener(*converted))
        return false;
    listener = input;
    // Every request carries the listener in its voice settings, so all of them need a refresh.
    for (auto& [handle, request] : requests)
        request.changed = true;
    return true;
}

bool Scheduler::UpdateRequestParameters(std::uint64_t handle, const PlayParameters& parameters) {
    const auto it = requests.find(handle);
    if (it == requests.end() || it->second.stopRequested || !parameters.IsValid())
        return false;
    Request& request = it->second;
    // Both factors can be finite while their product overflows, so the product is tested by
    // itself.
    if (!std::isfinite(parameters.placement.pitch * request.pitchMultiplier))
        return false;
    std::optional<DistanceSettings> distances = request.distances;
    if (const Vusk::Event* current = request.CurrentEvent()) {
        // The request's present distances are passed in because an event that inherits all its
        // fields keeps them. The result is held in a local until every check has passed.
        distances = ResolveDistanceSettings(project, *current, request.distances);
        if (!distances)
            return false;
    }
    // This comes last among the checks because it stores the occlusion state when it succeeds. An
    // earlier place could leave new occlusion beside old parameters after a refusal.
    if (!request.EvaluateParameterSets(project, parameters, project.formatIndex))
        return false;
    request.distances = distances;
    request.parameters = parameters;
    request.placement = parameters.placement;
    request.parts = parameters.parts;
    request.changed = true;
    return true;
}

} // namespace Engine::Audio::Requests
