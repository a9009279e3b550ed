// A started theme and its gapless playback: the theme sequence (one walk through a definition on behalf of
// one request), the theme parts built from its steps (one playback input per input position, all in the
// theme's fixed formats), and the theme playback that queues the parts one after another into a single
// sequence instance of the playback service, a part ahead of the one that is heard.
#pragma once

#include "audio/output/Records.h"
#include "audio/playback/Records.h"
#include "audio/requests/ItemNode.h"
#include "audio/requests/Occlusion.h"
#include "audio/requests/Placement.h"
#include "audio/themes/Definition.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Engine::Audio::Themes {

struct ThemeSequence {
    std::shared_ptr<const Definition> definition;
    Requests::VoiceSettings settings; // refreshed from the request every frame
    std::array<Requests::OcclusionFade, 8> occlusion;
    std::optional<std::uint32_t> startPosition;
    std::int32_t priority = 0;
    std::uint64_t currentPosition = 0;
    std::optional<double> startTime = 0.0; // seconds from the theme's start to the current part
    bool finished = false;
};

struct ThemePart {
    std::shared_ptr<ThemeSequence> sequence;
    Step step;
    std::unique_ptr<Requests::ItemNode> node;
    std::vector<Playback::PartSpec> inputs; // one per input position
    std::optional<double> startTime;
    bool last = false;
};

struct ThemePlayback : std::enable_shared_from_this<ThemePlayback> {
    std::uint64_t inputKey = 0;
    std::map<std::uint64_t, ThemePart> submitted; // by part serial, until reported finished
    std::vector<InputFormat> inputFormats;
    std::vector<Output::SourceParameters> applied; // per input position
    std::vector<Requests::LevelFade> linkedFades;  // per input position, for the theme layers
    std::vector<double> lastPlayTimes;             // per input position
    std::optional<ThemePart> prepared;
    std::shared_ptr<ThemeSequence> current;
    std::shared_ptr<ThemeSequence> pending;
    Step currentStep;
    std::optional<double> currentStartTime;
    std::uint64_t partSerial = 0;
    std::uint64_t appliedSerial = 0;
    std::uint64_t themeSerial = 0;
    bool needsNext = false;
    bool endSubmitted = false;
    bool restartNeeded = false;
    bool held = false;
    bool acceptsHandover = false;
    bool fadeOutPending = false;
    bool fadeOutDue = false;
    bool restorePending = false;
    std::map<std::int32_t, std::uint64_t> touchedGroups; // layer group id -> part count
    std::uint32_t state = 0; // 1 created, 4 resumed, 5 paused
    std::vector<Output::SourceParameters> scratch; // the parameters being built, kept between frames

    ThemePlayback() = default;
    ThemePlayback(const ThemePlayback&) = delete;
    ThemePlayback& operator=(const ThemePlayback&) = delete;
    ~ThemePlayback();

    // Gives up the input: every sequence it knows is finished and the parts are dropped.
    void Release();
    // The newest queued part of the sequence becomes its last; without one the sequence ends at once.
    void FinishSequence(const std::shared_ptr<ThemeSequence>& sequence);
    // Advances the linked fades and the playing parts' layers by the play times the input reports.
    void SyncLayers();
    // Seconds left of the current part; 0 when unknown or the input is gone.
    double RemainingTime() const;
    // The bank item of the theme that plays now; none without a current sequence.
    const Vusk::Item* CurrentThemeItem() const;
    const Vusk::Item* CurrentPartItem() const;
    // The submitted part with the serial, else nothing.
    const ThemePart* SubmittedPart(std::uint64_t serial) const;
    ThemePart* SubmittedPart(std::uint64_t serial);
};

} // namespace Engine::Audio::Themes
