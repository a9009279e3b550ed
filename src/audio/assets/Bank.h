// One loaded ".sb0" bank in the normalised records, with where its sample data lies. Immutable once
// loaded, so it is shared freely (with the playback thread too, through part sources).
#pragma once

#include "audio/assets/Extent.h"
#include "audio/assets/PartSource.h"
#include "audio/vusk/Event.h"
#include "audio/vusk/Item.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Engine::Audio::Assets {

struct Segment {
    std::uint32_t id = 0;
    Extent extent; // inside the bank file
};

struct Bank {
    struct SampleDescription {
        std::vector<PartSource> sources;
        std::uint64_t loopStartIndex = 0; // into sources
        bool looping = false;
    };

    std::string name; // the normalised path of the bank file
    std::uint32_t formatIndex = 0;
    std::vector<Vusk::Event> events; // an event's index is its position
    std::vector<Vusk::Item> items;   // an item's index is its position
    std::shared_ptr<const std::vector<std::uint8_t>> residentPayload;
    std::vector<Segment> segments; // in table order
    // By normalised name; an extent without a file when the name was not found.
    std::map<std::string, Extent> streamedFiles;
    // Each event id with the index of its first record, by id; built by IndexEvents when the bank loads.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> eventIndex;

    void IndexEvents();
    // The index of the first event record with the id (a bank without an index is scanned).
    std::optional<std::uint64_t> FindEventIndex(std::uint32_t eventId) const;

    // The accessors answer nothing for an index past the items or an item they do not apply to.
    // The data of a sample item: its named file's or its segment's bytes.
    std::optional<Extent> ItemSource(std::uint64_t index) const;
    // Seconds; a layered item with one child stands for the child.
    std::optional<double> ItemDuration(std::uint64_t index) const;
    // The intro and loop pieces of a 16-bit mono or stereo sample item.
    std::optional<SampleDescription> DescribeSampleItem(std::uint64_t index) const;
    // One source per channel part of a multichannel item, all over its interleaved region.
    std::optional<std::vector<PartSource>> DescribeMultichannelItem(std::uint64_t index) const;
};

} // namespace Engine::Audio::Assets
