// Fixture writer for audio banks (".sb0") in each of the three formats: the 28-byte header, the event
// and item records written from the same records the decoders produce (tests name fields, never
// offsets), the resident payload with the tables the items carry (kind-4 entries, channel parts, children
// with their curves, the third format's texts and string tables), the segment table and the segments.
//
//   AudioBankWriter bank(1);
//   bank.Event({.eventId = 7, .nodeType = 1, .index = 0});
//   Item tone; tone.kind = 1; ...; bank.Item(tone);
//   bank.Segment(2, pcm);
//   AudioBankBuild built = bank.Build();   // built.bytes; built.items as they decode
#pragma once

#include "audio/vusk/Event.h"
#include "audio/vusk/Item.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Karnwick::Testing {

struct AudioBankBuild {
    std::vector<std::uint8_t> bytes;
    // The items with the table offsets and counts the writer placed (kinds 4, 6 and 7).
    std::vector<Engine::Audio::Vusk::Item> items;
    std::vector<std::uint8_t> payload;
    // Each record as written, for the record decoders.
    std::vector<std::vector<std::uint8_t>> eventRecords;
    std::vector<std::vector<std::uint8_t>> itemRecords;
    std::uint32_t metadataBytes = 0;
    std::vector<std::uint64_t> segmentOffsets; // in the file
};

class AudioBankWriter {
public:
    explicit AudioBankWriter(int format);

    AudioBankWriter& Event(const Engine::Audio::Vusk::Event& event);
    AudioBankWriter& Item(const Engine::Audio::Vusk::Item& item);
    // Bytes at the start of the resident payload; returns their offset.
    std::uint32_t Payload(std::span<const std::uint8_t> bytes);
    AudioBankWriter& Segment(std::uint32_t id, std::span<const std::uint8_t> bytes);

    // Knobs.
    AudioBankWriter& Magic(std::uint32_t magic);
    // The stored kind word of an item (format 0: its type number) instead of the one its kind maps to.
    AudioBankWriter& StoredKind(std::size_t item, std::uint32_t word);
    // Header counts as written.
    AudioBankWriter& DeclaredEvents(std::uint32_t count);
    AudioBankWriter& DeclaredPayloadBytes(std::uint32_t count);
    AudioBankWriter& TruncateTo(std::size_t size);

    AudioBankBuild Build() const;

private:
    int format_;
    std::vector<Engine::Audio::Vusk::Event> events_;
    std::vector<Engine::Audio::Vusk::Item> items_;
    std::vector<std::uint8_t> payload_;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> segments_;
    std::optional<std::uint32_t> magic_, declaredEvents_, declaredPayload_;
    std::map<std::size_t, std::uint32_t> storedKinds_;
    std::optional<std::size_t> truncate_;
};

// The format's magic word.
std::uint32_t AudioFormatMagic(int format);

} // namespace Karnwick::Testing
