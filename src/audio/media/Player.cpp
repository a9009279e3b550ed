/*
 * Feeds an output stream with a movie's converted frames and derives the state and clock from that
 * stream. Open and Seek create the stream and run Feed, which does one pass: fill buffer_, submit
 * it, start or pause the source, then refresh status_. waiting_ is the number of frames in buffer_
 * that the output has not accepted; while it is not zero the buffer must stay unchanged. After
 * Close or Fail there is no input, and Feed returns at once.
 */
#include "audio/media/Player.h"

#include "audio/output/Output.h"

#include <algorithm>
#include <cstring>

namespace Engine::Audio::Media {

Player::~Player() {
    Close();
}

void Player::DestroyStream() {
    if (stream_ != 0)
        Output::DestroySource(stream_);
    stream_ = 0;
}

// active_ is left alone, since it describes the application and not the movie.
void Player::Close() {
    DestroyStream();
    input_.reset();
    started_ = false;
    paused_ = false;
    drained_ = false;
    waiting_ = 0;
    seekOffset_ = 0.0;
    status_ = Status{};
}

// The text is taken by value because Feed passes the input's own error string, which the reset
// destroys before the text is stored.
void Player::Fail(std::string text) {
    DestroyStream();
    input_.reset();
    status_.state = PlayerState::Failed;
    status_.error = std::move(text);
}

bool Player::CreateStream() {
    stream_ =
        Output::CreateStream(input_->Channels(), input_->Rate(), Output::SampleInt16, Output::CallbackMode);
    Output::SourceParameters parameters;
    parameters.gain = input_->Request().volume;
    // A failure here can leave a stream behind; the callers go through Fail, which destroys it.
    return stream_ != 0 && Output::SetSourceParameters(stream_, parameters);
}

bool Player::Open(OpenRequest request) {
    Close();
    input_ = std::make_unique<MovieInput>(std::move(request));
    if (!input_->Open()) {
        status_.error = input_->Error();
        status_.state = PlayerState::Failed;
        input_.reset();
        return false;
    }
    if (!input_->HasAudio()) {
        input_.reset();
        status_.state = PlayerState::Idle;
        return true;
    }
    status_.track = input_->Track();
    status_.rate = input_->Rate();
    status_.channels = input_->Channels();
    if (!CreateStream()) {
        Fail("Cannot prepare movie OpenAL stream");
        return false;
    }
    status_.state = PlayerState::Opened;
    // Queues the first frames before playback is asked for; nothing plays yet because Close
    // cleared started_.
    Feed();
    return status_.state != PlayerState::Failed;
}

// Fills the buffer with the frames from the next output position: zeros up to the first converted frame,
// then converted frames; frames stamped before the output position are skipped.
void Player::FillBuffer(std::uint32_t limit) {
    MovieInput& input = *input_;
    const auto channels = static_cast<std::size_t>(input.Channels());
    // After a seek whole blocks can lie before the output position. Each takes a round, and when
    // the rounds run out waiting_ stays 0 and a later pass goes on.
    for (int round = 0; round < MovieInput::MaxRounds; ++round) {
        if (!input.Error().empty() || input.Ended())
            return;
        if (input.readIndex >= input.samples.size()) {
            input.samples.clear();
            input.readIndex = 0;
            if (!input.DecodeNext())
                return;
        }
        std::uint32_t frames = 0;
        // With a gap of 1500 frames and a limit of 1024, this call gives 1024 zeros and the next
        // one 476.
        if (input.nextOutput < input.samplesStart) {
            frames = static_cast<std::uint32_t>(
                std::min<std::int64_t>(input.samplesStart - input.nextOutput, limit));
            std::fill_n(buffer_.begin(), frames * channels, std::int16_t{0});
        } else {
            const auto skip = static_cast<std::uint64_t>(input.nextOutput - input.samplesStart);
            // With nextOutput 480000 and samplesStart 478976, 1024 frames are skipped, which is
            // index 2048 in stereo. The maximum keeps the index from moving back, and the minimum
            // stops it at the end of the block.
            input.readIndex = static_cast<std::size_t>(std::max<std::uint64_t>(
                input.readIndex, std::min<std::uint64_t>(skip * channels, input.samples.size())));
            const std::size_t available = (input.samples.size() - input.readIndex) / channels;
            frames = static_cast<std::uint32_t>(std::min<std::size_t>(available, limit));
            std::memcpy(buffer_.data(), input.samples.data() + input.readIndex,
                        frames * channels * sizeof(std::int16_t));
            input.readIndex += frames * channels;
        }
        input.nextOutput += frames;
        waiting_ = frames;
        if (frames > 0)
            return;
    }
}

void Player::Feed() {
    if (!input_ || stream_ == 0)
        return;
    Output::Snapshot snapshot = Output::QuerySnapshot(stream_);
    if (snapshot.state == Output::StreamState::None || snapshot.state == Output::StreamState::Failed) {
        Fail("Movie OpenAL stream failed");
        return;
    }
    for (int accepted = 0; !drained_ && accepted < SubmissionsPerPass;) {
        // Refills an empty buffer alone, as frames refused earlier must go out first.
        if (waiting_ == 0 && snapshot.room > 0)
            FillBuffer(std::min<std::uint32_t>(static_cast<std::uint32_t>(snapshot.room), BufferFrames));
        if (!input_->Error().empty()) {
            Fail(input_->Error());
            return;
        }
        if (waiting_ == 0) {
            if (input_->Ended())
                drained_ = Output::EndStream(stream_);
            break;
        }
        const Output::Submission submitted = Output::SubmitStreamFrames(stream_, buffer_.data(), waiting_);
        // waiting_ keeps its count, because nextOutput has already moved past these frames and
        // they would otherwise be lost.
        if (submitted == Output::Submission::NoRoom)
            break;
        if (submitted != Output::Submission::Accepted) {
            Fail("Movie audio submission failed");
            return;
        }
        waiting_ = 0;
        ++accepted;
        snapshot = Output::QuerySnapshot(stream_);
    }
    // Pausing wins over starting. A source is started once something is written to it, and a
    // finished one is not started again.
    if (paused_ || !active_) {
        if (snapshot.state != Output::StreamState::Paused)
            Output::PauseSource(stream_);
    } else if (started_ && snapshot.written > 0 && snapshot.state != Output::StreamState::Playing &&
               snapshot.state != Output::StreamState::Finished) {
        Output::PlaySource(stream_);
    }
    // Read again because the play or pause call above may have changed the state.
    snapshot = Output::QuerySnapshot(stream_);
    status_.stream = snapshot;
    // A seek makes a new stream whose seconds count from 0, so the offset is added back.
    status_.clock = snapshot.seconds + seekOffset_;
    status_.decodedFrames = input_->DecodedFrames();
    status_.bufferBytes = input_->samples.capacity() * sizeof(std::int16_t) + sizeof buffer_;
    status_.drained = drained_;
    if (snapshot.state == Output::StreamState::Finished)
        status_.state = PlayerState::Finished;
    else if (paused_ || !active_)
        status_.state = PlayerState::Paused;
    else if (started_)
        status_.state =
            snapshot.state == Output::StreamState::Playing ? PlayerState::Playing : PlayerState::Started;
    else
        status_.state = PlayerState::Opened;
}

bool Player::Seek(double seconds) {
    // Without an input the result is true for a movie without audio and false after a failure.
    if (!input_)
        return status_.state == PlayerState::Idle;
    // Dropping the old stream first discards its queued sound.
    DestroyStream();
    const auto failSeek = [this] {
        // The input can refuse a seek without giving a text, hence the fallback.
        Fail(input_ && !input_->Error().empty() ? input_->Error()
                                                : std::string("Cannot prepare movie audio seek"));
        return false;
    };
    if (!input_->Seek(seconds) || !CreateStream())
        return failSeek();
    seekOffset_ = seconds;
    waiting_ = 0;
    drained_ = false;
    const bool wasStarted = started_;
    // Holds playback back while the new stream is filled. Several passes may be needed, as one can
    // end with nothing but skipped frames; the last Feed then starts the source if it was started
    // before.
    started_ = false;
    for (int pass = 0; pass < MovieInput::MaxRounds; ++pass) {
        Feed();
        if (status_.state == PlayerState::Failed || drained_ || status_.stream.written > 0)
            break;
    }
    started_ = wasStarted;
    Feed();
    return status_.state != PlayerState::Failed;
}

} // namespace Engine::Audio::Media
