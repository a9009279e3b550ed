// Layer levels of multichannel nodes: a level set on a layer group's part reaches every playing request,
// and a layer that follows a theme playback (a linked fade) falls back to 0 dB once that playback ends.
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/themes/ThemePlayback.h"

#include <algorithm>

namespace Engine::Audio::Requests {
namespace {

// The lock keeps the playback alive while its key is read. An expired owner, one that was never
// set and one without an input all count as ended.
bool OwnerActive(const std::weak_ptr<const Themes::ThemePlayback>& owner) {
    const std::shared_ptr<const Themes::ThemePlayback> alive = owner.lock();
    return alive && alive->inputKey != 0;
}

// Whether the item is a multichannel item of the layer group with more parts than the index.
bool HasLayer(const Vusk::Item& item, std::uint32_t group, std::uint64_t part) {
    return item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel) &&
           Fields::LayerGroupId(item) == group && Fields::ChannelParts(item).size() > part;
}

} // namespace

void LevelFade::AdvanceLinked(double seconds) {
    if (OwnerActive(owner)) {
        Advance(seconds);
        return;
    }
    // Every field returns to its default, so a later Link starts from 0 dB and not from the level
    // the ended playback left behind.
    current = start = target = 0.0f;
    elapsed = length = 0.0;
    curve = 0;
    owner.reset();
}

LevelFade::Status LevelFade::QueryLinked() const {
    return OwnerActive(owner) ? Query() : Status{};
}

void LevelFade::Link(const std::shared_ptr<const Themes::ThemePlayback>& newOwner, float level,
                     const FadeSpec& fade) {
    // Zero seconds move no running fade, but they reset one whose owner has ended. This must come
    // before Start, which takes the current level as its starting point.
    AdvanceLinked(0.0);
    Start(level, fade);
    owner = newOwner;
}

void Scheduler::SetLayerLevel(ItemNode& node, const Assets::Bank& bank, std::uint32_t group, std::uint64_t part,
                              float level, const FadeSpec& fade, std::vector<const ThemePlayback*>& visited,
                              const std::shared_ptr<const ThemePlayback>& owner) {
    // Several nodes can share one playback. The visited list lets each playback be handled once
    // per call, so its parts are not walked again from another node.
    if (node.themePlayback &&
        std::find(visited.begin(), visited.end(), node.themePlayback.get()) == visited.end()) {
        ThemePlayback& playback = *node.themePlayback;
        visited.push_back(&playback);
        playback.SyncLayers();
        for (auto& [serial, submitted] : playback.submitted) {
            if (!submitted.node || !submitted.sequence)
                continue;
            const Assets::Bank& partBank = *submitted.sequence->definition->bank;
            if (owner) {
                if (submitted.step.part < partBank.items.size() &&
                    HasLayer(partBank.items[submitted.step.part], group, part)) {
                    if (part < playback.linkedFades.size())
                        playback.linkedFades[part].Link(owner, level, fade);
                    // One matching part is enough, because the linked fades belong to the playback
                    // and not to its single parts.
                    break;
                }
            } else {
                // Without an owner the level goes into the own layers of each submitted part's
                // node, looked up in that part's bank.
                SetLayerLevel(*submitted.node, partBank, group, part, level, fade, visited, owner);
            }
        }
    }
    if (node.itemIndex < bank.items.size() && HasLayer(bank.items[node.itemIndex], group, part) &&
        node.partLayers.size() > part) {
        // The old fades first catch up with the play time, so the new fade starts from the present
        // level and is not charged for time already played.
        node.SyncPartLayers();
        PartLayer& layer = node.partLayers[part];
        if (owner)
            layer.linked.Link(owner, level, fade);
        else
            layer.own.Start(level, fade);
    }
    for (auto& child : node.children)
        if (child)
            SetLayerLevel(*child, bank, group, part, level, fade, visited, owner);
}

void Scheduler::SetLayerLevelAll(const std::shared_ptr<const ThemePlayback>& owner, std::uint32_t group,
                                 std::uint64_t part, float level, const FadeSpec& fade) {
    // Cleared once per call and not per request, so a playback shared between requests is also
    // visited once.
    visited_.clear();
    for (auto& [handle, request] : requests) {
        if (request.stopping || !request.root || !request.bank)
            continue;
        SetLayerLevel(*request.root, *request.bank, group, part, level, fade, visited_, owner);
        // Makes RefreshNode post the parameters even where it finds no difference.
        request.changed = true;
    }
}

} // namespace Engine::Audio::Requests
