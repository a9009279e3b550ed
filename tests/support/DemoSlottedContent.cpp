#include "support/AnimationSetWriter.h"
#include "support/DemoContent.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t SetListKey = DemoSlottedSetListKey;
constexpr std::uint32_t SkeletonKey = DemoSlottedSkeletonKey;
constexpr std::uint32_t SkeletonWorldKey = 0x0A001D20u;
constexpr std::uint32_t BoneTemplateKey = 0x0A001D30u;
// Three channel sets, the set that plays them in turn and the overlay set (SlottedObjectAnimations).
constexpr std::uint32_t FirstAnimationKey = 0x0A001D40u;
constexpr std::uint32_t SequenceKey = FirstAnimationKey + 3;
constexpr std::uint32_t OverlayKey = FirstAnimationKey + 4;
// Mask bits of the object: animated, hierarchy.
constexpr std::uint32_t AnimatedMask = 0x2 | 0x1000;
// State bit 18: the object takes part in the updates.
constexpr std::uint32_t ActiveState = 0x40000;

} // namespace

DemoContent DemoSlottedContent() {
    DemoContent content;
    GaoWriter object = DemoPlacedObject("slotted object", DemoSlottedX, 0, 0);
    object.mask = AnimatedMask;
    object.stateFlags = ActiveState;
    object.animationWords = {NoResource, NoResource, SkeletonKey};
    object.animationSetListKey = SetListKey;
    content.objects.push_back({DemoSlottedKey, object.Bytes()});

    // The load reads the set list, then the two sets it names, then the channel sets their entries name
    // (the overlay's one is the sequence's second, read once).
    const std::vector<AnimationResource> animations = SlottedObjectAnimations(FirstAnimationKey);
    PackWriter records, nested, deeper;
    records.Record(SetListKey, WordList({SequenceKey, OverlayKey}));
    for (const AnimationResource& resource : animations) {
        if (resource.key == SequenceKey || resource.key == OverlayKey)
            nested.Record(resource.key, resource.bytes);
        else
            deeper.Record(resource.key, resource.bytes);
    }
    content.records = records.Take();
    content.nestedRecords = nested.Take();
    content.deeperRecords = deeper.Take();

    // The set-up asks for the skeleton source and the world of bone templates it names.
    content.setUpRecords = DemoSkeletonRecords(SkeletonKey, SkeletonWorldKey, BoneTemplateKey,
                                               "slotted bone template", DemoSlottedX);
    return content;
}

} // namespace Karnwick::Testing
