// The names the audio requests use for the playback operations.
#pragma once

#include "audio/playback/Playback.h"

namespace Engine::Audio::Playback {

// These wrappers add no checks and hold no state: arguments pass on in the same order and results
// come back unchanged. A change in behaviour therefore belongs in the playback operation behind
// the name.
inline std::uint64_t CreateVoiceInput(PartSpec spec, const Output::SourceParameters& parameters,
                                      const InstanceParameters& instance) {
    return PlayPart(std::move(spec), parameters, instance);
}
// The parts are taken by value and moved on, so a caller that moves its vector in avoids copying
// it.
inline std::uint64_t CreateMultichannelInput(std::vector<PartRequest> parts,
                                             const InstanceParameters& instance, std::int32_t mode) {
    return PlayParts(std::move(parts), instance, mode);
}
inline std::uint64_t CreateResidentInput(std::uint64_t firstSegment, std::vector<PartRequest> parts,
                                         const InstanceParameters& instance, bool closed) {
    return PlaySequence(firstSegment, std::move(parts), instance, closed);
}
// The specs are moved on, while addedParameters goes by reference and must stay valid for the
// length of the call.
inline bool AppendResidentInputPart(std::uint64_t key, std::uint64_t segment, std::vector<PartSpec> specs,
                                    bool closed,
                                    const std::vector<Output::SourceParameters>& addedParameters) {
    return AppendSegment(key, segment, std::move(specs), closed, addedParameters);
}
inline bool EndResidentInput(std::uint64_t key) {
    return EndSequence(key);
}
// Takes a list of source parameters and goes to UpdateParts, whereas UpdateVoiceInputParameters
// takes a single set and goes to UpdatePart.
inline bool UpdateResidentInputParameters(std::uint64_t key,
                                          const std::vector<Output::SourceParameters>& parameters,
                                          const InstanceParameters& instance) {
    return UpdateParts(key, parameters, instance);
}
inline std::vector<SequenceEvent> TakeResidentInputEvents(std::uint64_t key) {
    return TakeSequenceEvents(key);
}
inline bool ReleaseResidentInput(std::uint64_t key) {
    return ReleaseInstance(key);
}
inline InstanceStatus QueryResidentInput(std::uint64_t key) {
    return QueryInstanceStatus(key);
}
inline bool UpdateVoiceInputParameters(std::uint64_t key, const Output::SourceParameters& parameters,
                                       const InstanceParameters& instance) {
    return UpdatePart(key, parameters, instance);
}
inline bool SetResidentInputAudible(std::uint64_t key, bool audible) {
    return SetInstanceAudible(key, audible);
}
inline std::vector<PartStatus> ResidentInputEntries(std::uint64_t key) {
    return QueryPartStatuses(key);
}
// Same query as the overload above, but written to the caller's vector, which can be kept between
// calls instead of receiving a new one each time.
inline void ResidentInputEntries(std::uint64_t key, std::vector<PartStatus>& out) {
    QueryPartStatuses(key, out);
}

} // namespace Engine::Audio::Playback
