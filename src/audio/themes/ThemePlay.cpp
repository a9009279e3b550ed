// Theme playback: a theme item starts a sequence that plays part by part in one sequence instance of the
// playback service; the next part is queued once the service reports that the previous one started, and a
// theme of the same music identity takes over the running playback, after the current theme's terminal
// part or at the matching position of a synchronized change.
#include "audio/playback/Aliases.h"
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "audio/themes/ThemePlayback.h"

#include <algorithm>

namespace Engine::Audio::Themes {

// Drives a theme from its start to its end. Scheduler::StartTheme either submits a first part in a
// new playback or leaves its sequence as pending on the playback already registered under the same
// theme key. TickTheme then takes the service's events, which set needsNext and retire finished
// parts, and calls PrepareNextThemePart to choose, build and append the following part, while
// UpdateThemePlayback sends parameters and pauses or resumes the input. Requests can share one
// playback, so each node watches its own ThemeSequence, whose finished flag tells it that its
// theme is over.
ThemePlayback::~ThemePlayback() {
    if (inputKey != 0)
        Playback::ReleaseResidentInput(inputKey);
}

// Zeroing the key keeps the destructor from releasing the input a second time and makes StartTheme
// refuse a handover to this playback. The sequences are shared with the nodes of their requests,
// which see the finished flag at their next tick.
void ThemePlayback::Release() {
    if (inputKey != 0)
        Playback::ReleaseResidentInput(inputKey);
    inputKey = 0;
    if (current)
        current->finished = true;
    if (pending)
        pending->finished = true;
    // Queued parts can belong to a sequence older than the current one, when its last part is
    // still playing after a handover, so their sequences are finished too.
    for (auto& [serial, part] : submitted)
        if (part.sequence)
            part.sequence->finished = true;
    submitted.clear();
    prepared.reset();
    pending.reset();
}

void ThemePlayback::FinishSequence(const std::shared_ptr<ThemeSequence>& sequence) {
    if (!sequence)
        return;
    // The map is ordered by serial, so the reverse walk meets the newest part first. With parts 4
    // and 5 of one theme and 6 of the next, finishing the first theme marks part 5, and TickTheme
    // ends the sequence when that part is reported finished.
    for (auto part = submitted.rbegin(); part != submitted.rend(); ++part)
        if (part->second.sequence == sequence) {
            part->second.last = true;
            return;
        }
    sequence->finished = true;
}

} // namespace Engine::Audio::Themes

namespace Engine::Audio::Requests {
namespace {

using Themes::ThemePart;
using Themes::ThemePlayback;
using Themes::ThemeSequence;

bool SynchronizedTheme(const Vusk::Item* theme) {
    return theme && Fields::ThemeTransitionMode(*theme) == 3;
}

// The parameters of input i of a part: its part layer's, else the node's own.
const Output::SourceParameters& PartInputParameters(const ItemNode& node, std::size_t i) {
    return i < node.partLayers.size() ? node.partLayers[i].last : node.lastParameters;
}

float SequenceLoss(const ThemeSequence& sequence) {
    const VoiceSettings& s = sequence.settings;
    return BuildSourceParameters(s, s.distances, s.listener.position, s.listener.velocity).distanceLoss;
}

// The settings are assigned first because the loop then overwrites their part occlusion with the
// request's fades. Fade i + 1 of the request goes to slot i here, so fade 0 is not copied.
void CopyIntoSequence(ThemeSequence& sequence, const Request& request, const VoiceSettings& settings) {
    sequence.settings = settings;
    for (std::size_t i = 0; i < 8; ++i) {
        sequence.occlusion[i] = request.occlusionFades[i + 1];
        sequence.settings.partOcclusion[i] = sequence.occlusion[i].gains;
    }
}

} // namespace

// Returns 0 for an event without the music flag, the key of a running request with the same
// identity if that can be joined, and otherwise a key above those of the other running requests.
std::uint64_t Scheduler::ThemeKeyFor(const Request& request) const {
    const Vusk::Event* event = request.Event();
    if (!event || !Fields::MusicFlag(*event))
        return 0;
    std::uint64_t largest = 0;
    for (const auto& [handle, other] : requests) {
        if (&other == &request || !other.running || !other.Event())
            continue;
        // Taken before the filters below, so that keys which cannot be joined still count. With
        // running keys 3 for another identity and 5 for a stopping request, the new key is 6.
        largest = std::max(largest, other.themeKey);
        if (other.stopRequested || !(other.identity == request.identity) || !Fields::MusicFlag(*other.Event()) ||
            (Version() == 2 && other.fadingOut))
            continue;
        const std::uint64_t key = other.themeKey;
        // One stopping request is enough to rule out the key for everyone, even if the matching
        // request that carries it is not stopping itself.
        const bool stopping = std::any_of(requests.begin(), requests.end(), [key](const auto& entry) {
            return entry.second.stopRequested && entry.second.themeKey == key;
        });
        if (!stopping)
            return other.themeKey;
    }
    return largest + 1;
}

std::int32_t Scheduler::StartTheme(Request& request, ItemNode& node, const VoiceSettings& settings,
                                   std::uint64_t themeKey) {
    std::string error;
    std::optional<Themes::Definition> parsed = Themes::ParseDefinition(request.bank, node.itemIndex, error);
    if (!parsed)
        return StartCode::Invalid;
    auto definition = std::make_shared<const Themes::Definition>(std::move(*parsed));
    auto sequence = std::make_shared<ThemeSequence>();
    sequence->definition = definition;
    CopyIntoSequence(*sequence, request, settings);
    sequence->priority = request.Priority();
    if (Version() != 0)
        sequence->startPosition = request.themeStartPosition;
    node.themeSequence = sequence;
    node.serial = NextSerial();
    ClassifyVoice(request, node, settings);
    // The map holds weak pointers and does not keep a playback alive; entries whose playback is
    // gone are dropped here.
    std::erase_if(themeKeys, [](const auto& entry) { return entry.second.expired(); });

    if (themeKey != 0) {
        const auto found = themeKeys.find(themeKey);
        if (std::shared_ptr<ThemePlayback> playback = found == themeKeys.end() ? nullptr : found->second.lock()) {
            if (node.arbitrated || !playback->acceptsHandover || playback->inputKey == 0)
                return StartCode::Refused;
            // Only one sequence can wait. If B is pending behind A when C arrives, B ends without
            // having played a part, and its request learns of that through the finished flag.
            if (playback->pending)
                playback->pending->finished = true;
            playback->pending = sequence;
            // The prepared part was chosen before this sequence arrived and may be the old theme's
            // next part or one of the replaced sequence, so the choice is made again.
            playback->prepared.reset();
            playback->restartNeeded = false;
            // Once the end was submitted, a start event alone no longer asks for a part unless a
            // sequence is pending, and that event may have passed already. Asking here keeps the
            // new theme from waiting forever.
            playback->needsNext = playback->needsNext || playback->endSubmitted;
            if (request.Paused())
                playback->held = true;
            node.themePlayback = playback;
            // The node gives up the serial it just received and uses that of the shared playback,
            // which is also the one sent in the instance parameters.
            node.serial = playback->themeSerial;
            if (SynchronizedTheme(playback->CurrentThemeItem()))
                BeginThemeLayerTransition(*playback);
            return StartCode::Ok;
        }
    }

    const Themes::Step step = definition->StepAt(sequence->startPosition.value_or(0));
    sequence->startTime = definition->StartTimeOf(step.position);
    ThemePart part{sequence, step, nullptr, {}, sequence->startTime, !definition->NextStep(step)};
    if (const std::int32_t status = BuildThemePartInputs(part, definition->inputFormats); status != 0)
        return status;
    auto playback = std::make_shared<ThemePlayback>();
    playback->themeSerial = node.serial;
    playback->acceptsHandover = !node.arbitrated;
    playback->held = request.Paused();
    if (const std::int32_t status = SubmitThemePart(*playback, std::move(part)); status != 0)
        return status;
    // The playback is registered only after its first part was accepted, so a failed start leaves
    // nothing behind that a later theme could join.
    node.themePlayback = playback;
    if (themeKey != 0)
        themeKeys[themeKey] = playback;
    return StartCode::Ok;
}

// Opens a new input with this part as its first, both for a fresh theme and for a restart after
// the old input ran out. The playback's state changes only once the service has returned a key; on
// refusal it stays as it was.
std::int32_t Scheduler::SubmitThemePart(ThemePlayback& playback, ThemePart part) {
    std::vector<Playback::PartRequest> setups;
    std::vector<Output::SourceParameters> parameters;
    for (std::size_t i = 0; i < part.inputs.size(); ++i) {
        parameters.push_back(PartInputParameters(*part.node, i));
        setups.push_back({part.inputs[i], parameters.back()});
    }
    const Playback::InstanceParameters header{part.sequence->priority, SequenceLoss(*part.sequence),
                                              playback.themeSerial, true};
    // A theme's final part does not close the input while another sequence is pending, because
    // that sequence's parts are to follow in the same input.
    const bool last = part.last && !(playback.pending && playback.pending != part.sequence);
    // The serial given here must equal partSerial after the increment below, since events name
    // parts by it and TickTheme looks them up in the submitted map.
    const std::uint64_t key = Playback::CreateResidentInput(playback.partSerial + 1, std::move(setups), header, last);
    if (key == 0)
        return StartCode::Refused;
    if (playback.inputKey != 0)
        Playback::ReleaseResidentInput(playback.inputKey);
    playback.inputKey = key;
    playback.inputFormats = part.sequence->definition->inputFormats;
    playback.linkedFades.resize(part.inputs.size());
    playback.lastPlayTimes.resize(part.inputs.size());
    playback.applied = std::move(parameters);
    // Part serials start at 1, so 0 matches none and forces the next UpdateThemePlayback to send
    // the parameters.
    playback.appliedSerial = 0;
    playback.current = part.sequence;
    part.sequence->currentPosition = part.step.position;
    part.sequence->startTime = part.startTime;
    playback.currentStep = part.step;
    playback.currentStartTime = part.startTime;
    if (playback.pending == part.sequence)
        playback.pending.reset();
    ++playback.partSerial;
    playback.submitted.emplace(playback.partSerial, std::move(part));
    playback.endSubmitted = last;
    playback.restartNeeded = false;
    playback.needsNext = false;
    playback.fadeOutDue = false;
    // Neither playing nor paused, so UpdateThemePlayback will issue the first resume, or the pause
    // if the playback is held.
    playback.state = 1;
    return StartCode::Ok;
}

// Works in three stages: choose a step, build its inputs, and append them. A failure at the later
// stages leaves needsNext set, so the following tick tries again, and a part that is already built
// is kept in prepared rather than chosen anew. A return of 0 can therefore also mean that nothing
// was queued yet.
std::int32_t Scheduler::PrepareNextThemePart(ThemePlayback& playback) {
    if (!playback.needsNext || playback.held || !playback.current)
        return 0;
    // A prepared part without a node is one whose build failed; its step, sequence and start time
    // are used again.
    if (!playback.prepared || !playback.prepared->node) {
        std::optional<Themes::Step> next;
        std::shared_ptr<ThemeSequence> sequence = playback.current;
        if (playback.prepared) {
            next = playback.prepared->step;
            sequence = playback.prepared->sequence;
        } else if (playback.pending) {
            const bool synchronized = SynchronizedTheme(playback.CurrentThemeItem());
            const std::optional<Themes::Step> terminal = playback.current->definition->TerminalStep();
            // A pending theme first lets the current one play its terminal part, as long as the
            // input is still open, the change is not synchronized and the newest queued part is
            // not that terminal part already. The next call then finds currentStep terminal and
            // turns to the pending sequence.
            if (!playback.endSubmitted && !synchronized && !playback.currentStep.terminal && terminal) {
                next = terminal;
            } else {
                sequence = playback.pending;
                // An explicit start position wins. A synchronized change goes on one position
                // after the newest queued part, so position 4 is followed by 5 in the new theme;
                // other changes, and those after the end was submitted, begin at 0.
                const std::uint64_t position =
                    sequence->startPosition ? *sequence->startPosition
                    : !playback.endSubmitted && synchronized ? playback.currentStep.position + 1
                                                             : 0;
                next = sequence->definition->StepAt(position);
            }
        } else {
            next = playback.current->definition->NextStep(playback.currentStep);
        }
        if (!next) {
            // The end is signalled only once. If the service does not accept it, needsNext stays
            // set and the call is repeated at a later tick.
            if (playback.endSubmitted || Playback::EndResidentInput(playback.inputKey)) {
                playback.FinishSequence(playback.current);
                playback.needsNext = false;
                playback.endSubmitted = true;
            }
            return 0;
        }
        // Each position takes the larger channel count and rate of what the input already uses and
        // what the theme wants: 1 channel at 48000 Hz and 2 channels at 44100 Hz give 2 channels
        // at 48000 Hz. Positions are never removed, and a theme with fewer inputs gets padded.
        std::vector<Themes::InputFormat> formats = playback.inputFormats;
        const std::vector<Themes::InputFormat>& theme = sequence->definition->inputFormats;
        for (std::size_t i = 0; i < theme.size(); ++i) {
            if (i < formats.size()) {
                formats[i].channels = std::max(formats[i].channels, theme[i].channels);
                formats[i].sampleRate = std::max(formats[i].sampleRate, theme[i].sampleRate);
            } else {
                formats.push_back(theme[i]);
            }
        }
        std::optional<double> start;
        if (playback.prepared) {
            start = playback.prepared->startTime;
        } else if (next->terminal) {
            // A terminal part's start depends on where the theme was left, so it is counted from
            // the current part: start 12 s plus duration 4 s gives 16 s. If either is unknown, the
            // start stays unknown.
            const std::optional<double> duration =
                playback.current->definition->bank->ItemDuration(playback.currentStep.part);
            if (playback.currentStartTime && duration)
                start = *playback.currentStartTime + *duration;
        } else {
            start = sequence->definition->StartTimeOf(next->position);
        }
        playback.prepared = ThemePart{sequence, *next, nullptr, {}, start, !sequence->definition->NextStep(*next)};
        if (const std::int32_t status = BuildThemePartInputs(*playback.prepared, formats); status != 0) {
            playback.prepared->node.reset();
            return status;
        }
    }

    ThemePart& part = *playback.prepared;
    // The old input finished before this part could be appended, so a new one is needed.
    // SubmitThemePart releases the old input, so this waits until the finish events of all
    // submitted parts have been handled and the input itself reports finished.
    if (playback.restartNeeded) {
        if (!playback.endSubmitted) {
            if (!Playback::EndResidentInput(playback.inputKey))
                return 0;
            playback.endSubmitted = true;
            playback.FinishSequence(playback.current);
        }
        if (!playback.submitted.empty() ||
            Playback::QueryResidentInput(playback.inputKey).state != Playback::State::Finished)
            return 0;
        // The part is moved out and prepared is emptied before the call, so that no moved-from
        // part without a sequence remains there.
        ThemePart taken = std::move(part);
        playback.prepared.reset();
        return SubmitThemePart(playback, std::move(taken));
    }

    const bool last = part.last && !(playback.pending && playback.pending != part.sequence);
    const std::size_t existing = playback.inputFormats.size();
    std::vector<Output::SourceParameters> added;
    // Only positions new to the input need starting parameters here; the existing ones keep theirs
    // until UpdateThemePlayback sends the next set.
    for (std::size_t i = existing; i < part.inputs.size(); ++i)
        added.push_back(PartInputParameters(*part.node, i));
    // A refused append keeps the prepared part. If the input has finished meanwhile, the next call
    // takes the restart path; otherwise it simply appends again.
    if (!Playback::AppendResidentInputPart(playback.inputKey, playback.partSerial + 1, part.inputs, last, added)) {
        if (Playback::QueryResidentInput(playback.inputKey).state == Playback::State::Finished)
            playback.restartNeeded = true;
        return 0;
    }
    // The formats are read back from the overrides the part was built with, so the next merge
    // starts from what the input really received.
    for (std::size_t i = 0; i < part.inputs.size(); ++i) {
        const Themes::InputFormat format{part.inputs[i].channelsOverride, part.inputs[i].rateOverride};
        if (i < existing) {
            playback.inputFormats[i] = format;
        } else {
            playback.inputFormats.push_back(format);
            playback.applied.push_back(added[i - existing]);
        }
    }
    playback.linkedFades.resize(std::max(playback.linkedFades.size(), playback.inputFormats.size()));
    playback.lastPlayTimes.resize(std::max(playback.lastPlayTimes.size(), playback.inputFormats.size()));
    playback.appliedSerial = 0;
    if (part.sequence != playback.current) {
        // Must run while current still names the old sequence: its newest queued part becomes its
        // last, and the old theme ends when that part does.
        playback.FinishSequence(playback.current);
        playback.current = part.sequence;
        playback.current->currentPosition = part.step.position;
        playback.pending.reset();
    }
    // These describe the newest queued part, which is usually ahead of the one being heard. The
    // sequence's own position advances separately, as TickTheme handles finished parts.
    playback.currentStep = part.step;
    playback.currentStartTime = part.startTime;
    playback.endSubmitted = last;
    playback.fadeOutDue = false;
    ++playback.partSerial;
    playback.submitted.emplace(playback.partSerial, std::move(part));
    // The local part is a reference into prepared, so this reset has to come after its last use.
    playback.prepared.reset();
    playback.needsNext = false;
    return 0;
}

// Checks the node's own sequence before the playback, because the shared playback may well go on
// with another request's theme after this one has ended.
TickResult Scheduler::TickTheme(Request& request, ItemNode& node, const VoiceSettings& settings) {
    ThemeSequence& sequence = *node.themeSequence;
    CopyIntoSequence(sequence, request, settings);
    if (sequence.finished) {
        node.finished = true;
        return {0, false};
    }
    if (!node.themePlayback)
        return {StartCode::Refused, false};
    ThemePlayback& playback = *node.themePlayback;
    const Playback::InstanceStatus status = Playback::QueryResidentInput(playback.inputKey);
    if (status.state == 0 || status.state == Playback::State::Failed)
        return {StartCode::Refused, false};
    playback.SyncLayers();
    const bool markers = Version() == 2 && static_cast<bool>(markerCallback);
    // Taking the events hands them to whichever node ticks first, and they may concern a part of
    // another node's sequence. Everything below therefore works on the sequence stored in the
    // part.
    for (const Playback::SequenceEvent& event : Playback::TakeResidentInputEvents(playback.inputKey)) {
        const auto found = playback.submitted.find(event.segment);
        if (found == playback.submitted.end())
            return {StartCode::Invalid, false};
        ThemePart& part = found->second;
        const Themes::Definition& definition = *part.sequence->definition;
        const std::optional<Themes::Step> next = definition.NextStep(part.step);
        // Kind 0 reports that a part started, which is the moment to queue the next, unless the
        // end was submitted and no sequence waits. Other kinds are handled as the end of the part.
        if (event.kind == 0) {
            if (!(playback.endSubmitted && !playback.pending))
                playback.needsNext = true;
            continue;
        }
        if (markers && part.node && part.step.part < definition.bank->items.size())
            NotifyMarkersToEnd(*this, request, *part.node, definition.bank->items[part.step.part]);
        ThemeSequence& owner = *part.sequence;
        // With this part over, its sequence stands at the following step, or stays at this one
        // when there is none.
        owner.currentPosition = next ? next->position : part.step.position;
        if (next && next->terminal) {
            const std::optional<double> duration = definition.bank->ItemDuration(part.step.part);
            owner.startTime = owner.startTime && duration ? std::optional<double>(*owner.startTime + *duration)
                                                          : std::nullopt;
        } else if (next) {
            owner.startTime = definition.StartTimeOf(next->position);
        }
        if (part.last) {
            owner.finished = true;
            // Looked up before the erase, which would invalidate the iterator. Layers are restored
            // at once only if a part of another sequence is queued behind; otherwise
            // restorePending leaves it for later.
            const auto following = std::next(found);
            if (following == playback.submitted.end() || following->second.sequence == part.sequence)
                playback.restorePending = true;
            else
                RestoreThemeLayers(playback);
        }
        playback.submitted.erase(found);
    }
    if (markers && !request.Paused())
        if (ThemePart* playing = playback.SubmittedPart(status.segment); playing && playing->node) {
            const Assets::Bank& bank = *playing->sequence->definition->bank;
            if (playing->step.part < bank.items.size()) {
                const Vusk::Item& item = bank.items[playing->step.part];
                NotifyMarkers(*this, request, *playing->node, item, status.position, LoopFlagOf(item),
                              LoopPointOf(item));
            }
        }
    // Runs after the events, so a part that started in this batch gets its successor queued in the
    // same tick. It can also finish the sequence, which is why the flag is read again below.
    const std::int32_t code = PrepareNextThemePart(playback);
    TickThemeLayers(playback);
    node.finished = sequence.finished;
    return {code, !node.finished};
}

bool Scheduler::UpdateThemePlayback(Request& request, ItemNode& node, const VoiceSettings& settings) {
    CopyIntoSequence(*node.themeSequence, request, settings);
    if (!node.themePlayback || node.themePlayback->inputKey == 0)
        return true;
    ThemePlayback& playback = *node.themePlayback;
    // Pausing comes before the parameter update and resuming after it, so a new or resumed input
    // starts with the current parameters.
    if (playback.held && playback.state != Playback::State::Paused) {
        if (!Playback::PauseInstance(playback.inputKey))
            return false;
        playback.state = Playback::State::Paused;
    }
    const Playback::InstanceStatus status = Playback::QueryResidentInput(playback.inputKey);
    playback.SyncLayers();
    std::uint64_t serial = status.segment;
    ThemePart* part = playback.SubmittedPart(serial);
    // The reported serial may match no submitted part. The oldest one is then used, so with parts
    // 7 and 8 queued the parameters are built for 7.
    if (!part && !playback.submitted.empty()) {
        serial = playback.submitted.begin()->first;
        part = &playback.submitted.begin()->second;
    }
    if (part && part->node && part->sequence) {
        ItemNode& partNode = *part->node;
        const Assets::Bank& bank = *part->sequence->definition->bank;
        const Vusk::Item& item = bank.items[part->step.part];
        // Starting from what was last sent keeps the values of positions that this part does not
        // compute, since the service is given the whole list.
        playback.scratch.assign(playback.applied.begin(), playback.applied.end());
        std::size_t count = 0;
        if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel)) {
            // The settings come from the part's own sequence and not from the argument, because
            // the part being heard may belong to another request's theme.
            BuildPartParameters(bank, nullptr, partNode, part->sequence->settings, false, &playback.linkedFades,
                                partScratch_);
            if (!partScratch_.valid) {
                partNode.errorCode = StartCode::BadParameters;
                return false;
            }
            count = std::min(partScratch_.parts.size(), playback.scratch.size());
            std::copy_n(partScratch_.parts.begin(), count, playback.scratch.begin());
        } else if (!playback.scratch.empty()) {
            playback.scratch[0] = BuildVoiceParameters(part->sequence->settings, false);
            if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Kind8))
                playback.scratch[0].pitch = 1.0f;
            count = 1;
        }
        // A different part or a changed request forces an update. Otherwise the new values are
        // compared with those stored in the part's node, and the pan matters only while panning is
        // on.
        bool changed = serial != playback.appliedSerial || request.changed;
        for (std::size_t i = 0; i < count && !changed; ++i) {
            const Output::SourceParameters& a = playback.scratch[i];
            const Output::SourceParameters& b = PartInputParameters(partNode, i);
            changed = a.spatialMode != b.spatialMode || a.gain != b.gain || a.pitch != b.pitch ||
                      a.panningEnabled != b.panningEnabled || (a.panningEnabled && a.pan != b.pan);
        }
        if (changed) {
            const Playback::InstanceParameters header{part->sequence->priority, SequenceLoss(*part->sequence),
                                                      playback.themeSerial, true};
            if (!Playback::UpdateResidentInputParameters(playback.inputKey, playback.scratch, header))
                return false;
            // Recorded only after the service accepted the update, so a failed one still counts as
            // changed next time.
            playback.appliedSerial = serial;
            playback.applied.assign(playback.scratch.begin(), playback.scratch.end());
            if (!playback.scratch.empty())
                partNode.lastParameters = playback.scratch[0];
            for (std::size_t i = 0; i < partNode.partLayers.size() && i < playback.scratch.size(); ++i)
                partNode.partLayers[i].last = playback.scratch[i];
        }
    }
    if (!playback.held && playback.state != Playback::State::Playing) {
        if (!Playback::ResumeInstance(playback.inputKey))
            return false;
        playback.state = Playback::State::Playing;
    }
    return true;
}

// Only sets the flag, here and in all child nodes; UpdateThemePlayback does the actual pause or
// resume, and PrepareNextThemePart queues nothing while it is set. A shared playback is held for
// every request that uses it.
void Scheduler::SetThemeHeld(ItemNode& node, bool held) {
    if (node.themePlayback)
        node.themePlayback->held = held;
    for (auto& child : node.children)
        if (child)
            SetThemeHeld(*child, held);
}

} // namespace Engine::Audio::Requests
