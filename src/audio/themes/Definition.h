// A music theme as an immutable definition: the part table of a kind-5 item (part items arranged in groups
// that repeat, a loop point, a loop count and an optional terminal part), with the queries theme playback
// is built on. Sequence positions count parts, never time: every part of every repetition of every group
// is one position, and the time of a position comes from the durations of the parts before it.
#pragma once

#include "audio/assets/Bank.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Audio::Themes {

struct Group {
    std::vector<std::uint64_t> parts;  // item indices, in table order
    std::vector<double> partDurations; // seconds, for the parts whose duration is known
    std::uint32_t repetitions = 1;
    std::uint64_t length = 0;  // parts x repetitions
    double duration = 0.0;     // one pass over the parts
    bool durationKnown = true; // false as soon as one part has no duration
};

// The format one playback input position is fed in.
struct InputFormat {
    std::uint32_t channels = 0;
    std::uint32_t sampleRate = 0;

    bool operator==(const InputFormat&) const = default;
};

struct Step {
    std::uint64_t position = 0;
    std::uint64_t part = 0; // item index
    bool terminal = false;

    bool operator==(const Step&) const = default;
};

struct Definition {
    std::shared_ptr<const Assets::Bank> bank; // kept alive while the theme plays
    std::uint64_t itemIndex = 0;
    std::vector<Group> groups;
    std::uint64_t loopGroup = 0;
    std::uint64_t passLength = 0;
    std::uint64_t loopLength = 0;
    std::uint64_t totalLength = 0;
    std::uint64_t loopIndex = 0;
    std::uint32_t loopCount = 0; // 0 endless
    std::optional<std::uint64_t> terminalPart;
    // Input i is the i-th source of every part, sized for the largest channel count and rate there.
    std::vector<InputFormat> inputFormats;

    // The part at a position; positions at or past the total length count as 0.
    Step StepAt(std::uint64_t position) const;
    // The step after a step: past the end an endless theme wraps to its loop index; another ends in its
    // terminal part, or ends.
    std::optional<Step> NextStep(const Step& step) const;
    std::optional<Step> TerminalStep() const;
    // Seconds before a position; nothing when a part on the way has no duration.
    std::optional<double> StartTimeOf(std::uint64_t position) const;
    // Seconds of count positions from the start of a group.
    std::optional<double> RangeDuration(std::uint64_t firstGroup, std::uint64_t count) const;
    // Positional voices the theme needs at once; 0 when a part is not positional.
    std::uint64_t PositionalVoiceCount() const;
};

// Whether a theme may name the item: a sample or multichannel item that can be described, or a silence
// with a duration.
bool IsPlayablePart(const Assets::Bank& bank, std::uint64_t index);
// Widens the formats to the sources of the part item.
void MergePartFormats(const Assets::Bank& bank, std::uint64_t index, std::vector<InputFormat>& formats);

// Builds the definition of a theme item. On success the error text is emptied; on failure it receives a
// fixed message, nothing is returned and the bank reference is released.
std::optional<Definition> ParseDefinition(std::shared_ptr<const Assets::Bank> bank, std::uint64_t itemIndex,
                                          std::string& error);

} // namespace Engine::Audio::Themes
