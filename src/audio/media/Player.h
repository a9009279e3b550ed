// The movie audio thread's player: the open movie, its output stream and the flags the callers set.
// Lives on the thread's stack; nothing else touches it.
#pragma once

#include "audio/media/MovieAudio.h"
#include "audio/media/MovieInput.h"
#include "audio/output/Records.h"

#include <array>
#include <memory>
#include <string>

namespace Engine::Audio::Media {

class Player {
public:
    static constexpr std::uint32_t BufferFrames = 4096;
    static constexpr int SubmissionsPerPass = 4;

    Player() = default;
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    bool Open(OpenRequest request);
    void Close();
    // Decodes and submits what the stream has room for, then starts, pauses and reports the stream.
    void Feed();
    bool Seek(double seconds);

    void SetStarted(bool started) { started_ = started; }
    void SetPaused(bool paused) { paused_ = paused; }
    void SetActive(bool active) { active_ = active; }
    const Status& CurrentStatus() const { return status_; }

private:
    void Fail(std::string text);
    void DestroyStream();
    bool CreateStream();
    void FillBuffer(std::uint32_t limit);

    std::unique_ptr<MovieInput> input_;
    Output::Handle stream_ = 0;
    bool started_ = false;
    bool paused_ = false;
    bool active_ = true;
    bool drained_ = false;
    double seekOffset_ = 0.0;
    std::array<std::int16_t, BufferFrames * 2> buffer_{};
    std::uint32_t waiting_ = 0; // frames in the buffer not yet accepted by the stream
    Status status_;
};

} // namespace Engine::Audio::Media
