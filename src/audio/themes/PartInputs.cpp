// The inputs of a theme part: one playback input per input position of the theme, each fed in the
// theme's fixed format, so that every part of the theme can follow the one before in the same inputs.
#include "audio/requests/ItemFields.h"
#include "audio/requests/Scheduler.h"
#include "audio/requests/VoiceParameters.h"
#include "audio/themes/ThemePlayback.h"

#include <algorithm>
#include <cmath>

namespace Engine::Audio::Requests {
namespace {

// Turns one step of a theme into playback inputs according to the kind of bank item it names: a
// sample gives one input, a multichannel item one per source, and a silent item one per format.
// Scheduler::BuildThemePartInputs first fills a new node with the starting parameters, then sets a
// fixed gain on each input, and last pads and overrides the inputs to the requested formats. It
// returns 0 on success and 1 to 4 for the failures, and it clears the part's inputs at the start,
// so a part that failed can be built again.
Assets::PartSource SilencePart(const Themes::InputFormat& format, std::uint64_t frames) {
    Assets::PartSource source;
    source.codecKind = static_cast<std::uint32_t>(Assets::CodecKind::Silence);
    source.channels = format.channels;
    source.sampleRate = format.sampleRate;
    source.silenceLength = frames;
    return source;
}

} // namespace

std::int32_t Scheduler::BuildThemePartInputs(ThemePart& part, const std::vector<Themes::InputFormat>& formats) {
    const Themes::Definition& definition = *part.sequence->definition;
    const Assets::Bank& bank = *definition.bank;
    part.node = NewItemNode();
    part.inputs.clear();
    ItemNode& node = *part.node;
    node.itemIndex = part.step.part;
    // Both indexes are checked because the volume step further down reads the theme's own item as
    // well as the part's.
    if (part.step.part >= bank.items.size() || definition.itemIndex >= bank.items.size())
        return 2;
    const Vusk::Item& item = bank.items[part.step.part];
    VoiceSettings settings = part.sequence->settings;
    for (std::size_t i = 0; i < 8; ++i)
        settings.partOcclusion[i] = part.sequence->occlusion[i].gains;

    switch (static_cast<Vusk::ItemKind>(item.kind)) {
    case Vusk::ItemKind::Sample: {
        std::optional<Assets::Bank::SampleDescription> description = bank.DescribeSampleItem(part.step.part);
        if (!description)
            return 1;
        Playback::PartSpec input;
        input.sources = std::move(description->sources);
        part.inputs.push_back(std::move(input));
        node.lastParameters = BuildVoiceParameters(settings, false);
        break;
    }
    case Vusk::ItemKind::Kind8: {
        static const std::vector<Themes::InputFormat> mono{{1, 48000}};
        for (const Themes::InputFormat& format : formats.empty() ? mono : formats) {
            // The silence covers the item's duration in seconds: 0.5 at 48000 Hz gives 24000
            // frames. The check has to precede the cast, since converting a NaN or an out-of-range
            // double to an integer is undefined.
            const double frames = format.sampleRate * item.duration;
            if (!std::isfinite(frames) || frames < 0.0 || frames > 2147483647.0)
                return 2;
            Playback::PartSpec input;
            input.sources.push_back(SilencePart(format, static_cast<std::uint64_t>(frames)));
            part.inputs.push_back(std::move(input));
        }
        node.lastParameters = BuildVoiceParameters(settings, false);
        node.lastParameters.pitch = 1.0f;
        break;
    }
    case Vusk::ItemKind::Multichannel: {
        std::optional<std::vector<Assets::PartSource>> sources = bank.DescribeMultichannelItem(part.step.part);
        if (!sources)
            return 1;
        node.partLayers.resize(sources->size());
        if (const auto kept = layerLevels.find(Fields::LayerGroupId(item)); kept != layerLevels.end())
            for (std::size_t i = 0; i < node.partLayers.size() && i < kept->second.size(); ++i)
                node.partLayers[i].own.Start(kept->second[i], {});
        const std::vector<Vusk::ChannelPart>& channels = Fields::ChannelParts(item);
        if (Version() == 2)
            for (std::size_t i = 0; i < channels.size(); ++i)
                if (Fields::PartPositional(channels[i]) && channels[i].channels == 1)
                    node.positionalParts.push_back(i);
        for (Assets::PartSource& source : *sources) {
            Playback::PartSpec input;
            input.sources.push_back(std::move(source));
            part.inputs.push_back(std::move(input));
        }
        // The result lands in the scheduler's shared scratch, so it is copied into the layers
        // right away. Each layer needs exactly one entry, hence the size check before the copy by
        // index.
        BuildPartParameters(bank, nullptr, node, settings, false, nullptr, partScratch_);
        if (!partScratch_.valid || partScratch_.parts.size() != node.partLayers.size())
            return 4;
        for (std::size_t i = 0; i < node.partLayers.size(); ++i)
            node.partLayers[i].last = partScratch_.parts[i];
        if (!partScratch_.parts.empty())
            node.lastParameters = partScratch_.parts.front();
        break;
    }
    default:
        return 2;
    }

    const VoiceSettings effective =
        ApplyItemVolume(ApplyItemVolume(settings, bank.items[definition.itemIndex], Version()), item, Version());
    // The theme's volume and the part's are both in the effective value, in decibels. Anything
    // above 0 counts as 0, so this factor never amplifies: -20 gives 0.1 and +6 gives 1.
    const double gain = std::pow(10.0, std::min(0.0, static_cast<double>(effective.volume)) / 20.0);
    const bool multichannel = item.kind == static_cast<std::uint32_t>(Vusk::ItemKind::Multichannel);
    for (std::size_t i = 0; i < part.inputs.size(); ++i) {
        double inputGain = gain;
        // A channel part's volume is decibels times 65536, so -655360 means -10 dB, a further
        // factor of about 0.316. Channel parts match inputs by index, which holds because padding
        // is added only later.
        if (multichannel && i < Fields::ChannelParts(item).size())
            inputGain *= std::pow(10.0, std::clamp(Fields::PartVolume(Fields::ChannelParts(item)[i]) / 65536.0,
                                                   -96.0, 0.0) /
                                            20.0);
        part.inputs[i].gain = static_cast<float>(inputGain);
    }
    if (formats.empty())
        return 0;
    if (part.inputs.size() > formats.size())
        return 3;
    // The size of the list is also the index of the input about to be added: one input against
    // three formats gets silence in the formats of positions 1 and 2.
    while (part.inputs.size() < formats.size()) {
        Playback::PartSpec padding;
        padding.sources.push_back(SilencePart(formats[part.inputs.size()], 0));
        part.inputs.push_back(std::move(padding));
    }
    for (std::size_t i = 0; i < formats.size(); ++i) {
        part.inputs[i].channelsOverride = formats[i].channels;
        part.inputs[i].rateOverride = formats[i].sampleRate;
        part.inputs[i].formatOverride = true;
    }
    return 0;
}

} // namespace Engine::Audio::Requests
