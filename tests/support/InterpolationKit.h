// Render interpolation under test: a settable clock (step count, resync count and step fraction), fixed
// steps framed by BeginStep and EndStep as the frame loop frames them, objects attached to moving parents
// or owned, skinned objects on a bone source, and a world camera whose channel set has cut keys.
//
//   WorldBuilder world;
//   InterpolationKit kit(world);
//   vur::ziz::GameObject& box = kit.Object({0, 0, 0});
//   kit.Step([&] { kit.Move(box, {2, 0, 0}); });          // one step in which the box moves
//   kit.SetFraction(0.5f);                                // half-way to the next step
//
// The kit puts the clock and the objects' animation players back as they were when it ends.
#pragma once

#include "animation/channels/ChannelSet.h"
#include "animation/tracks/TrackState.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "support/WorldBuilder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Karnwick::Testing {

class InterpolationKit {
public:
    explicit InterpolationKit(WorldBuilder& world);
    ~InterpolationKit();
    InterpolationKit(const InterpolationKit&) = delete;
    InterpolationKit& operator=(const InterpolationKit&) = delete;

    // One fixed step: the step count goes up, BeginStep (repeat: the frame's second or later step), the
    // change, EndStep.
    void Step(const std::function<void()>& change = {}, bool repeat = false);
    // The clock's step fraction from now on (exact for multiples of 1/1,000,000).
    void SetFraction(float fraction);
    // A clock resynchronisation (the resync count goes up).
    void Resync();

    // A registered object of the world at a position, entered.
    vur::ziz::GameObject& Object(const std::array<float, 3>& at);
    // An object attached to parent at a local offset, its world transform composed.
    vur::ziz::GameObject& Child(vur::ziz::GameObject& parent, const std::array<float, 3>& offset);
    // Moves an object and composes its attached children again (one level).
    void Move(vur::ziz::GameObject& object, const std::array<float, 3>& at);
    // Turns an object about z by an angle (radians), keeping its position.
    void Turn(vur::ziz::GameObject& object, float radians);
    // A skinned bone source with `bones` own bone transforms, bone i at (i, 0, 0).
    vur::ziz::GameObject& BoneSource(std::uint32_t bones);
    // A skinned object whose bones are the source's bones at `indices`, owned by the source.
    vur::ziz::GameObject& SkinnedOn(vur::ziz::GameObject& source, const std::vector<std::uint32_t>& indices);
    // Makes object the world's camera (view matrix from its world transform, field of view fov).
    void Camera(vur::ziz::GameObject& object, float fov = 1.0f);
    // Gives the camera object an animation player with one object-level channel of `keys` transform keys,
    // key `cutKey` lasting 0 frames (a cut); the player starts on key 0.
    void CameraTrack(vur::ziz::GameObject& object, std::uint16_t keys, std::uint16_t cutKey);
    // Sets the camera player's current key.
    void CameraKey(std::uint16_t key);

private:
    WorldBuilder& world_;
    Engine::Core::Clock::State savedClock_;
    bool savedResync_;
    std::unique_ptr<Engine::Animation::ChannelSet> cameraSet_;
    std::unique_ptr<Engine::Animation::TrackState> cameraPlayer_;
    vur::ziz::GameObject* cameraObject_ = nullptr;
};

} // namespace Karnwick::Testing
