// The request scheduler's records as the item player and the theme playback use them: the requests with
// their instance trees, and the scheduler's tables, counters and callbacks. The item player's operations
// are members; the scheduler's own lifecycle (creating, stopping and updating requests) is not built yet
// and its few stand-ins are marked below.
#pragma once

#include "audio/assets/Bank.h"
#include "audio/requests/ItemNode.h"
#include "audio/requests/Occlusion.h"
#include "audio/requests/Placement.h"
#include "audio/themes/Definition.h"
#include "audio/vusk/Project.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Engine::Audio::Playback {
struct PartSpec;
}

namespace Engine::Audio::Themes {
struct ThemePart;
}

namespace Engine::Audio::Requests {

// Who asked for a request: a game object's key and an index.
struct Identity {
    std::uint64_t objectKey = 0;
    std::int32_t index = 0;

    bool operator==(const Identity&) const = default;
};

// Where one part of a multichannel item sounds.
struct PartPlacement {
    Vector position{};
    bool hasPosition = false;
    DistanceSettings distances;
    bool hasDistances = false;
};

struct Request {
    std::shared_ptr<const Assets::Bank> bank;
    std::uint64_t eventIndex = 0;
    bool hasEvent = false;
    Identity identity;
    bool running = false;
    bool stopRequested = false;
    bool fadingOut = false;
    bool ended = false;
    std::uint32_t pauseCount = 0;
    bool changed = false; // its voice parameters must be sent again
    bool stopping = false;
    Placement placement;
    std::array<PartPlacement, 8> parts;
    OcclusionInput occlusionInput;
    std::array<OcclusionInput, 8> partOcclusionInputs;
    std::array<OcclusionFade, 9> occlusionFades; // the main fade, then one per part
    std::optional<DistanceSettings> distances;
    std::unique_ptr<ItemNode> root;
    std::uint64_t themeKey = 0;
    std::optional<std::uint32_t> themeStartPosition; // project versions 1 and 2
    float level = 0.0f; // dB: the request's levels and fades folded together (stand-in)

    bool Paused() const { return pauseCount != 0; }
    // The event the request plays; none without one or past the bank's events.
    const Vusk::Event* Event() const;
    std::int32_t Priority() const;
    // The request's eight part occlusion fades.
    std::array<OcclusionFade, 8> PartFades() const;
};

// The parameters of the parts of a multichannel node.
struct PartParameters {
    std::vector<Output::SourceParameters> parts;
    float loudestLoss = -96.0f;
    bool valid = false;
};

struct AdvanceResult {
    std::int32_t code = 0;
    bool alive = false;
};

struct TickResult {
    std::int32_t status = 0;
    bool alive = false;
};

class Scheduler {
public:
    using RandomSource = std::function<std::int32_t()>; // 0..32767
    using MarkerCallback = std::function<void(const Identity&, const std::string&)>;
    using ThemeSequence = Themes::ThemeSequence;
    using ThemePart = Themes::ThemePart;
    using ThemePlayback = Themes::ThemePlayback;

    struct VoiceCandidate {
        Request* request = nullptr;
        ItemNode* node = nullptr;
        VoiceSettings settings;
        float level = 0.0f;
        bool selected = false;
    };

    Vusk::Project project;
    std::map<std::uint64_t, Request> requests; // by handle; at most 1024 live
    std::unordered_map<std::uint64_t, std::weak_ptr<ThemePlayback>> themeKeys;
    std::uint64_t nodeSerial = 1;
    std::uint64_t voiceBudget = 0;
    RandomSource randomSource;
    MarkerCallback markerCallback;
    std::map<std::weak_ptr<const Assets::Bank>, std::map<std::uint64_t, RandomSelection>, std::owner_less<>>
        randomSelections;
    std::map<std::uint32_t, std::array<float, 8>> layerLevels; // kept layer levels in dB by layer group
    ListenerInput listener;

    // A sound bound to an object: the object's key and the index of its sound slot.
    struct Binding {
        std::uint64_t key = 0;
        std::uint32_t index = 0;
    };
    // Stops every request bound to the key and index and drops its queued requests.
    static void ReleaseObject(Scheduler* scheduler, Binding binding);
    // The session's scheduler; null while the game sound has none.
    static Scheduler* Current();

    std::uint32_t Version() const { return project.formatIndex; }
    std::uint64_t NextSerial() { return nodeSerial++; }

    // The request's current voice settings. Stand-in until the scheduler owns levels and fades: the
    // request's placement, level and distances with the scheduler's listener and the occlusion fades.
    VoiceSettings BuildVoiceSettings(const Request& request) const;

    // Item start.
    std::int32_t StartItem(Request& request, std::unique_ptr<ItemNode>& slot, std::uint64_t item,
                           VoiceSettings settings, GraphContext context, std::vector<std::uint64_t>& path,
                           std::uint64_t& budget);
    std::int32_t StartSampleItem(Request& request, ItemNode& node, const VoiceSettings& settings);
    std::int32_t StartMultichannelItem(Request& request, ItemNode& node, const VoiceSettings& settings);
    // The parameters of every part layer of the node; the part placements may be absent and the linked
    // fades, when given, stand for the layers' own links.
    void BuildPartParameters(const Assets::Bank& bank, const std::array<PartPlacement, 8>* parts,
                             const ItemNode& node, const VoiceSettings& settings, bool includePartOffsets,
                             const std::vector<LevelFade>* linked, PartParameters& out) const;
    // (item index or -1, code 0 or 2).
    std::pair<std::int32_t, std::int32_t> SelectSwitchItem(const Request& request, const Vusk::Item& item,
                                                           const GraphContext& context) const;
    // 0..65536 in steps of 256 from the random source; -1 when it failed.
    std::int32_t DrawRandom(bool& failed) const;

    // Voice arbitration.
    void ClassifyVoice(const Request& request, ItemNode& node, const VoiceSettings& settings);
    void ArbitrateVoices();

    // Per frame.
    AdvanceResult AdvanceNode(Request& request, ItemNode& node, VoiceSettings settings, GraphContext context,
                              bool keepSavedContext, std::vector<std::uint64_t>& path, std::uint64_t& budget);
    bool RefreshNode(Request& request, ItemNode& node, VoiceSettings settings);

    // Layer levels.
    void SetLayerLevelAll(const std::shared_ptr<const ThemePlayback>& owner, std::uint32_t group,
                          std::uint64_t part, float level, const FadeSpec& fade);
    void BeginThemeLayerTransition(ThemePlayback& playback);
    void ApplyThemeLayerFadeOut(ThemePlayback& playback, double seconds);
    void RestoreThemeLayers(ThemePlayback& playback);
    void TickThemeLayers(ThemePlayback& playback);

    // Themes.
    std::uint64_t ThemeKeyFor(const Request& request) const;
    std::int32_t BuildThemePartInputs(ThemePart& part, const std::vector<Themes::InputFormat>& formats);
    std::int32_t StartTheme(Request& request, ItemNode& node, const VoiceSettings& settings,
                            std::uint64_t themeKey);
    TickResult TickTheme(Request& request, ItemNode& node, const VoiceSettings& settings);
    bool UpdateThemePlayback(Request& request, ItemNode& node, const VoiceSettings& settings);
    static void SetThemeHeld(ItemNode& node, bool held);
    std::int32_t PrepareNextThemePart(ThemePlayback& playback);
    std::int32_t SubmitThemePart(ThemePlayback& playback, ThemePart part);

private:
    void CollectVoiceCandidates(Request& request, ItemNode& node, const VoiceSettings& settings);
    void SetLayerLevel(ItemNode& node, const Assets::Bank& bank, std::uint32_t group, std::uint64_t part,
                       float level, const FadeSpec& fade, std::vector<const ThemePlayback*>& visited,
                       const std::shared_ptr<const ThemePlayback>& owner);
    bool ItemLoops(const Assets::Bank& bank, const ItemNode& node) const;

    // Per-frame scratch, kept so that a frame allocates nothing once the lists have grown.
    std::vector<VoiceCandidate> candidates_;
    std::vector<VoiceCandidate*> ranking_;
    std::vector<std::pair<std::pair<const Assets::Bank*, std::uint64_t>, std::uint64_t>> itemCounts_;
    std::vector<const ThemePlayback*> visited_;
    PartParameters partScratch_;
};

// The volume offset of an item added to the settings (a theme's offset at most 0; outside version 2 a
// switch's at least -96), never below -96 dB.
VoiceSettings ApplyItemVolume(VoiceSettings settings, const Vusk::Item& item, std::uint32_t version);
// The 48 kHz frames of a silence item of the seconds (0 below one frame); none when not finite, negative or
// above 2147483647 frames.
std::optional<std::uint64_t> SilenceFrames(double seconds);
// The volume alone, for callers that adjust settings in place.
float ItemVolume(float volume, const Vusk::Item& item, std::uint32_t version);
// Adjusts the settings for a child entry of a layered item; false when the entry or the values are not
// usable.
bool ApplyChildEntry(VoiceSettings& settings, const Vusk::ChildEntry& entry, const GraphContext& context);
bool ApplyChildEntry(VoiceSettings& settings, const Vusk::ChildEntry& entry, const EvaluationPart& evaluation);
// A random pick: the random function takes the range (65536) and gives 0..65536; out is -1 when nothing
// is to play.
struct RandomList {
    const std::vector<Vusk::TableEntry>* entries = nullptr; // item, weight (16.16 share), may repeat
    std::int32_t silenceShare = 0;
    bool silenceMayRepeat = false;
    bool shuffle = false;
};
bool SelectRandomItem(RandomSelection& selection, const RandomList& list,
                      const std::function<std::int32_t(std::int32_t)>& random, std::int32_t& out);

// Markers of project version 2: the play position moved to x seconds (-1 resets, -2 up to the end).
void NotifyMarkers(const Scheduler& scheduler, const Request& request, ItemNode& node, const Vusk::Item& item,
                   double x, bool looping, std::int32_t loopPoint);
void NotifyMarkersToEnd(const Scheduler& scheduler, const Request& request, ItemNode& node,
                        const Vusk::Item& item);
// The loop point of an item as 16.16 seconds and its loop flag.
std::int32_t LoopPointOf(const Vusk::Item& item);
bool LoopFlagOf(const Vusk::Item& item);

} // namespace Engine::Audio::Requests
