// Voice arbitration: the item nodes that compete for the output's voices are ranked by event priority,
// loudness at the listener and age, and served from the top within the voice budget and the per-item
// instance limits; a looping positional loser runs on silently, any other loser gives its input up.
#include "audio/playback/Aliases.h"
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "audio/themes/ThemePlayback.h"

#include <algorithm>

namespace Engine::Audio::Requests {
namespace {

using Vusk::ItemKind;

bool ArbitrationKind(const Vusk::Item& item, ItemKind kind) {
    return item.kind == static_cast<std::uint32_t>(kind);
}

// A theme node takes its input from its playback object even when that key is 0; the node's own
// inputKey counts only when there is no theme playback.
std::uint64_t VoiceInputOf(const ItemNode& node) {
    return node.themePlayback ? node.themePlayback->inputKey : node.inputKey;
}

} // namespace

// Decides once per node whether it competes for voices, and at what cost. An early return leaves
// arbitrated unset, so CollectVoiceCandidates passes over the node itself but still visits its
// children, and a later call may classify it.
void Scheduler::ClassifyVoice(const Request& request, ItemNode& node, const VoiceSettings& settings) {
    if (node.arbitrated)
        return;
    const Vusk::Item& item = request.bank->items[node.itemIndex];
    const auto admit = [&](bool positional) {
        node.arbitrationSerial = node.serial;
        node.arbitrated = true;
        node.positional = positional ? 1 : 0;
    };
    // Uncompressed samples compete whatever the version or the positional setting, so this test
    // must come before the check below. They are marked non-positional, which makes a losing one
    // give up its input instead of running on silently.
    if (ArbitrationKind(item, ItemKind::Sample) && !Fields::SampleCompressed(item)) {
        admit(false);
        return;
    }
    if (Version() == 0 || !settings.positional)
        return;
    switch (static_cast<ItemKind>(item.kind)) {
    case ItemKind::Sample:
        if (!Fields::SamplePositional(item) || item.channels != 1)
            return;
        break;
    case ItemKind::Kind5: {
        const std::uint64_t cost = node.themeSequence && node.themeSequence->definition
                                       ? node.themeSequence->definition->PositionalVoiceCount()
                                       : 0;
        if (cost == 0)
            return;
        node.voiceCost = cost;
        break;
    }
    case ItemKind::Multichannel: {
        if (!Fields::MultichannelPositional(item))
            return;
        const std::vector<Vusk::ChannelPart>& parts = Fields::ChannelParts(item);
        const bool anyPositional = std::any_of(parts.begin(), parts.end(), Fields::PartPositional);
        // In version 2 a mix with positional parts pays only for the positional mono ones and
        // remembers their indices: three positional parts with 1, 2 and 1 channels cost 2 and
        // store 0 and 2. Without such a mix each part must be mono, and voiceCost keeps the value
        // it had.
        if (Version() == 2 && anyPositional) {
            std::vector<std::uint64_t> positional;
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (Fields::PartPositional(parts[i]) && parts[i].channels == 1)
                    positional.push_back(i);
            if (positional.empty())
                return;
            node.voiceCost = positional.size();
            node.positionalParts = std::move(positional);
        } else if (!std::all_of(parts.begin(), parts.end(),
                                [](const Vusk::ChannelPart& part) { return part.channels == 1; })) {
            return;
        }
        break;
    }
    default:
        return;
    }
    admit(true);
}

// For Kind5 a loopCount of 0 means endless; a node without a sequence or definition counts as not
// looping, so losing arbitration finishes it.
bool Scheduler::ItemLoops(const Assets::Bank& bank, const ItemNode& node) const {
    const Vusk::Item& item = bank.items[node.itemIndex];
    if (ArbitrationKind(item, ItemKind::Kind5))
        return node.themeSequence && node.themeSequence->definition &&
               node.themeSequence->definition->loopCount == 0;
    if (ArbitrationKind(item, ItemKind::Multichannel))
        return Fields::MultichannelLooping(item);
    return Fields::SampleLooping(item);
}

// Walks the node tree depth first, passing volume settings down. A finished or failed node hides
// its whole subtree, so nothing below it is ranked or started in this pass.
void Scheduler::CollectVoiceCandidates(Request& request, ItemNode& node, const VoiceSettings& incoming) {
    if (node.finished || node.errorCode != 0)
        return;
    const Assets::Bank& bank = *request.bank;
    const Vusk::Item& item = bank.items[node.itemIndex];
    const VoiceSettings settings = ApplyItemVolume(incoming, item, Version());
    if (node.arbitrated) {
        float level =
            BuildSourceParameters(settings, settings.distances, settings.listener.position, settings.listener.velocity)
                .distanceLoss;
        // A node with separately placed parts is ranked by its loudest part rather than by the
        // distance loss of the node as a whole. Invalid part parameters fail the node and also
        // keep its children out of the pass.
        if (!node.positionalParts.empty()) {
            BuildPartParameters(bank, &request.parts, node, settings, true, nullptr, partScratch_);
            if (!partScratch_.valid) {
                node.errorCode = StartCode::BadParameters;
                return;
            }
            level = partScratch_.loudestLoss;
        } else if (node.themePlayback && node.themePlayback->inputKey != 0) {
            // A theme is measured by the part submitted for the segment its input now reports,
            // using that part's own sequence settings. If no such part with positional parts is
            // found, the level computed above stands.
            const Playback::InstanceStatus status = Playback::QueryResidentInput(node.themePlayback->inputKey);
            const Themes::ThemePart* part = node.themePlayback->SubmittedPart(status.segment);
            if (part && part->node && !part->node->positionalParts.empty() && part->sequence) {
                BuildPartParameters(*part->sequence->definition->bank, nullptr, *part->node,
                                    part->sequence->settings, true, nullptr, partScratch_);
                if (!partScratch_.valid) {
                    node.errorCode = StartCode::BadParameters;
                    return;
                }
                level = partScratch_.loudestLoss;
            }
        }
        candidates_.push_back({&request, &node, settings, level, false, request.Priority()});
    }
    const bool layered = ArbitrationKind(item, ItemKind::Layered);
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        if (!node.children[i])
            continue;
        if (layered && i < item.children.size()) {
            VoiceSettings child = settings;
            // When the child entry can't be applied, the child's settings are set afresh: version
            // 2 keeps this item's volume, other versions go back to the settings from before
            // ApplyItemVolume.
            if (!ApplyChildEntry(child, item.children[i], node.evaluation))
                child = Version() == 2 ? settings : incoming;
            CollectVoiceCandidates(request, *node.children[i], child);
        } else {
            CollectVoiceCandidates(request, *node.children[i], settings);
        }
    }
}

// Works in three passes: collect the candidates, choose winners in rank order, then start, mute or
// release. Choosing touches no playback, so each verdict rests on the same state; the last pass
// runs in collection order, not rank order.
void Scheduler::ArbitrateVoices() {
    candidates_.clear();
    for (auto& [handle, request] : requests)
        if (request.running && !request.stopRequested && !request.ended && request.root && request.bank)
            CollectVoiceCandidates(request, *request.root, BuildVoiceSettings(request));
    // The candidates carry their settings: sort pointers to them rather than move them.
    ranking_.clear();
    for (VoiceCandidate& candidate : candidates_)
        ranking_.push_back(&candidate);
    // Higher priority wins first, then higher level, then the larger serial. Priorities 5, 5, 3
    // with levels -10, -6, 0 rank the second candidate first, then the first, then the third.
    std::sort(ranking_.begin(), ranking_.end(), [](const VoiceCandidate* a, const VoiceCandidate* b) {
        if (a->priority != b->priority)
            return a->priority > b->priority;
        if (a->level != b->level)
            return a->level > b->level;
        return a->node->arbitrationSerial > b->node->arbitrationSerial;
    });

    itemCounts_.clear();
    std::uint64_t used = 0;
    for (VoiceCandidate* ranked : ranking_) {
        VoiceCandidate& candidate = *ranked;
        const Assets::Bank& bank = *candidate.request->bank;
        const ItemNode& node = *candidate.node;
        const Vusk::Item& item = bank.items[node.itemIndex];
        // The instance limit applies only to samples that are neither compressed nor streamed; for
        // others -1 means unlimited. A limit of 0 admits none.
        const std::int32_t limit = ArbitrationKind(item, ItemKind::Sample) && !Fields::SampleCompressed(item) &&
                                           !Fields::SampleStreamed(item)
                                       ? Fields::SampleInstanceLimit(item)
                                       : -1;
        // Bank and item index together form the key, so instances of one item are counted across
        // all requests.
        const std::pair<const Assets::Bank*, std::uint64_t> key{&bank, node.itemIndex};
        auto count = std::find_if(itemCounts_.begin(), itemCounts_.end(),
                                  [&](const auto& entry) { return entry.first == key; });
        const std::uint64_t current = count == itemCounts_.end() ? 0 : count->second;
        const Vusk::Event* event = candidate.request->Event();
        const bool floor = bank.formatIndex == 0 || (event && Fields::LevelFloorFlag(*event));
        // The subtraction can't wrap, because used grows only by costs that fitted. With 2 voices
        // left a cost of 4 loses, yet a lower-ranked cost of 1 can still win. Where the floor
        // applies, a level of exactly -48 loses. A paused request may keep a voice it was already
        // admitted with, but can't gain a new one.
        candidate.selected = voiceBudget - used >= node.voiceCost &&
                             (limit == -1 || (limit >= 0 && current < static_cast<std::uint64_t>(limit))) &&
                             (!floor || candidate.level > -48.0f) &&
                             ((VoiceInputOf(node) != 0 && node.admitted) || !candidate.request->Paused());
        if (!candidate.selected)
            continue;
        if (count == itemCounts_.end())
            itemCounts_.push_back({key, 1});
        else
            ++count->second;
        used += node.voiceCost;
    }

    for (VoiceCandidate& candidate : candidates_) {
        ItemNode& node = *candidate.node;
        const Assets::Bank& bank = *candidate.request->bank;
        const std::uint64_t input = VoiceInputOf(node);
        if (!candidate.selected) {
            const bool loops = ItemLoops(bank, node);
            // The input is kept and only made inaudible, so a later win needs no restart. A node
            // that was not admitted last time is already silent or has no input.
            if (loops && node.positional) {
                if (node.admitted && input != 0)
                    Playback::SetResidentInputAudible(input, false);
            } else {
                if (node.themePlayback)
                    node.themePlayback->Release();
                else if (node.inputKey != 0)
                    Playback::ReleaseResidentInput(node.inputKey);
                // Clearing the key lets a looping node that wins later reach the start code below.
                // A node that doesn't loop is finished instead and drops out of later collections.
                node.inputKey = 0;
                node.playbackState = 1;
                if (!loops)
                    node.finished = true;
            }
            node.admitted = false;
            continue;
        }
        if (input != 0) {
            // Only a positional node that lost earlier can hold an input that was made inaudible,
            // so only that case has to be switched back on.
            if (node.positional && !node.admitted)
                Playback::SetResidentInputAudible(input, true);
            node.admitted = true;
            continue;
        }
        if (node.themeSequence)
            continue; // a theme that lost its playback has finished its sequence
        const Vusk::Item& item = bank.items[node.itemIndex];
        const std::int32_t code = ArbitrationKind(item, ItemKind::Multichannel)
                                      ? StartMultichannelItem(*candidate.request, node, candidate.settings)
                                      : StartSampleItem(*candidate.request, node, candidate.settings);
        // Admission follows the input actually obtained. A refused start leaves no error, so the
        // node competes again next time; other failure codes set errorCode, which excludes it from
        // then on.
        node.admitted = node.inputKey != 0;
        if (code != StartCode::Ok && code != StartCode::Refused)
            node.errorCode = static_cast<std::uint32_t>(code);
    }
}

} // namespace Engine::Audio::Requests
