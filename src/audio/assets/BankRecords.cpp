/*
 * Sizes a bank's metadata block from the header's counts and decodes its events, items and payload
 * into the bank. Record sizes depend on the format, so each part is found by stepping over the
 * ones before it. The segment table counts towards the size but is left to the caller.
 */
#include "audio/assets/BankRecords.h"

#include "audio/vusk/Formats.h"

namespace Engine::Audio::Assets {

std::uint64_t BankMetadataSize(std::uint32_t format, const BankCounts& counts) {
    // Widened before multiplying, so huge counts give a huge size instead of wrapping: 0x20000000
    // segments of 8 bytes would be 0 in 32 bits.
    return std::uint64_t{Vusk::EventRecordSize(format)} * counts.events +
           std::uint64_t{Vusk::ItemRecordSize(format)} * counts.items +
           std::uint64_t{BankSegmentEntryBytes} * counts.segments + counts.payloadBytes;
}

bool DecodeBankRecords(std::span<const std::uint8_t> metadata, const BankCounts& counts,
                       const Vusk::Project& project, Bank& bank) {
    const std::uint32_t format = project.formatIndex;
    if (Vusk::EventRecordSize(format) == 0 || metadata.size() != BankMetadataSize(format, counts))
        return false;
    const std::size_t eventSize = Vusk::EventRecordSize(format);
    const std::size_t itemSize = Vusk::ItemRecordSize(format);
    const std::uint8_t* events = metadata.data();
    const std::uint8_t* items = events + eventSize * counts.events;
    const std::uint8_t* payload = items + itemSize * counts.items;

    // Copied before the items are decoded, because their decoder reads from it.
    auto resident = std::make_shared<const std::vector<std::uint8_t>>(payload, payload + counts.payloadBytes);
    bank.residentPayload = resident;
    bank.events.resize(counts.events);
    for (std::uint32_t k = 0; k < counts.events; ++k)
        if (!Vusk::DecodeEvent(format, events + eventSize * k, eventSize, bank.events[k]))
            return false;
    bank.IndexEvents();
    // Each item is decoded where it stays; a failure drops them all.
    const Vusk::ItemDefaults defaults{project.itemDefaultTime, project.itemDefaultFadeTime,
                                      project.itemDefaultFadeCurve};
    // Reserved in full, so growth does not move items already decoded.
    bank.items.reserve(counts.items);
    for (std::uint32_t k = 0; k < counts.items; ++k)
        if (!Vusk::DecodeItemInPlace(format, items + itemSize * k, itemSize, *resident, defaults,
                                     bank.items.emplace_back()))
            return false;
    return true;
}

} // namespace Engine::Audio::Assets
