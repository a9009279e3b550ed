/*
 * Works out, ahead of stepping, the points that StepPlainKeys would otherwise read from key
 * records. RefreshPointSpans picks the channels whose stored key count or channel word differs,
 * BuildPointSpans pairs their keys with the ones that follow, and SpanOf sorts each pair into
 * moving, holding or neither. PointSpanOf later checks the same count and word before it hands a
 * span out.
 */
#include "animation/channels/PointSpans.h"

#include "animation/channels/KeyRecordView.h"
#include "animation/channels/TransformKeys.h"

namespace Engine::Animation {
namespace {

// The span of key k toward `next`, as EvaluatePointKey reads them: None where it would decline the key.
PointSpan SpanOf(const Channel& channel, const KeyRecord& key, const KeyRecord& next) {
    PointSpan span;
    // Filled before the early returns because SpanSeconds takes the length from a span of any kind
    // once the durations match.
    span.duration = key.duration;
    span.flags = key.flags;
    span.seconds = KeySeconds(key);
    if (!PlacesOnly(key) || RecordFlagsInForce(&channel, key) != 1 || (key.flags & KeyFlags::Mirrored))
        return span;
    if (!ViewOf(key).Read(4, span.start))
        return span;
    if ((next.flags & KeyFlags::KindMask) != KeyKind::Transform || (next.flags & KeyFlags::Mirrored))
        return span;
    const std::uint16_t nextFlags = RecordFlagsInForce(&channel, next);
    if (nextFlags == RecordFlags::None)
        return span;
    // A zero duration, or a next record without a readable vector, holds the start point instead
    // of moving.
    const bool moves = key.duration != 0 && !(key.flags & KeyFlags::NoInterpolation) &&
                       (nextFlags & RecordFlags::VectorCount) != 0 && ViewOf(next).Read(4, span.end);
    span.kind = moves ? PointSpan::Straight : PointSpan::Holds;
    return span;
}

} // namespace

void BuildPointSpans(Channel& channel) {
    channel.pointSpans.clear();
    channel.pointSpanCount = 0;
    channel.pointSpanWord = PointSpanChannelWord(channel);
    const std::uint32_t count = KeyCount(channel);
    if (count == 0 || (channel.flags & ChannelFlags::Selector))
        return;
    const bool loops = (channel.flags & ChannelFlags::Loops) != 0;
    channel.pointSpans.reserve(count);
    for (std::uint32_t k = 0; k < count; ++k) {
        // The key after the last is the first on a looping channel, else the last itself.
        const std::uint32_t after = k + 1 < count ? k + 1 : loops ? 0 : k;
        channel.pointSpans.push_back(SpanOf(channel, channel.keys[k], channel.keys[after]));
    }
    // Set last: an empty or selector channel returns earlier with 0, so PointSpanOf finds no span
    // there.
    channel.pointSpanCount = count;
}

void RefreshPointSpans(ChannelSet& set) {
    if (set.recording)
        return;
    for (Channel& channel : set.channels)
        if (channel.pointSpanCount != KeyCount(channel) ||
            channel.pointSpanWord != PointSpanChannelWord(channel))
            BuildPointSpans(channel);
}

} // namespace Engine::Animation
