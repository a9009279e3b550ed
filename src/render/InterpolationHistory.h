// The render interpolation records: what every object and every world's camera keep of the state at the
// start and at the end of the last fixed step, so that frames drawn between steps can blend the two.
#pragma once

#include "render/InterpolationBlend.h"
#include "world/objects/TransformValue.h"

#include <cstdint>
#include <vector>

namespace vur::ziz {
struct GameObject;
struct WorldContainer;
} // namespace vur::ziz

namespace Engine::Animation {
struct ChannelSet;
struct TrackState;
} // namespace Engine::Animation

namespace Engine::Render::Interpolation {

// One bone at a step boundary: its transform, whether it was found, the object that owns the bone's
// transform and the bone index used for the lookup.
struct BoneSnapshot {
    World::TransformValue transform = World::TransformValue::Zero();
    std::uint8_t valid = 0;
    std::uint32_t token = 0;
    std::uint32_t index = 0;
};

// Where an object's pose comes from: the pose data, the bone source's token and the animation source's.
struct PoseSource {
    const void* poseData = nullptr;
    std::uint32_t boneSourceToken = 0;
    std::uint32_t animationSourceToken = 0;

    friend bool operator==(const PoseSource&, const PoseSource&) = default;
};

// One object's render state at a step boundary.
struct VisualSnapshot {
    World::TransformValue worldTransform = World::TransformValue::Zero();
    std::vector<BoneSnapshot> bones;
    PoseSource poseSource;
    std::uint32_t parentToken = 0;
    std::uint32_t ownerToken = 0;
    World::TransformValue relativeToTransform = World::TransformValue::Zero();
    std::uint32_t relativeToToken = 0;
    vur::ziz::WorldContainer* homeWorld = nullptr;
    std::uint8_t stateByte = 0;
    std::uint8_t rewindFlag = 0;
};

// One entry of a blended bone palette.
struct PaletteEntry {
    World::TransformValue transform = World::TransformValue::Zero();
    std::uint8_t filled = 0;
};

// Held inside every game object; all zero for a new object.
struct ObjectHistory {
    VisualSnapshot previous;
    VisualSnapshot current;
    World::TransformValue previousRelative = World::TransformValue::Zero();
    World::TransformValue currentRelative = World::TransformValue::Zero();
    BlendCache relativeCache;
    std::uint8_t relativeTested = 0;
    std::uint8_t relativeValid = 0;
    BlendCache worldCache;
    std::vector<BlendCache> boneCaches;
    std::vector<PaletteEntry> palette;
    std::uint32_t stampToken = 0;
    std::uint64_t stampResync = 0;
    std::uint64_t stampStep = 0;
    std::uint8_t hasHistory = 0;
    std::uint8_t snapped = 0;
};

// A camera cut key that an object of the camera's chain has passed: compared field by field.
struct TrackMark {
    std::int32_t token = 0;
    const Animation::TrackState* player = nullptr;
    std::uint64_t playerValue = 0;
    const Animation::ChannelSet* channelSet = nullptr;
    std::uint64_t channel = 0;
    std::uint32_t cutCount = 0;
    std::int16_t ringStart = 0;
    std::int16_t ringLength = 0;

    friend bool operator==(const TrackMark&, const TrackMark&) = default;
};

// The camera object and everything it is placed relative to, with the cut keys their animations hold.
struct CameraChain {
    std::vector<std::uint32_t> tokens;
    std::vector<TrackMark> marks;
    std::uint8_t valid = 0;
};

// A world's camera at a step boundary.
struct CameraSnapshot {
    World::TransformValue transform = World::TransformValue::Zero();
    CameraChain chain;
    float fov = 0.0f;
    vur::ziz::GameObject* cameraObject = nullptr;
    std::uint32_t cameraToken = 0;
    std::uint8_t rewindFlag = 0;
};

// Held inside every world container, right behind its view block.
struct CameraHistory {
    CameraSnapshot previous;
    CameraSnapshot current;
    BlendCache cache;
    std::uint32_t stampWorldToken = 0;
    std::uint64_t stampResync = 0;
    std::uint64_t stampStep = 0;
    std::uint8_t valid = 0;
};

} // namespace Engine::Render::Interpolation
