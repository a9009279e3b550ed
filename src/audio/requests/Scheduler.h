// The request scheduler: requests to play audio events, each running its event graph under a 64-bit
// handle, stepped once per game frame; the category, key and theme layer levels; the request fades; and
// the item player's and theme playback's operations on the requests' instance trees.
#pragma once

#include "audio/assets/Bank.h"
#include "audio/assets/Catalog.h"
#include "audio/output/EnvironmentTransition.h"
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

// Who asked for a request: an opaque key built by the caller (a world object's token with a kind in the
// high word), a category (0 or more) and a word carried unchanged. Equal when key and category are.
struct Identity {
    std::uint64_t objectKey = 0;
    std::int32_t category = 0;
    std::uint32_t carried = 0;

    bool operator==(const Identity& other) const {
        return objectKey == other.objectKey && category == other.category;
    }
};

// Where one part of a multichannel item sounds.
struct PartPlacement {
    Vector position{};
    bool hasPosition = false;
    DistanceSettings distances;
    bool hasDistances = false;
};

using EventReference = Assets::Catalog::EventReference;

// A fade given to the scheduler: seconds (-1.0 selects the project's default where allowed) and a curve.
struct Fade {
    double seconds = 0.0;
    std::int32_t curve = 0;

    // Finite, not negative, and a curve of 0 to 11 when the time is above 0.
    bool IsUsable() const;
};

// The pitch, volume and pan inputs of a play node, and which of them it uses.
struct ExtraValues {
    float pitch = 0.0f;
    float volume = 0.0f;
    float pan = 0.0f;

    bool operator==(const ExtraValues&) const = default;
};
struct ExtraSelection {
    bool pitch = false;
    bool volume = false;
    bool pan = false;

    bool Any() const { return pitch || volume || pan; }
};
// What the layer-input callback is asked for.
enum class LayerInput : std::int32_t { Value = 0, Flag = 1 };

// What a request is started with; replaced by UpdateRequestParameters.
struct PlayParameters {
    Placement placement; // flag 0 is positional, flag 2 own velocity
    std::array<PartPlacement, 8> parts;
    std::optional<double>
        fadeTimeOverride; // above 0: replaces the fades of play and sequence nodes (curve 0)
    bool startPaused = false;
    float levelOffset = 0.0f; // dB
    OcclusionInput occlusion;
    std::array<OcclusionInput, 8> partOcclusion; // read in format 2 when not empty
    std::array<std::int32_t, 10> gameValues{};
    bool hasGameValues = false;
    Vusk::LayerInputs layerInputs;
    bool hasLayerInputs = false;

    bool IsValid() const;
};

// The scheduler's callbacks; each may be empty.
struct SchedulerCallbacks {
    std::function<std::uint32_t()> random; // values above 32767 are refused
    std::function<ExtraValues(const Identity&, const Vusk::Event&, const ExtraSelection&)> extraValues;
    std::function<std::int32_t(const Identity&, std::int32_t)> gameValue;
    std::function<std::optional<EventReference>(std::uint32_t)> eventLookup;
    std::function<std::int32_t(const Identity&, std::uint32_t, LayerInput)> layerInput;
    std::function<void(const Identity&, const std::string&)> text;
};

// A stack entry of a request's event graph: a switch that remembers its choice, or a sequence node waiting
// for the requests it stopped.
struct Frame {
    enum class Kind : std::uint8_t { Empty, Switch, Wait };
    Kind kind = Kind::Empty;
    EventReference node;
    std::int32_t value = 0; // switch: the value last chosen
    bool live = false;
    bool changed = false;
    std::vector<std::uint64_t> waitFor; // wait: the handles
    bool waiting = false;

    bool Busy() const { return (kind == Kind::Switch && live) || (kind == Kind::Wait && waiting); }
};

struct StopFade {
    double elapsed = 0.0;
    double length = 0.0;
    std::int32_t curve = 0;
    float startLevel = 0.0f;
    float currentLevel = 0.0f;
    bool active = false;
};

struct ResumeFade {
    double length = 0.0;
    std::int32_t curve = 0;
    double elapsed = 0.0;
    bool armed = false; // counts only after one push of voice parameters
    bool active = false;
};

struct FadeIn {
    double length = 0.0;
    double elapsed = 0.0;
    std::int32_t curve = 0;
    bool started = false;
};

// The current node (bank, event index) is the play node whose item plays; the root event the one the
// request was started for. Started, stopped and finished are running, stopRequested and ended.
struct Request {
    // The fields every frame reads come first, side by side; the rest follow.
    std::shared_ptr<const Assets::Bank> bank;
    std::uint64_t eventIndex = 0;
    bool hasEvent = false;
    EventReference rootEvent;
    bool running = false;
    bool stopRequested = false;
    bool fadingOut = false;
    bool ended = false;
    bool releaseKeyLevel = false;
    std::uint32_t pauseCount = 0;
    bool changed = false; // its voice parameters must be sent again
    bool stopping = false;
    std::unique_ptr<ItemNode> root;
    Placement placement;
    // The occlusion fades' gains side by side, as the voice settings read them several times a frame;
    // StepOcclusion and EvaluateParameterSets keep them in step with the fades.
    std::array<OcclusionGains, 9> occlusionGains;
    std::optional<DistanceSettings> distances;
    StopFade stopFade;
    ResumeFade resumeFade;
    FadeIn fadeIn;
    float pitchMultiplier = 1.0f;
    ExtraValues extra;
    float categoryBaseLevel = 0.0f; // dB
    float categoryFadedLevel = 0.0f;
    float carriedLevel = 0.0f;
    float keyLevel = 0.0f;
    float level = 0.0f; // dB: extra offset for requests built outside StartRequest
    std::vector<Frame> frames;
    Identity identity;
    PlayParameters parameters;
    std::array<PartPlacement, 8> parts;
    OcclusionInput occlusionInput;
    std::array<OcclusionInput, 8> partOcclusionInputs;
    std::array<OcclusionFade, 9> occlusionFades; // the main fade, then one per part
    std::uint64_t themeKey = 0;
    std::optional<std::uint32_t> themeStartPosition; // project versions 1 and 2
    std::array<std::int32_t, 10> gameValues{};
    bool hasGameValues = false;
    bool gameValuesEvaluated = false;
    Vusk::LayerInputs layerInputs;
    bool hasLayerInputs = false;

    bool Paused() const { return pauseCount != 0; }
    // The first field of the root event's record; 0 without one.
    std::uint32_t RootEventId() const;
    // The current node's event record; none without one.
    const Vusk::Event* CurrentEvent() const { return Event(); }
    ExtraSelection Uses() const;
    // Deletes the item playback and forgets the current node and what it evaluated.
    void ResetPlayback();
    void UpdateFinished();
    bool IsBusy(std::size_t from) const;
    void StartStopFade(Fade fade);
    bool EvaluateExtraValues(const SchedulerCallbacks& callbacks);
    void EvaluateGameValues(const SchedulerCallbacks& callbacks, std::uint32_t format);
    void EvaluateLayerInputs(const SchedulerCallbacks& callbacks);
    bool EvaluateParameterSets(const Vusk::Project& project, const PlayParameters& given,
                               std::uint32_t format);
    // Steps the nine occlusion fades; true when one moved.
    bool StepOcclusion(double seconds);
    // The event the request plays; none without one or past the bank's events.
    const Vusk::Event* Event() const;
    std::int32_t Priority() const;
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
        std::int32_t priority = 0; // the request's, read once rather than in every comparison
    };

    struct CategoryLevel {
        float base = 0.0f; // dB, no fade
        LevelFade faded;
        std::map<std::uint64_t, LevelFade> keys; // by identity key
    };
    struct EndedRequest {
        std::uint64_t handle = 0;
        Identity identity;
        std::uint32_t rootEventId = 0;
        std::uint32_t reason = 0; // 0 finished, 1 stopped, 2 failed
    };
    struct StartResult {
        std::uint64_t handle = 0;
        std::int32_t status = 0;
    };
    struct RequestStatus {
        std::int32_t state = 2;
        double value = 0.0;
    };
    struct VoiceDescription {
        std::uint32_t itemId = 0;
        std::array<std::uint32_t, 20> voiceData{}; // word 0 the state
        std::int32_t value = 0;
        float gain = 1.0f;
        std::uint64_t extra = 0;
        double position = 0.0; // seconds played
    };
    struct RequestDescription {
        VoiceDescription voice; // the first voice's, or the request's own state alone
        Identity identity;
        std::uint32_t rootEventId = 0;
        std::uint32_t pauseCount = 0;
        std::uint64_t playbackKey = 0;
        std::optional<std::uint32_t> currentEventId;
        std::optional<std::uint32_t> itemId;
        std::vector<VoiceDescription> voices;
    };
    static constexpr std::size_t MostRequests = 1024;
    static constexpr std::uint64_t PlaybackNodeBudget = 4096;

    // An empty format-0 project, no callbacks: for the item player's own tests.
    Scheduler();
    // Without a project every start and query is refused.
    Scheduler(std::shared_ptr<const Vusk::Project> project, SchedulerCallbacks callbacks);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The session's scheduler; null while there is none.
    static Scheduler* Current();
    static void SetCurrent(Scheduler* scheduler);

    // Requests.
    StartResult StartRequest(const EventReference& event, const Identity& identity,
                             const PlayParameters& parameters);
    // The requests that ended since the previous update; the vector is the scheduler's own, valid until the
    // next update.
    const std::vector<EndedRequest>& Update(double seconds);
    bool StopRequest(std::uint64_t handle);
    bool FadeOutRequest(std::uint64_t handle, Fade fade);
    bool PauseRequest(std::uint64_t handle);
    bool ResumeRequest(std::uint64_t handle, Fade fade);
    RequestStatus QueryRequest(std::uint64_t handle) const;
    std::optional<RequestDescription> DescribeRequest(std::uint64_t handle) const;
    bool ReleaseObject(const Identity& identity);
    void StopRequestsForKey(std::uint64_t key);
    void ForgetBank(const std::shared_ptr<const Assets::Bank>& bank);
    bool SetListener(const ListenerInput& input);
    bool UpdateRequestParameters(std::uint64_t handle, const PlayParameters& parameters);
    std::size_t RequestCount() const { return requests.size(); }

    // Levels.
    bool FadeOutCategory(std::int32_t category, Fade fade);
    bool SetCategoryLevel(std::int32_t category, float level);
    bool SetKeyLevel(const Identity& identity, float level, Fade fade);
    bool SetThemeLayerValue(std::int32_t themeId, std::uint32_t layer, float value, Fade fade);
    void ApplyCategoryLevels(Request& request);
    // The voice settings of the request's current node: levels, fades, inputs, pitch and pan.
    VoiceSettings EvaluateVoiceParameters(const Request& request) const;

    // The event-graph interpreter.
    std::int32_t RunEventGraph(Request& request, EventReference event);
    std::int32_t AdvanceRequest(Request& request, bool& moved);
    std::int32_t RunSequenceNode(Request& request, const EventReference& event);
    std::int32_t RunControlNode(const EventReference& event, const Identity& identity);
    std::int32_t StopMatchingRequests(const EventReference& event, const Identity& identity, bool all,
                                      const Request* skip, std::optional<Fade> given);
    struct SwitchTarget {
        std::optional<EventReference> target;
        std::int32_t status = 0;
    };
    SwitchTarget ResolveSwitchTarget(const EventReference& event, std::int32_t value) const;
    void TruncateFrames(Request& request, std::size_t n);
    std::optional<double> NodeItemDuration(const EventReference& event) const;
    // A usable reference: a bank of the project's format and an index among its events.
    bool Usable(const EventReference& event) const;

    const std::map<std::int32_t, CategoryLevel>& Categories() const { return categories_; }
    const std::map<std::int32_t, std::array<float, 8>>& ThemeLayers() const { return themeLayers_; }
    Output::EnvironmentTransition& Environment() { return environment_; }
    const SchedulerCallbacks& Callbacks() const { return callbacks_; }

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

    std::uint32_t Version() const { return project.formatIndex; }
    std::uint64_t NextSerial() { return nodeSerial++; }

    // The item player's name for EvaluateVoiceParameters.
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
    std::int32_t RunPlayNode(Request& request, const EventReference& event);
    // A fade checked and resolved against the project's default stop fade; none when refused.
    std::optional<Fade> ResolveStopFade(Fade fade) const;
    GraphContext ContextOf(const Request& request) const;
    void StepCategories(double seconds);
    void EndRequest(std::map<std::uint64_t, Request>::iterator at, std::uint32_t reason,
                    std::vector<EndedRequest>& out);
    bool SetFadedCategoryLevel(std::int32_t category, float level, Fade fade);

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

    bool hasProject_ = true;
    SchedulerCallbacks callbacks_;
    Output::EnvironmentTransition environment_;
    std::map<std::int32_t, CategoryLevel> categories_;
    std::map<std::int32_t, std::array<float, 8>> themeLayers_;
    std::vector<EndedRequest> ended_;
    std::vector<EndedRequest> output_;
    std::vector<std::uint64_t> graphPath_;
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
bool ApplyChildEntry(VoiceSettings& settings, const Vusk::ChildEntry& entry,
                     const EvaluationPart& evaluation);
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
