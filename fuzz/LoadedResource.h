// What the fuzz programs of loaded resources share: the input's data is the entry of one key of a small
// archive, requested with the reader under test through the request queue and resolved, as a world load
// does. What the reader queues for other keys finds nothing; what it queues for its own key finds itself
// (a record that names itself). A reader's error (an exception) is a clear refusal. Then the caller's
// use runs, and everything the readers made is released: the loader's purge, the world's typed records,
// objects and containers, graphic objects, track states and navigation resources.
#pragma once
#include "FuzzSupport.h"
#include "ai/code/PendingReferences.h"
#include "ai/machine/Fatal.h"
#include "animation/tracks/TrackState.h"
#include "archive/BigFile.h"
#include "navigation/Fatal.h"
#include "navigation/GridResources.h"
#include "navigation/NetworkResources.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "support/BigWriter.h"
#include "support/GraphicObjectState.h"
#include "support/ResourceState.h"
#include "world/containers/Containers.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/objects/ObjectRegistry.h"

#include <functional>
#include <span>
#include <string>

namespace Karnwick::Fuzz {

// What the fatal exits of the readers throw here instead of ending the program (as the data they refuse
// does in the game).
struct FatalRefusal {};

// The key of the input's entry.
inline constexpr std::uint32_t InputKey = 0x00100000u;

inline void ReleaseLoadedState() {
    namespace R = Engine::Resource;
    R::Requests::Clear();
    Engine::World::Objects::ClearRegistry();
    Engine::World::Containers::ClearRegistry();
    R::ReleaseTypedRecords();
    Engine::Animation::ClearTrackStates();
    R::OwnedKeyLists().clear();
    R::LoadingWorld() = nullptr;
    R::CurrentTextureGroupKey() = -1;
    Engine::AI::PendingReferences::Clear();
    Engine::Navigation::ReleaseAllResources();
    Engine::Navigation::FreeLists();
    Engine::Navigation::FlushPendingGrids();
    Karnwick::Testing::GraphicObjectState::Clear();
    R::Textures::ResetRegistry();
}

// Loads the data as the entry of InputKey with the reader in the given game; `use` gets the loader and
// the result (null when the reader refused the data).
inline void LoadAsResource(std::span<const std::uint8_t> data, int game, Engine::Resource::Deserializer reader,
                           const std::function<void(Engine::Resource::GameResourceLoader&, void*)>& use = {}) {
    namespace R = Engine::Resource;
    Karnwick::Testing::ResetResourceState(game);
    ReleaseLoadedState();
    Engine::Navigation::SetFatalExitForTesting([] { throw FatalRefusal{}; });
    Engine::AI::SetFatalExitForTesting([](const char*) { throw FatalRefusal{}; });
    Karnwick::Testing::BigWriter big;
    big.Entry(InputKey, data);
    const std::filesystem::path path = WriteScratchFile("resource.bf", big.Build().bytes);
    vur::Archive::BigFile archive;
    std::string error;
    if (archive.Open(path, error)) {
        R::GameResourceLoader* loader = new R::GameResourceLoader(&archive);
        R::GameResourceLoader::Instance() = loader; // the readers reach the global loader
        void* result = nullptr;
        try {
            R::Requests::Enqueue(InputKey, R::Requests::ResultSlot{&result, [](void* slot, void* object) {
                                                                       *static_cast<void**>(slot) = object;
                                                                   }},
                                 std::move(reader));
            R::Requests::Resolve(*loader);
            if (use)
                use(*loader, result);
        } catch (...) {
            // The reader refused the data with its error (or its fatal exit, which the program makes
            // throw).
        }
        R::Requests::Clear();
        loader->Purge();
        ReleaseLoadedState();
        Karnwick::Testing::ResetResourceState(0); // destroys the global loader
    }
    ReleaseLoadedState();
    Karnwick::Testing::ResetResourceState(0);
    Engine::Navigation::SetFatalExitForTesting(nullptr);
    Engine::AI::SetFatalExitForTesting(nullptr);
}

} // namespace Karnwick::Fuzz
