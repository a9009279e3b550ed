// The playback service's shared state and its thread: the command queue, the publications by key, the
// instances the thread owns, and the pass loop that executes commands, admits instances to the output's
// active slots, takes slots back and steps every instance.
#pragma once

#include "audio/playback/AdmissionOrder.h"
#include "audio/playback/Instance.h"
#include "audio/playback/PartPlayer.h"
#include "audio/playback/Publication.h"
#include "audio/playback/Records.h"
#include "audio/playback/ResidentBudget.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Engine::Audio::Playback {

namespace CommandKind {
inline constexpr std::int32_t Create = 0;
inline constexpr std::int32_t Play = 1;
inline constexpr std::int32_t Pause = 2;
inline constexpr std::int32_t Stop = 3;
inline constexpr std::int32_t Update = 4;
inline constexpr std::int32_t AppendSegment = 5;
inline constexpr std::int32_t EndSequence = 6;
} // namespace CommandKind

struct Command {
    std::int32_t kind = 0;
    std::uint64_t key = 0;
    std::vector<PartEntry> parts;
    std::shared_ptr<Publication> publication;
    InstanceParameters parameters;
    std::int32_t mode = 0;
    std::uint64_t segmentNumber = 0;
    bool sequenceEnded = false;
};

class Service {
public:
    explicit Service(const ServiceLimits& limits);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    void StartThread();
    // Sets stopping and joins the thread (not from the thread itself).
    void Stop();

    std::uint64_t Create(std::vector<PartRequest> parts, const InstanceParameters& instance,
                         std::int32_t mode, std::uint64_t segment, bool closed);
    std::uint64_t PlayPart(PartSpec spec, const Output::SourceParameters& parameters,
                           const InstanceParameters& instance);
    bool AppendSegment(std::uint64_t key, std::uint64_t segment, std::vector<PartSpec>& specs, bool closed,
                       const std::vector<Output::SourceParameters>& addedParameters);
    bool Post(std::int32_t kind, std::uint64_t key, std::span<const Output::SourceParameters> parameters,
              const InstanceParameters& instance);
    bool EndSequence(std::uint64_t key);
    bool Release(std::uint64_t key);
    bool SetAudible(std::uint64_t key, bool audible);
    bool Synchronize();
    std::shared_ptr<Publication> Find(std::uint64_t key);
    std::vector<SequenceEvent> TakeEvents(std::uint64_t key);
    const std::shared_ptr<ResidentBudget>& Budget() const { return budget_; }

    // On the playback thread.
    void ExecuteCommand(Command& command);

private:
    void Run();
    bool Pass();
    void Admit(Instance& instance, std::uint64_t need, std::uint64_t& used, std::uint64_t available);
    void TakeSlotsBack(Instance& instance);
    // Gives every part of a single-part instance that will step this pass its stream's snapshot.
    void PollSingleParts();
    // The checks of one part of a creation or segment; none when refused.
    std::shared_ptr<ResidentInput> CheckPart(const PartSpec& spec, std::int32_t mode, bool sequence) const;

    const ServiceLimits limits_;
    std::shared_ptr<ResidentBudget> budget_;
    std::uint64_t maxPartsPerInstance_ = 0;
    std::uint64_t reservedParts_ = 0;
    std::mutex mutex_;
    std::condition_variable workSignal_;
    std::condition_variable passSignal_;
    std::uint64_t passesRequested_ = 0;
    std::uint64_t passesCompleted_ = 0;
    // Both lists keep their room as they swap each pass, and the part lists of executed commands wait
    // emptied for the next posts (under the mutex), so that steady posting allocates nothing.
    std::vector<Command> commands_;
    std::vector<Command> executing_; // the thread's: the commands of the current pass
    std::vector<std::vector<PartEntry>> spareParts_;
    std::vector<Output::ParameterUpdate> updateBatch_; // the thread's
    // Looked up by every status query and post of the main thread, never walked in order: hashed.
    std::unordered_map<std::uint64_t, std::shared_ptr<Publication>> publications_;
    std::map<std::uint64_t, std::unique_ptr<Instance>> instances_; // the thread's alone
    // The pass's instances in key order, listed by its first walk: the later walks of the pass (which
    // neither add nor remove instances) read this list instead of the map.
    std::vector<Instance*> live_; // the thread's alone
    std::vector<Candidate> candidates_;                            // the thread's alone
    std::vector<std::uint64_t> candidateNeeds_;                    // the candidates' slot needs, in order
    // The thread's scratch lists for the snapshots of single-part instances, taken in one round trip.
    std::vector<PartPlayer*> polled_;
    std::vector<Output::Handle> polledHandles_;
    std::vector<Output::Snapshot> polledSnapshots_;
    // The frames those parts decoded last pass and left for this poll to submit, with their results.
    std::vector<PartPlayer*> deferred_;
    std::vector<Output::FrameSubmission> submissions_;
    std::vector<Output::Submission> submissionResults_;
    // The handles of the last poll and when it was taken: a pass with the same handles and nothing to
    // submit, while the mark holds, knows the last poll's snapshots without asking again.
    std::vector<Output::Handle> lastPolledHandles_;
    Output::SnapshotMark lastPollMark_;
    std::thread thread_;
    bool stopping_ = false;
    bool wake_ = false;
};

} // namespace Engine::Audio::Playback
