// A test of the world and object decoders on an archive: the resources a test writes go into a BIG
// archive in a fresh working folder and a loader reads them (full layout) through the request queue.
// Everything the decoders make (objects, worlds, typed records, track states, key lists, texture slots,
// script references) is released before and after the test.
#pragma once

#include "ai/code/PendingReferences.h"
#include "animation/tracks/TrackState.h"
#include "archive/BigFile.h"
#include "core/AppState.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "resources/textures/Registry.h"
#include "support/ArchiveLoaderTest.h"
#include "support/BigWriter.h"
#include "support/ObjectResourceWriters.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"
#include "world/containers/Containers.h"
#include "world/decode/GameObjectDecoder.h"
#include "world/decode/TypedRecords.h"
#include "world/decode/WorldResource.h"
#include "world/objects/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Karnwick::Testing {

inline void ReleaseDecodedState() {
    Engine::Resource::Requests::Clear();
    Engine::World::Objects::ClearRegistry();
    Engine::World::Containers::ClearRegistry();
    Engine::Resource::ReleaseTypedRecords();
    Engine::Animation::ClearTrackStates();
    Engine::Resource::OwnedKeyLists().clear();
    Engine::Resource::LoadingWorld() = nullptr;
    Engine::Resource::CurrentTextureGroupKey() = -1;
    Engine::AI::PendingReferences::Clear();
    Engine::Resource::Textures::ResetRegistry();
}

class ObjectResourceTest : public ArchiveLoaderTest {
protected:
    void ReleaseState() override { ReleaseDecodedState(); }

    void SetGame(int index) { Engine::Core::App().gameIndex = game = index; }

    // An archive holding one resource.
    void OpenWith(std::uint32_t key, const std::vector<std::uint8_t>& bytes) {
        BigWriter big;
        big.Entry(key, bytes);
        Open(big);
    }

    template <class T> T* Load(std::uint32_t key, Engine::Resource::Deserializer read) {
        T* slot = nullptr;
        Engine::Resource::Requests::Enqueue(key, &slot, std::move(read));
        Engine::Resource::Requests::Resolve(*loader);
        return slot;
    }

    // Decodes a whole game object (which must load), then every shorter prefix of it: each prefix fails,
    // by a null result or by the decoder's message for the key, and leaves no object and no request behind.
    void ExpectEveryPrefixFails(std::uint32_t key, const std::vector<std::uint8_t>& bytes) {
        vur::ziz::GameObject* whole = Engine::Resource::DecodeGameObject(*loader, key, bytes);
        ASSERT_NE(whole, nullptr) << game;
        Engine::World::Objects::Unregister(whole);
        Engine::Resource::Requests::Clear();
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "GAO %08X (mask ", key);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
            bool failed = false;
            try {
                failed = Engine::Resource::DecodeGameObject(*loader, key, cut) == nullptr;
            } catch (const std::runtime_error& error) {
                failed = std::string(error.what()).rfind(prefix, 0) == 0;
            }
            EXPECT_TRUE(failed) << game << " at " << length;
            EXPECT_TRUE(Engine::World::Objects::LiveList().empty()) << game << " at " << length;
            EXPECT_EQ(Engine::Resource::Requests::Count(), 0u) << game << " at " << length;
        }
    }
};

} // namespace Karnwick::Testing
