// The playback service: one thread that owns every sounding instance (one to eight parts that start
// together, a grouped instance that repeats its parts in a lockstep cycle, or a sequence of segments),
// admits them to the output's active slots in their ranking order, decodes their parts and feeds the
// output's streams. Other threads only queue commands, flip flags and copy what the thread published.
// Refusals carry no message: a creation gives key 0, the other operations false or an empty result; every
// operation gives that result while the service is absent or stopping.
#pragma once

#include "audio/playback/Records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Engine::Audio::Playback {

// "Invalid or already initialized audio playback service" on a second start or a zero limit; "Audio
// playback dependencies are unavailable" while the stream reader or the output does not run.
bool StartService(const ServiceLimits& limits, std::string& error);
void StopService();
bool IsRunning();

std::uint64_t PlayPart(PartSpec spec, const Output::SourceParameters& parameters,
                       const InstanceParameters& instance);
// Two to eight parts; mode 0 independent parts, 1 a group that repeats in a lockstep cycle.
std::uint64_t PlayParts(std::vector<PartRequest> parts, const InstanceParameters& instance,
                        std::int32_t mode);
// A sequence instance whose first segment has that number (not 0); closed when no segment follows.
std::uint64_t PlaySequence(std::uint64_t firstSegment, std::vector<PartRequest> parts,
                           const InstanceParameters& instance, bool closed);
// One spec per part position (at least the instance's part count); one parameter block per added part.
bool AppendSegment(std::uint64_t key, std::uint64_t segment, std::vector<PartSpec> specs, bool closed,
                   const std::vector<Output::SourceParameters>& addedParameters);
bool EndSequence(std::uint64_t key);
bool ResumeInstance(std::uint64_t key);
bool PauseInstance(std::uint64_t key);
bool UpdateParts(std::uint64_t key, const std::vector<Output::SourceParameters>& parameters,
                 const InstanceParameters& instance);
bool UpdatePart(std::uint64_t key, const Output::SourceParameters& parameters,
                const InstanceParameters& instance);
bool ReleaseInstance(std::uint64_t key);
bool SetInstanceAudible(std::uint64_t key, bool audible);
// Waits until the thread has completed a pass that began after the call; false when the service stops.
bool Synchronize();
InstanceStatus QueryInstanceStatus(std::uint64_t key);
std::vector<PartStatus> QueryPartStatuses(std::uint64_t key);
// The same into the list (emptied first), whose storage is reused.
void QueryPartStatuses(std::uint64_t key, std::vector<PartStatus>& out);
std::vector<SequenceEvent> TakeSequenceEvents(std::uint64_t key);

// The bytes of resident part data that live instances hold (0 without a service).
std::uint64_t ResidentBytesInUse();

} // namespace Engine::Audio::Playback
