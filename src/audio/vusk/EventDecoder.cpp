/*
 * Turns one raw event record into an Event, whichever of the three formats it comes from.
 * DecodeEvent checks the format and length, reads the fields common to all node types, then lets
 * the node type decide what the words from offset 12 on mean. The result is built in a local Event
 * and copied out at the end, so a refused record leaves the caller's event alone. The record size
 * functions also serve the item decoder's length check.
 */
#include "audio/vusk/Event.h"

#include "audio/vusk/Formats.h"
#include "core/LittleEndian.h"

namespace Engine::Audio::Vusk {
namespace {

constexpr std::array<std::uint32_t, 3> EventSizes{100, 108, 104};
constexpr std::array<std::uint32_t, 3> ItemSizes{128, 132, 120};
// Where the extra flag and the masks start.
constexpr std::array<std::size_t, 3> EventTail{80, 88, 84};

// A packed input: signed 8.8 scale in the upper half, signed 8.8 offset in the lower half.
void Unpack(std::uint32_t word, std::int32_t& scale, std::int32_t& offset, bool& enabled) {
    // The cast to 16 bits restores the sign, and the factor 256 turns 8.8 into 16.16. For
    // 0xFF800100 the scale is -128 * 256 = -32768, or -0.5, and the offset is 256 * 256 = 65536,
    // or 1.0.
    scale = static_cast<std::int16_t>(word >> 16) * 256;
    offset = static_cast<std::int16_t>(word & 0xFFFFu) * 256;
    enabled = word != 0;
}

} // namespace

std::uint32_t EventRecordSize(std::uint32_t format) {
    return format < EventSizes.size() ? EventSizes[format] : 0;
}

std::uint32_t ItemRecordSize(std::uint32_t format) {
    return format < ItemSizes.size() ? ItemSizes[format] : 0;
}

bool DecodeEvent(std::uint32_t format, const std::uint8_t* record, std::size_t available, Event& out) {
    const std::uint32_t size = EventRecordSize(format);
    // A size of 0 stands for an unknown format. This check has to come first, as the readers below
    // and EventTail[format] do no bounds checks.
    if (size == 0 || !record || available < size)
        return false;
    const auto u32 = [record](std::size_t at) { return LoadU32(record + at); };
    const auto i32 = [record](std::size_t at) { return static_cast<std::int32_t>(LoadU32(record + at)); };
    const auto flag = [record](std::size_t at) { return LoadU32(record + at) != 0; };

    Event event;
    event.eventId = u32(0);
    event.nodeType = u32(4);
    if (event.nodeType < 1 || event.nodeType > 11)
        return false;
    event.index = u32(8);
    event.priority = i32(48);
    event.fadeOutAllowed = flag(52);
    event.liveParameters = flag(56);
    event.gameValuesEnabled = flag(60);
    event.sharePlaybackKey = flag(64);
    event.allowsPlayFlag2 = flag(68);
    event.allowsPlayFlag0 = flag(76);
    // The tail is the flag word and four masks, 20 bytes that end exactly at the record's end: 80
    // + 20 = 100 in format 0. The masks keep their places after the flag word even in format 0,
    // where the flag is ignored.
    const std::size_t x = EventTail[format];
    event.extraFlag = format != 0 && flag(x);
    event.layerValueMask = u32(x + 4);
    event.layerFlagMask = u32(x + 8);
    event.gameValueMaskFirst = u32(x + 12);
    event.gameValueMaskLater = u32(x + 16);

    const auto distances = [&](std::size_t at) {
        for (std::size_t k = 0; k < 4; ++k)
            event.distance[k] = i32(at + 4 * k);
    };
    // The same offsets carry different fields from type to type: the fade time is at 20 for Play,
    // 12 for StopEvent and 16 for Sequence. StopAll has a fade curve but reads no fade time, which
    // stays 0.
    switch (static_cast<NodeType>(event.nodeType)) {
    case NodeType::Play:
        event.pitchVariation = i32(12);
        event.basePitch = i32(16);
        event.fadeTime = i32(20);
        event.fadeCurve = u32(24);
        distances(28);
        break;
    case NodeType::StopEvent:
        event.fadeTime = i32(12);
        event.fadeCurve = u32(16);
        break;
    case NodeType::StopAll:
        event.fadeCurve = u32(12);
        break;
    case NodeType::Sequence:
        event.nextIndex = i32(12);
        event.fadeTime = i32(16);
        event.fadeCurve = u32(20);
        event.doNotWait = flag(24);
        event.allEvents = flag(28);
        break;
    case NodeType::PlayPitchInput:
        event.pitchInputScale = i32(12);
        event.basePitch = i32(16);
        event.pitchVariation = i32(20);
        event.pitchInputEnabled = true;
        break;
    case NodeType::PlayVolumeInput:
        event.volumeInputScale = i32(12);
        event.volumeInputOffset = i32(16);
        event.pitchVariation = i32(20);
        event.volumeInputEnabled = true;
        break;
    case NodeType::PlayPanInput:
        event.panInputScale = i32(12);
        event.panInputOffset = i32(16);
        event.pitchVariation = i32(20);
        event.panInputEnabled = true;
        break;
    case NodeType::Environment:
        break;
    case NodeType::PlayChosenInputs:
        // Here a zero word switches an input off, while types 5 to 7 switch theirs on whatever the
        // scale. The pitch offset goes into basePitch.
        Unpack(u32(12), event.pitchInputScale, event.basePitch, event.pitchInputEnabled);
        Unpack(u32(16), event.volumeInputScale, event.volumeInputOffset, event.volumeInputEnabled);
        Unpack(u32(20), event.panInputScale, event.panInputOffset, event.panInputEnabled);
        break;
    case NodeType::Level:
        event.targetValue = i32(12);
        event.fadeTime = i32(16);
        event.fadeCurve = u32(20);
        event.layerIndex = i32(24);
        event.themeId = i32(28);
        break;
    case NodeType::Switch:
        event.switchVariableId = i32(12);
        event.defaultTargetIndex = i32(16);
        event.caseTableOffset = i32(20);
        event.caseCount = i32(24);
        break;
    }
    // Types 5 to 7 and 9 share the tail: the four distances, then the fade.
    if (event.nodeType >= 5 && event.nodeType <= 9 && event.nodeType != 8) {
        distances(24);
        event.fadeTime = i32(40);
        event.fadeCurve = u32(44);
    }
    out = event;
    return true;
}

} // namespace Engine::Audio::Vusk
