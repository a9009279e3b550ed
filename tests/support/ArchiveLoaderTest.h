// A test of resource readers on an archive: the resources a test writes go into a BIG archive in a fresh
// working folder and a loader reads them through the request queue, with the log open so that its lines
// can be read back. What the readers made is released (ReleaseState) before and after the test, before
// the loader goes.
#pragma once

#include "archive/BigFile.h"
#include "core/Log.h"
#include "resources/GameResourceLoader.h"
#include "support/BigWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Karnwick::Testing {

class ArchiveLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceState(game);
        ReleaseState();
        ASSERT_TRUE(Engine::Log::Open());
    }
    void TearDown() override {
        ReleaseState();
        loader.reset();
        Engine::Log::Close();
        ResetResourceState();
    }
    // Frees what the readers under test made.
    virtual void ReleaseState() {}

    // Writes the archive and opens a loader on it.
    void Open(BigWriter& big) {
        big.Write(folder / "resources.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "resources.bf", error)) << error;
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(&archive);
    }

    int game = 1;
    TempFolder folder;
    vur::Archive::BigFile archive;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
};

} // namespace Karnwick::Testing
