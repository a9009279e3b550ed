// The controller's construction, binding to the segment objects, the trail storage, the graphic use and
// the end of life.
#include "resources/Requests.h"
#include "world/components/framework/Modifier.h"
#include "world/components/segmentchain/SegmentChain.h"
#include "world/components/segmentchain/SegmentObjects.h"
#include "world/objects/GraphicTrees.h"

namespace Engine::World::SegmentChain {

using vur::ziz::GameObject;
namespace Flags = vur::ziz::ObjectFlags;

namespace {

// Holds no reference to the controller; the destructor resets it when it names the one being
// destroyed, so CurrentChain then returns null.
Controller* currentChain = nullptr;

} // namespace

// Any non-zero byte counts as set. With only skipMotion and collisions set, bits 1 and 8 give
// 0x102.
std::uint32_t StateFlags::Word() const {
    std::uint32_t word = 0;
    const std::uint8_t* bytes = Bytes();
    for (std::size_t i = 0; i < Count; ++i)
        if (bytes[i])
            word |= 1u << FlagBit[i];
    return word;
}

// Each byte is overwritten with 0 or 1, and bits that FlagBit does not list are dropped: 0x112
// sets skipMotion and collisions and loses bit 4, so Word then gives 0x102.
void StateFlags::SetWord(std::uint32_t word) {
    std::uint8_t* bytes = Bytes();
    for (std::size_t i = 0; i < Count; ++i)
        bytes[i] = static_cast<std::uint8_t>((word >> FlagBit[i]) & 1u);
}

// Clears parked as well, which can put a trailing segment back in the chain; a caller that wants
// to keep it out has to skip the call.
void Segment::ClearFlags() {
    std::uint8_t* bytes = FlagBytes();
    for (std::size_t i = 0; i < FlagCount; ++i)
        bytes[i] = 0;
}

Controller::Controller(GameObject* object) {
    if (!object)
        return;
    owner = Objects::Share(object);
    anchor = owner;
    lastAnchorPosition = Objects::Position(*object);
    lastAnchorTransform = object->worldTransform;
    segments.resize(object->childObjects.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        segments[i].childIndex = static_cast<std::uint32_t>(i);
}

Controller::~Controller() {
    if (currentChain == this)
        currentChain = nullptr;
    // A graphic object still loading must not land in freed memory.
    Resource::Requests::WithdrawSlots(&graphic, &graphic + 1);
    ReleaseGraphicUse();
}

std::shared_ptr<Controller> Controller::Construct(GameObject* object) {
    return std::make_shared<Controller>(object);
}

std::shared_ptr<Controller> CreateController(GameObject* object) {
    return Controller::Construct(object);
}

Controller* CurrentChain() {
    return currentChain;
}

void SetCurrentChain(Controller* controller) {
    currentChain = controller;
}

// The first kind-48 modifier with a payload wins. The plain pointer returned does not keep the
// controller alive.
Controller* FindController(const GameObject* object) {
    if (!object)
        return nullptr;
    for (const Components::Modifier* modifier : object->modifiers)
        if (modifier && modifier->kind == Kind && modifier->payload)
            return Components::PayloadAs<Controller>(*modifier);
    return nullptr;
}

// An empty chain counts as not live, so code behind this check may use the first and last segment.
bool Controller::AllObjectsLive() const {
    if (!Objects::Live(owner) || !Objects::Live(anchor) || segments.empty())
        return false;
    for (const Segment& segment : segments)
        if (!Objects::Live(segment.object))
            return false;
    return true;
}

void Controller::EnsureTrail() {
    if (!trailWanted || state.trailAllocated)
        return;
    // 8191 rings of eight points make 65528 points, which the 16-bit indices of a trail record can
    // still number.
    if (trailRings < MinTrailRings || trailRings > MaxTrailRings || segments.size() < TrailSegments)
        return;
    ringPoints.assign(static_cast<std::size_t>(trailRings) * RingPoints, Math::Vec3{});
    ringMarks.assign(trailRings, false);
    state.trailAllocated = 1;
}

// graphicHeld limits the controller to one use however often this runs. The pointer must not be
// replaced while the use is held, because ReleaseGraphicUse releases whatever graphic names at
// that time.
void Controller::TakeGraphicUse() {
    if (!graphic || graphicHeld)
        return;
    AddRefGraphicTree(graphic);
    graphicHeld = 1;
}

void Controller::ReleaseGraphicUse() {
    if (!graphicHeld)
        return;
    ReleaseGraphicTree(graphic);
    graphicHeld = 0;
}

void Controller::Bind(Components::Modifier& modifier) {
    state.velocityReset = 1;
    if (GameObject* ownerObject = Objects::Live(owner)) {
        // An animated owner supplies its own children; otherwise the modifier's context object
        // does. A segment whose child index is out of range, or whose child is not present and
        // live, is left without an object, and AllObjectsLive then fails.
        const GameObject* source =
            (ownerObject->flagWord & Flags::Animated) ? ownerObject : Objects::Live(modifier.context);
        for (Segment& segment : segments) {
            segment.object.reset();
            if (!source)
                continue;
            const std::vector<GameObject*>& children = source->childObjects;
            if (segment.childIndex < children.size() && Objects::Present(children[segment.childIndex]) &&
                Objects::Live(children[segment.childIndex]))
                segment.object = Objects::Share(children[segment.childIndex]);
        }
    }
    for (Segment& segment : segments) {
        // With previous equal to the current position, the next Verlet step starts without
        // velocity.
        segment.previous = Objects::Position(segment);
        segment.force = {};
        segment.ClearFlags();
    }
    if (GameObject* anchorObject = Objects::Live(anchor); anchorObject && mode != ModeRest) {
        lastAnchorPosition = Objects::Position(*anchorObject);
        lastAnchorTransform = anchorObject->worldTransform;
    }
    EnsureTrail();
    state.skipMotion = 0;
    state.velocityResetOnModeChange = 0;
    state.replayed = 0;
    state.collisions = 0;
    state.detached = 0;
    state.straighten = 0;
    state.zeroRestLength = 0;
    state.castOptionA = 0;
}

} // namespace Engine::World::SegmentChain
