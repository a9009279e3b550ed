// A navigation test with an archive: the resources a test writes go into a BIG archive in a fresh working
// folder, a loader reads them through the request queue, and the log is open so that critical lines can
// be read back. The navigation state is released before the loader goes.
#pragma once

#include "archive/BigFile.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/ArchiveLoaderTest.h"
#include "support/BigWriter.h"
#include "support/NavigationFixtures.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Karnwick::Testing {

class NavigationArchiveTest : public ArchiveLoaderTest {
protected:
    void ReleaseState() override { NavigationState::ReleaseAll(); }

    // Queues the key into the slot with the deserializer and resolves the queue.
    template <class T> void Load(std::uint32_t key, T** slot, Engine::Resource::Deserializer read) {
        Engine::Resource::Requests::Enqueue(key, slot, std::move(read));
        Engine::Resource::Requests::Resolve(*loader);
    }

    // Resolves expecting the fatal exit; returns the log as written.
    std::string ResolveExpectingExit() {
        EXPECT_THROW(Engine::Resource::Requests::Resolve(*loader), NavigationExit);
        return ReadLog();
    }

    NavigationState navigation{game};
};

} // namespace Karnwick::Testing
