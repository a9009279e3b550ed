/*
 * Pushes a prepared signal into an output stream at the pace the stream accepts it, and collects
 * what the loopback device mixes. Play alternates Feed with a render of at most one mixing period,
 * so the stream is refilled before the next period is mixed. Progress is kept between calls,
 * counted in frames rather than samples.
 */
#include "support/OutputFeeder.h"

#include "support/ToneAnalysis.h"

#include <algorithm>

namespace Karnwick::Testing {

using namespace Engine::Audio::Output;

OutputFeeder::OutputFeeder(Handle handle, std::size_t channels, std::int32_t sampleType,
                           std::vector<float> samples)
    : handle_(handle), channels_(channels), sampleType_(sampleType), samples_(std::move(samples)) {}

void OutputFeeder::Feed(bool endWhenDone) {
    const std::size_t total = samples_.size() / channels_;
    if (submitted_ < total) {
        const Snapshot snapshot = QuerySnapshot(handle_);
        // A negative room is treated as none, since the cast to an unsigned size would turn it
        // into a huge count.
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(snapshot.room, 0)), total - submitted_);
        if (count > 0) {
            const std::span<const float> part(samples_.data() + submitted_ * channels_, count * channels_);
            const Submission result =
                sampleType_ == SampleFloat32
                    ? SubmitStreamFrames(handle_, part.data(), static_cast<std::uint32_t>(count))
                    : SubmitStreamFrames(handle_, ToInt16(part).data(), static_cast<std::uint32_t>(count));
            // Frames that were not accepted stay pending, and the next Feed offers them again.
            if (result == Submission::Accepted)
                submitted_ += count;
        }
    }
    if (endWhenDone && !ended_ && submitted_ == total)
        ended_ = EndStream(handle_);
}

// The frame count is a total that includes earlier calls: after Play to 1000, Play to 1500 renders
// 500 more.
void OutputFeeder::Play(OutputLoopback& output, std::size_t frames, bool endWhenDone) {
    const std::size_t period = output.MixingPeriod();
    while (rendered_.size() / 2 < frames) {
        Feed(endWhenDone);
        const std::vector<float> part = output.Render(std::min(period, frames - rendered_.size() / 2));
        rendered_.insert(rendered_.end(), part.begin(), part.end());
    }
}

} // namespace Karnwick::Testing
