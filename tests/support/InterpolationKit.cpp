/*
 * Drives the global clock and the render interpolation by hand, so that a test decides when a step
 * happens and how far the frame lies past it. Step puts a change between BeginStep and EndStep,
 * and SetFraction then places the time between steps. Objects move by direct writes to their world
 * transforms, after which attached children are composed again. The constructor saves the clock
 * and the destructor puts it back.
 */
#include "support/InterpolationKit.h"

#include "render/Interpolation.h"
#include "world/objects/ObjectRegistry.h"

#include <cmath>

namespace Karnwick::Testing {

using vur::ziz::GameObject;
namespace Clock = Engine::Core::Clock;

InterpolationKit::InterpolationKit(WorldBuilder& world)
    : world_(world), savedClock_(Clock::Data()), savedResync_(Engine::Core::App().clockResync) {
    Clock::State& s = Clock::Data();
    s.stepMode = Engine::Core::StepRunning;
    s.stepBase = 0;
    s.stepRemainder = 0;
    s.now = 0;
    Engine::Core::App().clockResync = false;
}

InterpolationKit::~InterpolationKit() {
    // The object may be gone or have another player by now, so both are checked before the pointer
    // is cleared. The kit's player is freed right after this body and must not stay referenced.
    if (cameraObject_ && Engine::World::Objects::IsLive(cameraObject_) &&
        cameraObject_->animation.trackState == cameraPlayer_.get())
        cameraObject_->animation.trackState = nullptr;
    Clock::Data() = savedClock_;
    Engine::Core::App().clockResync = savedResync_;
}

void InterpolationKit::Step(const std::function<void()>& change, bool repeat) {
    ++Clock::Data().totalSteps;
    Engine::Render::Interpolation::BeginStep(repeat);
    if (change)
        change();
    // Captured after the change and before EndStep, so a step that moves the camera object ends
    // with the view at its new place.
    if (world_.World().view.cameraObject)
        world_.World().CaptureCameraTransform();
    Engine::Render::Interpolation::EndStep();
}

void InterpolationKit::SetFraction(float fraction) {
    // StepFraction is (now - base - remainder / 60) x 60 / 1e6 with now in µs and the remainder in 1/60 µs.
    const auto units = static_cast<std::int64_t>(std::llround(static_cast<double>(fraction) * 1'000'000.0));
    Clock::State& s = Clock::Data();
    // Rounding up keeps the remainder within 0 to 59: a fraction of 0.5 is 500000 units, so now is
    // 8334 and the remainder 8334 x 60 - 500000 = 40. This counts on the step base of 0 set by the
    // constructor.
    s.now = (units + 59) / 60;
    s.stepRemainder = s.now * 60 - units;
}

void InterpolationKit::Resync() {
    ++Clock::Data().generation;
}

GameObject& InterpolationKit::Object(const std::array<float, 3>& at) {
    return world_.Object().At(at[0], at[1], at[2]).Enter();
}

GameObject& InterpolationKit::Child(GameObject& parent, const std::array<float, 3>& offset) {
    GameObject& child = world_.Object().Parent(parent).Enter();
    child.localTransform = Engine::World::TransformValue::Identity();
    child.localTransform.matrix.SetTranslation({offset[0], offset[1], offset[2]});
    child.localTransform.flags.hasTranslation = 1;
    child.worldTransform = Engine::World::Compose(child.localTransform, parent.worldTransform);
    return child;
}

namespace {

// Reaches direct children alone; a grandchild keeps its old world transform.
void RecomposeChildren(GameObject& parent) {
    for (const auto& entry : Engine::World::Objects::LiveList())
        if (entry.object->attachParent == &parent &&
            (entry.object->flagWord & vur::ziz::ObjectFlags::Attached))
            entry.object->worldTransform =
                Engine::World::Compose(entry.object->localTransform, parent.worldTransform);
}

} // namespace

// The local transform stays as it is, so an attached child moved by itself returns to its offset
// when its parent next moves or turns.
void InterpolationKit::Move(GameObject& object, const std::array<float, 3>& at) {
    object.worldTransform.matrix.SetTranslation({at[0], at[1], at[2]});
    object.worldTransform.flags.hasTranslation = 1;
    RecomposeChildren(object);
}

// Sets the rotation outright instead of adding to it: two calls with 0.5 leave the object at 0.5,
// and any scale in the old axes is lost.
void InterpolationKit::Turn(GameObject& object, float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    object.worldTransform.matrix.SetAxis(0, {c, s, 0});
    object.worldTransform.matrix.SetAxis(1, {-s, c, 0});
    object.worldTransform.matrix.SetAxis(2, {0, 0, 1});
    object.worldTransform.flags.hasRotation = 1;
    RecomposeChildren(object);
}

GameObject& InterpolationKit::BoneSource(std::uint32_t bones) {
    GameObject& source = world_.Object(vur::ziz::ObjectFlags::Children).Enter();
    source.childTransformCount = bones;
    source.childTransforms.assign(bones, Engine::World::TransformValue::Identity());
    for (std::uint32_t i = 0; i < bones; ++i) {
        source.childTransforms[i].matrix.SetTranslation({static_cast<float>(i), 0, 0});
        source.childTransforms[i].flags.hasTranslation = 1;
    }
    return source;
}

GameObject& InterpolationKit::SkinnedOn(GameObject& source, const std::vector<std::uint32_t>& indices) {
    GameObject& object = world_.Object(vur::ziz::ObjectFlags::Children).Enter();
    object.childrenOwner = &source;
    object.childBoneIndices = indices;
    // The count follows the indices, not the source's bones: {2, 0} gives two bones, the first
    // being the source's bone 2.
    object.childTransformCount = static_cast<std::uint32_t>(indices.size());
    object.follow.token = Engine::World::Objects::TokenOf(&source);
    return object;
}

void InterpolationKit::Camera(GameObject& object, float fov) {
    vur::ziz::WorldContainer& world = world_.World();
    world.view.cameraObject = &object;
    world.view.fov = fov;
    world.CaptureCameraTransform();
}

void InterpolationKit::CameraTrack(GameObject& object, std::uint16_t keys, std::uint16_t cutKey) {
    namespace A = Engine::Animation;
    cameraSet_ = std::make_unique<A::ChannelSet>();
    A::Channel channel;
    // With 3 keys and cutKey 1 the durations are 10, 0 and 10; a cutKey of `keys` or more makes no
    // cut.
    for (std::uint16_t k = 0; k < keys; ++k)
        channel.keys.emplace_back(static_cast<std::uint16_t>(k == cutKey ? 0 : 10), A::KeyKind::Transform);
    channel.keyCount = keys;
    cameraSet_->channels.push_back(std::move(channel));
    cameraPlayer_ = std::make_unique<A::TrackState>();
    cameraPlayer_->set = cameraSet_.get();
    cameraPlayer_->channelStates.resize(1);
    cameraPlayer_->id = 77;
    object.animation.trackState = cameraPlayer_.get();
    cameraObject_ = &object;
}

// Needs an earlier CameraTrack call, which creates the player; the key is stored unchecked.
void InterpolationKit::CameraKey(std::uint16_t key) {
    cameraPlayer_->channelStates[0].keyIndex = key;
}

} // namespace Karnwick::Testing
