// What stepping a plain bone channel needs of a key whose record holds one position and nothing else: the
// key's length in seconds and the points it moves between, read out of the record once for every object
// that plays the set instead of at every step. A span is kept per key of a channel of a loaded set; it stands
// only while the channel's flags, shared record flags and key count and the key's length and flags are
// those it was worked out from (a channel or key changed since takes the key's record again).
#pragma once

#include "animation/channels/ChannelSet.h"

#include <cstdint>

namespace Engine::Animation {

// A key that only places its target: a transform key that neither captures nor acts once.
inline bool PlacesOnly(const KeyRecord& key) {
    constexpr std::uint16_t Tested = KeyFlags::KindMask | KeyFlags::Capture | KeyFlags::OneShot;
    return (key.flags & Tested) == KeyKind::Transform;
}

// The channel's flags and shared record flags in one word, as its spans were worked out from them.
inline std::uint32_t PointSpanChannelWord(const Channel& channel) {
    return channel.flags | (static_cast<std::uint32_t>(channel.sharedRecordFlags) << 16);
}

// Works the spans of every key in use out again (none for a channel taken through a selector).
void BuildPointSpans(Channel& channel);

// Works out the spans of the set's channels whose own have not been, or no longer stand; recording sets,
// whose keys change as they record, keep none.
void RefreshPointSpans(ChannelSet& set);

// The span of key k of the channel's count keys in use, null when it has none that stands: the key is not a
// point key (PlacesOnly, one position vector and nothing else, not mirrored, toward a next transform key with
// a record that is not mirrored), or the channel or the key changed since. A key whose span stands only
// places its target: its flags are those the span was worked out from.
[[gnu::always_inline]] inline const PointSpan* PointSpanOf(const Channel& channel, const KeyRecord& key,
                                                           std::uint32_t k, std::uint32_t count) {
    if (channel.pointSpanCount != count || k >= count ||
        channel.pointSpanWord != PointSpanChannelWord(channel))
        return nullptr;
    const PointSpan& span = channel.pointSpans.data()[k];
    if (span.kind == PointSpan::None || span.duration != key.duration || span.flags != key.flags)
        return nullptr;
    return &span;
}

// KeySeconds of key k, from its span when it has one for the key's length.
[[gnu::always_inline]] inline float SpanSeconds(const Channel& channel, const KeyRecord& key,
                                                std::uint32_t k) {
    if (k < channel.pointSpanCount) {
        const PointSpan& span = channel.pointSpans.data()[k];
        if (span.duration == key.duration)
            return span.seconds;
    }
    return KeySeconds(key);
}

} // namespace Engine::Animation
