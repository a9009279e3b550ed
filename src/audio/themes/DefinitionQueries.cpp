/*
 * Turns sequence positions into parts and times by arithmetic on the group table, without
 * expanding the repetitions. StepAt folds positions past the first pass back into the loop, and
 * NextStep uses it to walk a theme step by step; RangeDuration sums seconds over the same layout
 * for StartTimeOf. The divisions rely on what ParseDefinition ensures: at least one group, no
 * group without parts, and a loop length above zero.
 */
#include "audio/requests/ItemFields.h"
#include "audio/themes/Definition.h"

#include <algorithm>

namespace Engine::Audio::Themes {

Step Definition::StepAt(std::uint64_t position) const {
    const std::uint64_t p = position < totalLength ? position : 0;
    std::size_t g = 0;
    std::uint64_t offset = p;
    // The first pass plays all groups, and later ones only those from loopGroup on. With a pass
    // length of 7 and a loop length of 3, position 11 lies (11 - 7) % 3 = 1 position into the
    // loop.
    if (p >= passLength) {
        g = static_cast<std::size_t>(loopGroup);
        offset = (p - passLength) % loopLength;
    }
    for (; g < groups.size(); ++g) {
        const Group& group = groups[g];
        // The offset runs through the repetitions, so it wraps at the part count: with 2 parts
        // played 2 times, offset 3 is the second part of the second round.
        if (offset < group.length)
            return {p, group.parts[offset % group.parts.size()], false};
        offset -= group.length;
    }
    return {p, groups.front().parts.front(), false};
}

std::optional<Step> Definition::NextStep(const Step& step) const {
    if (step.terminal)
        return std::nullopt;
    std::uint64_t next = step.position + 1;
    if (next >= totalLength) {
        // For an endless theme the total length is a single pass, so reaching it means wrapping,
        // not ending.
        if (loopCount != 0)
            return TerminalStep();
        next = loopIndex;
    }
    return StepAt(next);
}

std::optional<Step> Definition::TerminalStep() const {
    if (!terminalPart)
        return std::nullopt;
    // The position lies one past the last regular one, and the terminal flag is what makes
    // NextStep end after this step.
    return Step{totalLength, *terminalPart, true};
}

std::optional<double> Definition::RangeDuration(std::uint64_t firstGroup, std::uint64_t count) const {
    double seconds = 0.0;
    for (std::uint64_t g = firstGroup; count != 0 && g < groups.size(); ++g) {
        const Group& group = groups[g];
        // One part without a duration makes the whole group unknown, even when the range would
        // stop before that part.
        if (!group.durationKnown)
            return std::nullopt;
        const std::uint64_t c = std::min(group.length, count);
        const std::uint64_t parts = group.parts.size();
        // Whole rounds are multiplied and the rest is added part by part: for parts of 2 and 3
        // seconds, a count of 3 gives 1 x 5 + 2 = 7 seconds.
        seconds += static_cast<double>(c / parts) * group.duration;
        for (std::uint64_t k = 0; k < c % parts; ++k)
            seconds += group.partDurations[k];
        count -= c;
    }
    return seconds;
}

std::optional<double> Definition::StartTimeOf(std::uint64_t position) const {
    const std::uint64_t p = position < totalLength ? position : 0;
    if (p < passLength)
        return RangeDuration(0, p);
    const std::optional<double> pass = RangeDuration(0, passLength);
    const std::optional<double> loop = RangeDuration(loopGroup, loopLength);
    const std::optional<double> rest = RangeDuration(loopGroup, (p - passLength) % loopLength);
    if (!pass || !loop || !rest)
        return std::nullopt;
    // With a pass length of 7 and a loop length of 3, position 12 starts after the pass, (12 - 7)
    // / 3 = 1 whole loop and 2 further positions.
    return static_cast<double>((p - passLength) / loopLength) * *loop + *pass + *rest;
}

std::uint64_t Definition::PositionalVoiceCount() const {
    if (bank->formatIndex == 0)
        return 0;
    std::uint64_t most = 0;
    for (const Group& group : groups)
        for (const std::uint64_t part : group.parts) {
            const Vusk::Item& item = bank->items[part];
            std::uint64_t voices = 0;
            if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Sample)) {
                if (Requests::Fields::SamplePositional(item) && item.channels == 1)
                    voices = 1;
            } else if (item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel) &&
                       Requests::Fields::MultichannelPositional(item)) {
                const auto& parts = Requests::Fields::ChannelParts(item);
                const bool mono = std::all_of(parts.begin(), parts.end(),
                                              [](const Vusk::ChannelPart& p) { return p.channels == 1; });
                if (mono) {
                    voices = 1;
                    // Under this format each positional channel part needs its own voice, with a
                    // minimum of one; otherwise the item takes one voice as a whole.
                    if (bank->formatIndex == 2)
                        voices = std::max<std::uint64_t>(
                            1, static_cast<std::uint64_t>(std::count_if(parts.begin(), parts.end(),
                                                                        Requests::Fields::PartPositional)));
                }
            }
            // A single part that is not positional settles the answer for the whole theme,
            // whatever the other parts need.
            if (voices == 0)
                return 0;
            most = std::max(most, voices);
        }
    return most;
}

} // namespace Engine::Audio::Themes
