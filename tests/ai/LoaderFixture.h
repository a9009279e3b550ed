// Script machine tests that load AI resources: a BIG archive of the resources a test writes
// (support/AiResources.h) with a game resource loader over it, resolving requests the way the engine does.
#pragma once

#include "MachineFixture.h"

#include "ai/code/Model.h"
#include "ai/code/PendingReferences.h"
#include "ai/code/VariableSet.h"
#include "archive/BigFile.h"
#include "resources/GameResourceLoader.h"
#include "resources/Requests.h"
#include "support/AiResources.h"
#include "support/BigWriter.h"
#include "support/ResourceState.h"
#include "support/TempFolder.h"

namespace Karnwick::Testing {

class LoaderTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetResourceState(1);
        Engine::AI::VmHooks().functionDescriptor = Engine::AI::RegisterFunctionRecord;
    }
    void TearDown() override {
        loader.reset();
        ResetResourceState();
        MachineTest::TearDown();
    }
    void Open(const ScriptResources& resources) {
        BigWriter big;
        resources.AddTo(big);
        big.Write(folder / "ai.bf");
        std::string error;
        ASSERT_TRUE(archive.Open(folder / "ai.bf", error)) << error;
        loader = std::make_unique<Engine::Resource::GameResourceLoader>(&archive);
    }
    // Loads an AI resource through the request queue.
    Engine::AI::Instance* Load(std::uint32_t key) {
        Engine::AI::Instance* instance = nullptr;
        Engine::Resource::Requests::Enqueue(key, &instance, Engine::AI::LoadModel);
        Engine::Resource::Requests::Resolve(*loader);
        return instance;
    }
    template <class T> std::size_t Count() const { return loader->Owned<T>().size(); }

    TempFolder folder;
    vur::Archive::BigFile archive;
    std::unique_ptr<Engine::Resource::GameResourceLoader> loader;
};

} // namespace Karnwick::Testing
