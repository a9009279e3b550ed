/*
 * Makes render-manager nodes and gives each type its starting flags and parameters. Create stamps
 * the type, id and owner on a new node and hands it to SetUpType, which either prepares the block
 * that type uses or refuses, in which case the caller gets an empty pointer. Type 13 also refills
 * a noise table that all nodes share, and type 18 has its rays drawn by RandomizeRays. Both take
 * their numbers from the engine's common random generator, so creating such a node advances its
 * sequence.
 */
#include "render/nodes/RenderManagerNode.h"

#include "core/Random.h"
#include "core/math/FastTrig.h"
#include "render/ObjectVisual.h"
#include "resources/GraphicObjects.h"
#include "world/objects/GameObject.h"

#include <array>

namespace vur::ziz {
namespace {

// Overwrites the one shared table, so a new type 13 node also changes the noise seen by whatever
// else reads it. The 256 draws fill it from the last index down, which fixes the value each index
// gets for a given random sequence.
void RefillSprayNoise() {
    std::array<float, 256>& table = RenderManagerNode::SprayNoise();
    for (int i = 255; i >= 0; --i)
        table[static_cast<std::size_t>(i)] = static_cast<float>(Engine::Core::Random() / 32767.0);
}

float RandomUnit() {
    return static_cast<float>(Engine::Core::Random()) / 32767.0f;
}

bool HasTextVisual(const GameObject* owner) {
    return owner && owner->visual && owner->visual->graphicTree &&
           owner->visual->graphicTree->type == Engine::Resource::GraphicTextVisual;
}

// Checks the type's condition and sets the node up; false when the node is not to be made.
bool SetUpType(RenderManagerNode& node, GameObject* owner) {
    // Reads node.type, so Create must set it before calling.
    switch (node.type) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 12:
        node.flags = 0;
        return true;
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 22:
        node.flags = RenderManagerNode::RemoveWhenSuspended;
        return true;
    case 11:
        node.flags = RenderManagerNode::RemoveWhenSuspended;
        node.envelope.mode = 1;
        return true;
    case 13:
        node.flags = RenderManagerNode::RemoveWhenSuspended;
        RefillSprayNoise();
        return true;
    case 14:
        node.flags = RenderManagerNode::RemoveWhenSuspended;
        node.envelope.mode = 4;
        return true;
    case 15:
        node.flags = RenderManagerNode::RemoveWhenSuspended;
        node.envelope.mode = 3;
        return true;
    case 17:
        // The node draws its owner a second time, so there must be an owner with a visual. The
        // target is a plain pointer and does not keep the object alive.
        if (!owner || !owner->visual)
            return false;
        node.flags = RenderManagerNode::Active;
        node.objectCopy.target = owner;
        return true;
    case 18:
        node.flags = RenderManagerNode::Active;
        RenderManagerNode::RandomizeRays(node.rayBurst);
        // A block with the default facingTest of 1 starts its sectors at 0; without the test they
        // start at 1.
        for (float& sector : node.rayBurst.sectors)
            sector = node.rayBurst.facingTest == 0 ? 1.0f : 0.0f;
        return true;
    case 19:
        if (!HasTextVisual(owner))
            return false;
        node.flags = RenderManagerNode::Active | RenderManagerNode::RemoveWhenSuspended;
        node.screenQuads.textObject = owner;
        return true;
    case 20:
        if (!owner)
            return false;
        node.flags = 13;
        return true;
    case 21: {
        if (!owner)
            return false;
        node.flags = 13;
        // Row 3 of the world matrix gives the position and the negated row 1 the axis, both as
        // they are at creation.
        const auto& m = owner->worldTransform.matrix.m;
        node.axialBillboard.position = {m[3][0], m[3][1], m[3][2]};
        node.axialBillboard.axis = {-m[1][0], -m[1][1], -m[1][2]};
        return true;
    }
    case 23:
        node.flags = 0;
        // Unlike types 17 and 19 to 21, this one accepts a null owner and stores it as it is.
        node.objectSprite.object = owner;
        return true;
    case 24:
        node.flags = 0;
        return true;
    case 25:
        node.flags = RenderManagerNode::Active | RenderManagerNode::RemoveWhenSuspended;
        NodeEnvelope::Init(node.envelope, 2);
        return true;
    case 26:
        node.flags = RenderManagerNode::Active | RenderManagerNode::RemoveWhenSuspended;
        node.sequence = {};
        // Kind 1 also tells the node's destructor to switch the pinch effects off again.
        node.sequence.kind = 1;
        node.sequence.random = 0.0f;
        return true;
    // Types 0, 3 and 16 and those above 26 end here and make no node.
    default:
        return false;
    }
}

} // namespace

std::shared_ptr<RenderManagerNode> RenderManagerNode::Create(std::uint8_t type, std::uint16_t id,
                                                             GameObject* owner) {
    auto node = std::make_shared<RenderManagerNode>();
    node->type = type;
    node->id = id;
    node->owner = owner;
    // On refusal the only reference is dropped on return, so the partly set up node is destroyed
    // at once.
    if (!SetUpType(*node, owner))
        return {};
    return node;
}

std::array<float, 256>& RenderManagerNode::SprayNoise() {
    // Built on first use and all zero until the first type 13 node is created.
    static std::array<float, 256> table{};
    return table;
}

// Rays are made in pairs around the circle. Both rays of a pair start from the same base angle,
// the first using the plain ranges and the second those ending in 2. The count is rewritten in the
// block: 33 becomes 32, 200 becomes 128, and 1 becomes 0 and leaves the rays untouched.
void RenderManagerNode::RandomizeRays(Type18Params& b) {
    constexpr float TwoPi = 6.2831855f;
    constexpr float Octant = 0.78539819f;
    b.rayCount &= ~1;
    if (b.rayCount > Type18Params::MaxRays)
        b.rayCount = Type18Params::MaxRays;
    if (b.rayCount < 1)
        return;
    // One step per pair: 32 rays make 16 pairs, 22.5 degrees apart.
    const float step = TwoPi / static_cast<float>(b.rayCount / 2);
    float base = 0.0f;
    for (int i = 0; i < b.rayCount; i += 2) {
        for (int half = 0; half < 2; ++half) {
            const bool second = half == 1;
            const float jitter = second ? b.angleJitter2 : b.angleJitter;
            const float lengthMin = second ? b.lengthMin2 : b.lengthMin;
            const float lengthMax = second ? b.lengthMax2 : b.lengthMax;
            const float widthMin = second ? b.widthMin2 : b.widthMin;
            const float widthMax = second ? b.widthMax2 : b.widthMax;
            NodeItems::Ray& ray = b.rays[i + half];
            float h = base + RandomUnit() * 2.0f * jitter - jitter;
            // A jittered angle just below zero moves to the end of the circle, so -0.1 becomes
            // about 6.18 and lands in octant 7.
            if (h < 0.0f)
                h += TwoPi;
            const std::int32_t k = TruncateToInt32(h / Octant);
            ray.direction[0] = Engine::Math::FastCos(h);
            ray.direction[1] = Engine::Math::FastSin(h);
            ray.length = lengthMin + RandomUnit() * (lengthMax - lengthMin);
            ray.octant = static_cast<std::uint8_t>(k & 7);
            // The mask makes octant 0 follow octant 7.
            ray.nextOctant = static_cast<std::uint8_t>((k + 1) & 7);
            ray.width = widthMin + RandomUnit() * (widthMax - widthMin);
            // How far the ray lies from its octant towards the next: an angle of 2.0 is 2.546
            // octants, giving octant 2, next octant 3 and fraction 0.546.
            ray.fraction = h / Octant - static_cast<float>(k & 7);
        }
        base += step;
    }
}

// Mode 1 subtracts the midpoint of the range and mode 2 its extent; any other mode returns the
// anchor. For anchor 10 and a range of 0 to 8 the results are 6, 2 and 10.
double RenderManagerNode::AlignOffset(double anchor, double low, double high, std::int32_t mode) {
    if (mode == 1)
        return anchor - (low + high) / 2.0;
    if (mode == 2)
        return anchor - (high - low);
    return anchor;
}

} // namespace vur::ziz
