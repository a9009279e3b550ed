/*
 * Wires an owner and its bone objects together by hand, without skeleton resources, and then
 * requests an animation. The part list, child transforms and slot table are filled before the
 * request, so it finds a complete object. The owner keeps a raw pointer to its slot table, so
 * `slots` must outlive its playback.
 */
#include "support/AnimatedOwner.h"

#include "animation/objects/ObjectAnimationState.h"
#include "animation/sets/AnimationRequests.h"
#include "world/objects/GameObject.h"

namespace Karnwick::Testing {

vur::ziz::GameObject& AddAnimatedOwner(WorldBuilder& builder, float x, int bones,
                                       Engine::Animation::AnimationSet& set,
                                       std::vector<std::unique_ptr<Engine::Animation::AnimationSlots>>& slots,
                                       int attachedBone) {
    vur::ziz::GameObject& o = builder.Object(vur::ziz::ObjectFlags::Animated).At(x, 0.0f, 0.0f).Enter();
    o.hierarchyFlag = 1;
    o.state.active = 1;
    for (int b = 0; b < bones; ++b) {
        ObjectBuilder bone = builder.Object().At(x, 0.0f, 0.1f * static_cast<float>(b));
        // Other bones get no parent and are tied to the owner only through its part list.
        if (b == attachedBone)
            bone.Parent(o);
        bone.Get().hierarchyFlag = 1;
        o.animation.partList.parts.push_back(&bone.Get());
    }
    o.childTransformCount = static_cast<std::uint32_t>(bones);
    o.childTransforms.resize(static_cast<std::size_t>(bones));
    Engine::Animation::ObjectAnimationState& play = o.animation.playback;
    play.skeletonOwner = &o;
    slots.push_back(std::make_unique<Engine::Animation::AnimationSlots>());
    slots.back()->sets.assign(1, &set);
    play.slots = slots.back().get();
    Engine::Animation::RequestObjectAnimation(&o, 0, 1, nullptr);
    return o;
}

} // namespace Karnwick::Testing
