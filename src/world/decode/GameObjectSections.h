// The sections of a game object resource, shared by the decoder's files.
#pragma once

#include "world/decode/GameObjectDecoder.h"

#include <cstdint>

namespace Engine::Resource {

// The fixed texts of the decoder's failures, kept byte for byte as the engine always wrote them.
inline constexpr const char* VisualSetTruncated =
    "mask&0x4000 \xC3\xA2\xE2\x82\xAC\xE2\x80\x9D a truncated visual set";
inline constexpr const char* AnimationEntriesTruncated =
    "mask&2 anim entries \xC3\xA2\xE2\x82\xAC\xE2\x80\x9D a truncated visual set";
inline constexpr const char* ChildTransformsTruncated = "mask&0x200000 child transforms truncated";
inline constexpr const char* AiPropertiesTruncated = "truncated AI object properties";

struct GaoContext {
    GameResourceLoader& loader;
    GaoCursor& cursor;
    vur::ziz::GameObject& object;
    std::uint32_t version = 0;
    bool full = false;
    int game = 0;
};

// Mask 0x2000: the behaviour section with its modifier chain and handle link.
void ReadBehaviourSection(GaoContext& context);

} // namespace Engine::Resource
