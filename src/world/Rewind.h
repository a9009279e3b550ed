// The time-rewind recorder: records the world while the game runs and plays it back.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Engine::Animation {
struct ChannelSet;
}

namespace vur::ziz {
struct GameObject;
}

namespace Engine::World::Rewind {

struct Track {
    Animation::ChannelSet* channels = nullptr;
};

struct Recorder {
    std::int64_t clockMicros = 0; // the playback clock
    std::int64_t suspendedAtMicros = 0;
    float scale = 1.0f;
    std::int64_t stepMicros = 16666;
    float stepMilliseconds = 16.666666f;
    int captureLimit = 1000;
    int state = 0; // 0 idle, 1 recording, 3 to 5 playing back, 6 suspended
    float playbackScale = 1.0f;
    std::int64_t playbackStepMicros = 0;
    std::vector<Track> tracks;
};

// Null while no recorder exists (before the engine core set-up and after the teardown).
Recorder* Current();
void Install(std::unique_ptr<Recorder> recorder);
// Destroys the recorder with its tracks' channel sets.
void DestroyRecorder();

void LogicStep();
// An object spawned while the game runs gets a rewind record, which goes when the object is destroyed.
void RegisterObject(vur::ziz::GameObject* object);
void UnregisterObject(vur::ziz::GameObject* object);
// Puts a recorded visual-parameter record back into the object's visual record and its light, material
// and colour blocks.
void RestoreVisualParameters(vur::ziz::GameObject& object, std::span<const std::uint8_t> record);
// No tracks: the state becomes idle; otherwise remembers the game time and suspends.
void Suspend();
void ResumeClock();

} // namespace Engine::World::Rewind
