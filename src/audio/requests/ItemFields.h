// What the request and theme code reads of the decoded audio project, events and items, by meaning. The
// decoders keep the records' own neutral field names; this header is the one place that says which of them
// carries what, so nothing else names a raw field.
//
// Some placements are not settled by anything the data itself shows; they are marked "unconfirmed" below
// and listed in docs/audio-session.md.
#pragma once

#include "audio/vusk/Event.h"
#include "audio/vusk/Item.h"
#include "audio/vusk/Project.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Engine::Audio::Requests::Fields {

using Vusk::ChannelPart;
using Vusk::Event;
using Vusk::Item;
using Vusk::Project;

// --- Project -------------------------------------------------------------------------------------------

// An occlusion preset is a record of the project's value table.
struct OcclusionPreset {
    std::uint32_t id = 0;
    std::int32_t occlusion = 0; // millibels
    float lowFrequencyRatio = 0.0f;
    float roomRatio = 0.0f;
    float directRatio = 0.0f;
    float sendOffset = 0.0f; // dB; format 2 only
};

inline OcclusionPreset PresetOf(const Vusk::ValueRecord& record) {
    return {record.a, static_cast<std::int32_t>(record.b), record.c, record.d, record.e, record.f};
}
inline std::span<const Vusk::ValueRecord> OcclusionPresets(const Project& project) {
    return project.valueTable;
}
// The obstruction low-frequency ratio is the header value; 0 without it.
inline float ObstructionLowFrequencyRatio(const Project& project) {
    return project.hasHeaderValue ? project.headerValue : 0.0f;
}
inline std::uint32_t VersionIndex(const Project& project) {
    return project.formatIndex;
}
// Minimum, maximum, fade start, fade end; -1 none.
inline const std::array<float, 4>& DistanceDefaults(const Project& project) {
    return project.distanceDefaults;
}

// --- Events --------------------------------------------------------------------------------------------

inline bool MusicFlag(const Event& event) {
    return event.sharePlaybackKey;
}
inline bool LevelFloorFlag(const Event& event) { // unconfirmed
    return event.extraFlag;
}
// 16.16: minimum, maximum, fade start, fade end; -2 inherit, -1 none.
inline const std::array<std::int32_t, 4>& DistanceFields(const Event& event) {
    return event.distance;
}

// --- Every item ----------------------------------------------------------------------------------------

inline std::int32_t VolumeOffset(const Item& item) { // unconfirmed; 16.16 dB
    return static_cast<std::int32_t>(item.wordA);
}
// The markers of a sounding item (format 2): name and seconds, the value read as an f32.
struct Marker {
    const std::string* name = nullptr;
    float seconds = 0.0f;
};
std::vector<Marker> Markers(const Item& item);

// --- Samples (kind 1) ----------------------------------------------------------------------------------

inline bool SampleCompressed(const Item& item) {
    return item.coded;
}
inline bool SampleStreamed(const Item& item) {
    return item.namedFile;
}
inline bool SampleLooping(const Item& item) {
    return item.hasLoopRegion;
}
inline bool SamplePositional(const Item& item) { // unconfirmed
    return item.sampleFlag1;
}
inline std::int32_t SampleInstanceLimit(const Item& item) { // unconfirmed
    return static_cast<std::int32_t>(item.sampleValue);
}

// --- Sequences (kind 2) --------------------------------------------------------------------------------

inline bool SequenceHasLoop(const Item& item) {
    return item.kind2Flag;
}
inline std::uint32_t SequenceLoopStart(const Item& item) {
    return item.kind2Values[0];
}
inline std::uint32_t SequenceLoopEnd(const Item& item) {
    return item.kind2Values[1];
}
inline std::uint32_t SequenceLoopCount(const Item& item) { // 0 endless
    return item.kind2Values[2];
}

// --- Switches (kind 3) ---------------------------------------------------------------------------------

inline std::int32_t SwitchIndex(const Item& item) { // unconfirmed
    return static_cast<std::int32_t>(item.kind3Values[0]);
}
inline std::int32_t SwitchDefault(const Item& item) { // -1 none
    return static_cast<std::int32_t>(item.kind3Values[1]);
}
inline bool SwitchReevaluates(const Item& item) { // unconfirmed
    return item.kind3Flag;
}

// --- Random lists (kind 4) -----------------------------------------------------------------------------

inline const std::vector<Vusk::TableEntry>& RandomEntries(const Item& item) {
    return item.tableEntries;
}
inline std::int32_t SilenceShare(const Item& item) { // unconfirmed; 16.16
    return static_cast<std::int32_t>(item.kind4Value);
}
inline bool SilenceMayRepeat(const Item& item) { // unconfirmed
    return item.kind4Flags[0];
}
inline bool ShuffleMode(const Item& item) { // unconfirmed
    return item.kind4Flags[1];
}

// --- Themes (kind 5) -----------------------------------------------------------------------------------

inline std::int32_t ThemePartTableOffset(const Item& item) {
    return static_cast<std::int32_t>(item.tableOffset);
}
inline std::int32_t ThemeEntryCount(const Item& item) {
    return item.count;
}
inline std::uint32_t ThemeLoopIndex(const Item& item) { // unconfirmed
    return item.kind5Values[0];
}
inline std::uint32_t ThemeLoopCount(const Item& item) { // unconfirmed; 0 endless
    return item.kind5Values[1];
}
inline std::int32_t ThemeTerminalOffset(const Item& item) { // -1 none
    return static_cast<std::int32_t>(item.kind5Values[2]);
}
inline std::uint32_t ThemeLayerMask(const Item& item) { // unconfirmed
    return item.kind5Values[3];
}
inline std::uint32_t ThemeTransitionMode(const Item& item) { // unconfirmed; 3 synchronized
    return item.kind5Byte;
}
inline std::int32_t ThemeFadeInTime(const Item& item) { // 16.16 s
    return static_cast<std::int32_t>(item.kind5Time);
}
inline std::int32_t ThemeTransitionTime(const Item& item) { // 16.16 s
    return static_cast<std::int32_t>(item.kind5FadeTime);
}
inline std::uint32_t ThemeTransitionCurve(const Item& item) {
    return item.kind5FadeCurve;
}
inline bool ThemeTransitionTimeOnly(const Item& item) { // unconfirmed
    return item.kind5Flag;
}

// --- Multichannel items (kind 6) -----------------------------------------------------------------------

inline std::uint32_t LayerGroupId(const Item& item) { // unconfirmed
    return item.kind6Values[0];
}
inline bool MultichannelPositional(const Item& item) { // unconfirmed
    return item.kind6Flags[0];
}
inline bool MultichannelLooping(const Item& item) { // unconfirmed
    return item.kind6Flags[1];
}
inline const std::vector<ChannelPart>& ChannelParts(const Item& item) {
    return item.channelParts;
}
inline std::int32_t PartVolume(const ChannelPart& part) { // 16.16 dB
    return static_cast<std::int32_t>(part.partValue);
}
inline bool PartPositional(const ChannelPart& part) { // read in format 2
    return part.partFlag;
}
inline bool PartHasDistances(const ChannelPart& part) {
    return part.hasExtraValues;
}
// 16.16: minimum, maximum, fade start, fade end; -1 keeps the inherited value, -2 the project default.
inline std::array<std::int32_t, 4> PartDistances(const ChannelPart& part) {
    return {static_cast<std::int32_t>(part.extraValues[0]), static_cast<std::int32_t>(part.extraValues[1]),
            static_cast<std::int32_t>(part.extraValues[2]), static_cast<std::int32_t>(part.extraValues[3])};
}

} // namespace Engine::Audio::Requests::Fields
