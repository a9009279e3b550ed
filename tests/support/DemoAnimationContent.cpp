#include "support/ChannelSetWriter.h"
#include "support/DemoContent.h"
#include "support/DemoFolder.h"
#include "support/ModifierChainWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/PackWriter.h"

namespace Karnwick::Testing {

namespace {

constexpr std::uint32_t SkeletonKey = 0x0A001810u;
constexpr std::uint32_t SkeletonWorldKey = 0x0A001820u;
constexpr std::uint32_t BoneTemplateKey = 0x0A001830u;
constexpr std::uint32_t TurningChannelsKey = 0x0A001840u;
// Mask bits of the animated object: animated, hierarchy.
constexpr std::uint32_t AnimatedMask = 0x2 | 0x1000;
// The bone template's modifier section.
constexpr std::uint32_t BoneModifiers = 0x2000;
// State bit 18: the object takes part in the updates.
constexpr std::uint32_t ActiveState = 0x40000;
// Classification of a transform with translation and rotation.
constexpr std::uint32_t TurnedTransform = 0x2 | 0x4;

// Bone 0 turned a quarter about the vertical axis a unit above the object, for ten seconds.
std::vector<std::uint8_t> TurningChannels() {
    ChannelSetWriter writer;
    writer.Channel(0x0001, 0)
        .Key(600, 0x0080)
        .Record(Rec().Block({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, DemoAnimatedX, 0, 1, 1}, TurnedTransform));
    return writer.Bytes();
}

} // namespace

std::vector<std::uint8_t> DemoSkeletonRecords(std::uint32_t skeletonKey, std::uint32_t worldKey,
                                              std::uint32_t boneKey, const char* boneName, float x) {
    std::vector<std::uint8_t> records = PackWriter().Record(skeletonKey, WordList({worldKey, 1})).Take();
    const std::vector<std::uint8_t> world =
        WorldPackBytes(worldKey, {{boneKey, DemoPlacedObject(boneName, x, 0, 1).Bytes()}});
    records.insert(records.end(), world.begin(), world.end());
    return records;
}

DemoContent DemoAnimationContent() {
    DemoContent content;
    GaoWriter object = DemoPlacedObject("animated object", DemoAnimatedX, 0, 0);
    object.mask = AnimatedMask;
    object.stateFlags = ActiveState;
    object.animationWords = {TurningChannelsKey, NoResource, SkeletonKey};
    content.objects.push_back({DemoAnimatedKey, object.Bytes()});

    // What the object's set-up asks for when the loaded world is initialised, after everything the load
    // reads, in the order it asks: the skeleton source, the world of bone templates it names (its object
    // list and the one template), then the single animation.
    // The bone template carries a halo showing the lit quad's material, drawn where the bone is.
    GaoWriter bone = DemoPlacedObject("bone template", DemoAnimatedX, 0, 1);
    bone.mask |= BoneModifiers;
    bone.modifierFlag = 1;
    ModifierSections::HaloSection halo;
    halo.graphicKey = DemoLitMaterialKey;
    halo.haloSize = 1.5f;
    ModifierChainWriter chain(false, DemoGame);
    chain.Section(32, ModifierSections::Halo(halo));
    bone.modifierChain = chain.Bytes();
    std::vector<std::uint8_t>& records = content.setUpRecords;
    records = PackWriter().Record(SkeletonKey, WordList({SkeletonWorldKey, 1})).Take();
    const std::vector<std::uint8_t> bones = WorldPackBytes(SkeletonWorldKey, {{BoneTemplateKey, bone.Bytes()}});
    records.insert(records.end(), bones.begin(), bones.end());
    const std::vector<std::uint8_t> channels =
        PackWriter().Record(TurningChannelsKey, TurningChannels()).Take();
    records.insert(records.end(), channels.begin(), channels.end());
    return content;
}

} // namespace Karnwick::Testing
