// The chain state the time-rewind recorder keeps, and writing it back while it replays.
#include "world/components/segmentchain/SegmentChain.h"

#include <algorithm>

namespace Engine::World::SegmentChain {

// Copies only the controller's own fields and the flag bytes of each segment. Segment positions,
// target, anchor and the two blend snapshots are not included, so a restore leaves them as they
// are.
void Controller::CapturePlayback(PlaybackSnapshot& out) const {
    out.mode = mode;
    out.state = state;
    out.damping = damping;
    out.dragScale = dragScale;
    out.bendOffset = bendOffset;
    out.restLength = restLength;
    out.minimumLength = minimumLength;
    out.progress = progress;
    out.progressRate = progressRate;
    out.progressAcceleration = progressAcceleration;
    out.elapsed = elapsed;
    out.straightenAmount = straightenAmount;
    out.straightenStep = straightenStep;
    out.straightenStops = straightenStops;
    out.anchorOffset = anchorOffset;
    out.lastAnchorPosition = lastAnchorPosition;
    out.throwStart = throwStart;
    out.throwEnd = throwEnd;
    out.segmentFlags.resize(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        std::copy_n(segments[i].FlagBytes(), Segment::FlagCount, out.segmentFlags[i].begin());
}

bool Controller::RestorePlayback(const PlaybackSnapshot& in) {
    // The counts are compared before anything is written, so a refused snapshot leaves the chain
    // untouched.
    if (in.segmentFlags.size() != segments.size())
        return false;
    // Both values must be taken before state is overwritten below. replayed stays set once either
    // side has it: a live 0 and a recorded 1 give 1. trailAllocated keeps its live value, whatever
    // was recorded.
    const std::uint8_t replayed = (state.replayed || in.state.replayed) ? 1 : 0;
    const std::uint8_t trailAllocated = state.trailAllocated;
    // Assigned directly and not through SelectMode, so none of a mode's set-up runs again.
    mode = in.mode;
    state = in.state;
    state.replayed = replayed;
    state.trailAllocated = trailAllocated;
    damping = in.damping;
    dragScale = in.dragScale;
    bendOffset = in.bendOffset;
    restLength = in.restLength;
    minimumLength = in.minimumLength;
    progress = in.progress;
    progressRate = in.progressRate;
    progressAcceleration = in.progressAcceleration;
    elapsed = in.elapsed;
    straightenAmount = in.straightenAmount;
    straightenStep = in.straightenStep;
    straightenStops = in.straightenStops;
    anchorOffset = in.anchorOffset;
    lastAnchorPosition = in.lastAnchorPosition;
    throwStart = in.throwStart;
    throwEnd = in.throwEnd;
    for (std::size_t i = 0; i < segments.size(); ++i)
        std::copy_n(in.segmentFlags[i].begin(), Segment::FlagCount, segments[i].FlagBytes());
    return true;
}

} // namespace Engine::World::SegmentChain
