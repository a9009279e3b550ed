/*
 * Builds small audio banks around hand-made events and converts them to and from a flat byte form.
 * The node helpers and CaseTable supply the events and payload that EventGraphBank assembles.
 * EventGraphInput writes a count byte, the event records and the payload, and EventGraphFromInput
 * reads the same order back, tolerating short or malformed bytes.
 */
#include "support/EventGraphKit.h"

#include "support/AudioBankWriter.h"
#include "support/ByteWriter.h"

#include "audio/vusk/Formats.h"
#include "audio/vusk/Item.h"

namespace Karnwick::Testing {

using namespace Engine::Audio;

std::shared_ptr<const Assets::Bank> EventGraphBank(int format, std::vector<Vusk::Event> events,
                                                   std::vector<std::uint8_t> payload) {
    auto bank = std::make_shared<Assets::Bank>();
    bank->name = "sound/graph.sb0";
    bank->formatIndex = static_cast<std::uint32_t>(format);
    bank->events = std::move(events);
    for (const double seconds : {0.0, 1.0}) {
        Vusk::Item item;
        item.kind = static_cast<std::uint32_t>(Vusk::ItemKind::Kind8);
        // The id comes from the item count before the push, so item 500 lasts 0 seconds and item
        // 501 lasts 1 second.
        item.itemId = 500 + static_cast<std::uint32_t>(bank->items.size());
        item.duration = seconds;
        bank->items.push_back(item);
    }
    bank->residentPayload = std::make_shared<const std::vector<std::uint8_t>>(std::move(payload));
    // Indexing has to follow the move of the events into the bank, or it would run over an empty
    // list.
    bank->IndexEvents();
    return bank;
}

std::shared_ptr<const Vusk::Project> GraphProject(int format) {
    auto project = std::make_shared<Vusk::Project>();
    project->formatIndex = static_cast<std::uint32_t>(format);
    project->stopFadeTime = 0x8000;
    project->stopFadeCurve = 1;
    project->fadeInTime = 0x4000;
    project->themeIds = {3, 4};
    project->distanceDefaults = {1.0f, 100.0f, -1.0f, -1.0f};
    return project;
}

Vusk::Event HoldSwitch(std::uint32_t eventId, std::int32_t target) {
    Vusk::Event e;
    e.eventId = eventId;
    e.nodeType = 11;
    e.index = 1;
    e.defaultTargetIndex = target;
    e.liveParameters = true;
    e.fadeOutAllowed = true;
    return e;
}

Vusk::Event KeyLevelNode(std::uint32_t eventId, float level) {
    Vusk::Event e;
    e.eventId = eventId;
    e.nodeType = 10;
    e.index = 0;
    e.layerIndex = -1;
    // The level is stored in units of 1/65536, cut toward zero: 0.5 becomes 32768. Its magnitude
    // must stay below 32768 to fit the 32-bit field.
    e.targetValue = static_cast<std::int32_t>(level * 65536.0f);
    return e;
}

Vusk::Event PlayNode(std::uint32_t eventId, std::uint32_t item) {
    Vusk::Event e;
    e.eventId = eventId;
    e.nodeType = 1;
    e.index = item;
    e.basePitch = 65536;
    e.distance = {-2, -2, -2, -2};
    e.fadeOutAllowed = true;
    return e;
}

std::vector<std::uint8_t> CaseTable(const std::vector<std::pair<std::uint32_t, std::int32_t>>& cases) {
    ByteWriter out;
    // Each case takes 8 bytes, target first and value second, so case n starts at byte 8 * n.
    for (const auto& [target, value] : cases)
        out.U32(target).I32(value);
    return out.Take();
}

std::vector<std::uint8_t> EventGraphInput(int format, const std::vector<Vusk::Event>& events,
                                          std::span<const std::uint8_t> payload) {
    AudioBankWriter writer(format);
    for (const Vusk::Event& event : events)
        writer.Event(event);
    const AudioBankBuild built = writer.Build();
    // The reader takes this byte modulo 17, so up to 16 events come back; a list of 17 would read
    // as none.
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(events.size())};
    for (const std::vector<std::uint8_t>& record : built.eventRecords)
        out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::shared_ptr<const Assets::Bank> EventGraphFromInput(int format, std::span<const std::uint8_t> input) {
    std::vector<Vusk::Event> events;
    std::size_t at = 0;
    if (!input.empty()) {
        // Any byte value yields a count from 0 to 16; 20, for instance, gives 3.
        const std::size_t count = input[0] % 17;
        const std::size_t size = Vusk::EventRecordSize(static_cast<std::uint32_t>(format));
        at = 1;
        // A record size of 0 ends the loop at once, and a partial record is never decoded. With
        // 101 input bytes, 40-byte records and a count of 3, records at 1 and 41 are read, and the
        // 20 bytes left from 81 become payload. The subtraction cannot wrap, since the position
        // only advances by a size that fitted.
        for (std::size_t i = 0; i < count && size != 0 && input.size() - at >= size; ++i, at += size) {
            Vusk::Event event;
            // A record that fails to decode is dropped but still stepped over, so the following
            // records stay aligned while later events move down one index.
            if (Vusk::DecodeEvent(static_cast<std::uint32_t>(format), input.data() + at, size, event))
                events.push_back(event);
        }
    }
    return EventGraphBank(format, std::move(events),
                          {input.begin() + static_cast<std::ptrdiff_t>(at), input.end()});
}

} // namespace Karnwick::Testing
