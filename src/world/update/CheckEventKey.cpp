/*
 * Hands a sound key to TranslateSoundId together with the current result of PackOpened, read on
 * each call.
 */
#include "resources/GameResourceLoader.h"
#include "world/components/sound/SoundPayloads.h"
#include "world/components/sound/SoundVolumes.h"

namespace Engine::World::SoundVolumes {

std::uint32_t CheckEventKey(std::uint32_t key) {
    return Components::TranslateSoundId(key, Resource::PackOpened());
}

} // namespace Engine::World::SoundVolumes
