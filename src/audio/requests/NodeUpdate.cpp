// The per-frame life of a request's instance tree: sequences move on, ended voices and finished branches
// are dropped, changed voice parameters and the pause state go to the playback service, and the tree
// answers for its position, its size and its sounding nodes. Markers of project version 2 fire as the
// play position passes them.
#include "audio/playback/Aliases.h"
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "audio/themes/ThemePlayback.h"
#include "core/LittleEndian.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace Engine::Audio::Requests {
namespace {

using Vusk::ItemKind;

constexpr std::int32_t EndOfTime = 0x70000000; // 28672 s
// Bounds the entries one AdvanceNode call may start in a sequence whose items finish at once, so
// an endless loop of such items cannot hold up the frame.
constexpr int MostSequenceSteps = 256;

bool NodeKind(const Vusk::Item& item, ItemKind kind) {
    return item.kind == static_cast<std::uint32_t>(kind);
}

bool InProgress(std::int32_t state) {
    return state != 0 && !Playback::State::Ended(state);
}

// AdvanceNode has many returns after it pushes its item index; the destructor takes the index off
// again on each of them, so siblings see the same path.
struct PathGuard {
    std::vector<std::uint64_t>& path;
    ~PathGuard() { path.pop_back(); }
};

// Version 2 rounds to float precision, the others cut to the 16.16 grid: 1.00001 s becomes 1.0 s.
double ReportedSeconds(double seconds, std::uint32_t version) {
    if (version == 2)
        return static_cast<float>(seconds);
    return std::trunc(seconds * 65536.0) / 65536.0;
}

void ReleaseChild(std::unique_ptr<ItemNode>& child, std::uint64_t& budget) {
    if (!child)
        return;
    // Counted before the reset, while the subtree still exists. The whole subtree returns to the
    // budget that StartItem is given for new nodes.
    budget += child->CountNodes();
    child.reset();
}

// Fires the markers from one 16.16 position to another, in entry order. Unless inclusive, a marker
// exactly at the end is left out; the next call starts at that position and fires it, so it is not
// fired twice.
void FireRange(const Scheduler& scheduler, const Request& request, const Vusk::Item& item, std::int64_t from,
               std::int64_t to, bool inclusive) {
    if (from > to || !scheduler.markerCallback)
        return;
    bool inside = false;
    for (const Vusk::StringEntry& marker : item.strings) {
        // The entry's value holds the bits of a float in seconds, scaled here to the 16.16 units
        // of the range.
        const double time = static_cast<double>(std::bit_cast<float>(marker.value)) * 65536.0;
        const bool in = static_cast<double>(from) <= time &&
                        (inclusive ? time <= static_cast<double>(to) : time < static_cast<double>(to));
        if (in) {
            scheduler.markerCallback(request.identity, marker.text);
            inside = true;
        } else if (inside) {
            // The first marker outside the range after one inside ends the search, which relies on
            // the entries being in time order.
            break;
        }
    }
}

} // namespace

std::unique_ptr<ItemNode> NewItemNode() {
    return std::make_unique<ItemNode>();
}

// Both fades move by the same time, but the linked one also checks its owner and resets itself
// when that has ended.
void PartLayer::Advance(double seconds) {
    own.Advance(seconds);
    linked.AdvanceLinked(seconds);
}

// Drives the layer fades by each part's play time and not by the frame clock. With 2.0 s recorded
// and 2.5 s reported, the fades move 0.5 s.
void ItemNode::SyncPartLayers() {
    if (partLayers.empty() || inputKey == 0)
        return;
    // Kept between calls so that a frame allocates nothing (the scheduler runs on one thread).
    thread_local std::vector<Playback::PartStatus> entries;
    Playback::ResidentInputEntries(inputKey, entries);
    const std::size_t count = std::min(entries.size(), partLayers.size());
    for (std::size_t i = 0; i < count; ++i) {
        PartLayer& layer = partLayers[i];
        // A play time that goes back counts as zero, and the recorded maximum stays, so the same
        // stretch of time is not applied twice.
        layer.Advance(std::max(0.0, entries[i].secondsPlayed - layer.lastPlayTime));
        layer.lastPlayTime = std::max(layer.lastPlayTime, entries[i].secondsPlayed);
    }
}

// Gives up the theme playback and the input before dropping the pointers to them. Calling it again
// releases nothing more, because the key is then 0 and the sequence pointer empty.
void ItemNode::Destroy() {
    if (themeSequence && !themeSequence->finished && themePlayback)
        themePlayback->Release();
    if (inputKey != 0)
        Playback::ReleaseResidentInput(inputKey);
    inputKey = 0;
    children.clear();
    partLayers.clear();
    positionalParts.clear();
    themeSequence.reset();
    themePlayback.reset();
}

// Counts the node itself, so a leaf gives 1; ReleaseChild returns this number to the budget.
std::uint64_t ItemNode::CountNodes() const {
    std::uint64_t count = 1;
    for (const auto& child : children)
        if (child)
            count += child->CountNodes();
    return count;
}

// Follows the first filled child at each level, skipping emptied slots. A node without children
// returns itself.
ItemNode& ItemNode::FirstLeaf() {
    ItemNode* node = this;
    for (;;) {
        auto next = std::find_if(node->children.begin(), node->children.end(), [](const auto& c) { return c != nullptr; });
        if (next == node->children.end())
            return *node;
        node = next->get();
    }
}

// An empty result means that there is no single position to give, for example while the node waits
// for admission or when several children are filled.
Progress ItemNode::QueryProgress(const Assets::Bank& bank) const {
    const std::uint32_t version = bank.formatIndex;
    if (themeSequence) {
        if (themeSequence->finished)
            return {Progress::Ended, 0.0};
        if ((!arbitrated || admitted) && themePlayback) {
            const Playback::InstanceStatus status = Playback::QueryResidentInput(themePlayback->inputKey);
            if (InProgress(status.state)) {
                // The shared playback may be sounding a part of another sequence. This node then
                // gives its own sequence's start time if it has one, and otherwise nothing.
                const Themes::ThemePart* part = themePlayback->SubmittedPart(status.segment);
                if (!part || part->sequence != themeSequence) {
                    if (themeSequence->startTime)
                        return {Progress::Known, ReportedSeconds(*themeSequence->startTime, version)};
                    return {};
                }
                // The input reports a position within the part, so the part's start is added: a
                // part starting at 12 s and 3.5 s in gives 15.5 s.
                if (part->startTime)
                    return {Progress::Known, ReportedSeconds(*part->startTime + status.position, version)};
            }
        }
        return {};
    }
    if (itemIndex >= bank.items.size() || finished || (arbitrated && !admitted))
        return {};
    const Vusk::Item& item = bank.items[itemIndex];
    if (NodeKind(item, ItemKind::Kind2) || (NodeKind(item, ItemKind::Layered) && item.children.size() != 1))
        return {};
    if (inputKey != 0) {
        const Playback::InstanceStatus status = Playback::QueryResidentInput(inputKey);
        if (status.state == Playback::State::Finished || status.state == Playback::State::Stopped)
            return {Progress::Ended, 0.0};
        if (InProgress(status.state))
            return {Progress::Known, ReportedSeconds(status.position, version)};
        return {};
    }
    const ItemNode* only = nullptr;
    std::size_t filled = 0;
    // A position passes up through the tree only while exactly one child is filled; with two,
    // neither could speak for the node.
    for (const auto& child : children)
        if (child) {
            only = child.get();
            ++filled;
        }
    return filled == 1 ? only->QueryProgress(bank) : Progress{};
}

// Adds an entry for the node's own voice, or for the part its theme playback is sounding, and then
// goes through the children. Emptied child slots are skipped.
void ItemNode::CollectReport(const Assets::Bank& bank, Report& report) const {
    if (themeSequence && themePlayback && themePlayback->inputKey != 0) {
        const Playback::InstanceStatus status = Playback::QueryResidentInput(themePlayback->inputKey);
        const Themes::ThemePart* part = themePlayback->SubmittedPart(status.segment);
        if (part && part->node && part->sequence) {
            const Assets::Bank& partBank = *part->sequence->definition->bank;
            ReportEntry entry;
            entry.itemId = part->step.part < partBank.items.size() ? partBank.items[part->step.part].itemId : 0;
            entry.status = status;
            entry.gain = part->node->lastParameters.gain;
            entry.pitch = part->node->lastParameters.pitch;
            entry.pan = part->node->lastParameters.pan;
            entry.panning = part->node->lastParameters.panningEnabled;
            const std::vector<Playback::PartStatus> entries = Playback::ResidentInputEntries(themePlayback->inputKey);
            // Runs over the input's entries, and the other three lists may be shorter, so each is
            // checked before it is read.
            for (std::size_t i = 0; i < entries.size(); ++i) {
                ReportPart sub;
                sub.entry = entries[i];
                if (i < themePlayback->applied.size())
                    sub.parameters = themePlayback->applied[i];
                if (i < part->node->partLayers.size())
                    sub.level = part->node->partLayers[i].own.Query();
                if (i < themePlayback->linkedFades.size())
                    sub.linkedLevel = themePlayback->linkedFades[i].QueryLinked();
                entry.parts.push_back(sub);
            }
            report.entries.push_back(std::move(entry));
        }
    } else if (inputKey != 0 && itemIndex < bank.items.size()) {
        ReportEntry entry;
        entry.itemId = bank.items[itemIndex].itemId;
        entry.status = Playback::QueryResidentInput(inputKey);
        entry.gain = lastParameters.gain;
        entry.pitch = lastParameters.pitch;
        entry.pan = lastParameters.pan;
        entry.panning = lastParameters.panningEnabled;
        // The entries are asked for only when the node has part layers; a plain voice reports no
        // parts.
        const std::vector<Playback::PartStatus> entries =
            partLayers.empty() ? std::vector<Playback::PartStatus>{} : Playback::ResidentInputEntries(inputKey);
        // Runs over the layers here, so a layer without an input entry still reports its
        // parameters and levels.
        for (std::size_t i = 0; i < partLayers.size(); ++i) {
            ReportPart sub;
            if (i < entries.size())
                sub.entry = entries[i];
            sub.parameters = partLayers[i].last;
            sub.level = partLayers[i].own.Query();
            sub.linkedLevel = partLayers[i].linked.QueryLinked();
            entry.parts.push_back(sub);
        }
        report.entries.push_back(std::move(entry));
    }
    if (arbitrated && !admitted && !finished)
        ++report.waiting;
    for (const auto& child : children)
        if (child)
            child->CollectReport(bank, report);
}

// The loop point in 16.16 seconds, and 0 where none can be worked out. An intro of 96000 bytes in
// 16-bit stereo has 4 bytes per frame, thus 24000 frames; at 48000 Hz that is 0.5 s, or 32768.
std::int32_t LoopPointOf(const Vusk::Item& item) {
    if (item.kind != static_cast<std::uint32_t>(ItemKind::Sample) || item.sampleRate == 0)
        return 0;
    double frames = 0.0;
    if (item.coded) {
        frames = item.introFrames;
    } else {
        const std::uint64_t frameBytes = std::uint64_t{item.channels} * item.bitsPerSample / 8;
        // The integer division gives 0 for less than a byte per frame, such as one channel of 4
        // bits, and the next step divides by it.
        if (frameBytes == 0)
            return 0;
        frames = static_cast<double>(item.introBytes / frameBytes);
    }
    const double fixed = frames / item.sampleRate * 65536.0;
    // A time of 32768 s or more would not fit the integer, so it is limited before the cast.
    return static_cast<std::int32_t>(std::min(fixed, 2147483647.0));
}

bool LoopFlagOf(const Vusk::Item& item) {
    if (item.kind == static_cast<std::uint32_t>(ItemKind::Multichannel))
        return Fields::MultichannelLooping(item);
    return Fields::SampleLooping(item);
}

// Fires the markers between the position of the last call and x, given in seconds, and remembers x
// as the next starting point. Two values are special: -1 goes back to the start without firing,
// and -2 runs to the end of time with the end included.
void NotifyMarkers(const Scheduler& scheduler, const Request& request, ItemNode& node, const Vusk::Item& item,
                   double x, bool looping, std::int32_t loopPoint) {
    if (item.strings.empty())
        return;
    if (x == -1.0) {
        node.markerPosition = 0;
        return;
    }
    const std::int64_t last = node.markerPosition;
    bool inclusive = false;
    if (x == -2.0) {
        x = 28672.0;
        inclusive = true;
    }
    const double fixed = x * 65536.0;
    // A position that is not finite or does not fit 16.16 becomes 0, and is then handled below
    // like any other step back.
    node.markerPosition =
        std::isfinite(fixed) && fixed >= -2147483648.0 && fixed <= 2147483647.0 ? static_cast<std::int32_t>(fixed) : 0;
    const std::int64_t to = node.markerPosition;
    std::int64_t from = last;
    // The position went back. Without a loop nothing fires, though the new position is already
    // stored. With one, the rest up to the end fires first and then the part from the loop point:
    // from 9 s to 3 s with a loop point at 2 s, the ranges are 9 s to the end and 2 s to 3 s.
    if (to < last) {
        if (!looping)
            return;
        FireRange(scheduler, request, item, last, EndOfTime, true);
        // At or before the loop point there is no second stretch to fire.
        if (to <= loopPoint)
            return;
        from = loopPoint;
    }
    FireRange(scheduler, request, item, from, to, inclusive);
}

// Fires what is left after the last position, since an ended voice has no further position to pass
// the markers with, and then sets the node back to the start.
void NotifyMarkersToEnd(const Scheduler& scheduler, const Request& request, ItemNode& node,
                        const Vusk::Item& item) {
    if (node.markerPosition > EndOfTime)
        return;
    FireRange(scheduler, request, item, node.markerPosition, EndOfTime, true);
    node.markerPosition = 0;
}

// Moves a node and its subtree on by one frame. The result holds a code, 0 for success, and
// whether the node still lives; the parent drops or replaces a child by these two. The settings
// and context are copies, so changes made for one branch do not reach its siblings.
AdvanceResult Scheduler::AdvanceNode(Request& request, ItemNode& node, VoiceSettings settings, GraphContext context,
                                     bool keepSavedContext, std::vector<std::uint64_t>& path, std::uint64_t& budget) {
    // A stored error, such as the one RefreshNode sets for bad parameters, is reported here on the
    // next advance.
    if (node.errorCode != 0)
        return {static_cast<std::int32_t>(node.errorCode), false};
    if (node.arbitrated && node.finished)
        return {0, false};
    // A theme node is handled wholly by TickTheme; the input and child steps below do not apply to
    // it.
    if (node.themeSequence) {
        const TickResult tick = TickTheme(request, node, settings);
        return {tick.status, tick.alive};
    }
    // Still waiting for an input. It counts as alive so that the parent does not drop it.
    if (node.arbitrated && node.inputKey == 0)
        return {0, true};
    const Assets::Bank& bank = *request.bank;
    const Vusk::Item& item = bank.items[node.itemIndex];
    const bool layered = NodeKind(item, ItemKind::Layered);

    // While paused, nothing starts and no sequence steps on; the tree is only checked for voices
    // that failed and layers that ended.
    if (request.Paused()) {
        if (node.inputKey != 0) {
            const std::int32_t state = Playback::QueryResidentInput(node.inputKey).state;
            if (state == 0 || state == Playback::State::Failed)
                return {StartCode::Refused, false};
        }
        bool anyAlive = false;
        std::int32_t lastCode = 0;
        for (auto& child : node.children) {
            if (!child)
                continue;
            const AdvanceResult result = AdvanceNode(request, *child, settings, context, keepSavedContext, path, budget);
            // A sequence accepts an ended child during a pause, because its next entry starts only
            // once the request runs again.
            if (result.code != 0 || (!result.alive && !node.isSequence)) {
                if (!layered)
                    return result;
                ReleaseChild(child, budget);
                if (result.code != 0)
                    lastCode = result.code;
                continue;
            }
            anyAlive = anyAlive || result.alive;
        }
        if (anyAlive || !layered)
            return {0, true};
        node.finished = true;
        return {lastCode, false};
    }
    if (node.finished)
        return {0, false};

    // Pushed only after the early returns above, so that each push is matched by the guard's pop.
    path.push_back(node.itemIndex);
    const PathGuard pop{path};
    // The settings adjusted for the item, in place; the caller's volume is kept for the layered fallback.
    const float callerVolume = settings.volume;
    settings.volume = ItemVolume(callerVolume, item, Version());
    const VoiceSettings& adjusted = settings;
    if (!keepSavedContext)
        node.evaluation = context.evaluation;

    if (node.inputKey != 0) {
        const Playback::InstanceStatus status = Playback::QueryResidentInput(node.inputKey);
        if (status.state == 0 || status.state == Playback::State::Failed)
            return {StartCode::Refused, false};
        // The ended state is noted in the same frame, before the markers, because it decides
        // whether the remaining markers all fire now.
        node.finished = status.state == Playback::State::Finished;
        if (Version() == 2 && markerCallback) {
            if (node.finished)
                NotifyMarkersToEnd(*this, request, node, item);
            else
                NotifyMarkers(*this, request, node, item, status.position, LoopFlagOf(item), LoopPointOf(item));
        }
        return {0, !node.finished};
    }

    if (layered) {
        bool anyAlive = false;
        std::int32_t remembered = 0;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            if (!node.children[i])
                continue;
            VoiceSettings child = adjusted;
            // A child without an entry, or whose entry does not apply, gets a fresh copy, so
            // nothing from the failed attempt stays in it. Outside version 2 it also gets the
            // caller's volume, without the layered item's own.
            if (i >= item.children.size() || !ApplyChildEntry(child, item.children[i], node.evaluation)) {
                child = adjusted;
                if (Version() != 2)
                    child.volume = callerVolume;
            }
            const AdvanceResult result =
                AdvanceNode(request, *node.children[i], child, context, keepSavedContext, path, budget);
            if (!result.alive || result.code != 0) {
                // The slot is emptied and not erased, because the child index must keep matching
                // the index in the item's child entries.
                ReleaseChild(node.children[i], budget);
                if (result.code != 0)
                    remembered = result.code;
            } else {
                anyAlive = true;
            }
        }
        // The node ends with its last child and passes on the latest error code among the children
        // dropped in this call.
        if (!anyAlive) {
            node.finished = true;
            return {remembered, false};
        }
        return {0, true};
    }

    // A sequence keeps the context for the entries it starts later. With keepSavedContext the
    // saved one replaces the caller's; otherwise a valid caller context is saved, and an invalid
    // one is filled from the saved values.
    if (node.isSequence) {
        if (keepSavedContext) {
            context.switchValues = node.saved.switchValues;
            context.valid = node.saved.valid;
            context.evaluation = node.saved.evaluation;
        } else {
            if (context.valid) {
                node.saved.switchValues = context.switchValues;
                node.saved.valid = true;
            } else {
                context.switchValues = node.saved.switchValues;
                context.valid = node.saved.valid;
                // Cleared in both copies, so that neither this frame nor a later step sees the old
                // value.
                if (Version() == 1 && context.valid) {
                    context.switchValues[7] = 0;
                    node.saved.switchValues[7] = 0;
                }
            }
            node.saved.evaluation = context.evaluation;
        }
    }

    // From here the node holds one child, in slot 0. The reference taken next needs that slot to
    // exist.
    if (node.children.empty())
        node.children.resize(1);
    std::unique_ptr<ItemNode>& slot = node.children[0];

    // The choice is made again on each advance. The running child stays while the same item is
    // picked, and another pick releases it before the new item starts, so its nodes are back in
    // the budget by then. A pick of -1 ends the node.
    if (NodeKind(item, ItemKind::Kind3) && Fields::SwitchReevaluates(item) && !keepSavedContext) {
        const auto [pick, code] = SelectSwitchItem(request, item, context);
        if (code != 0)
            return {code, false};
        if (!(slot && pick >= 0 && slot->itemIndex == static_cast<std::uint64_t>(pick))) {
            context.themeKey = 0;
            ReleaseChild(slot, budget);
            if (pick == -1) {
                node.finished = true;
                return {0, false};
            }
            const std::int32_t started =
                StartItem(request, slot, static_cast<std::uint32_t>(pick), adjusted, context, path, budget);
            if (started == 0 && slot && slot->finished)
                node.finished = true;
            return {started, started == 0 && !node.finished};
        }
    }

    if (slot) {
        const AdvanceResult result = AdvanceNode(request, *slot, adjusted, context, keepSavedContext, path, budget);
        // Only a child that ended without an error falls through, to finish the node or to take
        // the sequence a step further.
        if (result.code != 0 || result.alive)
            return result;
    }

    if (!node.isSequence) {
        node.finished = true;
        return {0, false};
    }

    const std::int32_t count = item.count;
    // Read as signed, so an offset with the top bit set turns negative and is refused by the range
    // check below.
    const auto offset = static_cast<std::int64_t>(static_cast<std::int32_t>(item.tableOffset));
    for (int step = 0; step < MostSequenceSteps; ++step) {
        ReleaseChild(slot, budget);
        const std::uint64_t old = node.sequencePosition;
        std::uint64_t position = old + 1;
        // The count is of repeats, not passes. With start 1, end 3 and count 2, entry 3 leads back
        // to 1 twice and then on to 4, so the loop plays three times. A count of 0 repeats without
        // end.
        if (Fields::SequenceHasLoop(item) && !node.loopExhausted && old == Fields::SequenceLoopEnd(item)) {
            const std::uint32_t loops = Fields::SequenceLoopCount(item);
            if (loops != 0 && node.loopRepetitions >= loops) {
                node.loopExhausted = true;
            } else {
                position = Fields::SequenceLoopStart(item);
                if (loops != 0)
                    ++node.loopRepetitions;
            }
        }
        node.sequencePosition = position;
        // Past the last entry, or where the 4 bytes of the entry would reach beyond the payload,
        // the sequence ends without an error. The check must come before the read.
        if (count < 0 || position >= static_cast<std::uint64_t>(count) || offset < 0 || !bank.residentPayload ||
            static_cast<std::uint64_t>(offset) + 4 * (position + 1) > bank.residentPayload->size()) {
            node.finished = true;
            return {0, false};
        }
        const std::uint32_t next = LoadU32(bank.residentPayload->data() + offset + 4 * position);
        GraphContext stepContext;
        stepContext.switchValues = node.saved.switchValues;
        stepContext.valid = node.saved.valid;
        stepContext.evaluation = Version() == 2 ? node.saved.evaluation : context.evaluation;
        // Outside version 2 the evaluation comes from the caller but is marked as not present.
        if (Version() != 2)
            stepContext.evaluation.present = false;
        stepContext.themeKey = 0;
        const std::int32_t code = StartItem(request, slot, next, adjusted, stepContext, path, budget);
        if (code != 0)
            return {code, false};
        const bool finishedAtOnce = slot && slot->finished;
        // Only version 0 with a kept context goes on at once past an item that finished on
        // starting. In the other cases the next advance finds the ended child and steps on.
        if (!(finishedAtOnce && keepSavedContext && Version() == 0))
            return {0, true};
    }
    // The step limit is reached: the node stays alive and continues from the stored position on
    // the next advance.
    return {0, true};
}

// Sends the subtree's present settings and pause state to the playback service, and returns false
// when a call there fails or the part parameters are bad. Volumes must be worked out just as in
// AdvanceNode, or a voice would change level between starting and refreshing.
bool Scheduler::RefreshNode(Request& request, ItemNode& node, VoiceSettings settings) {
    if (node.finished || node.errorCode != 0)
        return true;
    const Assets::Bank& bank = *request.bank;
    const Vusk::Item& item = bank.items[node.itemIndex];
    // A theme's sequence keeps the caller's settings, as its start and its advance give them: its part
    // inputs add the theme item's volume themselves.
    if (node.themeSequence)
        return UpdateThemePlayback(request, node, settings);
    const float callerVolume = settings.volume;
    settings.volume = ItemVolume(callerVolume, item, Version());
    const VoiceSettings& adjusted = settings;
    bool ok = true;
    if (node.inputKey != 0) {
        // The pause is sent before the parameters and the resume after them, so a resumed voice
        // already has its new values.
        if (request.Paused() && node.playbackState != Playback::State::Paused) {
            if (!Playback::PauseInstance(node.inputKey))
                return false;
            node.playbackState = Playback::State::Paused;
        }
        // The layer fades catch up with the play time before the part parameters are built from
        // the node.
        node.SyncPartLayers();
        const bool multichannel = !node.partLayers.empty();
        Output::SourceParameters parameters;
        float loss = 0.0f;
        bool partsChanged = false;
        const auto differs = [](const Output::SourceParameters& a, const Output::SourceParameters& b) {
            // The pan counts only with panning enabled; otherwise a changed pan value would cause
            // needless updates.
            return a.gain != b.gain || a.pitch != b.pitch || a.panningEnabled != b.panningEnabled ||
                   (a.panningEnabled && a.pan != b.pan) || a.spatialMode != b.spatialMode;
        };
        if (multichannel) {
            BuildPartParameters(bank, &request.parts, node, adjusted, true, nullptr, partScratch_);
            if (!partScratch_.valid || partScratch_.parts.empty()) {
                // Kept on the node, so the next AdvanceNode returns it and the parent can drop the
                // branch.
                node.errorCode = StartCode::BadParameters;
                return false;
            }
            // The first part stands for the whole voice in the node's last parameters, which the
            // report shows.
            parameters = partScratch_.parts.front();
            loss = partScratch_.loudestLoss;
            for (std::size_t i = 0; i < partScratch_.parts.size(); ++i)
                partsChanged = partsChanged || differs(partScratch_.parts[i], node.partLayers[i].last);
        } else {
            const SourcePlacement placed = BuildVoicePlacement(adjusted, NodeKind(item, ItemKind::Kind8));
            parameters = placed.parameters;
            loss = placed.distanceLoss;
        }
        if (request.changed || partsChanged || differs(parameters, node.lastParameters)) {
            const Playback::InstanceParameters header{request.Priority(), loss, node.serial, true};
            const bool posted = multichannel
                                    ? Playback::UpdateResidentInputParameters(node.inputKey, partScratch_.parts, header)
                                    : Playback::UpdateVoiceInputParameters(node.inputKey, parameters, header);
            if (!posted)
                return false;
            // Remembered only after a successful post, so a refused update still differs next time
            // and is sent again.
            node.lastParameters = parameters;
            if (multichannel)
                for (std::size_t i = 0; i < partScratch_.parts.size(); ++i)
                    node.partLayers[i].last = partScratch_.parts[i];
        }
        if (!request.Paused() && node.playbackState != Playback::State::Playing) {
            if (!Playback::ResumeInstance(node.inputKey))
                return false;
            node.playbackState = Playback::State::Playing;
        }
    }
    const bool layered = NodeKind(item, ItemKind::Layered);
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (!node.children[i])
            continue;
        VoiceSettings child = adjusted;
        if (layered && (i >= item.children.size() || !ApplyChildEntry(child, item.children[i], node.evaluation))) {
            child = adjusted;
            if (Version() != 2)
                child.volume = callerVolume;
        }
        // The call stands before the flag, so the remaining children are refreshed even after one
        // has failed.
        ok = RefreshNode(request, *node.children[i], child) && ok;
    }
    return ok;
}

} // namespace Engine::Audio::Requests
