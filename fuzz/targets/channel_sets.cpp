// Animation data: channel sets and channel byte maps, animation sets and skeleton sources; the choice
// byte picks the game (choice % 3) and the reader (choice / 3).
#include "LoadedResource.h"
#include "Reader.h"
#include "animation/channels/ChannelSetDecoder.h"
#include "animation/objects/SkeletonSource.h"
#include "animation/sets/AnimationSet.h"
#include "animation/sets/AnimationSetLoader.h"

KARNWICK_FUZZ_READER(channel_sets) {
    namespace R = Engine::Resource;
    const Karnwick::Fuzz::Input input = Karnwick::Fuzz::SplitChoice(bytes, size);
    static const R::Deserializer readers[] = {Engine::Animation::LoadChannelSet,
                                              Engine::Animation::LoadChannelByteMap,
                                              Engine::Animation::LoadAnimationSet, R::LoadSkeletonSource};
    const std::size_t reader = input.choice / 3 % std::size(readers);
    Karnwick::Fuzz::LoadAsResource(input.data, Karnwick::Fuzz::GameOfChoice(input.choice), readers[reader]);
    return 0;
}
