// The instance tree of a request: one node per started bank item, with the children an item refers to
// (sequence steps, switch and random picks, layered children) and, for an item that sounds, the key of its
// playback input. A theme node carries its theme sequence and the theme playback that plays it.
#pragma once

#include "audio/assets/Bank.h"
#include "audio/output/Records.h"
#include "audio/playback/Records.h"
#include "audio/requests/LevelFade.h"
#include "audio/vusk/Curves.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Engine::Audio::Themes {
struct ThemeSequence;
struct ThemePlayback;
} // namespace Engine::Audio::Themes

namespace Engine::Audio::Requests {

// Result codes of the item starters and of the update.
namespace StartCode {
inline constexpr std::int32_t Ok = 0;
inline constexpr std::int32_t Missing = 1;
inline constexpr std::int32_t Invalid = 2;
inline constexpr std::int32_t Unhandled = 3;
inline constexpr std::int32_t BadParameters = 4;
inline constexpr std::int32_t Refused = 5;
} // namespace StartCode

// What the modifier curves and the child conditions of layered items read.
struct EvaluationPart {
    Vusk::LayerInputs inputs; // the parameter values and the condition bits
    bool present = false;     // the condition bits are present

    bool operator==(const EvaluationPart&) const = default;
};

// Handed down an event graph by value: each branch gets its own copy.
struct GraphContext {
    std::array<std::int32_t, 10> switchValues{};
    bool valid = false;
    EvaluationPart evaluation;
    std::uint64_t themeKey = 0; // lets a theme item continue a running theme channel
};

// What a sequence node keeps of the context it was started with.
struct SavedContext {
    std::array<std::int32_t, 10> switchValues{};
    bool valid = false;
    EvaluationPart evaluation;
};

// The memory of a random item's picks, one per (bank, item).
struct RandomSelection {
    std::int32_t mode = 0; // of the last pick: 0 none yet, 1 silence, 2 an entry
    std::uint64_t last = 0;
    bool hasLast = false;
    std::uint64_t previousCycleLast = 0;
    bool hasPrevious = false;
    std::uint64_t remaining = 0;
    bool needsReset = true;
    std::vector<bool> used;
};

// The level of one part of a multichannel node: its own fade, the fade of a theme layer it follows, the
// parameters last sent for the part and the part's play time last seen.
struct PartLayer {
    LevelFade own;
    LevelFade linked;
    Output::SourceParameters last;
    double lastPlayTime = 0.0;

    void Advance(double seconds);
};

struct Progress {
    static constexpr std::int32_t Known = 0;
    static constexpr std::int32_t Unknown = 1;
    static constexpr std::int32_t Ended = 3;

    std::int32_t status = Unknown;
    double seconds = 0.0;
};

// What a request reports of its sounding nodes.
struct ReportPart {
    Playback::PartStatus entry;
    Output::SourceParameters parameters;
    LevelFade::Status level;
    LevelFade::Status linkedLevel;
};

struct ReportEntry {
    std::uint32_t itemId = 0;
    Playback::InstanceStatus status;
    float gain = 1.0f;
    float pitch = 1.0f;
    float pan = 0.0f;
    bool panning = false;
    std::vector<ReportPart> parts;
};

struct Report {
    std::vector<ReportEntry> entries;
    std::uint64_t waiting = 0; // nodes waiting for a voice
};

struct ItemNode {
    std::uint64_t itemIndex = 0;

    // Sequences.
    std::uint64_t sequencePosition = 0;
    std::uint64_t loopRepetitions = 0;
    bool loopExhausted = false;
    SavedContext saved;
    bool isSequence = false;

    EvaluationPart evaluation; // layered children are evaluated against it

    std::shared_ptr<Themes::ThemeSequence> themeSequence;
    std::shared_ptr<Themes::ThemePlayback> themePlayback;

    std::vector<std::unique_ptr<ItemNode>> children; // slots may be empty

    std::uint64_t inputKey = 0;

    // Voice arbitration.
    bool arbitrated = false;
    std::uint64_t arbitrationSerial = 0;
    std::uint32_t positional = 0;
    std::uint64_t voiceCost = 1;
    bool admitted = true;
    std::vector<std::uint64_t> positionalParts;

    std::uint64_t serial = 0;       // 0 until the node first gets a playback input
    std::uint32_t playbackState = 1; // last requested: 1 created, 4 playing, 5 paused
    Output::SourceParameters lastParameters;
    std::vector<PartLayer> partLayers;

    bool finished = false;
    std::uint32_t errorCode = 0;
    std::int32_t markerPosition = 0; // 16.16 s

    ItemNode() = default;
    ItemNode(const ItemNode&) = delete;
    ItemNode& operator=(const ItemNode&) = delete;
    ~ItemNode() { Destroy(); }

    // Releases everything the node holds, children first.
    void Destroy();

    Progress QueryProgress(const Assets::Bank& bank) const;
    std::uint64_t CountNodes() const;
    ItemNode& FirstLeaf();
    void CollectReport(const Assets::Bank& bank, Report& report) const;

    // Advances the part layers by the time each part played since the last call.
    void SyncPartLayers();
};

std::unique_ptr<ItemNode> NewItemNode();

} // namespace Engine::Audio::Requests
